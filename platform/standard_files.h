#pragma once

#include <fstream>

#include "platform/platform.h"

namespace sondel {

// The text file services in portable code, shared by every backend: the standard library does them the same way
// on each system.
class StandardFilePlatform : public Platform {
 public:
  bool OpenTextFile(const std::filesystem::path& path) override;
  std::optional<std::string> ReadLine() override;
  bool CloseTextFile() override;
  bool RemoveFile(const std::filesystem::path& path) override;

 private:
  std::ifstream file_;
};

// UTF-8 text of a path on every system (a Windows path is UTF-16 inside).
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(std::string_view text);

}  // namespace sondel
