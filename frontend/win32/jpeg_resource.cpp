#include "frontend/win32/jpeg_resource.h"

#include <wincodec.h>

namespace sondel::win32 {
namespace {

// CLSID_WICImagingFactory and GUID_WICPixelFormat32bppBGR, spelled out: the import library defines them in one
// object with every other GUID of the imaging component, 3 KB that the program would carry for these two.
constexpr CLSID kImagingFactory{0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};
constexpr GUID kPixelFormat32bppBgr{0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0E}};

}  // namespace

DecodedPicture LoadJpegResource(HINSTANCE module, int resource_id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resource_id), RT_RCDATA);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD bytes = SizeofResource(module, found);
  auto* data = static_cast<BYTE*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  if (data == nullptr || bytes == 0) return {};

  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(kImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                              OutParam(factory))))
    return {};

  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(OutParam(stream)))) return {};
  if (FAILED(stream->InitializeFromMemory(data, bytes))) return {};

  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad, OutParam(decoder))))
    return {};

  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, OutParam(frame)))) return {};

  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(OutParam(converter)))) return {};
  if (FAILED(converter->Initialize(frame.get(), kPixelFormat32bppBgr, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return {};

  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0) return {};

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC hands out the rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return {};
  const UINT stride = width * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) return {};
  return {std::move(bitmap), {static_cast<LONG>(width), static_cast<LONG>(height)}};
}

}  // namespace sondel::win32
