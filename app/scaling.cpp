#include "app/scaling.h"

#include <algorithm>

#include "app/form1.h"

namespace sondel {

int BarFontPixels(int desktop_pixels, int dpi, const MeasureText& measure) {
  const int smallest = TwipsToPixels(kSmallestFontTwips, dpi);
  const int frame = TwipsToPixels(kButtonFrameTwips, dpi);
  const auto fits = [&](int pixels) {
    return std::all_of(kControls.begin(), kControls.end(), [&](const Control& control) {
      if (control.caption.empty() || &control == &ControlOf(ControlId::Label1)) return true;
      const int inset = control.kind == ControlKind::kPushButton ? 2 * frame : 0;
      const TextExtent extent = measure(pixels, control.caption);
      return extent.width <= TwipsToPixels(control.width, dpi) - inset &&
             extent.height <= TwipsToPixels(control.height, dpi) - inset;
    });
  };
  int pixels = desktop_pixels;
  while (pixels > smallest && !fits(pixels)) --pixels;
  return std::max(pixels, 1);
}

}  // namespace sondel
