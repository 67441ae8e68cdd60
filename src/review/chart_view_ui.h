#pragma once

// Makes a TCurveChart the view of a TChartData: paints the model with the
// chart renderer, hands the mouse to the model's handlers, and adds the
// chart keys ("+"/"-" zoom 10 %, arrows pan 10 %, Home back to the zoom
// mode's axes) and the context menu ("Als PNG speichern ...", "Als SVG
// speichern ..."; also on a right click in zoom mode and Shift + right click
// in any mode, as the right button pans, moves windows and sets the
// crosshair).

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>

#include "protocols/chart_data.h"
#include "review/chart_renderer.h"

class IFileDialogs;
class IUserPrompts;
class QAction;
class QPainter;
class TCurveChart;
struct TChartMouse;

class TCurveChartView final : public QObject, public IChartView {
  Q_OBJECT

 public:
  // The chart stays the caller's (usually a form's child); the view is
  // parented to it and owns the model.
  explicit TCurveChartView(TCurveChart* chart);
  ~TCurveChartView() override;

  TChartData& Data() { return data_; }
  const TChartData& Data() const { return data_; }
  TCurveChart* Chart() const { return chart_; }

  TChartRenderOptions& Options() { return options_; }
  // Axis titles; repaints.
  void SetTitles(const QString& titleX, const QString& titleY);
  void SetEnvelope(bool on);

  // Where "Als ... speichern" asks for a file and tells of failures; without
  // them the menu entries do nothing.
  void SetDialogs(IFileDialogs* dialogs, IUserPrompts* prompts);

  // The axis ranges zoomed around their middle (110 in by 10 %, 90 out).
  void ZoomPercent(int percent);
  // Shifts the axes by fractions of their widths.
  void Pan(double dx, double dy);
  // The axes of the zoom mode again.
  void HomeAxes();

  // The chart at Size with everything on it; false when the file cannot
  // be written.
  bool SavePng(const QString& fileName, const QSize& size);
  bool SaveSvg(const QString& fileName, const QSize& size);

  // IChartView
  void Repaint() override;
  void Beep() override;
  void SetCursor(std::string_view name) override;
  void ShowAxes(const TChartRect& axes) override;
  TPlotArea PlotArea() const override;

  // The chart's own handling, also for tests that drive it without a
  // person.
  void MousePress(const TChartMouse& mouse);
  void MouseMove(const TChartMouse& mouse);
  void MouseRelease(const TChartMouse& mouse);
  bool Key(int key, Qt::KeyboardModifiers modifiers);

 private:
  void Paint(QPainter& painter, const QSize& size);
  void AskAndSave(bool svg);

  TCurveChart* chart_;
  TChartData data_;
  TChartRenderer renderer_;
  TChartRenderOptions options_;
  IFileDialogs* dialogs_ = nullptr;
  IUserPrompts* prompts_ = nullptr;
  QAction* savePng_ = nullptr;
  QAction* saveSvg_ = nullptr;
  QPoint pressPos_;
  bool menuPress_ = false;  // Shift + right button: the menu, not the mode
};
