#pragma once

// The curve chart on the screen. It knows nothing of curves: its owner
// paints everything through a hook (the same renderer that writes PNG, SVG
// and printouts) and gets the mouse and the keys back. Curves are drawn with
// QPainter rather than Qt Charts: after an axis change Qt Charts lays out
// every point again, several times the cost of one polyline.

#include <QCursor>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

// One mouse event: the button that changed (none for a move), the buttons
// held and the keys at that moment, in widget pixels.
struct TChartMouse {
  Qt::MouseButton Button = Qt::NoButton;
  Qt::MouseButtons Buttons;
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  QPoint Pos;
};

class TCurveChart : public QWidget {
  Q_OBJECT

 public:
  // Draws the whole chart at the widget's size.
  using TPaintHook = std::function<void(QPainter& painter, const QSize& size)>;
  // A program cursor by its name ("crZoomStd", ...); none when unknown.
  using TCursorLookup = std::function<std::optional<QCursor>(const QString& name)>;

  explicit TCurveChart(QWidget* parent = nullptr);
  // Deletes its non-widget children first: whatever drives the chart (a
  // view parented to it) detaches its hooks while this is still whole.
  ~TCurveChart() override;

  void SetPaintHook(TPaintHook hook) { paint_ = std::move(hook); }
  // Called after the paint hook, on the same painter.
  void SetAfterPaintHook(TPaintHook hook) { afterPaint_ = std::move(hook); }
  void SetCursorLookup(TCursorLookup lookup) { cursors_ = std::move(lookup); }

  // A program cursor by name, or one of the system's sizing cursors
  // ("crSizeNWSE", "crSizeNESW", "crSizeWE", "crSizeNS", "crSizeAll");
  // empty or unknown: the arrow.
  void SetProgramCursor(const QString& name);
  QString ProgramCursorName() const { return cursorName_; }

  // Paint again soon (coalesced by Qt).
  void Repaint() { update(); }

  // What the person does on the chart. Keys the owner does not know are
  // left to the widget's parent.
  std::function<void(const TChartMouse&)> OnMousePress;
  std::function<void(const TChartMouse&)> OnMouseMove;
  std::function<void(const TChartMouse&)> OnMouseRelease;
  // True when the key was used.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKey;
  // The menu key or Shift+F10; a right click is the owner's to judge, as
  // the right button also pans, moves windows and sets the crosshair.
  std::function<void(const QPoint& pos)> OnContextMenu;

  // The widget's actions (addAction) as a menu at Pos; nothing without any.
  void ShowContextMenu(const QPoint& pos);

  QSize sizeHint() const override { return {640, 400}; }
  QSize minimumSizeHint() const override { return {160, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TPaintHook paint_;
  TPaintHook afterPaint_;
  TCursorLookup cursors_;
  QString cursorName_;
};
