#pragma once

#include <windows.h>

#include "frontend/win32/handles.h"
#include "resources/stored_pictures.h"

namespace sondel::win32 {

struct PictureBitmap {
  UniqueBitmap bitmap;  // 32-bit top-down DIB section; empty when the system gave none
  SIZE size{};
};

// The bitmap of a picture decoded when the program was built: its pixels copied as GDI orders them, nothing decoded.
PictureBitmap BitmapOf(const StoredPixels& stored);

}  // namespace sondel::win32
