#include "handlers/form1_handlers.h"

#include "app/about.h"
#include "capture/capture_address.h"
#include "capture/refresh.h"
#include "platform/modulo1.h"
#include "share/share.h"

namespace sondel {
namespace {

bool StartUp(Form1& form, Platform& platform) {
  const CaptureCall call = StartupCall(platform);
  if (!CaptureAddress(form, platform, call)) return false;
  const std::optional<std::uint32_t> handle = platform.WindowHandle();
  if (!handle) return false;
  // A refused topmost request leaves an ordinary window; only a call that could not be made is a failure.
  return SetTopmost(*handle, kTrue).has_value();
}

// The command menu as the desktop shows it: its rows' texts, in the order of its items.
PopupMenu PopupOf(const Menu& menu) {
  PopupMenu popup{menu.name, {}};
  for (const MenuItem& item : menu.items) popup.rows.push_back(item.caption);
  return popup;
}

void EndProgram(Form1& form, Platform& platform, int status) {
  form.ending = true;
  platform.EndProgram(status);
}

}  // namespace

void Form_Load(Form1& form, Platform& platform) {
  platform.HideMenu(PopupOf(form.mfile));
  platform.SetWindowHeight(kFormOuterHeight);
  platform.SetWindowTop(0);
  platform.SetWindowLeft(0);
  if (!StartUp(form, platform)) {
    platform.ShowMessage(kStartupFailureText, MessageStyle::kIconExclamation, std::nullopt);
    EndProgram(form, platform, kStartupFailureStatus);
  }
}

void Command1_Click(Form1& form, Platform& platform) { EndProgram(form, platform, 0); }
void mexit_Click(Form1& form, Platform& platform) { EndProgram(form, platform, 0); }

void mabout_Click(Form1&, Platform& platform) {
  platform.ShowMessage(AboutText(), MessageStyle::kIconInformation, kAboutTitle);
}

void Command2_Click(Form1& form, Platform& platform) {
  const std::optional<std::size_t> chosen = platform.ShowPopupMenu(PopupOf(form.mfile));
  if (chosen && *chosen < form.mfile.items.size()) RunMenuItem(form.mfile.items[*chosen].id, form, platform);
  // The menu and every box of its commands have closed.
  CatchUpDroppedRefresh(form, platform);
}

void ClickControl(ControlId control, Form1& form, Platform& platform) {
  switch (control) {
    case ControlId::Command1:
      Command1_Click(form, platform);
      break;
    case ControlId::Command2:
      Command2_Click(form, platform);
      break;
    case ControlId::Picture1:
    case ControlId::Label1:
    case ControlId::Label2:
      break;
  }
}

void RunMenuItem(MenuItemId item, Form1& form, Platform& platform) {
  switch (item) {
    case MenuItemId::mexit:
      mexit_Click(form, platform);
      break;
    case MenuItemId::mcopy:
      mcopy_Click(form, platform);
      break;
    case MenuItemId::msend:
      msend_Click(form, platform);
      break;
    case MenuItemId::mabout:
      mabout_Click(form, platform);
      break;
    case MenuItemId::we:
    case MenuItemId::qwerq:
      break;
  }
}

}  // namespace sondel
