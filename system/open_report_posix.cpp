/*
 * Opens a report and then judges the open descriptor, not the path, so that the file checked is
 * the very file that FileSource reads, even if the path is replaced in between.
 */
#include "system/open_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/open_report_at.h"
#include "system/unique_fd.h"

namespace sondel {
namespace {

class FileSource final : public ReportSource {
 public:
  explicit FileSource(UniqueFd fd) : fd_(std::move(fd)) {}

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = read(fd_.get(), buffer, size);
      // A short count is passed on as it is, and 0 marks the end; only a read that a signal
      // interrupted is tried again.
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::nullopt;
    }
  }

  bool Close() override { return fd_.Reset() == 0; }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<ReportSource> OpenReportAt(int folder, const std::string& path) {
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one for good.
  UniqueFd fd(openat(folder, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!fd) return nullptr;
  struct stat status {};
  if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) return nullptr;
  return std::make_unique<FileSource>(std::move(fd));
}

std::unique_ptr<ReportSource> OpenReportFile(const std::string& path) { return OpenReportAt(AT_FDCWD, path); }

}  // namespace sondel
