#include "frontend/qt/form1_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>

#include "frontend/qt/form1_window.h"

namespace sondel {
namespace {

class Form1Accessible : public QAccessibleWidget {
 public:
  explicit Form1Accessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

  int childCount() const override { return QAccessibleWidget::childCount() + (OpenMenu() != nullptr ? 1 : 0); }

  QAccessibleInterface* child(int index) const override {
    QMenu* menu = OpenMenu();
    if (menu != nullptr && index == QAccessibleWidget::childCount()) return QAccessible::queryAccessibleInterface(menu);
    return QAccessibleWidget::child(index);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    QMenu* menu = OpenMenu();
    if (menu != nullptr && child != nullptr && child->object() == menu) return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  // The command menu is the one popup that the bar opens, with the bar as its parent.
  QMenu* OpenMenu() const {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr && menu->parentWidget() == widget() ? menu : nullptr;
  }
};

QAccessibleInterface* Form1Factory(const QString&, QObject* object) {
  if (auto* window = qobject_cast<Form1Window*>(object)) return new Form1Accessible(window);
  return nullptr;
}

}  // namespace

void InstallForm1Accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(Form1Factory);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace sondel
