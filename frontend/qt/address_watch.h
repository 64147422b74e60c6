#pragma once

#include <QObject>
#include <functional>

#include "platform/posix/unique_fd.h"

class QSocketNotifier;

namespace sondel {

// Reports the kernel's IPv4 address, route and link changes through the event loop (a netlink socket watched by a
// QSocketNotifier). Where no such socket can be had it reports nothing, and the bar's own tick still refreshes.
class AddressWatch : public QObject {
  Q_OBJECT

 public:
  AddressWatch(std::function<void()> changed, QObject* parent);
  ~AddressWatch() override;
  AddressWatch(const AddressWatch&) = delete;
  AddressWatch& operator=(const AddressWatch&) = delete;


 private:
  void Drain();

  std::function<void()> changed_;
  UniqueFd socket_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace sondel
