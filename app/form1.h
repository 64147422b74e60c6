#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sondel {

// The bar's name, which screen readers give its window; the window's own caption stays empty.
inline constexpr std::string_view kApplicationTitle = "Sondel";

enum class ControlKind { kPictureBox, kLabel, kPushButton };
enum class ControlParent { kForm, kPicture1 };

struct Rgb {
  std::uint8_t red, green, blue;
};

// One control of the bar, in twips from its parent's inside top-left corner. Both front ends build their window
// from this table, so the layout lives here alone.
struct Control {
  std::string_view name;
  ControlKind kind;
  ControlParent parent;
  int left, top, width, height;
  std::string_view caption;
  std::optional<Rgb> text_colour;
  std::optional<Rgb> face_colour;
  int tab_index;  // -1: never holds the keyboard focus
  // What a screen reader calls the control where that is not its caption.
  std::string_view accessible_name = {};
};

inline constexpr Rgb kButtonFace{224, 224, 224};
inline constexpr Rgb kAddressBlue{0, 0, 255};

enum class ControlId { Picture1, Label2, Label1, Command1, Command2 };

inline constexpr std::array<Control, 5> kControls{{
    {"Picture1", ControlKind::kPictureBox, ControlParent::kForm, 0, 0, 2415, 495, "", {}, {}, 0, "Indirizzo IP"},
    {"Label2", ControlKind::kLabel, ControlParent::kPicture1, 120, 120, 870, 255, "Indirizzo IP:", {}, {}, -1},
    {"Label1", ControlKind::kLabel, ControlParent::kPicture1, 1080, 120, 1455, 255, "0.0.0.0", kAddressBlue, {}, -1},
    {"Command1", ControlKind::kPushButton, ControlParent::kForm, 2430, 240, 735, 240, "Esci", {}, kButtonFace, 3},
    {"Command2", ControlKind::kPushButton, ControlParent::kForm, 2430, 30, 735, 225, "File", {}, kButtonFace, 4},
}};

constexpr const Control& ControlOf(ControlId id) { return kControls[static_cast<std::size_t>(id)]; }
constexpr ControlId IdOf(std::size_t index) { return static_cast<ControlId>(index); }

// A parent stands before its children in the table, so a front end that walks it creates every parent first.
static_assert(std::all_of(kControls.begin(), kControls.end(), [](const Control& control) {
  return control.parent == ControlParent::kForm || &control > &ControlOf(ControlId::Picture1);
}));

// The controls that take the keyboard focus, in their tab order; the first holds the focus when the bar shows.
inline constexpr auto kTabOrder = [] {
  constexpr auto in_order = static_cast<std::size_t>(
      std::count_if(kControls.begin(), kControls.end(), [](const Control& control) { return control.tab_index >= 0; }));
  std::array<ControlId, in_order> order{};
  std::size_t next = 0;
  for (std::size_t index = 0; index < kControls.size(); ++index)
    if (kControls[index].tab_index >= 0) order[next++] = IdOf(index);
  std::sort(order.begin(), order.end(),
            [](ControlId left, ControlId right) { return ControlOf(left).tab_index < ControlOf(right).tab_index; });
  return order;
}();

inline constexpr int kFormClientWidth = 3180;   // twips
inline constexpr int kFormDesignHeight = 4590;  // twips; start-up replaces it by the outer height below
inline constexpr int kFormOuterHeight = 540;    // twips
inline constexpr int kTimer1IntervalMs = 10000;

enum class MenuItemId { mexit, we, mcopy, msend, qwerq, mabout };

struct MenuItem {
  MenuItemId id;
  std::string_view caption;  // "&" marks the access key; "-" is a separator line
};

struct Menu {
  std::string_view name;
  std::string_view caption;
  std::array<MenuItem, 6> items;
};

inline constexpr Menu kMfile{"mfile",
                             "File",
                             {{{MenuItemId::mexit, "&Esci"},
                               {MenuItemId::we, "-"},
                               {MenuItemId::mcopy, "&Copia"},
                               {MenuItemId::msend, "&Invia per E-Mail"},
                               {MenuItemId::qwerq, "-"},
                               {MenuItemId::mabout, "Informazioni Su"}}}};

// The bar's one window as data; its handlers stand in the layers above. The caption of Label1 is the one place
// where the shown address lives: the capture writes it and the copy and e-mail commands read it at the moment they
// need it.
struct Form1 {
  std::string Label1 = std::string(ControlOf(ControlId::Label1).caption);
  const Menu& mfile = kMfile;
  // A reported address change has armed the settle timer, whose end brings the refresh.
  bool address_change_pending = false;
  // A tick or a change's refresh fell due while the bar was busy; it is made up once, when the box or menu closes.
  bool refresh_dropped = false;
  // A handler has asked the program to end: nothing is refreshed any more.
  bool ending = false;
};

inline constexpr std::string_view kStartupFailureText =
    "Errore durante l'utilizzo di Sondel.\rContattare l'autore ! :-)";
inline constexpr int kStartupFailureStatus = 1;
// The one line on standard error of a start that finds a bar running already; that start ends with status 0.
inline constexpr std::string_view kAlreadyRunningText = "Sondel is already running on this display";

}  // namespace sondel
