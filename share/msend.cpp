#include "platform/modulo1.h"
#include "share/share.h"

namespace sondel {

std::string PercentEncodeControls(std::string_view text) {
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
    } else if (byte < 0x20 || byte == 0x7F) {
      encode(byte);
    } else {
      encoded += text[at];
    }
  }
  return encoded;
}

// Nothing else is escaped: the mail program receives the recipient and subject as typed and shown.
std::string MailtoUrl(std::string_view recipient, std::string_view caption) {
  return PercentEncodeControls("mailto:" + std::string(recipient) + "?subject=IP " + std::string(caption) +
                               " by Sondel");
}

namespace {

// Characters of UTF-8 text: every byte but the continuation bytes of a character.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

void msend_Click(Form1& form, Platform& platform) {
  for (;;) {
    const std::string recipient = platform.InputBox(kRecipientPrompt, kSendTitle);
    if (recipient.empty()) {
      platform.ShowMessage(kSendCancelled, MessageStyle::kIconExclamation, std::nullopt);
      return;
    }
    const std::string url = MailtoUrl(recipient, form.Label1);
    if (recipient.find('@') == std::string::npos || CharacterCount(url) > kMailtoMaxLength) {
      platform.ShowMessage(kRecipientInvalid, MessageStyle::kIconExclamation, std::nullopt);
      continue;
    }
    // The shell's answer is not examined: with no mail program there is nothing useful to tell the user.
    ShellOpen(url);
    return;
  }
}

}  // namespace sondel
