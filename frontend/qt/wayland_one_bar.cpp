#include "frontend/qt/wayland_one_bar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "system/unique_fd.h"

namespace sondel {
namespace {

// The display's name as one file name: a name may be a path of its own ("/run/user/1000/wayland-1"), so every
// character outside a plain set is written as %XX and no two names share a file.
std::string LockName(std::string_view display) {
  std::string name = "sondel-bar-";
  for (const char c : display) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '_') {
      name += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      name += escaped;
    }
  }
  return name + ".lock";
}

// The runtime folder, opened only when it is the user's own and nobody else's to write in, as the base directory
// rules have it: a lock file there is one that no other user could have planted.
UniqueFd OpenRuntimeFolder() {
  const char* path = std::getenv("XDG_RUNTIME_DIR");
  if (path == nullptr || *path != '/') return {};
  UniqueFd folder(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder || fstat(folder.get(), &info) != 0) return {};
  if (info.st_uid != geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {};
  return folder;
}

UniqueFd& HeldLock() {
  static UniqueFd lock;
  return lock;
}

}  // namespace

bool ClaimWaylandDisplay() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const UniqueFd folder = OpenRuntimeFolder();
  if (display == nullptr || !folder) return true;
  UniqueFd lock(openat(folder.get(), LockName(display).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return true;
  int locked = 0;
  while ((locked = flock(lock.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) return errno != EWOULDBLOCK;
  HeldLock() = std::move(lock);
  return true;
}

}  // namespace sondel
