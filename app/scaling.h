#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sondel {

struct Control;

// One scaling rule for both front ends: every length comes from its twips at the desktop's DPI, and the font is
// chosen at that DPI once.

// Pixels of a length in twips at a DPI (1440 twips to the inch), to the nearest pixel with halves rounded up, as
// Windows' MulDiv rounds them. At a DPI that is not a multiple of 96 each control lands on the same pixels on both
// front ends because both place it through this one function.
constexpr int TwipsToPixels(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

inline constexpr int kTwipsPerPixelAt96Dpi = 15;

// Pixels at a DPI of a picture's length in its own pixels, which count as pixels at 96 DPI.
constexpr int PicturePixelsToPixels(int picture_pixels, int dpi) {
  return TwipsToPixels(picture_pixels * kTwipsPerPixelAt96Dpi, dpi);
}

struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A control's place and size in pixels at a DPI, from its parent's inside top-left corner. Each of the four is
// rounded on its own, so a control keeps its designed size in pixels wherever it stands.
PixelRect ControlPixelRect(const Control& control, int dpi);

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The bar's outer size in pixels at a DPI, around a border of `border_pixels` on each side of the client area: the
// client's designed width, and its designed height until start-up has set the outer height (border included).
PixelSize FormOuterSize(int dpi, int border_pixels, std::optional<int> outer_height_twips);

struct TextExtent {
  int width = 0;       // the text's advance
  int height = 0;      // the font's cell: its ascent and descent, internal leading included
  int ink_height = 0;  // the text's ink, from the top of its highest glyph to the foot of its lowest
};

// Measures a text drawn in the desktop's UI font at a size in pixels (its em height).
using MeasureText = std::function<TextExtent(int font_pixels, std::string_view text)>;

// The captions are Latin text. A Latin UI face's cell is at most 6/5 of its em, and the captions' ink (capitals and
// ascenders, no descenders) takes about 3/4 of it. A face made for Chinese or Japanese has a taller cell, room for its
// own script that the captions never use; counted whole, it would shrink the captions and grey them. Such a face is
// laid out by the captions' ink instead: the line of a Latin face with that ink.
inline constexpr int kLatinCellPercentOfEm = 120;
inline constexpr int kLatinInkPercentOfCell = 75;

// The height of a caption's line at a size in pixels, from its measured extent.
constexpr int CaptionLinePixels(int font_pixels, const TextExtent& extent) {
  if (extent.height * 100 <= font_pixels * kLatinCellPercentOfEm) return extent.height;
  const int latin_line = (extent.ink_height * 100 + kLatinInkPercentOfCell - 1) / kLatinInkPercentOfCell;
  return latin_line < extent.height ? latin_line : extent.height;
}

// The captions are Italian in every locale. The desktop's UI face for a Chinese, Japanese or Korean locale is one
// made for that script, whose Latin letters stand shorter and lighter than a Latin face's at the same size; the C
// locale's face draws them as designed. A face that draws one of these letters (一, 가) is taken for such a face.
inline constexpr std::array<char32_t, 2> kCjkProbeLetters{U'\u4E00', U'\uAC00'};
// The Latin UI faces tried after the desktop's own, in order: the systems' own (Windows' since Vista and since
// 2000), then the one that the C locale gets on Debian, which is also what Wine finds there.
inline constexpr std::array<std::string_view, 3> kLatinUiFaces{"Segoe UI", "Tahoma", "DejaVu Sans"};

// Whether a face, as the system resolves its name, draws none of kCjkProbeLetters.
using IsLatinFace = std::function<bool(std::string_view face)>;

// The captions' face: the desktop's UI face when it is a Latin one, else the first Latin face of kLatinUiFaces;
// with none, the UI face all the same (CaptionLinePixels lays it out by its ink).
std::string CaptionFace(std::string_view ui_face, const IsLatinFace& is_latin);

// The room a push button's frame takes on each side of its caption.
inline constexpr int kButtonFrameTwips = 30;
// The smallest legible size; when even that does not fit, the bar keeps it and lets a caption be cut.
inline constexpr int kSmallestFontTwips = 105;

// The bar's font size in pixels at a DPI: the desktop's own size, or the largest below it at which every fixed
// caption, its width and its line, fits its designed box (a button's inside its frame). Label1 holds the address,
// which may run past Picture1's edge by design, so it does not count.
int BarFontPixels(int desktop_pixels, int dpi, const MeasureText& measure);

}  // namespace sondel
