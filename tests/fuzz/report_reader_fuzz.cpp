// libFuzzer target for the report reader: arbitrary bytes, served in pieces of any size, read as the capture
// reads them. Each run checks the reader against a plain reading of the whole text, and the bounds it promises.
//
// The input: byte 0 sets the size of the pieces, byte 1 how many 256-byte runs of 'x' precede the text (so that a
// short input can reach the byte limit), byte 2 the characters kept of the sixth line; the rest is the report.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_address.h"
#include "reports/report_reader.h"
#include "tests/text_report_source.h"

namespace {

using sondel::CharacterBoundaries;
using sondel::kReportByteLimit;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::size_t Characters(std::string_view text) {
  CharacterBoundaries boundaries;
  std::size_t count = 0;
  for (const char byte : text) count += boundaries.StartsCharacter(byte) ? 1 : 0;
  return count;
}

// The first `keep` characters of `line`.
std::string Cut(std::string_view line, std::size_t keep) {
  CharacterBoundaries boundaries;
  std::size_t count = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (boundaries.StartsCharacter(line[at]) && count++ == keep) return std::string(line.substr(0, at));
  }
  return std::string(line);
}

// The sixth line of the whole text, read plainly; nothing when it has fewer than six lines.
std::optional<std::string> PlainSixthLine(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < 6) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A carriage return before "\n", or before the end of the text, is part of the line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  if (lines.size() < 6) return std::nullopt;
  return std::string(lines[5]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 1 + data[0];
  const std::size_t runs = data[1] % 300;
  const std::size_t keep = data[2];
  std::string text(runs * 256, 'x');
  if (!text.empty()) text += '\n';
  text.append(reinterpret_cast<const char*>(data + 3), size - 3);

  std::size_t handed_out = 0;
  sondel::ReportReader reader(std::make_unique<sondel::test_support::TextReportSource>(text, piece, handed_out));
  std::optional<std::string> line;
  for (int read = 1; read <= 6 && (read == 1 || line); ++read) {
    line = reader.ReadLine(read == 6 ? keep : 0);
    if (line) Check(read == 6 ? Characters(*line) <= keep : line->empty());
  }
  Check(handed_out <= kReportByteLimit + 1);
  Check(reader.Close());

  const std::optional<std::string> plain = PlainSixthLine(text);
  if (line) {
    Check(plain.has_value() && *line == Cut(*plain, keep));
  } else {
    // A report that the plain reading finds complete fails only where the reader had to go past the bound.
    Check(!plain || handed_out == kReportByteLimit + 1);
  }
  if (line && keep == sondel::kAddressLastCharacter) {
    Check(sondel::AddressText(*line) == sondel::AddressText(*plain));
  }
  return 0;
}
