#pragma once

#include <cstdio>

#include "platform/platform.h"

namespace sondel {

// The text file services in portable code, shared by every backend. C stdio keeps the Windows program small: the
// C++ streams and std::filesystem would link the whole locale machinery into a static build.
class StandardFilePlatform : public Platform {
 public:
  ~StandardFilePlatform() override;

  bool OpenTextFile(const std::string& path) override;
  std::optional<std::string> ReadLine() override;
  bool CloseTextFile() override;
  bool RemoveFile(const std::string& path) override;

 protected:
  // Opens a file for reading in binary mode. UTF-8 paths are the system's own on POSIX; Windows overrides this.
  virtual std::FILE* OpenForReading(const std::string& path);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace sondel
