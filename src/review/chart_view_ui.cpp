/*
 * Makes the chart widget a view of the owned TChartData. The constructor points the chart's paint,
 * mouse, key and context-menu hooks at lambdas that call this object, and the destructor clears
 * them again. Paints, PNG files and SVG files all go through the same TChartRenderer with the same
 * options. Mouse events are turned from Qt buttons and modifiers into the model's TMouseButton and
 * TMouseShift before they reach the free MouseDown, MouseMove and MouseUp handlers. Keys change
 * the axes through change bits that ApplyChanges then carries out.
 */
#include "review/chart_view_ui.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdlib>

#include "platform/curve_chart_ui.h"
#include "platform/file_dialogs.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "review/chart_mouse.h"

namespace {

// Reads mouse.Buttons, which holds every button still down, not just the one that changed, so
// several of Left, Right and Middle can be true at once during a drag.
TMouseShift ShiftOf(const TChartMouse& mouse) {
  TMouseShift shift;
  shift.Left = mouse.Buttons.testFlag(Qt::LeftButton);
  shift.Right = mouse.Buttons.testFlag(Qt::RightButton);
  shift.Middle = mouse.Buttons.testFlag(Qt::MiddleButton);
  shift.Shift = mouse.Shift;
  shift.Ctrl = mouse.Ctrl;
  shift.Alt = mouse.Alt;
  return shift;
}

// Maps the single button that changed. Any other button, such as an extra side button, returns
// false and leaves button unset, so callers must skip the model's handler.
bool ButtonOf(Qt::MouseButton qt, TMouseButton& button) {
  switch (qt) {
    case Qt::LeftButton:
      button = TMouseButton::Left;
      return true;
    case Qt::RightButton:
      button = TMouseButton::Right;
      return true;
    case Qt::MiddleButton:
      button = TMouseButton::Middle;
      return true;
    default:
      return false;
  }
}

// One step of the chart keys: 10 % of the axes, as the zoom tool's clicks.
constexpr int kKeyZoomIn = 110;
constexpr int kKeyZoomOut = 90;
// A fraction of the axis width, passed on to PannedAxes; the left and down arrows pass it negated.
constexpr double kKeyPan = 0.1;

}  // namespace

// Every hook lambda captures this, which is why the destructor must reset all of them before the
// view goes away.
TCurveChartView::TCurveChartView(TCurveChart* chart) : QObject(chart), chart_(chart), data_(this) {
  chart_->SetPaintHook([this](QPainter& painter, const QSize& size) { Paint(painter, size); });
  chart_->OnMousePress = [this](const TChartMouse& mouse) { MousePress(mouse); };
  chart_->OnMouseMove = [this](const TChartMouse& mouse) { MouseMove(mouse); };
  chart_->OnMouseRelease = [this](const TChartMouse& mouse) { MouseRelease(mouse); };
  chart_->OnKey = [this](int key, Qt::KeyboardModifiers modifiers) { return Key(key, modifiers); };
  chart_->OnContextMenu = [this](const QPoint& pos) { chart_->ShowContextMenu(pos); };

  // Both actions are children of the chart and are added to its action list; triggering one runs
  // AskAndSave with the SVG flag set or cleared.
  savePng_ = new QAction(Translate(QStringLiteral("Als PNG speichern ...")), chart_);
  saveSvg_ = new QAction(Translate(QStringLiteral("Als SVG speichern ...")), chart_);
  connect(savePng_, &QAction::triggered, this, [this] { AskAndSave(false); });
  connect(saveSvg_, &QAction::triggered, this, [this] { AskAndSave(true); });
  chart_->addAction(savePng_);
  chart_->addAction(saveSvg_);
}

TCurveChartView::~TCurveChartView() {
  // The chart outlives its child view by a moment while Qt deletes
  // children; it must not paint through a view that is gone.
  chart_->SetPaintHook({});
  chart_->OnMousePress = {};
  chart_->OnMouseMove = {};
  chart_->OnMouseRelease = {};
  chart_->OnKey = {};
  chart_->OnContextMenu = {};
}

void TCurveChartView::SetTitles(const QString& titleX, const QString& titleY) {
  options_.TitleX = titleX;
  options_.TitleY = titleY;
  Repaint();
}

void TCurveChartView::SetEnvelope(bool on) {
  options_.Envelope = on;
  Repaint();
}

void TCurveChartView::SetDialogs(IFileDialogs* dialogs, IUserPrompts* prompts) {
  dialogs_ = dialogs;
  prompts_ = prompts;
}

// The centre is taken as XMin/2 + XMax/2 rather than (XMin + XMax)/2, so that two large bounded
// limits cannot overflow when added. For axes 0..10 the centre is 5, and CenterAt zooms around it.
// DrawableAxes guarantees finite limits with a non-zero width. The repaint bit only takes effect
// through ApplyChanges.
void TCurveChartView::ZoomPercent(int percent) {
  const TChartRect axes = DrawableAxes(data_.Axes());
  CenterAt(data_, axes.XMin / 2 + axes.XMax / 2, axes.YMin / 2 + axes.YMax / 2, percent);
  data_.AddChanges(ChangeBit(kChangeRepaint));
  data_.ApplyChanges();
}

// The shift is taken from the model's raw axes, and the result is set before the repaint is
// applied. With x from 0 to 10 and dx = 0.1, the range becomes 1 to 11.
void TCurveChartView::Pan(double dx, double dy) {
  data_.SetAxes(PannedAxes(data_.Axes(), dx, dy));
  data_.AddChanges(ChangeBit(kChangeRepaint));
  data_.ApplyChanges();
}

// No axes are set here: the kChangeAxes bit makes ApplyChanges bring back the zoom mode's axes.
void TCurveChartView::HomeAxes() {
  data_.AddChanges(ChangeBit(kChangeAxes) | ChangeBit(kChangeRepaint));
  data_.ApplyChanges();
}

bool TCurveChartView::SavePng(const QString& fileName, const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  {
    // The inner scope ends the painter, so all drawing is finished before the image is saved.
    QPainter painter(&image);
    renderer_.Render(painter, size, data_, options_);
  }
  // Rendering at another size moved the grips of the active window.
  Repaint();
  // The result is QImage::save's, which is false when the file cannot be written.
  return image.save(fileName, "PNG");
}

// The view box matches the size, so one SVG unit is one pixel of the render, and the file has the
// same geometry as a PNG of that size.
bool TCurveChartView::SaveSvg(const QString& fileName, const QSize& size) {
  QSvgGenerator generator;
  generator.setFileName(fileName);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  QPainter painter;
  // If begin fails, nothing was rendered, so no repaint is needed and nothing is written.
  if (!painter.begin(&generator)) {
    return false;
  }
  renderer_.Render(painter, size, data_, options_);
  const bool ended = painter.end();
  Repaint();
  // A successful save needs both a finished painter and the file present on disk.
  return ended && QFile::exists(fileName);
}

void TCurveChartView::Repaint() {
  chart_->Repaint();
}

// Uses the prompts when they are set; otherwise it falls back to the system beep.
void TCurveChartView::Beep() {
  if (prompts_ != nullptr) {
    prompts_->Beep();
  } else {
    QApplication::beep();
  }
}

void TCurveChartView::SetCursor(std::string_view name) {
  // The explicit length matters because a string_view need not end in a zero character.
  chart_->SetProgramCursor(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

void TCurveChartView::ShowAxes(const TChartRect&) {
  // The renderer reads the model's axes.
  Repaint();
}

TPlotArea TCurveChartView::PlotArea() const {
  // Uses the widget's present size and the drawable form of the model's axes, so the model
  // converts between pixels and values for the chart as it is on screen.
  return renderer_.PlotAreaFor(chart_->size(), DrawableAxes(data_.Axes()), options_);
}

void TCurveChartView::MousePress(const TChartMouse& mouse) {
  pressPos_ = mouse.Pos;
  // Shift with the right button is the menu in every mode; no handler
  // uses Shift.
  menuPress_ = mouse.Button == Qt::RightButton && mouse.Shift;
  TMouseButton button;
  // Presses that open the menu, and buttons ButtonOf does not know, never reach the model.
  // pressPos_ is still stored for the click test on release.
  if (menuPress_ || !ButtonOf(mouse.Button, button)) {
    return;
  }
  MouseDown(data_, button, ShiftOf(mouse), mouse.Pos.x(), mouse.Pos.y());
}

void TCurveChartView::MouseMove(const TChartMouse& mouse) {
  // While a Shift + right press is held, the model sees no moves. The call below needs the global
  // qualifier because this member has the same name as the model's handler.
  if (menuPress_) {
    return;
  }
  ::MouseMove(data_, ShiftOf(mouse), mouse.Pos.x(), mouse.Pos.y());
}

void TCurveChartView::MouseRelease(const TChartMouse& mouse) {
  // The release counts as a drag once either coordinate has moved more than kClickTolerance from
  // the press; otherwise it is a click.
  const bool moved = std::abs(mouse.Pos.x() - pressPos_.x()) > kClickTolerance ||
                     std::abs(mouse.Pos.y() - pressPos_.y()) > kClickTolerance;
  TMouseButton button;
  // Only a right release that ends a menu press is kept from the model. Every other known button's
  // release reaches MouseUp.
  if (mouse.Button != Qt::RightButton || !menuPress_) {
    if (ButtonOf(mouse.Button, button)) {
      MouseUp(data_, button, ShiftOf(mouse), mouse.Pos.x(), mouse.Pos.y());
    }
  }
  // Without a mode, and in zoom mode, a right click does nothing else.
  const bool menu = mouse.Button == Qt::RightButton && !moved &&
                    (menuPress_ || data_.Mode() == 0 || data_.Mode() == 1);
  // The flag is cleared on every release, before the menu can show, so the next press starts
  // without it.
  menuPress_ = false;
  if (menu) {
    chart_->ShowContextMenu(mouse.Pos);
  }
}

// Modifiers are ignored. Returning true tells the chart the key was used; any other key returns
// false and is left to the chart.
bool TCurveChartView::Key(int key, Qt::KeyboardModifiers) {
  switch (key) {
    case Qt::Key_Plus:
      ZoomPercent(kKeyZoomIn);
      return true;
    case Qt::Key_Minus:
      ZoomPercent(kKeyZoomOut);
      return true;
    case Qt::Key_Left:
      Pan(-kKeyPan, 0.0);
      return true;
    case Qt::Key_Right:
      Pan(kKeyPan, 0.0);
      return true;
    case Qt::Key_Up:
      Pan(0.0, kKeyPan);
      return true;
    case Qt::Key_Down:
      Pan(0.0, -kKeyPan);
      return true;
    case Qt::Key_Home:
      HomeAxes();
      return true;
    default:
      return false;
  }
}

void TCurveChartView::Paint(QPainter& painter, const QSize& size) {
  // Called through the paint hook with the widget's size. Because Render takes the model
  // non-const, painting also updates the active window's grips for this size.
  renderer_.Render(painter, size, data_, options_);
}

void TCurveChartView::AskAndSave(bool svg) {
  // Without dialogs the menu entries do nothing, and a cancelled file dialog stops here as well.
  if (dialogs_ == nullptr) {
    return;
  }
  TFileDialogRequest request;
  request.Title = svg ? Translate(QStringLiteral("Als SVG speichern ..."))
                      : Translate(QStringLiteral("Als PNG speichern ..."));
  request.Filter = svg ? Translate(QStringLiteral("SVG-Grafiken (*.svg)|*.svg"))
                       : Translate(QStringLiteral("PNG-Bilder (*.png)|*.png"));
  request.DefaultExtension = svg ? QStringLiteral("svg") : QStringLiteral("png");
  request.AskOverwrite = true;
  QString path;
  if (!dialogs_->SaveFile(request, path)) {
    return;
  }
  // The file is rendered at the widget's present size, so it shows what is on screen.
  const QSize size = chart_->size();
  const bool saved = svg ? SaveSvg(path, size) : SavePng(path, size);
  // A failed save is only reported when prompts are set; otherwise it passes without a message.
  if (!saved && prompts_ != nullptr) {
    prompts_->MessageBox(
        Translate(QStringLiteral("<P>")),
        Translate(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden!")).arg(path),
        TPromptIcon::Error, TPromptButtons::Ok);
  }
}
