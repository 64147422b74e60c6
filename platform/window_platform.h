#pragma once

#include <chrono>
#include <optional>

#include "platform/busy_count.h"
#include "platform/report_file_platform.h"

namespace sondel {

// What the platforms of both front ends do alike over their bar's window: the start-up's window operations handed
// to the window (its SetOuterHeight, SetTop, SetLeft and StartSettleTimer, in twips and milliseconds), the end's
// status, and busy counted by BusyCount. `Window` is the front end's own window class; the front end's source that
// knows the whole window instantiates this once (template class), and its header says so to every other source
// (extern template), which sees the window only declared.
template <class Window>
class WindowPlatform : public ReportFilePlatform {
 public:
  void AttachWindow(Window* window) { window_ = window; }
  // The status that EndProgram asked for, once it was called; the first call decides.
  std::optional<int> EndStatus() const { return end_status_; }

  // The bar never has a menu bar: the command menu lives only as the popup's rows.
  void HideMenu(const PopupMenu&) override {}
  void SetWindowHeight(int twips) override;
  void SetWindowTop(int twips) override;
  void SetWindowLeft(int twips) override;
  void StartSettleTimer(std::chrono::milliseconds delay) override;
  bool Busy() override { return busy_.any(); }

 protected:
  // Notes the status of the end; false when an earlier call has already decided it.
  bool NoteEnd(int status) {
    if (end_status_) return false;
    end_status_ = status;
    return true;
  }

  Window* window_ = nullptr;
  BusyCount busy_;

 private:
  std::optional<int> end_status_;
};

template <class Window>
void WindowPlatform<Window>::SetWindowHeight(int twips) {
  if (window_ != nullptr) window_->SetOuterHeight(twips);
}

template <class Window>
void WindowPlatform<Window>::SetWindowTop(int twips) {
  if (window_ != nullptr) window_->SetTop(twips);
}

template <class Window>
void WindowPlatform<Window>::SetWindowLeft(int twips) {
  if (window_ != nullptr) window_->SetLeft(twips);
}

template <class Window>
void WindowPlatform<Window>::StartSettleTimer(std::chrono::milliseconds delay) {
  if (window_ != nullptr) window_->StartSettleTimer(delay);
}

}  // namespace sondel
