#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace sondel {

// A report is a few hundred bytes; whatever needs more than this before its sixth line is not one.
inline constexpr std::size_t kReportByteLimit = 64 * 1024;

// Where a character of UTF-8 text begins: at every byte that is no continuation byte, and where a run of
// continuation bytes would make a character longer than four bytes. Valid text counts as its code points; invalid
// text still counts every four bytes at least once, so a character never grows without bound.
class CharacterBoundaries {
 public:
  bool StartsCharacter(char byte);

 private:
  int bytes_in_character_ = 0;
};

// The bytes of an opened report, as the system helper that opened it reads them.
class ReportSource {
 public:
  virtual ~ReportSource() = default;
  // Up to `size` bytes into `buffer`; 0 at the end of the file; nothing when reading failed.
  virtual std::optional<std::size_t> Read(char* buffer, std::size_t size) = 0;
  virtual bool Close() = 0;
};

// Lines of a report with a bound on everything: each line keeps only the characters asked for, the rest of a line
// is skipped only when a later line is asked for, and once kReportByteLimit bytes have been read every further read
// fails. A line ends at "\n" or "\r\n".
class ReportReader {
 public:
  explicit ReportReader(std::unique_ptr<ReportSource> source) : source_(std::move(source)) {}

  // The next line's first `keep_characters` characters; nothing when no line is left or the bound is reached.
  std::optional<std::string> ReadLine(std::size_t keep_characters);
  bool Close();

 private:
  // The next byte; nothing at the end of the file, or (with failed_ set) on an error or past the bound.
  std::optional<char> NextByte();
  bool SkipRestOfLine();

  std::unique_ptr<ReportSource> source_;
  char buffer_[4096];
  std::size_t buffered_ = 0;
  std::size_t next_ = 0;
  std::size_t bytes_read_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  bool inside_line_ = false;
};

}  // namespace sondel
