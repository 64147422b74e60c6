/*
 * Opens a report on Windows and accepts it only after examining the open handle: a disk file,
 * neither folder nor reparse point, that this user owns. Since the checks use the handle and not
 * the path, they hold for the same file that FileSource then reads.
 */
#include "system/open_report.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <aclapi.h>

#include <algorithm>
#include <vector>

#include "system/unique_handle.h"
#include "system/win32_text.h"

namespace sondel {

using namespace win32;

namespace {

class FileSource final : public ReportSource {
 public:
  explicit FileSource(UniqueHandle file) : file_(std::move(file)) {}

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    // ReadFile counts in 32 bits, so a larger size is capped and simply gives a shorter read.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    if (!ReadFile(file_.get(), buffer, wanted, &got, nullptr)) return std::nullopt;
    return got;
  }

  bool Close() override { return CloseHandle(file_.release()) != 0; }

 private:
  UniqueHandle file_;
};

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

// A token's information of one class, in a buffer of the size it needs.
std::vector<unsigned char> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  // This call has no buffer and is expected to fail; it serves only to learn the size.
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) return {};
  return buffer;
}

// Whether this user owns the open file: its owner is the user, or the owner that the user's token gives the files
// it makes (the Administrators group, for an elevated administrator).
bool OwnedByThisUser(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  // `owner` points into the descriptor, which must therefore stay allocated until both comparisons
  // below are done.
  const std::unique_ptr<void, LocalFreer> descriptor_owner(descriptor);
  HANDLE opened = nullptr;
  if (owner == nullptr || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  const UniqueHandle token(opened);
  const std::vector<unsigned char> user = TokenInformation(token.get(), TokenUser);
  const std::vector<unsigned char> default_owner = TokenInformation(token.get(), TokenOwner);
  // An empty buffer means that its query failed and its comparison is skipped; with both empty the
  // file counts as not owned.
  return (!user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
         (!default_owner.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(default_owner.data())->Owner));
}

}  // namespace

std::unique_ptr<ReportSource> OpenReportFile(const std::string& path) {
  // The flag opens a link itself, so the attribute check below sees the reparse point and not its
  // target. Sharing only reads makes the open fail while another program has the file open for
  // writing.
  const HANDLE opened = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return nullptr;
  UniqueHandle file(opened);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      !OwnedByThisUser(file.get()))
    return nullptr;
  return std::make_unique<FileSource>(std::move(file));
}

}  // namespace sondel
