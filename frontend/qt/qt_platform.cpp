#include "frontend/qt/qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include "app/form1.h"
#include "frontend/qt/form1_window.h"
#include "frontend/qt/qt_text.h"
#include "frontend/qt/wayland_layer_shell.h"
#include "system/process_runner.h"

namespace sondel {

namespace {

// Message texts break their lines with a lone carriage return.
QString MessageText(std::string_view text) {
  QString shown = ToQString(text);
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QMessageBox::Icon IconOf(MessageStyle style) {
  switch (style) {
    case MessageStyle::kIconExclamation:
      return QMessageBox::Warning;
    case MessageStyle::kIconInformation:
      return QMessageBox::Information;
    case MessageStyle::kOk:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

template class WindowPlatform<Form1Window>;

QtPlatform::QtPlatform(std::optional<ReportFolder> report_folder) : report_folder_(std::move(report_folder)) {}

bool QtPlatform::MakeReportFolder() {
  if (!report_folder_) report_folder_ = ReportFolder::Make();
  return report_folder_.has_value();
}

void QtPlatform::ShowMessage(std::string_view text, MessageStyle style, std::optional<std::string_view> title) {
  // A signal that ends the program closes an open input box as if cancelled; what its handler would show next is
  // not for a program that is ending.
  if (EndStatus()) return;
  const BusyCount::Scope busy(busy_);
  QMessageBox box(IconOf(style), ToQString(title.value_or(kApplicationTitle)), MessageText(text), QMessageBox::Ok);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::string QtPlatform::InputBox(std::string_view prompt, std::string_view title, std::size_t max_length) {
  const BusyCount::Scope busy(busy_);
  QInputDialog box;
  box.setObjectName(QStringLiteral("InputBox"));
  box.setInputMode(QInputDialog::TextInput);
  box.setWindowTitle(ToQString(title));
  box.setLabelText(ToQString(prompt));
  box.setTextValue(QString());
  // QLineEdit counts in UTF-16 units, as the caller does.
  if (auto* field = box.findChild<QLineEdit*>()) field->setMaxLength(static_cast<int>(max_length));
  if (box.exec() != QDialog::Accepted) return {};
  return box.textValue().toStdString();
}

bool QtPlatform::SetClipboardText(std::string_view text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  clipboard->setText(ToQString(text), QClipboard::Clipboard);
  // On X11 setting the text means taking the selection's ownership, which another client may refuse us.
  return clipboard->ownsClipboard();
}

bool QtPlatform::RunProgram(const std::vector<std::string>& command_line, WindowState state,
                            std::chrono::milliseconds limit) {
  const BusyCount::Scope busy(busy_);
  return RunAndWait(command_line, limit, state);
}

std::optional<std::size_t> QtPlatform::ShowPopupMenu(const PopupMenu& menu) {
  const BusyCount::Scope busy(busy_);
  QMenu popup(window_);
  popup.setObjectName(ToQString(menu.name));
  for (std::size_t index = 0; index < menu.rows.size(); ++index) {
    if (IsSeparatorRow(menu.rows[index])) {
      popup.addSeparator();
    } else {
      popup.addAction(ToQString(menu.rows[index]))->setData(QVariant::fromValue(index));
    }
  }
  // On X11 the menu grabs the pointer, so a click outside it only closes it and reaches no control of the bar.
  const QAction* chosen = popup.exec(QCursor::pos());
  if (chosen == nullptr) return std::nullopt;
  return chosen->data().value<std::size_t>();
}

void QtPlatform::EndProgram(int status) {
  NoteEnd(status);
  // Before the event loop runs this does nothing; main then sees EndStatus and never shows the window.
  QCoreApplication::exit(*EndStatus());
}

std::optional<std::uint32_t> QtPlatform::WindowHandle() {
  if (window_ == nullptr) return std::nullopt;
  // A layer surface has no id for anyone else to use: its native window, made, stands as 1.
  if (OnLayerShell()) return window_->winId() != 0 ? std::optional<std::uint32_t>(1) : std::nullopt;
  const WId id = window_->winId();
  // X window ids are 32-bit values on every X server.
  if (id == 0 || id > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

bool QtPlatform::SetAddressCaption(std::string_view caption) {
  if (window_ == nullptr) return false;
  window_->SetAddressCaption(ToQString(caption));
  return true;
}

std::unique_ptr<ReportSource> QtPlatform::OpenReport(const std::string& path) {
  return report_folder_ ? report_folder_->OpenReport(path) : nullptr;
}

bool QtPlatform::RemoveFile(const std::string& path) { return report_folder_ && report_folder_->RemoveReport(path); }

std::string QtPlatform::ToolProgram() { return QCoreApplication::applicationDirPath().toStdString() + "/winipcfg"; }

std::string QtPlatform::ReportPath(std::string_view name) {
  // Each capture starts here: a folder that the tool deleted or opened up is replaced before the tool runs again.
  if (!report_folder_ || !report_folder_->Intact()) {
    report_folder_.reset();
    report_folder_ = ReportFolder::Make();
  }
  if (!report_folder_) return {};
  return report_folder_->path() + "/" + std::string(name);
}

}  // namespace sondel
