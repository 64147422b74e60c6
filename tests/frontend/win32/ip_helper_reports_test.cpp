#include "frontend/win32/ip_helper_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace sondel::win32 {
namespace {

constexpr NET_IFINDEX kAddressedInterface = 12;
constexpr NET_IFINDEX kBareInterface = 30;

MIB_UNICASTIPADDRESS_ROW Address(ADDRESS_FAMILY family) {
  MIB_UNICASTIPADDRESS_ROW row{};
  row.Address.si_family = family;
  row.InterfaceIndex = kAddressedInterface;
  return row;
}

MIB_IPFORWARD_ROW2 Route(ADDRESS_FAMILY family, unsigned char first_byte, unsigned char last_byte,
                         unsigned char prefix_length) {
  MIB_IPFORWARD_ROW2 row{};
  row.DestinationPrefix.Prefix.si_family = family;
  auto& bytes = row.DestinationPrefix.Prefix.Ipv4.sin_addr.S_un.S_un_b;
  bytes.s_b1 = first_byte;
  bytes.s_b2 = bytes.s_b3 = first_byte == 255 ? 255 : 0;
  bytes.s_b4 = last_byte;
  row.DestinationPrefix.PrefixLength = prefix_length;
  return row;
}

struct Interface {
  NET_IFINDEX index;
  bool connected;
  MIB_NOTIFICATION_TYPE type;
};

// The filter as it stands once the addressed interface's address and state (connected) are known.
ChangeFilter Learned() {
  ChangeFilter filter;
  CanChangeAddress(Address(AF_INET), filter);
  MIB_IPINTERFACE_ROW row{};
  row.InterfaceIndex = kAddressedInterface;
  row.Connected = TRUE;
  CanChangeAddress(row, MibParameterNotification, filter);
  return filter;
}

TEST(IpHelperReports, EachNotificationChangesTheAddressOrNot) {
  struct Case {
    std::string what;
    std::variant<MIB_UNICASTIPADDRESS_ROW, MIB_IPFORWARD_ROW2, Interface> notification;
    bool changes;
  };
  const std::vector<Case> cases{
      {"IPv4 address", Address(AF_INET), true},
      {"IPv6 address", Address(AF_INET6), false},
      {"default route", Route(AF_INET, 0, 0, 0), true},
      {"route to a subnet", Route(AF_INET, 198, 0, 24), true},
      {"multicast route", Route(AF_INET, 224, 0, 4), false},
      {"limited broadcast route", Route(AF_INET, 255, 255, 32), false},
      {"IPv6 route", Route(AF_INET6, 0, 0, 0), false},
      {"addressed interface disconnected", Interface{kAddressedInterface, false, MibParameterNotification}, true},
      {"addressed interface, still connected", Interface{kAddressedInterface, true, MibParameterNotification}, false},
      {"addressed interface removed while connected", Interface{kAddressedInterface, true, MibDeleteInstance}, true},
      {"interface without an address connected", Interface{kBareInterface, true, MibAddInstance}, false},
  };
  for (const Case& c : cases) {
    ChangeFilter filter = Learned();
    const bool changes = std::visit(
        [&](const auto& notification) {
          using Notification = std::decay_t<decltype(notification)>;
          if constexpr (std::is_same_v<Notification, Interface>) {
            MIB_IPINTERFACE_ROW row{};
            row.InterfaceIndex = notification.index;
            row.Connected = notification.connected ? TRUE : FALSE;
            return CanChangeAddress(row, notification.type, filter);
          } else {
            return CanChangeAddress(notification, filter);
          }
        },
        c.notification);
    EXPECT_EQ(changes, c.changes) << c.what;
  }
}

}  // namespace
}  // namespace sondel::win32
