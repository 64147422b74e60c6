#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/posix/unique_fd.h"

namespace sondel {

// The run's private folder for the tool's reports, mode 0700, with a random name. It is made under
// $XDG_RUNTIME_DIR only where that is a folder of the user's own that nobody else may write to, else under the
// system's temporary folder. The folder is kept open: reports are opened and deleted relative to it, so a link
// swapped in for its path later changes nothing. A lock file inside, locked while the folder lives and holding
// the marker text, tells a bar that still runs from one that was killed and left its folder behind.
class ReportFolder {
 public:
  static std::optional<ReportFolder> Make();
  // Removes, whole, the folders that bars no longer running left where Make puts them: only those that the rule of
  // platform/report_folder_rule.h proves a bar's, with a lock file that nobody holds and nothing but plain files in
  // them; anything else is left whole.
  static void RemoveAbandoned();

  ReportFolder(ReportFolder&& other) noexcept = default;
  ReportFolder& operator=(ReportFolder&& other) noexcept;
  ReportFolder(const ReportFolder&) = delete;
  ReportFolder& operator=(const ReportFolder&) = delete;
  // Removes the folder with whatever it holds, never following a link.
  ~ReportFolder();

  const std::string& path() const { return path_; }
  int fd() const { return folder_.get(); }
  // Its path still names this very folder, which is still private to the user and still holds its lock. A folder
  // that the tool deleted or opened up is no longer fit for reports.
  bool Intact() const;
  // The name of the file that `path` names directly inside this folder; nothing for any other path.
  std::optional<std::string> NameOf(const std::string& path) const;

 private:
  ReportFolder(std::string parent_path, UniqueFd parent, std::string name, UniqueFd folder, UniqueFd lock);
  void Remove();

  std::string parent_path_;
  UniqueFd parent_;
  std::string name_;
  std::string path_;
  UniqueFd folder_;
  UniqueFd lock_;
};

}  // namespace sondel
