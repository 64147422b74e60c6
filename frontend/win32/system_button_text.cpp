#include "frontend/win32/system_button_text.h"

#include <cstdint>
#include <cstring>

namespace sondel::win32 {
namespace {

// Windows keeps its message box words in user32's string table, the word for IDOK first.
constexpr UINT kFirstButtonString = 800;

// Reads a dialog template front to back; a read past its end makes every later read empty and ok() false.
class TemplateReader {
 public:
  explicit TemplateReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }

  void Skip(std::size_t count) {
    if (Has(count)) at_ += count;
  }

  void AlignToDword() { Skip((4 - at_ % 4) % 4); }

  std::uint16_t Word() { return Read<std::uint16_t>(); }
  std::uint32_t Dword() { return Read<std::uint32_t>(); }

  std::uint16_t PeekWord() const {
    std::uint16_t value = 0;
    if (ok_ && bytes_.size() - at_ >= sizeof(value)) std::memcpy(&value, bytes_.data() + at_, sizeof(value));
    return value;
  }

  // A string ended by a zero character.
  std::wstring String() {
    std::wstring text;
    while (ok_) {
      const auto character = static_cast<wchar_t>(Word());
      if (character == L'\0') break;
      text += character;
    }
    return ok_ ? text : std::wstring();
  }

  // A field that holds nothing (0), a resource number (0xFFFF and the number) or a string; nullopt but for a string.
  std::optional<std::wstring> StringOrNumber() {
    const std::uint16_t first = PeekWord();
    if (first == 0x0000) {
      Skip(2);
      return std::nullopt;
    }
    if (first == 0xFFFF) {
      Skip(4);
      return std::nullopt;
    }
    std::wstring text = String();
    return ok_ ? std::optional(std::move(text)) : std::nullopt;
  }

 private:
  bool Has(std::size_t count) {
    if (ok_ && bytes_.size() - at_ < count) ok_ = false;
    return ok_;
  }

  template <typename Value>
  Value Read() {
    Value value{};
    if (Has(sizeof(value))) {
      std::memcpy(&value, bytes_.data() + at_, sizeof(value));
      at_ += sizeof(value);
    }
    return value;
  }

  std::span<const std::byte> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Wine has no such strings: its message boxes are made from user32's dialog template "MSGBOX", whose buttons carry
// the dialog ids and the words.
std::optional<std::wstring> MessageBoxTemplateText(HMODULE user32, int button_id) {
  HRSRC found = FindResourceW(user32, L"MSGBOX", RT_DIALOG);
  if (found == nullptr) return std::nullopt;
  HGLOBAL loaded = LoadResource(user32, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return std::nullopt;
  return DialogTemplateItemText({static_cast<const std::byte*>(bytes), SizeofResource(user32, found)}, button_id);
}

}  // namespace

std::optional<std::wstring> SystemButtonText(int button_id) {
  if (button_id < IDOK || button_id > IDCONTINUE) return std::nullopt;
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return std::nullopt;
  // A length of 0 gives a pointer into the loaded resource itself, in the user interface language.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(user32, kFirstButtonString + static_cast<UINT>(button_id - IDOK),
                                 reinterpret_cast<wchar_t*>(&text), 0);
  if (length > 0 && text != nullptr) return std::wstring(text, static_cast<std::size_t>(length));
  std::optional<std::wstring> from_template = MessageBoxTemplateText(user32, button_id);
  if (from_template && from_template->empty()) return std::nullopt;
  return from_template;
}

std::optional<std::wstring> DialogTemplateItemText(std::span<const std::byte> dialog_template, int item_id) {
  TemplateReader reader(dialog_template);
  const std::uint16_t version = reader.Word();
  const bool extended = version == 1 && reader.Word() == 0xFFFF;
  DWORD style = 0;
  if (extended) {
    reader.Skip(4 + 4);  // help id, extended style
    style = reader.Dword();
  } else {
    reader = TemplateReader(dialog_template);
    style = reader.Dword();
    reader.Skip(4);  // extended style
  }
  const std::uint16_t item_count = reader.Word();
  reader.Skip(4 * 2);       // x, y, cx, cy
  reader.StringOrNumber();  // menu
  reader.StringOrNumber();  // window class
  reader.String();          // title
  if ((style & DS_SETFONT) != 0) {
    reader.Skip(2);                    // point size
    if (extended) reader.Skip(2 + 2);  // weight, italic, character set
    reader.String();                   // typeface
  }
  for (std::uint16_t item = 0; item < item_count && reader.ok(); ++item) {
    reader.AlignToDword();
    int id = 0;
    if (extended) {
      reader.Skip(4 + 4 + 4 + 4 * 2);  // help id, extended style, style, x, y, cx, cy
      id = static_cast<int>(reader.Dword());
    } else {
      reader.Skip(4 + 4 + 4 * 2);  // style, extended style, x, y, cx, cy
      id = reader.Word();
    }
    reader.StringOrNumber();  // window class
    std::optional<std::wstring> text = reader.StringOrNumber();
    reader.Skip(reader.Word());  // creation data, after the count of its bytes
    if (!reader.ok()) break;
    if (id == item_id) return text;
  }
  return std::nullopt;
}

}  // namespace sondel::win32
