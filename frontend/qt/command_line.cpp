#include "frontend/qt/command_line.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sondel_version.h"

namespace sondel {
namespace {

constexpr int kPrinted = 0;
constexpr int kCannotWrite = 1;

constexpr const char kHelp[] =
    "Usage: sondel [--help | --version]\n"
    "Keeps the computer's IP address in sight: a thin bar above all other windows,\n"
    "in the top-left corner of the screen, read again every ten seconds.\n"
    "\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "\n"
    "Without an option the bar starts on the X display that DISPLAY names; where a\n"
    "bar already runs on that display, sondel ends at once. Any other argument is\n"
    "ignored. See sondel(1).\n"
    "\n"
#if SONDEL_LAYER_SHELL
    "Under Wayland, where the compositor offers the layer-shell protocol (KWin,\n"
    "sway and other wlroots compositors), the bar is a surface of its own on the\n"
    "display that WAYLAND_DISPLAY names; elsewhere (GNOME) it goes through\n"
    "XWayland. QT_QPA_PLATFORM=xcb always starts it on X11.\n"
#else
    "Under Wayland the bar goes through XWayland.\n"
#endif
    "\n"
    "Exit status: 0 ended by the user, already running, or an option answered;\n"
    "1 the bar could not start, or the answer could not be written.\n";

constexpr const char kVersion[] = "Sondel " SONDEL_VERSION "\n";

// Text that never reached its reader (a full disk, a closed pipe) is a failure, not a success.
int Print(const char* text) {
  // A reader gone (`sondel --help | head -c1`) is a write that failed, not a death by SIGPIPE; the program ends
  // right after, so no child inherits the ignored signal.
  signal(SIGPIPE, SIG_IGN);
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return kPrinted;
  std::fprintf(stderr, "sondel: cannot write the standard output: %s\n", std::strerror(errno));
  return kCannotWrite;
}

}  // namespace

std::optional<int> AnswerCommandLine(std::span<const std::string_view> arguments) {
  for (const std::string_view argument : arguments) {
    if (argument == "--help") return Print(kHelp);
    if (argument == "--version") return Print(kVersion);
  }
  return std::nullopt;
}

}  // namespace sondel
