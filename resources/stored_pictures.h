#pragma once

#include <cstdint>
#include <span>

namespace sondel {

// A picture decoded when the program was built: rows top down, no padding, each pixel its channels in the order
// red, green, blue (and alpha where it has one, not premultiplied). The front ends draw these pixels as they are and
// decode no image file at run time.
struct StoredPixels {
  int width = 0;
  int height = 0;
  int channels = 0;  // 3, or 4 with alpha
  std::span<const std::uint8_t> pixels;
};

// The bar's background picture (background.jpg).
extern const StoredPixels kBackgroundPicture;
// The window's icon at 32 and 16 pixels (sondel-32.png, sondel-16.png).
extern const StoredPixels kIcon32;
extern const StoredPixels kIcon16;

}  // namespace sondel
