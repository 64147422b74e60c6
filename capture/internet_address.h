#pragma once

#include <cstdint>

namespace sondel {

// A public address (8.8.8.8), in host order: the tool asks the system which route and source address it would use
// toward it (winipcfg::kInternetAddress, the same, as the core's tests check), and the watch knows which routes lead
// there. Nothing is sent to it.
inline constexpr std::uint32_t kInternetAddress = 0x08080808;

}  // namespace sondel
