#include "frontend/qt/wayland_layer_shell.h"

#include <wayland-client.h>

#include <LayerShellQt/Window>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstring>

namespace sondel {
namespace {

constexpr char kLayerShellInterface[] = "zwlr_layer_shell_v1";
// The layer surface's namespace, by which a compositor's rules can name the bar.
constexpr char kLayerScope[] = "sondel";

void NoteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, kLayerShellInterface) == 0) *static_cast<bool*>(data) = true;
}

void ForgetGlobal(void*, wl_registry*, std::uint32_t) {}

}  // namespace

bool CompositorOffersLayerShell() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  bool offered = false;
  static const wl_registry_listener listener{NoteGlobal, ForgetGlobal};
  if (wl_registry* registry = wl_display_get_registry(display)) {
    wl_registry_add_listener(registry, &listener, &offered);
    // One round trip: the compositor has announced every global by the time it answers.
    if (wl_display_roundtrip(display) < 0) offered = false;
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(display);
  return offered;
}

void MakeLayerSurface(QWidget& window) {
  // The native window exists, but gets its role only when shown: the layer surface is asked for before that.
  window.winId();
  QWindow* handle = window.windowHandle();
  if (handle == nullptr) return;
  // The primary output, where the X11 bar keeps its corner too.
  if (QScreen* primary = QGuiApplication::primaryScreen()) handle->setScreen(primary);
  LayerShellQt::Window* layer = LayerShellQt::Window::get(handle);
  layer->setScope(QString::fromLatin1(kLayerScope));
  layer->setLayer(LayerShellQt::Window::LayerOverlay);
  layer->setAnchors(LayerShellQt::Window::Anchors(LayerShellQt::Window::AnchorTop | LayerShellQt::Window::AnchorLeft));
  layer->setMargins(QMargins());
  // Zero: the bar covers what is under it, as it does on X11, and moves nothing aside.
  layer->setExclusiveZone(0);
  layer->setKeyboardInteractivity(LayerShellQt::Window::KeyboardInteractivityOnDemand);
}

}  // namespace sondel
