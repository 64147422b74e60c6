#include "share/share.h"

namespace sondel {

std::string ClipboardSentence(std::string_view caption) {
  return "Indirizzo IP: " + std::string(caption) + " by Sondel";
}

void mcopy_Click(Form1& form, Platform& platform) {
  // The caption is read at the click, so each copy carries what the bar shows at that moment.
  if (!platform.SetClipboardText(ClipboardSentence(form.Label1))) {
    platform.ShowMessage(kClipboardNotReady, MessageStyle::kOk, std::nullopt);
  }
}

}  // namespace sondel
