#pragma once

#include <windows.h>

namespace sondel::win32 {

// A system function named by its library and entry point, looked up at its first use; the address found then
// serves every later call while the program runs. A library or entry point that is missing gives nullptr. The
// library comes from the system folder only: one of the same name planted beside the program is never loaded.
template <typename Function>
class LateBound {
 public:
  constexpr LateBound(const char* library, const char* entry) : library_(library), entry_(entry) {}

  Function* Get() {
    if (function_ == nullptr) {
      if (HMODULE module = LoadLibraryExA(library_, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // Through void(*)(): the one cast from FARPROC that the compiler takes as deliberate.
        function_ = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, entry_)));
      }
    }
    return function_;
  }

 private:
  const char* library_;
  const char* entry_;
  Function* function_ = nullptr;
};

}  // namespace sondel::win32
