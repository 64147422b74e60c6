#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <oleacc.h>

#include <string>
#include <vector>

#include "frontend/win32/handles.h"

namespace sondel::win32 {

// What screen readers read of a window beyond its own text, through the system's dynamic annotation service: a
// name for the bar, whose caption stays empty, and the shown address as Picture1's value. Where the service is
// missing (Wine has it as a stub) the windows keep the standard names of their texts. Ends before its windows do.
class AccessibleAnnotations {
 public:
  AccessibleAnnotations();
  ~AccessibleAnnotations();
  AccessibleAnnotations(const AccessibleAnnotations&) = delete;
  AccessibleAnnotations& operator=(const AccessibleAnnotations&) = delete;

  void SetName(HWND window, const std::wstring& name);
  void SetValue(HWND window, const std::wstring& value);

 private:
  void Set(HWND window, const GUID& property, const std::wstring& text);

  ComPtr<IAccPropServices> service_;
  std::vector<HWND> annotated_;
};

}  // namespace sondel::win32
