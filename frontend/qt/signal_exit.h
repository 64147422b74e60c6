#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace sondel {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop (through a self-pipe), so that the program then
// ends through its normal clean-up: the report folder removed, the clipboard handed over.
class SignalExit : public QObject {
  Q_OBJECT

 public:
  // `on_signal` gets the exit status to end with: 128 plus the signal number, as a shell reports it.
  explicit SignalExit(std::function<void(int)> on_signal, QObject* parent = nullptr);
  ~SignalExit() override;

 private:
  void ReadSignals();

  std::function<void(int)> on_signal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace sondel
