#include "frontend/qt/form1_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "app/scaling.h"
#include "capture/refresh.h"
#include "frontend/qt/address_watch.h"
#include "frontend/qt/form1_accessible.h"
#include "frontend/qt/one_bar.h"
#include "frontend/qt/qt_platform.h"
#include "frontend/qt/qt_text.h"
#include "frontend/qt/wayland_layer_shell.h"
#include "frontend/qt/x11_atoms.h"
#include "frontend/qt/x11_hints.h"
#include "frontend/qt/x11_place_keeper.h"
#include "handlers/form1_handlers.h"

namespace sondel {
namespace {

// Long enough for a window manager to have mapped the window and given the focus where it goes.
constexpr std::chrono::milliseconds kFocusRefusedAfterMap{1000};

QColor ColourOf(Rgb rgb) { return {rgb.red, rgb.green, rgb.blue}; }

// The picture box: the background picture drawn at its own size (in pixels at 96 DPI) from the inside top-left
// corner, cut at the inside edges. Its children live in `inside`, so they are cut at the same edges.
class PictureBox : public QFrame {
 public:
  PictureBox(QWidget* parent, int dpi) : QFrame(parent), dpi_(dpi) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    inside_ = new QWidget(this);
  }

  QWidget* inside() const { return inside_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    inside_->setGeometry(contentsRect());
  }

  void paintEvent(QPaintEvent* event) override {
    // Made for the first paint, not before: the window is mapped meanwhile.
    if (picture_.isNull()) picture_ = QPixmap::fromImage(StoredImage(kBackgroundPicture));
    QPainter painter(this);
    painter.setClipRect(contentsRect());
    const QSize shown(PicturePixelsToPixels(picture_.width(), dpi_), PicturePixelsToPixels(picture_.height(), dpi_));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(contentsRect().topLeft(), shown), picture_);
    painter.end();
    QFrame::paintEvent(event);
  }

 private:
  QPixmap picture_;
  int dpi_;
  QWidget* inside_ = nullptr;
};

QString ButtonStyle(Rgb face) {
  const QColor colour = ColourOf(face);
  const QColor pressed = colour.darker(115);
  return QStringLiteral(
             "QPushButton { background-color: %1; color: black; border: 1px solid #6e6e6e; padding: 0px; }"
             "QPushButton:focus { border: 1px solid black; }"
             "QPushButton:pressed { background-color: %2; border: 1px solid black; padding-left: 1px; "
             "padding-top: 1px; }")
      .arg(colour.name(), pressed.name());
}

}  // namespace

QImage StoredImage(const StoredPixels& stored) {
  return {stored.pixels.data(), stored.width, stored.height, stored.width * stored.channels,
          stored.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888};
}

QFont BarFont(int dpi) {
  QFont font = QApplication::font();
  // The face that Qt would draw Latin text in, which a locale may have made one for its own script.
  const auto is_latin = [&font](std::string_view face) {
    QFont named = font;
    named.setFamily(ToQString(face));
    const QRawFont raw = QRawFont::fromFont(named, QFontDatabase::Latin);
    return std::none_of(kCjkProbeLetters.begin(), kCjkProbeLetters.end(),
                        [&raw](char32_t letter) { return raw.supportsCharacter(letter); });
  };
  font.setFamily(ToQString(CaptionFace(font.family().toStdString(), is_latin)));
  const int pixels = BarFontPixels(QFontInfo(font).pixelSize(), dpi, [&font](int size, std::string_view text) {
    QFont sized = font;
    sized.setPixelSize(size);
    const QFontMetrics metrics(sized);
    const QString caption = ToQString(text);
    return TextExtent{metrics.horizontalAdvance(caption), metrics.height(),
                      metrics.tightBoundingRect(caption).height()};
  });
  font.setPixelSize(pixels);
  return font;
}

int ScreenDpi(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  return screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96;
}

Form1Window::Form1Window(Form1& form, QtPlatform& platform) : form_(form), platform_(platform), dpi_(ScreenDpi(*this)) {
  setObjectName(QStringLiteral("Form1"));
  InstallForm1Accessibility();
  // The caption stays empty, as the bar has no title bar to show it in; screen readers still name the window.
  setAccessibleName(ToQString(kApplicationTitle));
  // A tool window is kept out of the taskbar; frameless leaves no title bar to move it by. The topmost state is
  // the business of SetTopmost, which start-up calls.
  // Until it has been shown a while it also takes no input (WM_HINTS): see AcceptFocus.
  // A layer surface gets the keys only when clicked, whatever its flags: it needs no such wait.
  accepts_focus_ = OnLayerShell();
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint |
                 (accepts_focus_ ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus));
  // Shown at log-in or from a menu, the bar takes no focus from the window the user works in, nor asks for
  // attention: Qt gives it a user time of 0, which most window managers read as "do not activate".
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFont(BarFont(dpi_));
  FitOuterSize();
  BuildControls();

  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(kTimer1IntervalMs);
  connect(timer1_, &QTimer::timeout, this, [this] {
    // The first tick may come sooner than an interval; every later one an interval after the one before.
    if (timer1_->interval() != kTimer1IntervalMs) timer1_->setInterval(kTimer1IntervalMs);
    Timer1_Timer(form_, platform_);
  });

  settle_timer_ = new QTimer(this);
  settle_timer_->setObjectName(QStringLiteral("SettleTimer"));
  settle_timer_->setSingleShot(true);
  connect(settle_timer_, &QTimer::timeout, this, [this] { AddressChangeSettled(form_, platform_); });

  for (QScreen* screen : QGuiApplication::screens()) WatchScreen(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    WatchScreen(screen);
    MoveToPlaceSoon();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, &Form1Window::MoveToPlaceSoon);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, &Form1Window::MoveToPlaceSoon);

  if (OnLayerShell()) MakeLayerSurface(*this);
  platform_.AttachWindow(this);
  // The atoms that start-up and the window's hints name, asked for together before any of them waits for one.
  if (xcb_connection_t* connection = X11Connection()) {
    InternAtoms(connection,
                {x11::kMotifWmHints, x11::kNetWmDesktop, x11::kNetWmState, x11::kNetWmStateSticky, x11::kWmState,
                 x11::kNetWmStateAbove, x11::kNetWmStateSkipTaskbar, x11::kNetWorkArea, x11::kNetShowingDesktop,
                 x11::kNetWmStateDemandsAttention, x11::kWmProtocols, x11::kWmTakeFocus});
  }
  // The native window must exist while the window is still hidden: start-up reads its handle, and the window
  // manager reads these hints when it maps the window.
  ForbidMoveAndResize(winId());
  OfferTakeFocus(winId(), false);
  KeepOnAllDesktops(winId());
  if (xcb_connection_t* connection = X11Connection()) {
    desktop_atom_ = InternAtom(connection, x11::kNetWmDesktop);
    wm_state_atom_ = InternAtom(connection, x11::kWmState);
  }
  place_keeper_ = new PlaceKeeper(this, [this] { return WantedNativeRect(); });
  place_keeper_->Watch(static_cast<xcb_window_t>(winId()));
  // Started again by someone who can't see the bar: it comes back into sight, the focus left where it is.
  WhenAskedToShow([this] {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    place_keeper_->BringBack();
  });
}

QRect Form1Window::WantedNativeRect() const {
  // Qt keeps a screen's origin in the X server's pixels and scales only lengths from it.
  const qreal ratio = devicePixelRatioF();
  return QRect(PrimaryMonitorCorner() + place_ * ratio, minimumSize() * ratio);
}

void Form1Window::WatchScreen(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, &Form1Window::MoveToPlaceSoon);
}

void Form1Window::MoveToPlace() {
  // The server's own list of monitors: Qt's primary screen may lag a change of primary behind.
  move(PrimaryMonitorCorner() + place_);
  // Qt moves the window only when its own idea of the place differs; the keeper looks at the real one.
  if (place_keeper_ != nullptr) place_keeper_->CheckSoon();
}

void Form1Window::MoveToPlaceSoon() {
  // Qt reports a new layout before the window manager has fitted its windows to it; the move comes after that.
  QTimer::singleShot(0, this, &Form1Window::MoveToPlace);
}

void Form1Window::SetTop(int twips) {
  place_.setY(TwipsToPixels(twips, dpi_));
  MoveToPlace();
}

void Form1Window::SetLeft(int twips) {
  place_.setX(TwipsToPixels(twips, dpi_));
  MoveToPlace();
}

void Form1Window::StartSettleTimer(std::chrono::milliseconds delay) { settle_timer_->start(delay); }

void Form1Window::StartTimer1(std::chrono::milliseconds first_tick) {
  timer1_->setInterval(static_cast<int>(first_tick.count()));
  timer1_->start();
}

void Form1Window::SubscribeAddressChanges() {
  if (address_watch_ == nullptr) address_watch_ = new AddressWatch([this] { AddressChanged(form_, platform_); }, this);
}

void Form1Window::StartAddressWatch() {
  if (address_watch_ != nullptr) address_watch_->Start();
}

bool Form1Window::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
  if (type == "xcb_generic_event_t") {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // A window manager may take the bar off some workspaces (a user's "only on this desktop", a desktop change):
    // the state is checked whenever the window manager rewrites it or shows the bar.
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !accepts_focus_ &&
        reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == winId()) {
      QTimer::singleShot(kFocusRefusedAfterMap, this, &Form1Window::AcceptFocus);
    }
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom;
      if (atom == desktop_atom_ || atom == wm_state_atom_)
        QTimer::singleShot(0, this, &Form1Window::KeepOnAllDesktopsAgain);
    }
  }
  return QWidget::nativeEvent(type, message, result);
}

void Form1Window::AcceptFocus() {
  // Some window managers (fluxbox, awesome, herbstluftwm) focus every new window that takes input, whatever its user
  // time says; a window that takes none, and offers no WM_TAKE_FOCUS, they leave alone. Once mapped, the bar takes the
  // focus when clicked or activated, as any window does.
  if (accepts_focus_) return;
  accepts_focus_ = true;
  const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowDoesNotAcceptFocus;
  overrideWindowFlags(flags);
  // Qt asks the window manager for the states that the flags name, and drops those they do not: the topmost
  // state that SetTopmost gave the window is kept as it is.
  Qt::WindowFlags native_flags = flags;
  if (HasState(winId(), x11::kNetWmStateAbove)) native_flags |= Qt::WindowStaysOnTopHint;
  if (QWindow* window = windowHandle()) window->setFlags(native_flags);
  // Qt writes its own Motif hints with the flags.
  ForbidMoveAndResize(winId());
  OfferTakeFocus(winId(), true);
}

void Form1Window::KeepOnAllDesktopsAgain() {
  // Asked when the window manager first shows the bar (kwin on Wayland, with several workspaces, ignores what the
  // window carried when mapped) and whenever it takes the bar off them after granting them; a window manager that
  // refuses is not asked again until it has granted them, so the two never loop.
  if (OnAllDesktops(winId())) {
    asked_all_desktops_ = false;
    return;
  }
  if (asked_all_desktops_) return;
  asked_all_desktops_ = true;
  KeepOnAllDesktops(winId());
}

void Form1Window::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The bar has no taskbar button to come back from: a window manager's minimize is undone at once.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
  }
}

void Form1Window::closeEvent(QCloseEvent* event) {
  // The bar ends only through "Esci" or the menu; a window manager's close request must not leave it running
  // without a window.
  event->ignore();
}

void Form1Window::BuildControls() {
  const QPoint client(kBorderPixels, kBorderPixels);
  for (std::size_t index = 0; index < kControls.size(); ++index) {
    const ControlId id = IdOf(index);
    const Control& control = kControls[index];
    QWidget* parent = control.parent == ControlParent::kPicture1 ? picture1_inside_ : this;
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::kPictureBox: {
        auto* picture = new PictureBox(parent, dpi_);
        picture1_inside_ = picture->inside();
        widget = picture;
        break;
      }
      case ControlKind::kLabel: {
        auto* label = new QLabel(ToQString(control.caption), parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(false);
        if (control.text_colour) {
          QPalette palette = label->palette();
          palette.setColor(QPalette::WindowText, ColourOf(*control.text_colour));
          label->setPalette(palette);
        }
        widget = label;
        break;
      }
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(ToQString(control.caption), parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        if (control.face_colour) button->setStyleSheet(ButtonStyle(*control.face_colour));
        connect(button, &QPushButton::clicked, this, [this, id] { ClickControl(id, form_, platform_); });
        widget = button;
        break;
      }
    }
    widget->setObjectName(ToQString(control.name));
    if (!control.accessible_name.empty()) widget->setAccessibleName(ToQString(control.accessible_name));
    const PixelRect rect = ControlPixelRect(control, dpi_);
    QRect place(rect.left, rect.top, rect.width, rect.height);
    if (control.parent == ControlParent::kForm) place.translate(client);
    widget->setGeometry(place);
    if (control.tab_index < 0) widget->setFocusPolicy(Qt::NoFocus);
    controls_[index] = widget;
  }
  for (std::size_t index = 1; index < kTabOrder.size(); ++index) {
    setTabOrder(control(kTabOrder[index - 1]), control(kTabOrder[index]));
  }
  control(kTabOrder.front())->setFocus();
}

void Form1Window::FitOuterSize() {
  const PixelSize outer = FormOuterSize(dpi_, kBorderPixels, outer_height_twips_);
  setFixedSize(outer.width, outer.height);
}

void Form1Window::SetOuterHeight(int twips) {
  outer_height_twips_ = twips;
  FitOuterSize();
}

void Form1Window::SetAddressCaption(const QString& caption) {
  static_assert(ControlOf(ControlId::Label1).kind == ControlKind::kLabel);
  static_cast<QLabel*>(control(ControlId::Label1))->setText(caption);
  // A screen reader on Picture1, which holds the focus, reads the address with the box's name. Each tick sets the
  // same address again, which tells a screen reader nothing new.
  QWidget* picture = control(ControlId::Picture1);
  if (picture->accessibleDescription() != caption) picture->setAccessibleDescription(caption);
}

void Form1Window::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Shadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace sondel
