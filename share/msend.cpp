#include "platform/modulo1.h"
#include "share/share.h"

namespace sondel {
namespace {

std::string PercentEncodeControlsAndQuotes(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  const auto encode = [&encoded](unsigned char byte) {
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 0x0F];
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // C1 controls, U+0080 to U+009F, are the two bytes C2 80 to C2 9F in UTF-8.
    const bool c1_control = byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                            static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if (c1_control) {
      encode(byte);
      encode(static_cast<unsigned char>(text[++at]));
    } else if (byte < 0x20 || byte == 0x7F || byte == '"') {
      encode(byte);
    } else {
      encoded += text[at];
    }
  }
  return encoded;
}

// Characters of UTF-8 text as the systems' edit fields and Wine's shell count them, in UTF-16 units: one for each
// character, two for one past U+FFFF (a four-byte sequence).
std::size_t Utf16Length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) count += byte >= 0xF0 ? 2 : 1;
  }
  return count;
}

}  // namespace

std::string MailtoUrl(std::string_view recipient, std::string_view caption) {
  return PercentEncodeControlsAndQuotes("mailto:" + std::string(recipient) + "?subject=IP " + std::string(caption) +
                                        " by Sondel");
}

void msend_Click(Form1& form, Platform& platform) {
  for (;;) {
    const std::string recipient = platform.InputBox(kRecipientPrompt, kSendTitle, kRecipientBoxLength);
    if (recipient.empty()) {
      platform.ShowMessage(kSendCancelled, MessageStyle::kIconExclamation, std::nullopt);
      return;
    }
    // The URL as ShellOpen gets it, the caption read only now.
    const std::string url = MailtoUrl(recipient, form.Label1);
    if (recipient.find('@') == std::string::npos || Utf16Length(recipient) > kRecipientMaxLength ||
        Utf16Length(url) > kMailtoMaxLength) {
      platform.ShowMessage(kRecipientInvalid, MessageStyle::kIconExclamation, std::nullopt);
      continue;
    }
    // The shell's answer is not examined: with no mail program there is nothing useful to tell the user.
    ShellOpen(url);
    return;
  }
}

}  // namespace sondel
