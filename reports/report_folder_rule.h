#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondel {

// What a bar's report folder is, on every system. Each system names it with this prefix and a random part, makes
// the marker in it first and holds the marker for the whole run (locked or open), so that a later start can tell
// the folder of a bar that was killed from a live bar's folder and from anything else that has a name like it.
inline constexpr std::string_view kReportFolderPrefix = "sondel-";
inline constexpr std::string_view kReportFolderMarkerName = ".lock";
// Written into the marker when the folder is made: no file of the user's holds exactly this.
inline constexpr std::string_view kReportFolderMarkerText = "org.example.Sondel report folder 1\n";

// The reports that the bar asks the tool for, each by its name inside the folder.
inline constexpr std::string_view kStartupReportName = "~info.tmp";
inline constexpr std::string_view kRefreshReportName = "info.txt";

// A folder left by a bar that no longer runs is removed only when this holds of it: its marker reads exactly the
// marker text, and besides the marker it holds nothing but the reports and the temporary files that the tool writes
// beside a report (a tool killed with the bar leaves one). Anything else in it, a folder above all, was not made for
// the bar, and the folder is left whole. `names` are the folder's entries, "." and ".." left out.
bool ProvesAbandonedReportFolder(const std::vector<std::string>& names, std::string_view marker_text);

// The name of the file that `path` names directly inside the report folder at `folder`: nothing for any other path,
// for "." and "..", and for the marker. The first of `separators` joins the folder and the name; none of them may
// stand in the name.
std::optional<std::string> ReportNameIn(std::string_view folder, std::string_view path, std::string_view separators);

}  // namespace sondel
