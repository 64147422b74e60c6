#include "reports/report_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/text_report_source.h"

namespace sondel {
namespace {

// What six reads give, lines 1-5 asked for no characters and line 6 for `keep`; "<none>" where a read failed.
std::vector<std::string> SixLines(const std::string& text, std::size_t keep, std::size_t piece,
                                  std::size_t& handed_out) {
  ReportReader reader(std::make_unique<test_support::TextReportSource>(text, piece, handed_out));
  std::vector<std::string> lines;
  for (int line = 1; line <= 6; ++line) {
    const std::optional<std::string> read = reader.ReadLine(line == 6 ? keep : 0);
    lines.push_back(read.value_or("<none>"));
  }
  return lines;
}

TEST(ReportReader, KeepsWhatIsAskedAndReadsNoFurtherThanItNeeds) {
  const std::string five = "a\nb\r\nc\nd\ne\n";
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    const char* name;
    std::string text;
    std::size_t keep;
    std::string sixth;
    std::size_t most_bytes_read;  // 0: the whole text may be read
  };
  const std::vector<Case> cases = {
      {"plain", five + "0123456789\n", 4, "0123", 0},
      {"crlf end", five + "0123\r\n", 10, "0123", 0},
      {"no end at all", five + "0123", 10, "0123", 0},
      {"carriage return at the file's end", five + "0123\r", 10, "0123", 0},
      {"carriage return inside", five + "01\r23\n", 10, "01\r23", 0},
      {"carriage return as the last kept character", five + "012\rX\n", 4, "012\r", 0},
      {"cut before a crlf", five + "0123\r\n", 4, "0123", 0},
      {"code points, not bytes", five + euro + euro + euro + "\n", 2, euro + euro, 0},
      {"invalid bytes count every four", five + std::string(9, '\x80') + "\n", 2, std::string(8, '\x80'), 0},
      {"NUL is a character", five + std::string("a\0b", 3) + "\n", 3, std::string("a\0b", 3), 0},
      {"empty sixth line", five + "\n", 131, "", 0},
      {"only carriage returns", "a\rb\rc\rd\re\rf\r", 131, "<none>", 0},
      {"five lines", five, 131, "<none>", 0},
      // The rest of the sixth line, and what follows, is never read.
      {"endless sixth line", five + std::string(kReportByteLimit * 4, 'x'), 131, std::string(131, 'x'), 4096 + 64},
      {"endless earlier line", std::string(kReportByteLimit * 4, 'x'), 131, "<none>", kReportByteLimit + 1},
      {"ends at the bound", std::string(kReportByteLimit - 20, 'x') + "\nb\nc\nd\ne\n0123456789\n", 10, "0123456789",
       0},
      {"one byte past the bound", std::string(kReportByteLimit - 19, 'x') + "\nb\nc\nd\ne\n0123456789\n", 10, "<none>",
       0},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      std::size_t handed_out = 0;
      const std::vector<std::string> lines = SixLines(c.text, c.keep, piece, handed_out);
      EXPECT_EQ(lines.back(), c.sixth);
      if (c.most_bytes_read > 0) {
        EXPECT_LE(handed_out, c.most_bytes_read);
      }
    }
  }
}

TEST(ReportReader, AFailedReadFailsTheLineAndEveryLaterOne) {
  class Failing final : public ReportSource {
    std::optional<std::size_t> Read(char*, std::size_t) override { return std::nullopt; }
    bool Close() override { return false; }
  };
  ReportReader reader(std::make_unique<Failing>());
  EXPECT_FALSE(reader.ReadLine(10));
  EXPECT_FALSE(reader.ReadLine(10));
  EXPECT_FALSE(reader.Close());
}

}  // namespace
}  // namespace sondel
