// POSIX output: plain write(2), no stdio or iostream set-up. A report file named directly is replaced through a
// same-folder temporary file renamed into place; the file a link leads to, a FIFO or a character device (a terminal,
// /dev/null, /dev/stdout on a pipe) is written where it is, as a shell's redirection writes it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/unique_fd.h"
#include "winipcfg/system.h"

namespace winipcfg {
namespace {

using sondel::UniqueFd;

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool Fail(std::string& error, int code) {
  error = std::strerror(code);
  return false;
}

// The kernel's link to an open descriptor: what it names, and a way to open the same file again.
std::string DescriptorLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool IsLink(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool ReplaceFile(const std::string& path, std::string_view content, std::string& error) {
  const std::size_t slash = path.rfind('/');
  std::string temporary = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  temporary += ".winipcfg-XXXXXX";

  // mkostemp creates the name with O_EXCL, so it never opens a file someone else made.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail(error, errno);
  // mkostemp makes the file 0600; give the report the mode any new file of this user would get.
  const mode_t mask = umask(0);
  umask(mask);
  bool written = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, content);
  int saved = errno;
  if (close(fd) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  if (written) saved = errno;
  unlink(temporary.c_str());
  return Fail(error, saved);
}

// Writes through `fd`, which `open` has just given, opened without blocking: a FIFO that nobody reads is an error at
// once, not a wait without end. The writes themselves wait as usual.
bool WriteOpened(const UniqueFd& fd, std::string_view content, std::string& error) {
  if (!fd && errno == ENXIO) {
    error = "no program reads the FIFO";
    return false;
  }
  if (!fd) return Fail(error, errno);
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(error, errno);
  if (!WriteAll(fd.get(), content)) return Fail(error, errno);
  return true;
}

// What the descriptor `found` stands for, opened again for writing through it, so that nothing swapped in at its path
// meanwhile is written instead. `truncate` empties a file first, as a redirection does.
bool WriteInPlace(int found, bool truncate, std::string_view content, std::string& error) {
  const std::string link = DescriptorLink(found);
  const UniqueFd fd(open(link.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (truncate ? O_TRUNC : 0)));
  return WriteOpened(fd, content, error);
}

}  // namespace

bool WriteReportFile(const std::string& path, std::string_view content, std::string& error) {
  // O_PATH follows links as an open does (the kernel's rules for links in shared folders included) and opens
  // nothing for reading or writing: what is there decides how it is written.
  const UniqueFd found(open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!found) {
    if (errno != ENOENT) return Fail(error, errno);
    if (!IsLink(path)) return ReplaceFile(path, content, error);
    // A link to nothing: the file it names is made, with the mode a redirection would give it.
    const UniqueFd made(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666));
    return WriteOpened(made, content, error);
  }
  struct stat status {};
  if (fstat(found.get(), &status) != 0) return Fail(error, errno);
  // The file this process already writes as its standard output or error (/dev/stdout into a log, say) is written
  // through that descriptor, which appends where it was opened to append; replacing it would lose what it holds.
  for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat held {};
    if (fstat(standard, &held) == 0 && held.st_dev == status.st_dev && held.st_ino == status.st_ino)
      return WriteAll(standard, content) || Fail(error, errno);
  }
  if (S_ISREG(status.st_mode)) {
    // The file a link leads to is written in place: it keeps its inode, owner, mode and hard links, and the kernel's
    // rules for links in shared folders held for the open that found it, as for a redirection's.
    if (IsLink(path)) return WriteInPlace(found.get(), true, content, error);
    return ReplaceFile(path, content, error);
  }
  if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) return WriteInPlace(found.get(), false, content, error);
  if (S_ISDIR(status.st_mode)) return Fail(error, EISDIR);
  error = "not a file, a FIFO or a character device";
  return false;
}

bool WriteStandardOutput(std::string_view text, std::string& error) {
  if (WriteAll(STDOUT_FILENO, text)) return true;
  error = std::strerror(errno);
  return false;
}

void WriteStandardError(std::string_view text) { WriteAll(STDERR_FILENO, text); }

}  // namespace winipcfg
