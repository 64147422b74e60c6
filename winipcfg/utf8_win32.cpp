#include "winipcfg/utf8_win32.h"

#include <windows.h>

namespace winipcfg {

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int wide_length = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, result.data(), length, nullptr, nullptr);
  return result;
}

std::wstring ToWide(std::string_view text) {
  if (text.empty()) return {};
  const int narrow_length = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), narrow_length, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), narrow_length, result.data(), length);
  return result;
}

}  // namespace winipcfg
