#pragma once

#include <string>
#include <string_view>

#include "app/form1.h"
#include "platform/platform.h"

namespace sondel {

inline constexpr std::string_view kClipboardNotReady = "Appunti non pronti !";
inline constexpr std::string_view kRecipientPrompt = "$$ Destinatario: $$";
inline constexpr std::string_view kSendTitle = "Invia E-Mail";
inline constexpr std::string_view kSendCancelled = "Operazione Annullata !";
inline constexpr std::string_view kRecipientInvalid = "Indirizzo E-Mail non valido !";

// The longest recipient the input box takes, in characters (UTF-16 units, as both systems' edit fields count them):
// the longest forward path a mail system accepts. A longer paste is cut there.
inline constexpr int kRecipientMaxLength = 254;
// The longest mailto: URL handed on, in characters, controls counted as encoded. Only a recipient full of control
// characters comes near: 254 plain ones and the longest caption make 384. Wine's shell overflows with a URL of about
// 1000 characters and ends the program in it; a longer URL is refused as an address, never handed on cut.
inline constexpr std::size_t kMailtoMaxLength = 512;

std::string ClipboardSentence(std::string_view caption);
// Control characters (C0, DEL and the C1 range, U+0080 to U+009F) as %XX, each byte of their UTF-8; every other
// character as it is, "%" included.
std::string PercentEncodeControls(std::string_view text);
// The mailto: URL as typed and shown, controls alone percent-encoded, so that no line end or escape reaches the
// mail program raw.
std::string MailtoUrl(std::string_view recipient, std::string_view caption);

void mcopy_Click(Form1& form, Platform& platform);
void msend_Click(Form1& form, Platform& platform);

}  // namespace sondel
