#include "frontend/qt/signal_exit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>

#include "system/ending_signals.h"

namespace sondel {
namespace {

constexpr int kSignalStatusBase = 128;

// The write end is all a signal handler may touch; -1 while no SignalExit exists.
volatile sig_atomic_t signal_pipe_write = -1;
int signal_pipe_read = -1;

extern "C" void NoteSignal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  if (signal_pipe_write >= 0) {
    [[maybe_unused]] const ssize_t written = write(signal_pipe_write, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

SignalExit::SignalExit(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signal_pipe_read = ends[0];
  signal_pipe_write = ends[1];

  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kEndingSignals) sigaction(signal_number, &action, nullptr);

  notifier_ = new QSocketNotifier(signal_pipe_read, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalExit::ReadSignals);
}

SignalExit::~SignalExit() {
  if (notifier_ == nullptr) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kEndingSignals) sigaction(signal_number, &action, nullptr);
  const int write_end = signal_pipe_write;
  signal_pipe_write = -1;
  close(write_end);
  close(signal_pipe_read);
  signal_pipe_read = -1;
}

void SignalExit::ReadSignals() {
  unsigned char byte = 0;
  int first = -1;
  while (read(signal_pipe_read, &byte, 1) == 1) {
    if (first < 0) first = byte;
  }
  if (first >= 0) on_signal_(kSignalStatusBase + first);
}

}  // namespace sondel
