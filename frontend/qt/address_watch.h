#pragma once

#include <QObject>
#include <functional>

#include "frontend/qt/netlink_reports.h"

class QSocketNotifier;

namespace sondel {

// Reports, through the event loop, the kernel's changes that can change the shown address (a netlink socket watched
// by a QSocketNotifier; a socket filter keeps the rest in the kernel). Where no such socket can be had it reports
// nothing, and the bar's own tick still refreshes.
class AddressWatch : public QObject {
  Q_OBJECT

 public:
  // Subscribes: the kernel keeps the reports that come from now on until Start reads them.
  AddressWatch(std::function<void()> changed, QObject* parent);
  ~AddressWatch() override;
  AddressWatch(const AddressWatch&) = delete;
  AddressWatch& operator=(const AddressWatch&) = delete;

  // Lists the addresses, which teaches the filter, and reads the reports that came since the subscription, which
  // count as changes; from now on each report is read as it comes.
  void Start();

 private:
  void Drain();

  std::function<void()> changed_;
  ReportWatch watch_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace sondel
