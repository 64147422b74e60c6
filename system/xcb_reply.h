#pragma once

#include <cstdlib>
#include <memory>

namespace sondel {

// A reply, event or error that xcb allocated for the caller, freed once with free() on every way out.
struct XcbFree {
  void operator()(void* allocated) const { std::free(allocated); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace sondel
