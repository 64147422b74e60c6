#include "frontend/win32/one_bar.h"

#include <windows.h>

namespace sondel::win32 {
namespace {

// In the session's own namespace: each logged-in user (and each Wine prefix) has its bar. The installer and the
// uninstaller look for the same name in the same way (packaging/windows/NSIS.template.in).
constexpr wchar_t kMutexName[] = L"Local\\org.example.Sondel.Bar";
// Set by a later start. Made with the default security of the bar's own token, which lets only this user (and the
// system) open it: no other user's process can drive the bar.
constexpr wchar_t kShowEventName[] = L"Local\\org.example.Sondel.Show";

struct ShowRequest {
  HWND window;
  UINT message;
};

void CALLBACK PostShowRequest(void* context, BOOLEAN) {
  const auto* request = static_cast<const ShowRequest*>(context);
  PostMessageW(request->window, request->message, 0, 0);
}

void AskRunningBarToShow() {
  const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kShowEventName);
  if (event == nullptr) return;
  SetEvent(event);
  CloseHandle(event);
}

}  // namespace

bool ClaimDesktop() {
  // Mutexes, events, semaphores, timers, file mappings and jobs share one namespace: an object of another kind
  // under the name fails the call (ERROR_INVALID_HANDLE), one the user may not open fails it too. Whatever holds
  // the name, or whatever keeps the bar from holding it, counts as a bar that runs: two bars never run at once.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex == nullptr) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    AskRunningBarToShow();
    return false;
  }
  // Held on purpose for the rest of the run: the system closes it when the bar ends, however it ends.
  return true;
}

void WhenAskedToShow(HWND window, UINT message) {
  // An event that someone else made first under the name is not listened to: it is not the bar's.
  const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kShowEventName);
  if (event == nullptr) return;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(event);
    return;
  }
  // The event and the wait live as long as the bar: the system ends them with the process.
  static ShowRequest request;
  request = {window, message};
  HANDLE wait = nullptr;
  if (!RegisterWaitForSingleObject(&wait, event, PostShowRequest, &request, INFINITE, WT_EXECUTEDEFAULT)) {
    CloseHandle(event);
  }
}

}  // namespace sondel::win32
