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

std::string ClipboardSentence(std::string_view caption);
std::string MailtoUrl(std::string_view recipient, std::string_view caption);

void mcopy_Click(Form1& form, Platform& platform);
void msend_Click(Form1& form, Platform& platform);

}  // namespace sondel
