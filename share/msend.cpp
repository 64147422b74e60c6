#include "platform/modulo1.h"
#include "share/share.h"

namespace sondel {

// Nothing is escaped: the mail program receives the recipient and subject exactly as typed and shown.
std::string MailtoUrl(std::string_view recipient, std::string_view caption) {
  return "mailto:" + std::string(recipient) + "?subject=IP " + std::string(caption) + " by Sondel";
}

void msend_Click(Form1& form, Platform& platform) {
  for (;;) {
    const std::string recipient = platform.InputBox(kRecipientPrompt, kSendTitle);
    if (recipient.empty()) {
      platform.ShowMessage(kSendCancelled, MessageStyle::kIconExclamation, std::nullopt);
      return;
    }
    if (recipient.find('@') == std::string::npos) {
      platform.ShowMessage(kRecipientInvalid, MessageStyle::kIconExclamation, std::nullopt);
      continue;
    }
    // The shell's answer is not examined: with no mail program there is nothing useful to tell the user.
    ShellOpen(MailtoUrl(recipient, form.Label1));
    return;
  }
}

}  // namespace sondel
