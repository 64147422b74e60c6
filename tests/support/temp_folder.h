#pragma once

#include <filesystem>

namespace sondel::test_support {

// A new folder of the test's own inside the system's temporary folder, private to the user, removed with all it
// holds when the test is done. Its name starts with `name_start`, which may hold any letters the system takes.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& name_start = "sondel-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace sondel::test_support
