#include "tests/support/temp_folder.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sondel::test_support {

namespace fs = std::filesystem;

TempFolder::TempFolder(const fs::path& name_start) {
  std::random_device random;
  const fs::path temporary = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    fs::path candidate = temporary / name_start;
    candidate += "-" + std::to_string(random());
    // Made here, not found: a folder that was already there belongs to someone else.
    if (fs::create_directory(candidate)) path_ = std::move(candidate);
  }
  if (path_.empty()) throw std::runtime_error("no folder of the test's own in " + temporary.string());
  fs::permissions(path_, fs::perms::owner_all);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace sondel::test_support
