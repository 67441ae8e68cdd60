#pragma once

// The only place that touches Qt Charts. Callers describe what to draw
// (title, axes, series) and convert between data values and pixels; they
// never see a chart class, so the charting library stays replaceable.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QAbstractBarSeries;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QValueAxis;

// Bounds and tick step of an integer value axis that shows every value.
struct TIntegerAxisRange {
  double Min = 0;
  double Max = 1;
  double Step = 1;
  friend bool operator==(const TIntegerAxisRange&, const TIntegerAxisRange&) = default;
};

// Zero is always inside, the step is 1, 2 or 5 times a power of ten and the
// bounds are multiples of it, so that the labels are whole numbers.
TIntegerAxisRange IntegerAxisRange(double minValue, double maxValue, int maxTicks);

class TChartAdapter : public QWidget {
  Q_OBJECT

 public:
  explicit TChartAdapter(QWidget* parent = nullptr);

  void SetTitle(const QString& title);
  // Category axis along x: one label per category.
  void SetCategories(const QStringList& labels, const QString& axisTitle);
  void SetValueAxisTitle(const QString& title);
  void SetLegendVisible(bool visible);
  // Bar series of one chart stand side by side within each category, or
  // stacked on each other (set before the first series is added).
  void SetStacked(bool stacked) { stacked_ = stacked; }
  void AddBarSeries(const QString& name, const std::vector<double>& values, const QColor& color);
  // Removes every series and category; titles stay.
  void Clear();

  int SeriesCount() const;
  TIntegerAxisRange ValueRange() const { return range_; }

  // Plot area and conversions in this widget's pixels. On the category axis
  // category i lies at x = i.
  QRectF PlotArea() const;
  QPointF ValueToPixel(const QPointF& value) const;
  QPointF PixelToValue(const QPointF& pixel) const;

 private:
  void UpdateValueAxis();

  QChart* chart_;
  QChartView* view_;
  QBarCategoryAxis* categoryAxis_;
  QValueAxis* valueAxis_;
  QAbstractBarSeries* bars_ = nullptr;
  bool stacked_ = false;
  std::vector<double> values_;  // all bar values, for the axis range
  std::vector<double> sums_;    // per category, the range of stacked bars
  TIntegerAxisRange range_;
};
