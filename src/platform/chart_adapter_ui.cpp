/*
 * Wraps a Qt Charts bar chart in a widget, with a category axis along x and an integer value axis
 * along y. The first AddBarSeries creates one bar series, and each call adds a bar set to it.
 * Every value is also kept in values_ and summed per category in sums_, so UpdateValueAxis can
 * recompute the axis after each change. IntegerAxisRange chooses bounds and a 1-2-5 step, which
 * the value axis takes as its tick anchor and interval. The pixel conversions map through the
 * chart's plot area into this widget, using range_ and the current category count.
 */
#include "platform/chart_adapter_ui.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFont>
#include <QGraphicsLayout>
#include <QPainter>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <utility>

// Values -3 to 37 with 6 ticks allow 5 intervals over a span of 40: steps 1, 2 and 5 fall short,
// 10 suffices, and the bounds become -10 and 40.
TIntegerAxisRange IntegerAxisRange(double minValue, double maxValue, int maxTicks) {
  const double low = std::min(0.0, minValue);
  const double high = std::max(0.0, maxValue);
  const double span = high - low;
  // A maxTicks below 2 is treated as 2, giving one interval.
  const int intervals = std::max(1, maxTicks - 1);
  double step = 1;
  // The smallest step of the 1-2-5 series that needs no more ticks than allowed.
  for (double decade = 1; step * intervals < span; decade *= 10) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      step = factor * decade;
      if (step * intervals >= span) {
        break;
      }
    }
  }
  TIntegerAxisRange range;
  range.Step = step;
  // Rounding outward can add an interval beyond maxTicks - 1: values -1 to 49 with 6 ticks give
  // step 10 and bounds -10 to 50.
  range.Min = std::floor(low / step) * step;
  range.Max = std::ceil(high / step) * step;
  // When all values are zero the span is 0, the step stays 1 and both bounds are 0; the axis is
  // widened here to run from 0 to 1.
  if (range.Max <= range.Min) {
    range.Max = range.Min + step;
  }
  return range;
}

namespace {

constexpr int kMaxValueTicks = 6;

}  // namespace

TChartAdapter::TChartAdapter(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart;
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  chart_->layout()->setContentsMargins(0, 0, 0, 0);
  chart_->setBackgroundVisible(false);
  chart_->legend()->setAlignment(Qt::AlignTop);

  categoryAxis_ = new QBarCategoryAxis;
  // Many narrow categories: the axis would elide even two-digit labels that fit.
  QFont small = categoryAxis_->labelsFont();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  categoryAxis_->setLabelsFont(small);
  categoryAxis_->setTruncateLabels(false);
  valueAxis_ = new QValueAxis;
  // Labels print as whole numbers, which stay exact because IntegerAxisRange never returns a step
  // below 1.
  valueAxis_->setLabelFormat(QStringLiteral("%d"));
  // Dynamic ticks use the anchor and interval set in UpdateValueAxis, so ticks fall on multiples
  // of the step.
  valueAxis_->setTickType(QValueAxis::TicksDynamic);
  valueAxis_->setMinorTickCount(0);
  chart_->addAxis(categoryAxis_, Qt::AlignBottom);
  chart_->addAxis(valueAxis_, Qt::AlignLeft);
  // An empty chart starts with a value axis from 0 to 1.
  UpdateValueAxis();

  view_ = new QChartView(chart_, this);  // the view owns the chart
  view_->setRenderHint(QPainter::Antialiasing, true);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setBackgroundBrush(Qt::NoBrush);
  view_->setStyleSheet(QStringLiteral("background: transparent"));
  // The view fills this widget without margins; PlotArea adds the view's position to map into
  // widget coordinates.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

void TChartAdapter::SetTitle(const QString& title) {
  chart_->setTitle(title);
}

void TChartAdapter::SetCategories(const QStringList& labels, const QString& axisTitle) {
  categoryAxis_->clear();
  categoryAxis_->append(labels);
  categoryAxis_->setTitleText(axisTitle);
}

void TChartAdapter::SetValueAxisTitle(const QString& title) {
  valueAxis_->setTitleText(title);
}

void TChartAdapter::SetLegendVisible(bool visible) {
  chart_->legend()->setVisible(visible);
}

void TChartAdapter::AddBarSeries(const QString& name, const std::vector<double>& values,
                                 const QColor& color) {
  // The series type follows stacked_ as it stands when the first series arrives after construction
  // or after Clear.
  if (bars_ == nullptr) {
    bars_ = stacked_ ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
    chart_->addSeries(bars_);
    bars_->attachAxis(categoryAxis_);
    bars_->attachAxis(valueAxis_);
  }
  auto* set = new QBarSet(name);
  set->setColor(color);
  set->setBorderColor(color.darker(130));
  for (const double v : values) {
    set->append(v);
  }
  bars_->append(set);
  values_.insert(values_.end(), values.begin(), values.end());
  // Series [3, 4] and [2, 5, 1] leave values_ as 3, 4, 2, 5, 1 and sums_ as 5, 9, 1, so a stacked
  // axis must reach 9 but a side-by-side one only 5.
  if (sums_.size() < values.size()) {
    sums_.resize(values.size(), 0.0);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    sums_[i] += values[i];
  }
  UpdateValueAxis();
}

void TChartAdapter::Clear() {
  chart_->removeAllSeries();  // deletes the series and their sets
  // Reset so that the next AddBarSeries builds a new series, which picks up the current stacked_.
  bars_ = nullptr;
  categoryAxis_->clear();
  values_.clear();
  sums_.clear();
  UpdateValueAxis();
}

int TChartAdapter::SeriesCount() const {
  // Counts the bar sets, one for each AddBarSeries call since the last Clear.
  return bars_ == nullptr ? 0 : bars_->count();
}

void TChartAdapter::UpdateValueAxis() {
  // Stacked bars rise to the category sums, side-by-side bars only to the single values.
  const std::vector<double>& shown = stacked_ ? sums_ : values_;
  const auto [low, high] =
      shown.empty() ? std::pair(0.0, 0.0)
                    : std::pair(*std::ranges::min_element(shown), *std::ranges::max_element(shown));
  range_ = IntegerAxisRange(low, high, kMaxValueTicks);
  valueAxis_->setRange(range_.Min, range_.Max);
  valueAxis_->setTickAnchor(range_.Min);
  valueAxis_->setTickInterval(range_.Step);
}

QRectF TChartAdapter::PlotArea() const {
  // The plot area is mapped from chart to scene to view coordinates; with no frame on the view,
  // adding the view's position gives this widget's coordinates.
  const QRectF scene = chart_->mapRectToScene(chart_->plotArea());
  const QPolygon inView = view_->mapFromScene(scene);
  return QRectF(inView.boundingRect()).translated(view_->pos());
}

namespace {

// Category i is centred at i, so the axis runs from -0.5 to count - 0.5.
std::pair<double, double> CategorySpan(const QBarCategoryAxis* axis) {
  // With no categories the span is still one wide, from -0.5 to 0.5, so the conversions never
  // divide by zero along x.
  return {-0.5, std::max(1, static_cast<int>(axis->count())) - 0.5};
}

}  // namespace

QPointF TChartAdapter::ValueToPixel(const QPointF& value) const {
  const QRectF area = PlotArea();
  const auto [xMin, xMax] = CategorySpan(categoryAxis_);
  // With 4 categories the axis runs from -0.5 to 3.5, so category 1 lies 1.5 / 4 of the width from
  // the left; on a 0 to 40 axis a value of 10 lies a quarter of the height above the bottom.
  const double x = area.left() + (value.x() - xMin) / (xMax - xMin) * area.width();
  // IntegerAxisRange always makes Max greater than Min, so this division is defined.
  const double y =
      area.bottom() - (value.y() - range_.Min) / (range_.Max - range_.Min) * area.height();
  return {x, y};
}

QPointF TChartAdapter::PixelToValue(const QPointF& pixel) const {
  const QRectF area = PlotArea();
  const auto [xMin, xMax] = CategorySpan(categoryAxis_);
  // A chart that has not been laid out yet has an empty plot area; the value at the bottom left is
  // returned instead of dividing by zero.
  if (area.width() <= 0 || area.height() <= 0) {
    return {xMin, range_.Min};
  }
  const double x = xMin + (pixel.x() - area.left()) / area.width() * (xMax - xMin);
  const double y =
      range_.Min + (area.bottom() - pixel.y()) / area.height() * (range_.Max - range_.Min);
  return {x, y};
}
