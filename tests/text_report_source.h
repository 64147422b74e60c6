#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "reports/report_reader.h"

namespace sondel::test_support {

// A report held in memory, served in pieces of at most `piece` bytes; counts every byte it hands out.
class TextReportSource final : public ReportSource {
 public:
  TextReportSource(std::string_view text, std::size_t piece, std::size_t& handed_out)
      : text_(text), piece_(piece), handed_out_(handed_out) {}

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, piece_, text_.size() - at_});
    std::memcpy(buffer, text_.data() + at_, count);
    at_ += count;
    handed_out_ += count;
    return count;
  }
  bool Close() override { return true; }

 private:
  std::string_view text_;
  std::size_t piece_;
  std::size_t& handed_out_;
  std::size_t at_ = 0;
};

}  // namespace sondel::test_support
