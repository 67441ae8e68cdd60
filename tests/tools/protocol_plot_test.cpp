/*
 * Tests the protocol plot verb. It draws generated protocols to PNG and SVG, checks the pixels
 * where the chart mapping puts curve points, and checks the statuses for missing inputs,
 * unwritable outputs and refused arguments. Protocol builds a sealed file with one triangular
 * curve. PixelOf asks the renderer for its mapping with the same axes, titles and 800x500 size, so
 * the expected pixels follow the renderer's layout instead of fixed coordinates.
 */
#include "tools/protocol_plot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <sstream>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "protocols/protocol_checksum.h"
#include "review/chart_renderer.h"
#include "support/temp_folder.h"
#include "tools/exit_codes.h"

namespace {

// A sealed protocol whose curve rises from (0, 0) to (100, Peak) and falls
// to (200, 0); format 0 rows, hexadecimal raw values with gain 1.
std::string Protocol(int result, int peak) {
  char row[64];
  // Three x/y pairs in hex: (0, 0), (0x64 = 100, peak), (0xC8 = 200, 0). %04X writes the peak as
  // four hex digits, e.g. 300 as 012C.
  std::snprintf(row, sizeof row, "0000 0000 0064 %04X 00C8 0000", peak);
  TIniStore ini;
  ini.WriteString("BASIC", "Result", std::to_string(result));
  ini.WriteString("BASIC", "Component", "Welle A");
  ini.WriteString("BASIC", "Zoom", "0.000000 200.000000 0.000000 400.000000");
  ini.WriteString("BASIC", "UnitX", "mm");
  ini.WriteString("BASIC", "UnitY", "N");
  ini.WriteString("CHART", "Param", "0.000000 0.000000 1.000000 1.000000 0.000000 0.000000 3");
  ini.WriteString("CHART", "Row1", row);
  // The checksum is computed last, over every key written before it, so the finished file checks
  // as sealed.
  ini.WriteInteger("SECURITY", "Checksum", ProtocolChecksum(ini));
  return ini.ToText();
}

class ProtocolPlotTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = temp.File(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }

  // The parse result is only an EXPECT, so RunPlot still runs after a parse failure.
  int Plot(std::vector<std::string> words) {
    words.insert(words.begin(), {"protocol", "plot"});
    TPlotArguments arguments;
    std::string problem;
    EXPECT_TRUE(ParsePlotArguments(words, arguments, problem)) << problem;
    err.str({});
    return RunPlot(arguments, err);
  }

  // Where the renderer puts a value in a chart of the protocols' zoom and
  // units at the default size.
  QPoint PixelOf(double x, double y) const {
    TChartData chart;
    chart.SetAxes({0, 200, 0, 400});
    TChartRenderOptions options;
    options.TitleX = QStringLiteral("mm");
    options.TitleY = QStringLiteral("N");
    // QSize(800, 500) must be the default image size the PNG is checked to have, or every expected
    // pixel shifts.
    const TChartMapping mapping = TChartRenderer().MappingFor(QSize(800, 500), chart, options);
    return {static_cast<int>(std::lround(mapping.XToPixel(x))),
            static_cast<int>(std::lround(mapping.YToPixel(y)))};
  }

  // Looks at the 3x3 block around p, allowing for lround and line drawing being off by one pixel.
  static bool Near(const QImage& image, QPoint p, const QColor& color) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (image.pixelColor(p + QPoint(dx, dy)) == color) {
          return true;
        }
      }
    }
    return false;
  }

  TTempFolder temp;
  std::ostringstream err;
};

const QColor kGood(0x00, 0x80, 0x00);  // the IO colour
const QColor kBad(0xFF, 0x00, 0x00);   // the NIO colour

TEST_F(ProtocolPlotTest, DrawsEachCurveOfTheBundleWhereTheChartPutsIt) {
  const std::string good = Write("good.txt", Protocol(0, 300));
  const std::string bad = Write("bad.txt", Protocol(1, 150));
  const std::string png = temp.File("bundle.png");
  const std::string svg = temp.File("bundle.svg");
  ASSERT_EQ(Plot({good, bad, "--png", png, "--svg", svg}), 0) << err.str();
  EXPECT_EQ(err.str(), "");

  const QImage image(QString::fromStdString(png));
  ASSERT_EQ(image.size(), QSize(800, 500));
  for (const auto& [peak, color] : {std::pair{300, kGood}, std::pair{150, kBad}}) {
    for (const double x : {25.0, 50.0, 100.0, 150.0, 175.0}) {
      // A point on the triangle: for peak 300, x = 50 gives 150 and x = 175 gives 300 * 25 / 100 =
      // 75.
      const double y = x <= 100 ? peak * x / 100 : peak * (200 - x) / 100;
      EXPECT_TRUE(Near(image, PixelOf(x, y), color)) << "peak " << peak << " x " << x;
    }
  }
  // (100, 380) lies above both peaks, so no good-colour pixel may be there.
  EXPECT_FALSE(Near(image, PixelOf(100, 380), kGood));

  QFile file(QString::fromStdString(svg));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<svg")) << text.left(200).constData();
  // "#008000" is kGood written in hex, so the SVG carries the good curve's colour.
  EXPECT_TRUE(text.contains("#008000"));
}

TEST_F(ProtocolPlotTest, AMissingInputIsNamedAndTheRestDrawn) {
  const std::string good = Write("good.txt", Protocol(0, 300));
  const std::string missing = temp.File("missing.txt");
  const std::string png = temp.File("rest.png");
  // A missing first input gives kExitNoProtocol. The message names only the missing file, and the
  // good curve is still drawn at (50, 150).
  EXPECT_EQ(Plot({missing, good, "--png", png}), kExitNoProtocol);
  EXPECT_NE(err.str().find(missing), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find(good), std::string::npos) << err.str();
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(Near(image, PixelOf(50, 150), kGood));
}

TEST_F(ProtocolPlotTest, AnUnwritableOutputHasItsOwnStatus) {
  const std::string good = Write("good.txt", Protocol(0, 300));
  const std::string nowhere = temp.File("no/such/folder/out.png");
  EXPECT_EQ(Plot({good, "--png", nowhere}), kExitImageNotWritten);
  EXPECT_NE(err.str().find(nowhere), std::string::npos) << err.str();
  // An unwritable SVG gives the same status even though the PNG beside it can be written.
  EXPECT_EQ(Plot({good, "--png", temp.File("ok.png"), "--svg", nowhere}), kExitImageNotWritten);
}

// Both an input and --png are required. --size must be WxH within a limit, --zoom takes 2 but not
// 3, and --csv is not a plot option.
TEST(PlotArgumentsTest, RefusesWhatItCannotDraw) {
  const struct {
    std::vector<std::string> words;
    bool ok;
  } cases[] = {
      {{"a.txt", "--png", "o.png"}, true},
      {{"a.txt", "b.txt", "--png", "o.png", "--size", "640x480", "--zoom", "2", "--envelope"},
       true},
      {{"--png", "o.png"}, false},
      {{"a.txt"}, false},
      {{"a.txt", "--png", "o.png", "--size", "640"}, false},
      {{"a.txt", "--png", "o.png", "--size", "99999x480"}, false},
      {{"a.txt", "--png", "o.png", "--zoom", "3"}, false},
      {{"a.txt", "--png", "o.png", "--csv"}, false},
      {{"a.txt", "--png"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"protocol", "plot"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    TPlotArguments arguments;
    std::string problem;
    EXPECT_EQ(ParsePlotArguments(words, arguments, problem), c.ok)
        << ::testing::PrintToString(c.words) << " " << problem;
    EXPECT_EQ(problem.empty(), c.ok);
  }
}

}  // namespace
