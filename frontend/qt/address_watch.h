#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/change_filter.h"
#include "system/netlink.h"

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
  // Learns which links hold an IPv4 address now, and their states; true when a report that came meanwhile can
  // change the address.
  bool ListAddresses();
  // Asks for one dump (`type` of `family`) and reads it to its end, within a bound; true when a report that came
  // meanwhile can change the address.
  bool List(std::uint16_t type, unsigned char family);
  // Tells the kernel which reports to keep from the bar, when the links that matter or their states are others
  // than it was told.
  void UpdateKernelFilter();

  std::function<void()> changed_;
  Netlink netlink_;
  QSocketNotifier* notifier_ = nullptr;
  ChangeFilter filter_;
  std::vector<ChangeFilter::Link> filtered_links_;
  bool kernel_filtered_ = false;
};

}  // namespace sondel
