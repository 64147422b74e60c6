#pragma once

// winsock2.h first: the IP Helper's headers need it before anything brings in windows.h.
#include <winsock2.h>
#include <ws2ipdef.h>
//
#include <iphlpapi.h>

#include "capture/change_filter.h"

namespace sondel::win32 {

// Whether one of the IP Helper's change notifications can change the shown address, by the core's rule; each keeps
// `filter` up to date with the links and states it reports. An interface's row is the full one, as
// GetIpInterfaceEntry fills it: a notification carries only its keys. The watch lists no routes, so the filter never
// knows the ways out, and every route and every interface's address counts as it did before it knew them.
bool CanChangeAddress(const MIB_UNICASTIPADDRESS_ROW& row, ChangeFilter& filter);
bool CanChangeAddress(const MIB_IPFORWARD_ROW2& row, ChangeFilter& filter);
bool CanChangeAddress(const MIB_IPINTERFACE_ROW& row, MIB_NOTIFICATION_TYPE type, ChangeFilter& filter);

}  // namespace sondel::win32
