#include "reports/report_reader.h"

#include <algorithm>

namespace sondel {
namespace {

constexpr int kLongestCharacter = 4;

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

bool CharacterBoundaries::StartsCharacter(char byte) {
  if (bytes_in_character_ == 0 || bytes_in_character_ == kLongestCharacter || !IsContinuationByte(byte)) {
    bytes_in_character_ = 1;
    return true;
  }
  ++bytes_in_character_;
  return false;
}

std::optional<char> ReportReader::NextByte() {
  if (next_ < buffered_) return buffer_[next_++];
  if (at_end_ || failed_ || source_ == nullptr) return std::nullopt;
  const std::size_t allowed = std::min(sizeof buffer_, kReportByteLimit - bytes_read_);
  // At the bound, one byte more tells a report that ends there from one that goes on.
  const std::size_t asked = std::max<std::size_t>(allowed, 1);
  const std::optional<std::size_t> got = source_->Read(buffer_, asked);
  if (!got || *got > asked || (allowed == 0 && *got > 0)) {
    failed_ = true;
    return std::nullopt;
  }
  if (*got == 0) {
    at_end_ = true;
    return std::nullopt;
  }
  bytes_read_ += *got;
  buffered_ = *got;
  next_ = 1;
  return buffer_[0];
}

bool ReportReader::SkipRestOfLine() {
  while (inside_line_) {
    const std::optional<char> byte = NextByte();
    if (!byte) {
      inside_line_ = false;
      return !failed_;
    }
    if (*byte == '\n') inside_line_ = false;
  }
  return true;
}

std::optional<std::string> ReportReader::ReadLine(std::size_t keep_characters) {
  if (!SkipRestOfLine()) return std::nullopt;
  std::string line;
  CharacterBoundaries boundaries;
  std::size_t kept = 0;
  // Adds a byte of the line; false once the line holds all it may keep and this byte begins one more character.
  const auto keep = [&](char byte) {
    if (boundaries.StartsCharacter(byte)) {
      if (kept == keep_characters) return false;
      ++kept;
    }
    line += byte;
    return true;
  };

  bool any_byte = false;
  bool carriage_return = false;
  for (;;) {
    const std::optional<char> byte = NextByte();
    if (!byte) {
      if (failed_ || !any_byte) return std::nullopt;
      // A carriage return just before the end of the file is a line end too, as it was before a "\n".
      return line;
    }
    any_byte = true;
    if (*byte == '\n') return line;
    if (carriage_return) {
      carriage_return = false;
      if (!keep('\r')) {
        // This byte is no line end, so it belongs to the rest of the line, which the next read skips.
        inside_line_ = true;
        return line;
      }
    }
    if (*byte == '\r') {
      carriage_return = true;
    } else if (!keep(*byte)) {
      inside_line_ = true;
      return line;
    }
  }
}

bool ReportReader::Close() {
  if (source_ == nullptr) return false;
  const bool closed = source_->Close();
  source_.reset();
  return closed;
}

}  // namespace sondel
