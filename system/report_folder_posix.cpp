#include "system/report_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "reports/report_folder_rule.h"
#include "system/open_report_at.h"
#include "system/unique_fd.h"

namespace sondel {
namespace {

constexpr std::string_view kNamePrefix = kReportFolderPrefix;
constexpr std::size_t kRandomLength = 6;
constexpr const char* kLockName = kReportFolderMarkerName.data();
constexpr mode_t kPrivate = 0700;
// The tool writes a report and a temporary file; anything nested deeper than this was not made for the bar.
constexpr int kDeepestFolder = 8;

// Opens the folder `name` relative to the open folder `at` (or AT_FDCWD), never through a link in the last step.
UniqueFd OpenFolderAt(int at, const char* name) {
  return UniqueFd(openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

struct Parent {
  std::string path;
  UniqueFd fd;
};

// A folder that only the user can change the entries of: the user's own without group or other write, or, for
// the system's temporary folder, one of root's with the sticky bit, where nobody may rename or delete what
// another user made.
std::optional<Parent> OpenParent(std::string path, bool sticky_allowed) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path.front() != '/') return std::nullopt;
  UniqueFd fd = OpenFolderAt(AT_FDCWD, path.c_str());
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  const bool own = status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  const bool sticky = sticky_allowed && status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0;
  if (!own && !sticky) return std::nullopt;
  return Parent{std::move(path), std::move(fd)};
}

// Where report folders are made, in order of preference.
std::vector<Parent> Parents() {
  std::vector<Parent> parents;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
    if (auto parent = OpenParent(runtime, false)) parents.push_back(std::move(*parent));
  }
  std::vector<std::string> temporary;
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') temporary.emplace_back(tmpdir);
  temporary.emplace_back("/tmp");
  for (std::string& path : temporary) {
    auto parent = OpenParent(std::move(path), true);
    if (!parent) continue;
    struct stat status {};
    struct stat known {};
    fstat(parent->fd.get(), &status);
    bool seen = false;
    for (const Parent& earlier : parents)
      seen = seen || (fstat(earlier.fd.get(), &known) == 0 && SameFile(known, status));
    if (!seen) parents.push_back(std::move(*parent));
  }
  return parents;
}

bool IsReportFolderName(std::string_view name) {
  if (name.size() != kNamePrefix.size() + kRandomLength || name.substr(0, kNamePrefix.size()) != kNamePrefix)
    return false;
  for (const char c : name.substr(kNamePrefix.size())) {
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alphanumeric) return false;
  }
  return true;
}

std::string RandomName() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string name(kNamePrefix);
  for (std::size_t i = 0; i < kRandomLength; ++i) name += kAlphabet[random() % kAlphabet.size()];
  return name;
}

// The names in the open folder `folder`, read at once so that removing some of them can't disturb the listing.
std::vector<std::string> Entries(int folder) {
  std::vector<std::string> names;
  const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return names;
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    return names;
  }
  // The copy shares its position with `folder`, which an earlier listing may have left at the end.
  rewinddir(directory);
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(directory);
  return names;
}

// Empties the open folder `folder`, never following a link: links are removed as themselves.
void RemoveContents(int folder, int depth) {
  for (const std::string& name : Entries(folder)) {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      if (depth >= kDeepestFolder) continue;
      UniqueFd inner = OpenFolderAt(folder, name.c_str());
      // A folder the tool made unreadable or read-only is still the user's to open up again (never through a link
      // swapped in meanwhile), so that its entries can go; where that fails, the folder is left.
      struct stat inner_status {};
      if (inner && fstat(inner.get(), &inner_status) == 0 && (inner_status.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(inner.get(), kPrivate);
      if (!inner && fchmodat(folder, name.c_str(), kPrivate, AT_SYMLINK_NOFOLLOW) == 0) {
        inner = OpenFolderAt(folder, name.c_str());
      }
      if (inner) RemoveContents(inner.get(), depth + 1);
      unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(folder, name.c_str(), 0);
    }
  }
}

// Removes the folder `name` of `parent`, open as `folder`, when the name still stands for it.
void RemoveFolder(int parent, const std::string& name, int folder) {
  struct stat opened {};
  if (fstat(folder, &opened) != 0) return;
  if ((opened.st_mode & S_IRWXU) != S_IRWXU) fchmod(folder, kPrivate);
  RemoveContents(folder, 0);
  struct stat named {};
  if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened))
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

bool IsPrivateFolder(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 07777) == kPrivate;
}

// Whether the open folder is one that a bar made and left when it was killed: its marker is a plain file that
// nobody holds locked and that reads exactly as a bar writes it, and the rest is only reports and the tool's
// temporary files, all plain files. Such a folder can be removed whole; anything else is left as it is.
bool ProvenAbandoned(int folder) {
  const UniqueFd lock(openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat lock_status {};
  if (!lock || fstat(lock.get(), &lock_status) != 0 || !S_ISREG(lock_status.st_mode)) return false;
  if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
  std::array<char, 128> text{};
  const ssize_t length = read(lock.get(), text.data(), text.size());
  if (length < 0) return false;
  const std::vector<std::string> names = Entries(folder);
  for (const std::string& name : names) {
    struct stat entry {};
    if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)) return false;
  }
  return ProvesAbandonedReportFolder(names, std::string_view(text.data(), static_cast<std::size_t>(length)));
}

}  // namespace

struct ReportFolder::Held {
  std::string parent_path;
  UniqueFd parent;
  std::string name;
  std::string path;
  UniqueFd folder;
  UniqueFd lock;
};

ReportFolder::ReportFolder(std::unique_ptr<Held> held) : held_(std::move(held)) {}
ReportFolder::ReportFolder(ReportFolder&& other) noexcept = default;

ReportFolder::~ReportFolder() { Remove(); }

void ReportFolder::Remove() {
  if (!held_ || !held_->folder || !held_->parent) return;
  RemoveFolder(held_->parent.get(), held_->name, held_->folder.get());
  held_->folder.Reset();
  held_->lock.Reset();
}

const std::string& ReportFolder::path() const { return held_->path; }

std::optional<ReportFolder> ReportFolder::Make() {
  for (Parent& parent : Parents()) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string name = RandomName();
      if (mkdirat(parent.fd.get(), name.c_str(), kPrivate) != 0) {
        if (errno == EEXIST) continue;
        break;
      }
      UniqueFd folder = OpenFolderAt(parent.fd.get(), name.c_str());
      if (!folder) break;
      // The umask may have taken bits the folder needs; it gets exactly these.
      fchmod(folder.get(), kPrivate);
      UniqueFd lock(openat(folder.get(), kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      // Locked before its text is written: a marker that reads right and that nobody holds is a dead bar's.
      if (lock && flock(lock.get(), LOCK_EX | LOCK_NB) == 0 &&
          write(lock.get(), kReportFolderMarkerText.data(), kReportFolderMarkerText.size()) ==
              static_cast<ssize_t>(kReportFolderMarkerText.size())) {
        // Another bar's clean-up may have taken the folder between its making and the lock: then it is gone.
        const std::string path = (parent.path == "/" ? "" : parent.path) + "/" + name;
        ReportFolder made(std::make_unique<Held>(Held{parent.path, UniqueFd(fcntl(parent.fd.get(), F_DUPFD_CLOEXEC, 0)),
                                                      name, path, std::move(folder), std::move(lock)}));
        if (made.held_->parent && made.Intact()) return made;
        continue;
      }
      RemoveFolder(parent.fd.get(), name, folder.get());
    }
  }
  return std::nullopt;
}

void ReportFolder::RemoveAbandoned() {
  for (const Parent& parent : Parents()) {
    for (const std::string& name : Entries(parent.fd.get())) {
      if (!IsReportFolderName(name)) continue;
      struct stat status {};
      if (fstatat(parent.fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !IsPrivateFolder(status))
        continue;
      UniqueFd folder = OpenFolderAt(parent.fd.get(), name.c_str());
      if (folder && ProvenAbandoned(folder.get())) RemoveFolder(parent.fd.get(), name, folder.get());
    }
  }
}

bool ReportFolder::Intact() const {
  if (!held_ || !held_->folder || !held_->parent || !held_->lock) return false;
  const Held& held = *held_;
  struct stat opened {};
  struct stat named {};
  if (fstat(held.folder.get(), &opened) != 0 || opened.st_nlink == 0 || !IsPrivateFolder(opened)) return false;
  if (fstatat(held.parent.get(), held.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, opened))
    return false;
  // The path that the tool is given must lead here too, not only the open descriptors.
  struct stat by_path {};
  if (lstat(held.path.c_str(), &by_path) != 0 || !SameFile(by_path, opened)) return false;
  struct stat locked {};
  struct stat lock_named {};
  return fstat(held.lock.get(), &locked) == 0 && locked.st_nlink > 0 &&
         fstatat(held.folder.get(), kLockName, &lock_named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(locked, lock_named);
}

std::optional<std::string> ReportFolder::NameOf(const std::string& path) const {
  return held_ ? ReportNameIn(held_->path, path, "/") : std::nullopt;
}

// Relative to the open folder, never by a path that could lead elsewhere since.
std::unique_ptr<ReportSource> ReportFolder::OpenReport(const std::string& path) const {
  const std::optional<std::string> name = NameOf(path);
  return name && held_->folder ? OpenReportAt(held_->folder.get(), *name) : nullptr;
}

bool ReportFolder::RemoveReport(const std::string& path) const {
  const std::optional<std::string> name = NameOf(path);
  return name && held_->folder && unlinkat(held_->folder.get(), name->c_str(), 0) == 0;
}

}  // namespace sondel
