#include "frontend/win32/one_bar.h"

#include <windows.h>

namespace sondel::win32 {
namespace {

// In the session's own namespace: each logged-in user (and each Wine prefix) has its bar.
constexpr wchar_t kMutexName[] = L"Local\\org.example.Sondel.Bar";

}  // namespace

bool ClaimDesktop() {
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex == nullptr) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  // Held on purpose for the rest of the run: the system closes it when the bar ends, however it ends.
  return true;
}

}  // namespace sondel::win32
