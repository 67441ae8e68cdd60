/*
 * Tests TCurveChartView, the view inside a TCurveChart, through its keys, its pixel conversion and
 * the chart's save actions. The fixture sets a zoom of 0..200 by -50..50, and the first test
 * expects it to become the current axes. It also adds one blue sawtooth series. File dialogs and
 * prompts are scripted, so saving runs without user input and any message is recorded. Keys change
 * the axes of the view's TChartData, and the chart's two actions write PNG and SVG files into a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "platform/curve_chart_ui.h"
#include "platform/file_dialogs.h"
#include "platform/user_prompts.h"
#include "review/chart_view_ui.h"
#include "support/temp_folder.h"

namespace {

class ChartViewTest : public ::testing::Test {
 protected:
  ChartViewTest() : view(new TCurveChartView(&chart)) {
    chart.resize(500, 320);
    view->SetDialogs(&dialogs, &prompts);
    TChartData& data = view->Data();
    data.SetZoom({0, 200, -50, 50});
    data.ResetZoomMode();
    data.ApplyChanges();
    data.AddSeries();
    TChartSeries& series = data.Series(0);
    // In the colour order the renderer reads, this is blue. The save test counts Qt::blue pixels
    // and looks for #0000ff.
    series.Color = 0xFF0000;  // blue
    for (int i = 0; i <= 200; ++i) {
      // A sawtooth from -20 to 19, repeating every 40 samples, well inside the Y range.
      series.Points.push_back({static_cast<double>(i), (i % 40) - 20.0});
    }
  }

  TCurveChart chart;
  TCurveChartView* view;  // a child of the chart
  TScriptedFileDialogs dialogs;
  TScriptedPrompts prompts;
  TTempFolder folder;
};

TEST_F(ChartViewTest, KeysZoomPanAndReturnToTheZoomModesAxes) {
  TChartData& data = view->Data();
  const TChartRect zoom = data.Zoom();
  ASSERT_EQ(data.Axes(), zoom);
  const double width = zoom.XMax - zoom.XMin;
  const double height = zoom.YMax - zoom.YMin;
  const double middleX = (zoom.XMin + zoom.XMax) / 2;

  ASSERT_TRUE(view->Key(Qt::Key_Plus, Qt::NoModifier));
  // Plus narrows each axis by a factor of 1.1 around its middle: a width of 200 becomes about
  // 181.8.
  EXPECT_DOUBLE_EQ(data.Axes().XMax - data.Axes().XMin, width / 1.1);
  EXPECT_DOUBLE_EQ(data.Axes().YMax - data.Axes().YMin, height / 1.1);
  EXPECT_DOUBLE_EQ((data.Axes().XMin + data.Axes().XMax) / 2, middleX);

  // Out by the 90 % of the zoom tool, not back by the inverse of 110 %.
  ASSERT_TRUE(view->Key(Qt::Key_Minus, Qt::NoModifier));
  // The zoomed-in 181.8 becomes about 202.0, not the original 200.
  EXPECT_NEAR(data.Axes().XMax - data.Axes().XMin, width / 1.1 / 0.9, 1e-9);

  const TChartRect before = data.Axes();
  ASSERT_TRUE(view->Key(Qt::Key_Right, Qt::NoModifier));
  // Right moves the X range by a tenth of its width. Down moves the Y range down by a tenth of its
  // height.
  EXPECT_NEAR(data.Axes().XMin - before.XMin, 0.1 * (before.XMax - before.XMin), 1e-9);
  ASSERT_TRUE(view->Key(Qt::Key_Down, Qt::NoModifier));
  EXPECT_NEAR(data.Axes().YMin - before.YMin, -0.1 * (before.YMax - before.YMin), 1e-9);

  ASSERT_TRUE(view->Key(Qt::Key_Home, Qt::NoModifier));
  // Home brings back the zoom itself, not the axes from before the last keys.
  EXPECT_EQ(data.Axes(), zoom);
  // A key the view does not handle returns false.
  EXPECT_FALSE(view->Key(Qt::Key_A, Qt::NoModifier));
}

TEST_F(ChartViewTest, PlotAreaAgreesWithThePixelConversion) {
  const TChartData& data = view->Data();
  const TPlotArea area = view->PlotArea();
  // The plot area's edges must map exactly to the axis limits. Pixel rows grow downward, so the
  // top edge gives YMax.
  EXPECT_DOUBLE_EQ(data.PixelToX(area.Left, false), data.Axes().XMin);
  EXPECT_DOUBLE_EQ(data.PixelToX(area.Left + area.Width, false), data.Axes().XMax);
  EXPECT_DOUBLE_EQ(data.PixelToY(area.Top, false), data.Axes().YMax);
  EXPECT_DOUBLE_EQ(data.PixelToY(area.Top + area.Height, false), data.Axes().YMin);
}

TEST_F(ChartViewTest, SavesPngAndSvgFromTheMenuAndTellsWhenItCannot) {
  const QString png = QString::fromStdString(folder.File("chart.png"));
  const QString svg = QString::fromStdString(folder.File("chart.svg"));
  // Answers are used in order. The first PNG save gets chart.png, the SVG save gets chart.svg, and
  // the second PNG save gets a path in a folder that does not exist.
  dialogs.Answer(png);
  dialogs.Answer(svg);
  dialogs.Answer(QString::fromStdString(folder.File("missing/folder/chart.png")));
  const QList<QAction*> actions = chart.actions();
  ASSERT_EQ(actions.size(), 2);
  actions[0]->trigger();
  actions[1]->trigger();
  actions[0]->trigger();

  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  // The PNG has the chart widget's size, 500 by 320.
  EXPECT_EQ(image.size(), chart.size());
  int blue = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      blue += image.pixelColor(x, y) == QColor(Qt::blue) ? 1 : 0;
    }
  }
  // More than 200 blue pixels show that the series was drawn, not just the frame.
  EXPECT_GT(blue, 200);

  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<svg"));
  EXPECT_TRUE(text.contains("#0000ff"));

  // Only the failed save produced a message, and it names the path it could not write.
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_TRUE(prompts.asked[0].text.contains(QStringLiteral("missing/folder/chart.png")));
}

}  // namespace
