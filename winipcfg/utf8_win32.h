#pragma once

#include <string>
#include <string_view>

namespace winipcfg {

std::string ToUtf8(std::wstring_view text);
std::wstring ToWide(std::string_view text);

}  // namespace winipcfg
