// The real winipcfg.exe where the system fails it: without IP Helper it cannot list the adapters, and an empty
// report would pass for the truth.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "support.h"

namespace winipcfg_test {
namespace {

namespace fs = std::filesystem;

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's load order for the programs of one file name: a library set to "" is never loaded. Keyed by that name
// alone, so that the other tests sharing the build tree's prefix keep the real library.
class DisabledForProgram {
 public:
  DisabledForProgram(const std::wstring& program, const wchar_t* library)
      : app_key_(L"Software\\Wine\\AppDefaults\\" + program), overrides_key_(app_key_ + L"\\DllOverrides") {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, overrides_key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return;
    const wchar_t disabled[] = L"";
    done_ = RegSetValueExW(key, library, 0, REG_SZ, reinterpret_cast<const BYTE*>(disabled), sizeof disabled) ==
            ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~DisabledForProgram() {
    RegDeleteKeyW(HKEY_CURRENT_USER, overrides_key_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, app_key_.c_str());
  }
  DisabledForProgram(const DisabledForProgram&) = delete;
  DisabledForProgram& operator=(const DisabledForProgram&) = delete;

  bool done() const { return done_; }

 private:
  std::wstring app_key_;
  std::wstring overrides_key_;
  bool done_ = false;
};

using ToolTest = ReportFolder;

TEST_F(ToolTest, BatchWritesADeviceWhereItIsAndRefusesAReadOnlyFile) {
  // A device name names the device in any folder; nothing is made beside it.
  for (const std::string& device : {std::string("NUL"), Utf8(folder_ / "NUL")}) {
    const Outcome outcome = RunProgram({Tool(), "/Batch", device});
    EXPECT_EQ(outcome.exit_status, 0) << device << ": " << outcome.errors;
    EXPECT_TRUE(Entries(folder_).empty()) << device;
  }
  const fs::path kept = folder_ / "kept.txt";
  { std::ofstream(kept) << "old"; }
  ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
  const Outcome outcome = RunProgram({Tool(), "/Batch", Utf8(kept)});
  SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_NE(outcome.errors.find(": the file is read-only"), std::string::npos) << outcome.errors;
  EXPECT_EQ(ReadFile(kept), "old");
  EXPECT_EQ(Entries(folder_), std::vector<fs::path>{"kept.txt"});
}

TEST_F(ToolTest, AdaptersTheSystemWontListEndWithStatusThreeAndNoReport) {
  if (!UnderWine()) GTEST_SKIP() << "only Wine starts a program with a system library turned off";
  // A copy of the tool under a name of its own, which alone goes without IP Helper.
  const std::wstring name = L"winipcfg-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  fs::create_directory(folder_ / "tool");
  const fs::path tool = folder_ / "tool" / name;
  fs::copy_file(Tool(), tool);
  const DisabledForProgram no_ip_helper(name, L"iphlpapi");
  ASSERT_TRUE(no_ip_helper.done());
  ExpectNoAdaptersListed({Utf8(tool)}, folder_);
}

}  // namespace
}  // namespace winipcfg_test
