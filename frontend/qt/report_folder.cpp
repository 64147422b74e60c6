#include "frontend/qt/report_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace sondel {
namespace {

std::optional<std::filesystem::path> MakeUnder(const std::filesystem::path& parent) {
  if (!parent.is_absolute()) return std::nullopt;
  std::string pattern = (parent / "sondel-XXXXXX").string();
  // mkdtemp makes the folder with mode 0700 and a name nobody could have chosen in advance.
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return std::filesystem::path(pattern);
}

}  // namespace

std::optional<ReportFolder> ReportFolder::Make() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    if (auto made = MakeUnder(runtime)) return ReportFolder(std::move(*made));
  }
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (!error) {
    if (auto made = MakeUnder(temporary)) return ReportFolder(std::move(*made));
  }
  return std::nullopt;
}

ReportFolder::ReportFolder(ReportFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

ReportFolder::~ReportFolder() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace sondel
