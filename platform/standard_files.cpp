#include "platform/standard_files.h"

#include <system_error>

namespace sondel {

bool StandardFilePlatform::OpenTextFile(const std::filesystem::path& path) {
  if (file_.is_open()) return false;
  file_.clear();
  // Binary mode keeps the bytes as the tool wrote them; the line end is handled in ReadLine on every system.
  file_.open(path, std::ios::in | std::ios::binary);
  return file_.is_open();
}

std::optional<std::string> StandardFilePlatform::ReadLine() {
  if (!file_.is_open()) return std::nullopt;
  std::string line;
  if (!std::getline(file_, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool StandardFilePlatform::CloseTextFile() {
  if (!file_.is_open()) return false;
  file_.close();
  file_.clear();
  return !file_.is_open();
}

bool StandardFilePlatform::RemoveFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::remove(path, error) && !error;
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path Utf8ToPath(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace sondel
