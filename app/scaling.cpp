#include "app/scaling.h"

#include <algorithm>

#include "app/form1.h"

namespace sondel {

PixelRect ControlPixelRect(const Control& control, int dpi) {
  return {TwipsToPixels(control.left, dpi), TwipsToPixels(control.top, dpi), TwipsToPixels(control.width, dpi),
          TwipsToPixels(control.height, dpi)};
}

PixelSize FormOuterSize(int dpi, int border_pixels, std::optional<int> outer_height_twips) {
  return {TwipsToPixels(kFormClientWidth, dpi) + 2 * border_pixels,
          outer_height_twips ? TwipsToPixels(*outer_height_twips, dpi)
                             : TwipsToPixels(kFormDesignHeight, dpi) + 2 * border_pixels};
}

std::string CaptionFace(std::string_view ui_face, const IsLatinFace& is_latin) {
  if (is_latin(ui_face)) return std::string(ui_face);
  const auto latin = std::find_if(kLatinUiFaces.begin(), kLatinUiFaces.end(), is_latin);
  return std::string(latin != kLatinUiFaces.end() ? *latin : ui_face);
}

int BarFontPixels(int desktop_pixels, int dpi, const MeasureText& measure) {
  const int smallest = TwipsToPixels(kSmallestFontTwips, dpi);
  const int frame = TwipsToPixels(kButtonFrameTwips, dpi);
  const auto fits = [&](int pixels) {
    return std::all_of(kControls.begin(), kControls.end(), [&](const Control& control) {
      if (control.caption.empty() || &control == &ControlOf(ControlId::Label1)) return true;
      const int inset = control.kind == ControlKind::kPushButton ? 2 * frame : 0;
      const TextExtent extent = measure(pixels, control.caption);
      const PixelRect box = ControlPixelRect(control, dpi);
      return extent.width <= box.width - inset && CaptionLinePixels(pixels, extent) <= box.height - inset;
    });
  };
  int pixels = desktop_pixels;
  while (pixels > smallest && !fits(pixels)) --pixels;
  return std::max(pixels, 1);
}

}  // namespace sondel
