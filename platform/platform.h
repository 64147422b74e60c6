#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondel {

// The values are the Windows message box style numbers, so the Win32 backend passes them through unchanged.
enum class MessageStyle : int {
  kOk = 0,
  kIconExclamation = 48,
  kIconInformation = 64,
};

// SW_SHOWMINIMIZED: the tool is started minimized so that no console or window takes the user's attention.
enum class WindowState : int {
  kShowMinimized = 2,
};

// A popup menu as the desktop shows it: the name of its window (what accessibility and the tests find it by) and
// its rows' texts in order; "&" marks a row's access key.
struct PopupMenu {
  std::string_view name;
  std::vector<std::string_view> rows;
};

// A row of this text is a separator line, no command.
inline bool IsSeparatorRow(std::string_view row) { return row == "-"; }

// Everything the bar takes from the desktop. Failures come back as values; no call shows anything of its own
// when it fails. Texts are UTF-8; a lone carriage return in a message text breaks the line.
class Platform {
 public:
  virtual ~Platform() = default;

  // Modal. Without a title the application title "Sondel" shows. The answer is never needed.
  virtual void ShowMessage(std::string_view text, MessageStyle style, std::optional<std::string_view> title) = 0;

  // Modal, one empty field, OK and Cancel. Cancel gives the empty text, like OK on an empty field. The field takes
  // at most `max_length` characters (UTF-16 units, as both systems' edit fields count them); a longer paste is cut.
  virtual std::string InputBox(std::string_view prompt, std::string_view title, std::size_t max_length) = 0;

  virtual bool SetClipboardText(std::string_view text) = 0;

  // Starts the program named by the first word and waits for its end, at most `limit`; a program that runs past
  // it is killed and reaped. True only when it ended by itself within the limit with exit status 0: a program
  // that failed may still have left a report, and that one is not to be believed.
  virtual bool RunProgram(const std::vector<std::string>& command_line, WindowState state,
                          std::chrono::milliseconds limit) = 0;

  // Paths are UTF-8 text. The text file reader holds at most one open file, as the capture needs no more.
  virtual bool OpenTextFile(const std::string& path) = 0;
  // The next line without its line end ("\n" or "\r\n"), cut to its first `keep_characters` characters (UTF-8
  // code points); nothing when no line is left or the file is larger than any report can be.
  virtual std::optional<std::string> ReadLine(std::size_t keep_characters) = 0;
  virtual bool CloseTextFile() = 0;
  virtual bool RemoveFile(const std::string& path) = 0;

  // Modal; the chosen row's index in `menu.rows`, or nothing when the menu was dismissed.
  virtual std::optional<std::size_t> ShowPopupMenu(const PopupMenu& menu) = 0;

  // Ends the program with `status` as soon as the calling handler returns; the caller returns at once.
  virtual void EndProgram(int status) = 0;

  // The window operations of start-up, while the window is still hidden. Geometry is in twips.
  virtual void HideMenu(const PopupMenu& menu) = 0;
  virtual void SetWindowHeight(int twips) = 0;
  virtual void SetWindowTop(int twips) = 0;
  virtual void SetWindowLeft(int twips) = 0;
  virtual std::optional<std::uint32_t> WindowHandle() = 0;

  // Starts the one-shot settle timer; when `delay` has passed the front end calls AddressChangeSettled.
  virtual void StartSettleTimer(std::chrono::milliseconds delay) = 0;
  // True while a capture, a box or the popup menu is under way: a refresh that falls due then is dropped.
  virtual bool Busy() = 0;

  // Shows a new caption of the address label; false when the window could not take it.
  virtual bool SetAddressCaption(std::string_view caption) = 0;

  // The project's own tool, beside the running program; never looked up through PATH or the current folder.
  virtual std::string ToolProgram() = 0;
  // Where the tool writes the report of this name: a private folder made for this run alone. Empty when no such
  // folder can be had; then no capture runs.
  virtual std::string ReportPath(std::string_view name) = 0;
};

}  // namespace sondel
