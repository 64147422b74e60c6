#pragma once

#include <windows.h>

#include "frontend/win32/handles.h"

namespace sondel::win32 {

struct DecodedPicture {
  UniqueBitmap bitmap;  // 32-bit top-down DIB section; empty when the picture could not be decoded
  SIZE size{};
};

// Decodes a JPEG stored as RCDATA in the module with WIC. COM must be initialised on the calling thread.
DecodedPicture LoadJpegResource(HINSTANCE module, int resource_id);

}  // namespace sondel::win32
