#include "frontend/qt/address_watch.h"

#include <QSocketNotifier>

namespace sondel {

AddressWatch::AddressWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {}

void AddressWatch::Start() {
  if (!watch_ || notifier_ != nullptr) return;
  const bool changed_meanwhile = watch_.Start();
  notifier_ = new QSocketNotifier(watch_.Descriptor(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &AddressWatch::Drain);
  if (changed_meanwhile && changed_) changed_();
}

// The notifier goes before the socket that it watches.
AddressWatch::~AddressWatch() { delete notifier_; }

void AddressWatch::Drain() {
  if (watch_.Drain() && changed_) changed_();
}

}  // namespace sondel
