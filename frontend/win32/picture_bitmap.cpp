#include "frontend/win32/picture_bitmap.h"

#include <cstddef>
#include <cstdint>

namespace sondel::win32 {

PictureBitmap BitmapOf(const StoredPixels& stored) {
  if (stored.width <= 0 || stored.height <= 0) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = stored.width;
  info.bmiHeader.biHeight = -stored.height;  // top-down, as the rows are stored
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return {};
  // GDI's pixel is blue, green, red and a byte it leaves unused.
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::size_t pixels = static_cast<std::size_t>(stored.width) * static_cast<std::size_t>(stored.height);
  const auto channels = static_cast<std::size_t>(stored.channels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = &stored.pixels[i * channels];
    out[i * 4] = in[2];
    out[i * 4 + 1] = in[1];
    out[i * 4 + 2] = in[0];
    out[i * 4 + 3] = 0;
  }
  return {std::move(bitmap), {stored.width, stored.height}};
}

}  // namespace sondel::win32
