#include "platform/standard_files.h"

namespace sondel {

StandardFilePlatform::~StandardFilePlatform() {
  if (file_ != nullptr) std::fclose(file_);
}

std::FILE* StandardFilePlatform::OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

bool StandardFilePlatform::OpenTextFile(const std::string& path) {
  if (file_ != nullptr) return false;
  file_ = OpenForReading(path);
  return file_ != nullptr;
}

std::optional<std::string> StandardFilePlatform::ReadLine() {
  if (file_ == nullptr) return std::nullopt;
  std::string line;
  int c = 0;
  while ((c = std::getc(file_)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return std::nullopt;
  // Binary mode keeps the bytes as the tool wrote them, so a "\r\n" line end is handled here on every system.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool StandardFilePlatform::CloseTextFile() {
  if (file_ == nullptr) return false;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed;
}

bool StandardFilePlatform::RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

}  // namespace sondel
