#include "app/scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"

namespace sondel {
namespace {

TEST(TwipsToPixels, RoundsToTheNearestPixelWithHalvesUpAsMulDivDoes) {
  struct Case {
    int twips, dpi, pixels;
  };
  const Case cases[] = {
      {3180, 96, 212}, {540, 96, 36},    {3180, 120, 265}, {30, 120, 3},     {225, 120, 19},
      {735, 120, 61},  {2430, 120, 203}, {225, 144, 23},   {2415, 144, 242}, {3180, 192, 424},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi << " dpi";
}

TEST(ControlPixelRect, GivesEachOfTheFourLengthsInPixelsAtTheDpi) {
  struct Case {
    ControlId control;
    int dpi;
    PixelRect expected;
  };
  // At 120 DPI "Esci" (2430, 240, 735, 240 twips) lies at 202.5, 20, 61.25, 20 pixels.
  const Case cases[] = {
      {ControlId::Command1, 96, {162, 16, 49, 16}},
      {ControlId::Command1, 120, {203, 20, 61, 20}},
      {ControlId::Label1, 144, {108, 12, 146, 26}},
  };
  for (const Case& c : cases) {
    const PixelRect rect = ControlPixelRect(ControlOf(c.control), c.dpi);
    EXPECT_EQ((std::array{rect.left, rect.top, rect.width, rect.height}),
              (std::array{c.expected.left, c.expected.top, c.expected.width, c.expected.height}))
        << ControlOf(c.control).name << " at " << c.dpi << " dpi";
  }
}

TEST(FormOuterSize, IsTheClientWidthInItsBorderAndTheDesignedHeightUntilStartUpSetsTheOuterOne) {
  struct Case {
    int dpi, border;
    std::optional<int> outer_height_twips;
    int width, height;
  };
  const Case cases[] = {
      {96, 1, std::nullopt, 214, 308},  {96, 1, 540, 214, 36}, {120, 1, 540, 267, 45}, {192, 2, 540, 428, 72},
      {144, 0, std::nullopt, 318, 459},
  };
  for (const Case& c : cases) {
    const PixelSize size = FormOuterSize(c.dpi, c.border, c.outer_height_twips);
    EXPECT_EQ(size.width, c.width) << c.dpi << " dpi";
    EXPECT_EQ(size.height, c.height) << c.dpi << " dpi";
  }
}

// A font whose letters are 0.6 em wide and whose lines are 1.2 em high.
TextExtent EvenFont(int pixels, std::string_view text) {
  return {static_cast<int>(text.size()) * pixels * 6 / 10, pixels * 12 / 10};
}

TEST(BarFontPixels, TakesTheLargestSizeAtWhichEveryFixedCaptionFitsItsBox) {
  struct Case {
    int desktop, dpi, expected;
    const char* why;
  };
  const Case cases[] = {
      // "Indirizzo IP:" (13 letters) in a 58 px label: 7 px gives 54 px, 8 px 62.
      {12, 96, 7, "the label's width decides"},
      {6, 96, 6, "never above the desktop's own size"},
      // The same boxes at 192 DPI are 116 px wide: 14 px gives 109 px, 15 px 117.
      {24, 192, 14, "chosen once at the DPI, from the boxes at that DPI"},
      {14, 120, 9, "at 120 DPI the label is 73 px: 9 px gives 70, 10 px 78"},
  };
  for (const Case& c : cases) EXPECT_EQ(BarFontPixels(c.desktop, c.dpi, EvenFont), c.expected) << c.why;
}

TEST(BarFontPixels, FitsALatinFacesCellAndATallerFacesCaptionsAsALatinFacesWithTheirInk) {
  struct Case {
    int cell_percent, ink_percent, dpi, expected;
    const char* why;
  };
  // Narrow letters: the line decides. The 15 px "File" button less 2 px of frame above and below leaves 11 px, at
  // 192 DPI 30 px less 4 px on each side 22 px.
  const Case cases[] = {
      {100, 75, 96, 11, "a cell of one em fits the button's inside exactly"},
      {120, 90, 96, 9, "a Latin face: its cell, 11 px at 9 px"},
      {133, 90, 96, 9, "the same letters in a face with a Chinese or Japanese face's cell: the same size"},
      {133, 70, 96, 12, "smaller letters in such a face: a larger size, for the same 8 px of ink"},
      {150, 200, 96, 7, "a tall cell whose letters fill it is counted whole"},
      {120, 90, 192, 18, "a Latin face at 192 DPI"},
      {133, 90, 192, 18, "the same letters in a taller cell at 192 DPI"},
  };
  for (const Case& c : cases) {
    const auto narrow = [&c](int pixels, std::string_view) {
      return TextExtent{1, (pixels * c.cell_percent + 50) / 100, (pixels * c.ink_percent + 50) / 100};
    };
    EXPECT_EQ(BarFontPixels(40, c.dpi, narrow), c.expected) << c.why;
  }
}

TEST(BarFontPixels, IgnoresTheAddressAndStopsAtTheSmallestLegibleSize) {
  const auto wide_address = [](int pixels, std::string_view text) {
    return text == "0.0.0.0" ? TextExtent{10000, 1} : EvenFont(pixels, text);
  };
  EXPECT_EQ(BarFontPixels(12, 96, wide_address), 7);
  const auto never_fits = [](int, std::string_view) { return TextExtent{10000, 10000}; };
  EXPECT_EQ(BarFontPixels(12, 96, never_fits), 7);
  EXPECT_EQ(BarFontPixels(40, 192, never_fits), 14);
}

TEST(CaptionFace, IsTheUiFaceWhenLatinElseTheFirstLatinFaceOfTheListElseTheUiFaceAllTheSame) {
  struct Case {
    std::vector<std::string> latin;
    const char* ui_face;
    const char* expected;
  };
  const Case cases[] = {
      {{"Sans Serif", "DejaVu Sans"}, "Sans Serif", "Sans Serif"},
      {{"Tahoma", "DejaVu Sans"}, "MS Shell Dlg", "Tahoma"},
      {{"DejaVu Sans"}, "Sans Serif", "DejaVu Sans"},
      {{}, "Sans Serif", "Sans Serif"},
  };
  for (const Case& c : cases) {
    const auto is_latin = [&c](std::string_view face) {
      return std::find(c.latin.begin(), c.latin.end(), face) != c.latin.end();
    };
    EXPECT_EQ(CaptionFace(c.ui_face, is_latin), c.expected) << c.ui_face;
  }
}

}  // namespace
}  // namespace sondel
