#pragma once

#include <memory>
#include <optional>
#include <string>

#include "reports/report_reader.h"

namespace sondel {

// The run's private folder for the tool's reports, with a random name, removed with whatever it holds when its owner
// goes. A marker inside (reports/report_folder_rule.h), held for as long as the folder lives, tells a bar that still
// runs from one that was killed and left its folder behind. On POSIX it is made, mode 0700, under $XDG_RUNTIME_DIR
// only where that is a folder of the user's own that nobody else may write to, else under the system's temporary
// folder, and kept open: reports are opened and deleted relative to it, so a link swapped in for its path later
// changes nothing. On Windows it is made in the user's temporary folder (TEMP or TMP; where that can't be used, the
// local temporary folder of the user's profile), never at the root of a drive.
class ReportFolder {
 public:
  // Nothing when no folder could be made.
  static std::optional<ReportFolder> Make();
  // Removes, whole, the folders that bars no longer running left where Make puts them: only those that the rule
  // proves a bar's, with a marker that nobody holds and nothing but plain files in them; anything else is left whole.
  // On Windows each call looks at a bounded number of them, from a place chosen at random; the calls of later starts
  // take the rest.
  static void RemoveAbandoned();

  ReportFolder(ReportFolder&& other) noexcept;
  // The folder held until now is removed.
  ReportFolder& operator=(ReportFolder&& other) noexcept {
    ReportFolder taken(std::move(other));
    held_.swap(taken.held_);
    return *this;
  }
  ReportFolder(const ReportFolder&) = delete;
  ReportFolder& operator=(const ReportFolder&) = delete;
  ~ReportFolder();

  // UTF-8.
  const std::string& path() const;
  // Its path still names this very folder, a plain one, which on POSIX is still private to the user and still holds
  // its lock. A folder that the tool deleted or opened up is no longer fit for reports.
  bool Intact() const;
  // The name of the file that `path` names directly inside this folder; nothing for any other path or the marker.
  std::optional<std::string> NameOf(const std::string& path) const;
  // The report that `path` names directly inside this folder, opened as OpenReportFile opens one (on POSIX relative
  // to the open folder), and its removal; nothing and false for any other path.
  std::unique_ptr<ReportSource> OpenReport(const std::string& path) const;
  bool RemoveReport(const std::string& path) const;
  // Removes the folder with everything in it now, never following a link; the end of the owner then has nothing to
  // do.
  void Remove();

 private:
  struct Held;
  explicit ReportFolder(std::unique_ptr<Held> held);

  std::unique_ptr<Held> held_;
};

}  // namespace sondel
