#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace sondel::win32 {

// Owns a kernel handle and closes it once, on every path. Move-only; empty is nullptr, so a function that gives
// INVALID_HANDLE_VALUE on failure is checked before its handle is handed over.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The owner of what CreateFileW gave: empty for its INVALID_HANDLE_VALUE.
inline UniqueHandle OpenedFile(HANDLE handle) {
  return UniqueHandle(handle != INVALID_HANDLE_VALUE ? handle : nullptr);
}

}  // namespace sondel::win32
