#include <windows.h>
// The GUIDs of oleacc.h are defined here: linking oleacc.dll would let one beside the program be loaded, while
// COM loads the service from its registered path.
#include <initguid.h>
//
#include <algorithm>

#include "frontend/win32/accessible_annotations.h"

namespace sondel::win32 {

AccessibleAnnotations::AccessibleAnnotations() {
  CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices, OutParam(service_));
}

AccessibleAnnotations::~AccessibleAnnotations() {
  if (!service_) return;
  const MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_VALUE};
  for (HWND window : annotated_) {
    service_->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, properties, static_cast<int>(std::size(properties)));
  }
}

void AccessibleAnnotations::SetName(HWND window, const std::wstring& name) { Set(window, PROPID_ACC_NAME, name); }

void AccessibleAnnotations::SetValue(HWND window, const std::wstring& value) { Set(window, PROPID_ACC_VALUE, value); }

void AccessibleAnnotations::Set(HWND window, const GUID& property, const std::wstring& text) {
  if (!service_ || window == nullptr) return;
  if (FAILED(service_->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, property, text.c_str()))) return;
  // The service keeps annotations until they are cleared; each annotated window is cleared when the bar goes.
  if (std::find(annotated_.begin(), annotated_.end(), window) == annotated_.end()) annotated_.push_back(window);
}

}  // namespace sondel::win32
