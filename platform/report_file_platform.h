#pragma once

#include <memory>

#include "platform/platform.h"
#include "reports/report_reader.h"

namespace sondel {

// The text file services of every backend, on the bounded report reader. A backend supplies only the opening.
class ReportFilePlatform : public Platform {
 public:
  bool OpenTextFile(const std::string& path) override;
  std::optional<std::string> ReadLine(std::size_t keep_characters) override;
  bool CloseTextFile() override;

 protected:
  // Opens the report without following a link and without waiting for anyone; nothing when it can't be opened or
  // is not a regular file of the user's own.
  virtual std::unique_ptr<ReportSource> OpenReport(const std::string& path) = 0;

 private:
  std::optional<ReportReader> reader_;
};

}  // namespace sondel
