/*
 * Converts text between UTF-8 and UTF-16, completes lone carriage returns and builds command
 * lines. Both conversions call the system twice: once for the length, then to fill a string of
 * just that size.
 */
#include "system/win32_text.h"

#include <windows.h>

namespace sondel::win32 {

std::wstring Utf8ToWide(std::string_view text) {
  // An empty text ends here, since the API takes a size of 0 as an error.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring LoneCrToCrLf(std::wstring_view text) {
  std::wstring result;
  result.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size(); ++at) {
    result += text[at];
    // A CR that ends the text gets its LF too; one already followed by LF gains nothing.
    if (text[at] == L'\r' && (at + 1 == text.size() || text[at + 1] != L'\n')) result += L'\n';
  }
  return result;
}

std::wstring QuoteCommandLine(const std::vector<std::wstring>& words) {
  std::wstring line;
  for (const std::wstring& word : words) {
    if (!line.empty()) line += L' ';
    // An empty word goes on to be quoted, or it would vanish from the line.
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += word;
      continue;
    }
    // Backslashes count only before a quote: double them there, and before the closing quote.
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: one gives
      // three.
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace sondel::win32
