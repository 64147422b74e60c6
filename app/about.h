#pragma once

#include <string_view>

namespace sondel {

inline constexpr std::string_view kAboutTitle = "Informazioni su Sondel";

// Six lines joined by lone carriage returns, the second one empty, no line end after the last.
constexpr std::string_view AboutText() {
  return "Informazioni su Sondel\r"
         "\r"
         "Sondel versione 1.0\r"
         "Sondel tiene in vista l'indirizzo IP del computer.\r"
         "Web Site: https://sondel.example.org\r"
         "E-Mail: sondel@example.org";
}

}  // namespace sondel
