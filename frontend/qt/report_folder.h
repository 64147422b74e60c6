#pragma once

#include <filesystem>
#include <optional>

namespace sondel {

// The run's private folder for the tool's reports: made with mkdtemp (mode 0700) under $XDG_RUNTIME_DIR, or the
// system's temporary folder where that is unset or unusable, and removed with whatever it holds when destroyed.
class ReportFolder {
 public:
  static std::optional<ReportFolder> Make();

  ReportFolder(ReportFolder&& other) noexcept;
  ReportFolder& operator=(ReportFolder&&) = delete;
  ReportFolder(const ReportFolder&) = delete;
  ~ReportFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ReportFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace sondel
