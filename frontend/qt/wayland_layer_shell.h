#pragma once

#include <QGuiApplication>

class QWidget;

namespace sondel {

#if SONDEL_LAYER_SHELL
// True when WAYLAND_DISPLAY names a compositor that offers the layer-shell protocol. Asked once, before Qt starts:
// Qt's platform is chosen by it.
bool CompositorOffersLayerShell();

// The bar's window as a layer surface: the top-left corner of its output, above full-screen windows, covering what
// lies under it, and the keys only once clicked. Called before the native window is shown.
void MakeLayerSurface(QWidget& window);
#else
// A build without the layer-shell library: the bar always goes through XWayland.
inline bool CompositorOffersLayerShell() { return false; }
inline void MakeLayerSurface(QWidget&) {}
#endif

// The bar runs as a layer surface: main chooses Qt's Wayland platform only where the compositor offers layer shell.
inline bool OnLayerShell() { return QGuiApplication::platformName() == QStringLiteral("wayland"); }

}  // namespace sondel
