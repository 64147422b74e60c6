#pragma once

#include <cstddef>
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

// The longest recipient accepted, in characters (UTF-16 units, as both systems' edit fields count them): the longest
// forward path a mail system accepts. A longer one is refused as an address, never cut.
inline constexpr std::size_t kRecipientMaxLength = 254;
// What the input box takes: one character past the longest recipient, so that a longer paste, which the box cuts,
// still reaches the handler too long and is refused.
inline constexpr std::size_t kRecipientBoxLength = kRecipientMaxLength + 1;
// The longest mailto: URL handed on, counted as handed on, encoding included. Only a recipient full of quotes or
// control characters comes near: 254 plain characters and the longest caption make 383. Wine's shell overflows with
// a URL of about 1000 characters and ends the program in it; a longer URL is refused as an address, never cut.
inline constexpr std::size_t kMailtoMaxLength = 512;

std::string ClipboardSentence(std::string_view caption);
// The mailto: URL as typed and shown, but for control characters (C0, DEL and the C1 range, U+0080 to U+009F) and
// the quote, each byte of their UTF-8 as %XX: no line end or escape reaches the mail program raw, and no quote ends
// the "%1" of the command that Windows registers for the mail program. Everything else goes as it is, "%" included.
std::string MailtoUrl(std::string_view recipient, std::string_view caption);

void mcopy_Click(Form1& form, Platform& platform);
void msend_Click(Form1& form, Platform& platform);

}  // namespace sondel
