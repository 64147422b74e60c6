// Preloaded into the bar: every X connection after the first goes to a display that does not exist, as when the
// server refuses Qt's own connection right after the bar's check reached it.
#include <dlfcn.h>
#include <xcb/xcb.h>

extern "C" xcb_connection_t* xcb_connect(const char* name, int* screen) {
  static int connections = 0;
  using Connect = xcb_connection_t* (*)(const char*, int*);
  static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "xcb_connect"));
  return real(++connections == 1 ? name : ":32767", screen);
}
