/*
 * A QWidget shell that hands painting to up to two paint hooks. It turns mouse, key and
 * context-menu events into calls of its public callbacks, each skipped while unset. Cursors are
 * chosen by name: first through the owner's lookup, then from a fixed table of sizing cursors,
 * else the arrow.
 */
#include "platform/curve_chart_ui.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <array>

namespace {

// Pos is rounded to whole widget pixels. For a press, Buttons already includes the pressed button;
// for a release, it no longer includes the released one.
TChartMouse MouseOf(const QMouseEvent& event, Qt::MouseButton button) {
  TChartMouse mouse;
  mouse.Button = button;
  mouse.Buttons = event.buttons();
  const Qt::KeyboardModifiers keys = event.modifiers();
  mouse.Shift = keys.testFlag(Qt::ShiftModifier);
  mouse.Ctrl = keys.testFlag(Qt::ControlModifier);
  mouse.Alt = keys.testFlag(Qt::AltModifier);
  mouse.Pos = event.position().toPoint();
  return mouse;
}

struct TSystemCursor {
  const char* Name;
  Qt::CursorShape Shape;
};

constexpr std::array<TSystemCursor, 5> kSystemCursors{{
    {"crSizeNWSE", Qt::SizeFDiagCursor},
    {"crSizeNESW", Qt::SizeBDiagCursor},
    {"crSizeWE", Qt::SizeHorCursor},
    {"crSizeNS", Qt::SizeVerCursor},
    {"crSizeAll", Qt::SizeAllCursor},
}};

}  // namespace

TCurveChart::TCurveChart(QWidget* parent) : QWidget(parent) {
  // Mouse tracking delivers moves with no button held, so OnMouseMove also sees hovering.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The renderer fills every pixel; no background erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TCurveChart::~TCurveChart() {
  // This runs before QWidget's destructor deletes the children; widget children are left to it.
  const QList<QObject*> children = findChildren<QObject*>(Qt::FindDirectChildrenOnly);
  for (QObject* child : children) {
    if (!child->isWidgetType()) {
      delete child;
    }
  }
}

void TCurveChart::SetProgramCursor(const QString& name) {
  // The name is kept even when unknown, so ProgramCursorName returns what was asked. For example,
  // "crSizeWE" with no lookup, or a lookup that returns nothing, gives the horizontal sizing
  // cursor.
  cursorName_ = name;
  if (!name.isEmpty() && cursors_) {
    if (const std::optional<QCursor> cursor = cursors_(name)) {
      setCursor(*cursor);
      return;
    }
  }
  for (const TSystemCursor& system : kSystemCursors) {
    if (name == QLatin1String(system.Name)) {
      setCursor(system.Shape);
      return;
    }
  }
  unsetCursor();
}

void TCurveChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (paint_) {
    paint_(painter, size());
  } else {
    // With the opaque-paint attribute nothing is erased first, so without a hook the widget fills
    // itself white.
    painter.fillRect(rect(), Qt::white);
  }
  if (afterPaint_) {
    afterPaint_(painter, size());
  }
}

void TCurveChart::mousePressEvent(QMouseEvent* event) {
  // A click takes the focus so that later keys reach OnKey.
  setFocus(Qt::MouseFocusReason);
  if (OnMousePress) {
    OnMousePress(MouseOf(*event, event->button()));
  }
}

void TCurveChart::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) {
    OnMouseMove(MouseOf(*event, Qt::NoButton));
  }
}

void TCurveChart::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseRelease) {
    OnMouseRelease(MouseOf(*event, event->button()));
  }
}

void TCurveChart::keyPressEvent(QKeyEvent* event) {
  if (OnKey && OnKey(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  // The base implementation ignores the event, so Qt passes the key on to the parent.
  QWidget::keyPressEvent(event);
}

void TCurveChart::contextMenuEvent(QContextMenuEvent* event) {
  // Right-click menus are not forwarded; accepting keeps every menu event from reaching the
  // parent.
  if (event->reason() != QContextMenuEvent::Mouse && OnContextMenu) {
    OnContextMenu(event->pos());
  }
  event->accept();
}

void TCurveChart::ShowContextMenu(const QPoint& pos) {
  if (actions().isEmpty()) {
    return;
  }
  QMenu menu(this);
  menu.addActions(actions());
  // exec blocks until an action is chosen or the menu closes; Pos is in widget pixels and is
  // mapped to the screen.
  menu.exec(mapToGlobal(pos));
}
