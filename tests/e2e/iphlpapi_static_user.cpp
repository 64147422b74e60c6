// IP Helper linked the ordinary way, through the import table: the control case that shows a planted DLL beside a
// program is loaded when nothing restricts where the loader looks.
#include <winsock2.h>
// winsock2 first: iphlpapi needs its types.
#include <iphlpapi.h>

int wmain() {
  ULONG size = 0;
  GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, &size);
  return 0;
}
