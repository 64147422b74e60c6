#include "frontend/win32/one_bar.h"

#include <windows.h>

namespace sondel::win32 {
namespace {

// In the session's own namespace: each logged-in user (and each Wine prefix) has its bar. The installer and the
// uninstaller look for the same name in the same way (packaging/windows/NSIS.template.in).
constexpr wchar_t kMutexName[] = L"Local\\org.example.Sondel.Bar";

}  // namespace

bool ClaimDesktop() {
  // Mutexes, events, semaphores, timers, file mappings and jobs share one namespace: an object of another kind
  // under the name fails the call (ERROR_INVALID_HANDLE), one the user may not open fails it too. Whatever holds
  // the name, or whatever keeps the bar from holding it, counts as a bar that runs: two bars never run at once.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex == nullptr) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  // Held on purpose for the rest of the run: the system closes it when the bar ends, however it ends.
  return true;
}

}  // namespace sondel::win32
