#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sondel::win32 {

// The core speaks UTF-8; Windows' own texts are UTF-16.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Windows controls break lines only at CR LF; the core's messages separate lines with a lone CR.
std::wstring LoneCrToCrLf(std::wstring_view text);

// The quoted command line that the C runtime of the started program splits back into exactly these words.
std::wstring QuoteCommandLine(const std::vector<std::wstring>& words);

}  // namespace sondel::win32
