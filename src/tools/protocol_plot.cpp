/*
 * Parses the arguments of "protocol plot" and draws protocol files into a PNG and, optionally, an
 * SVG file. RunPlot loads every file, names each one with a load problem on the error stream and
 * keeps the worst check status. Fill then puts the loadable protocols into one TChartData: one
 * series per protocol, plus windows, slope marks, plug-in polylines and zoom from the last one.
 * WritePng and WriteSvg both draw that same chart through TChartRenderer with the same options,
 * and a failed output replaces the check status with kExitImageNotWritten.
 */
#include "tools/protocol_plot.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgGenerator>
#include <algorithm>
#include <charconv>

#include "common/ansi.h"
#include "platform/translation.h"
#include "protocols/chart_data.h"
#include "protocols/protocol_data.h"
#include "review/chart_renderer.h"
#include "tools/exit_codes.h"
#include "tools/protocol_verbs.h"

namespace {

// The largest image side: a typing error must not allocate gigabytes.
constexpr int kMaxSide = 10000;
// The smallest side that --size accepts.
constexpr int kMinSide = 100;
// Bounds both how many PLUGINn sections are searched and which PolyN keys (Poly1..Poly10) are read
// from each.
constexpr int kPluginPolylines = 10;

// The whole text must be one decimal number in low..high. from_chars stops at the first non-digit,
// so "12a" fails on at != end, and a leading '+' or space fails too. A number too large for int
// fails with an error. On failure value is left unchanged.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || error != std::errc() || at != end || parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

// Splits at the first 'x' or 'X': "800x600" gives 800 and 600. "800x" fails on the empty height,
// and "50x600" fails the 100 lower bound.
bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  return x != std::string::npos && ParseInt(text.substr(0, x), kMinSide, kMaxSide, width) &&
         ParseInt(text.substr(x + 1), kMinSide, kMaxSide, height);
}

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// The "Poly" lines of the plug-ins the protocol says it ran.
void AddPolylines(const TProtocolData& data, TChartData& chart) {
  // Only as many sections as the protocol states, capped at 10, are searched: Plugins = 3 looks
  // for PLUGIN1..PLUGIN3, and a zero or negative count adds nothing. Every section with a matching
  // name contributes its non-empty Poly values, in the order Poly1..Poly10.
  for (int n = 1; n <= std::min(data.Plugins, kPluginPolylines); ++n) {
    const std::string name = "PLUGIN" + std::to_string(n);
    for (const TPluginSection& section : data.PluginSections) {
      if (section.Name != name) {
        continue;
      }
      for (int k = 1; k <= kPluginPolylines; ++k) {
        const std::string key = "Poly" + std::to_string(k);
        for (const auto& [entry, value] : section.Entries) {
          if (entry == key && !value.empty()) {
            chart.AddPolyline(value);
          }
        }
      }
    }
  }
}

// Series coloured by result; the last protocol also gives windows, slope
// marks, plug-in drawings, zoom and units, as the browser's selected one.
void Fill(const std::vector<TProtocolData>& protocols, int zoomMode, TChartData& chart) {
  chart.ClearSeries(false);
  for (const TProtocolData& data : protocols) {
    // AddSeries's return, minus one, is the index of the series just added, so each protocol gets
    // its own series in file order.
    const int index = chart.AddSeries() - 1;
    // Bit 0 the instrument's verdict, bit 1 the plug-ins': either is NIO.
    TChartSeries* series = chart.PrepareSeries(index, data.Result < 0 ? -1 : data.Result & 3);
    series->Points = data.Points;
  }
  // With no loadable protocol, only the axes are set, from the chart's current zoom; there are no
  // windows, slopes or units.
  if (protocols.empty()) {
    chart.SetAxes(chart.Zoom());
    return;
  }
  const TProtocolData& last = protocols.back();
  TWindowDefinitions windows{};
  for (int n = 0; n < kProtocolWindows; ++n) {
    windows[static_cast<std::size_t>(n)] = last.Windows[static_cast<std::size_t>(n)];
  }
  chart.SetWindows(windows);
  // SelectSlope counts from 1 while the array counts from 0. Each following SetSlope call acts on
  // the slope just selected, so the select must come first.
  for (int n = 1; n <= kProtocolSlopes; ++n) {
    const SlopeMark& slope = last.Slopes[static_cast<std::size_t>(n - 1)];
    chart.SelectSlope(n);
    chart.SetSlopeState(slope.State);
    chart.SetSlopeX(slope.X);
    chart.SetSlopeY(slope.Y);
  }
  AddPolylines(last, chart);
  // The protocol's four zoom values are set first; the zoom mode then decides how they are used.
  chart.SetZoom({last.Zoom[0], last.Zoom[1], last.Zoom[2], last.Zoom[3]});
  chart.SetZoomMode(zoomMode);
  // The axes change is flagged so that ApplyChanges takes the new zoom and mode into account.
  chart.AddChanges(ChangeBit(kChangeAxes));
  chart.ApplyChanges();
}

bool WritePng(const QString& file, const QSize& size, TChartData& chart,
              const TChartRenderOptions& options) {
  QImage image(size, QImage::Format_RGB32);
  {
    // The painter lives in its own scope so that painting has ended before the image is saved.
    QPainter painter(&image);
    TChartRenderer().Render(painter, size, chart, options);
  }
  // The format is given explicitly, so the output's extension does not matter. A path that cannot
  // be written gives false.
  return image.save(file, "PNG");
}

bool WriteSvg(const QString& file, const QSize& size, TChartData& chart,
              const TChartRenderOptions& options, const QString& title) {
  QSvgGenerator generator;
  generator.setFileName(file);
  generator.setSize(size);
  // The view box equals the size, so SVG coordinates are the same pixel units the renderer draws
  // in.
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(title);
  QPainter painter;
  // begin fails when the generator cannot open the file; nothing is drawn then.
  if (!painter.begin(&generator)) {
    return false;
  }
  TChartRenderer().Render(painter, size, chart, options);
  return painter.end();
}

}  // namespace

// Words not starting with "--" are files, wherever they stand. An option taking a value matches
// only when another word follows. Otherwise it falls to the last branch, so a trailing "--png"
// reports "does not take --png here".
bool ParsePlotArguments(const std::vector<std::string>& verb, TPlotArguments& arguments,
                        std::string& problem) {
  arguments = TPlotArguments{};
  if (verb.size() < 2 || verb[0] != "protocol" || verb[1] != "plot") {
    problem = "protocol plot expected";
    return false;
  }
  for (std::size_t i = 2; i < verb.size(); ++i) {
    const std::string& word = verb[i];
    const bool valued = i + 1 < verb.size();
    if (word.rfind("--", 0) != 0) {
      arguments.Files.push_back(word);
    } else if (word == "--png" && valued) {
      arguments.Png = verb[++i];
    } else if (word == "--svg" && valued) {
      arguments.Svg = verb[++i];
    } else if (word == "--size" && valued) {
      if (!ParseSize(verb[++i], arguments.Width, arguments.Height)) {
        problem = "--size takes WIDTHxHEIGHT, each 100..10000";
        return false;
      }
    } else if (word == "--zoom" && valued) {
      if (!ParseInt(verb[++i], 0, 2, arguments.ZoomMode)) {
        problem = "--zoom takes 0, 1 or 2";
        return false;
      }
    } else if (word == "--envelope") {
      arguments.Envelope = true;
    } else {
      problem = "protocol plot does not take " + word + (valued ? "" : " here");
      return false;
    }
  }
  // Files and --png are required; --svg is optional.
  if (arguments.Files.empty()) {
    problem = "protocol plot needs FILE...";
    return false;
  }
  if (arguments.Png.empty()) {
    problem = "protocol plot needs --png OUT";
    return false;
  }
  return true;
}

int RunPlot(const TPlotArguments& arguments, std::ostream& err) {
  int worst = 0;
  std::vector<TProtocolData> protocols;
  for (const std::string& file : arguments.Files) {
    TProtocolData data = LoadProtocolFile(file);
    // The status counts every file, including those left out of the drawing below.
    worst = std::max(worst, ProtocolCheckStatus(data.State));
    const QStringList problems = LoadStateTexts(data.State);
    if (!problems.isEmpty()) {
      err << file << ": " << Utf8(problems.join(QStringLiteral("; "))) << '\n';
    }
    // As in the browser's bundle: what cannot be read is left out, a
    // damaged curve shows what it holds.
    if (data.State.Has(TLoadProblem::Unreadable) || data.State.Has(TLoadProblem::NotProtocol)) {
      continue;
    }
    protocols.push_back(std::move(data));
  }

  TChartData chart;
  Fill(protocols, arguments.ZoomMode, chart);
  TChartRenderOptions options;
  if (!protocols.empty()) {
    // The axis titles and the SVG title come from the last loaded protocol, the one drawn in full.
    options.TitleX = AnsiToQString(protocols.back().UnitX);
    options.TitleY = AnsiToQString(protocols.back().UnitY);
  }
  options.Envelope = arguments.Envelope;
  const QSize size(arguments.Width, arguments.Height);
  const QString title = protocols.empty() ? QString() : AnsiToQString(protocols.back().Component);

  // A failed write overwrites the worst check status; it is not combined with it.
  int status = worst;
  const auto written = [&](const std::string& file, bool ok) {
    if (!ok) {
      err << Utf8(Translate(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden!"))
                      .arg(QString::fromStdString(file)))
          << '\n';
      status = kExitImageNotWritten;
    }
  };
  // The PNG is always written, even when no protocol could be loaded; it then holds only the axes.
  written(arguments.Png, WritePng(QString::fromStdString(arguments.Png), size, chart, options));
  if (!arguments.Svg.empty()) {
    written(arguments.Svg,
            WriteSvg(QString::fromStdString(arguments.Svg), size, chart, options, title));
  }
  err.flush();
  return status;
}
