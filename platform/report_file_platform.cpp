#include "platform/report_file_platform.h"

namespace sondel {

bool ReportFilePlatform::OpenTextFile(const std::string& path) {
  if (reader_) return false;
  std::unique_ptr<ReportSource> source = OpenReport(path);
  if (source == nullptr) return false;
  reader_.emplace(std::move(source));
  return true;
}

std::optional<std::string> ReportFilePlatform::ReadLine(std::size_t keep_characters) {
  if (!reader_) return std::nullopt;
  return reader_->ReadLine(keep_characters);
}

bool ReportFilePlatform::CloseTextFile() {
  if (!reader_) return false;
  const bool closed = reader_->Close();
  reader_.reset();
  return closed;
}

}  // namespace sondel
