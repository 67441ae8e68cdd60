/*
 * Turns measurement protocol files into printable reports of three kinds: one protocol per page
 * with its chart, fields and detail lines, a paged list of many files, or a family of curves drawn
 * over one another with counts. BuildProtocolPage loads a file into a TProtocolPage and its chart,
 * while ReadListLine scans only the BASIC section for the list. TProtocolReport::Layout plans the
 * pages first and splits each protocol's detail lines over as many pages as needed. Paint then
 * hands each planned page to PaintPage, PaintList or PaintFamily through PaintReport.
 * PageBandHeight must stay in step with the heights PaintPage really uses.
 */
#include "review/protocol_reports.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "common/time_utils.h"
#include "platform/translation.h"
#include "protocols/protocol_checksum.h"
#include "protocols/protocol_data.h"
#include "protocols/value_text.h"
#include "review/chart_renderer.h"
#include "review/plugin_values.h"

namespace {

// Height of one text row in a caption/value column; a value with n line breaks takes n + 1 rows.
constexpr double kLine = 13.0;
// Fixed height of one window or plug-in detail line; Layout divides the free body height by it to
// count details per page.
constexpr double kDetailHeight = 48.0;
// Row height of the list report, also used as the height of its caption row.
constexpr double kListLine = 17.0;
// Family number that selects the wide layout, with the chart above the fields instead of beside
// them.
constexpr int kFamilyLevantis = 2875;
// Shown as the requested count when the curve header gives none or a non-positive value.
constexpr int kRequestedDefault = 8000;

// Fonts are sized in pixels, not points, so they match the pixel-based layout constants of this
// file.
QFont ReportFont(int pixelSize, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QString Tr(const char* text) {
  return Translate(QString::fromUtf8(text));
}

// Converts text stored in the protocol's ANSI encoding for display.
QString Ansi(const std::string& text) {
  return AnsiToQString(text);
}

// DateOf and TimeOf differ only in the format arguments passed to DateTimeText.
QString DateOf(int32_t time) {
  return QString::fromStdString(AnsiToUtf8(DateTimeText(SecondsToDate(time), 8, 0, "")));
}

QString TimeOf(int32_t time) {
  return QString::fromStdString(AnsiToUtf8(DateTimeText(SecondsToDate(time), 0, 1, "")));
}

// Gives two lines, x above y, so a field holding it takes two rows in DrawFields and FieldsHeight.
QString XYText(const QString& unitX, const QString& unitY, double x, double y) {
  return QStringLiteral("x: ") + ValueText(unitX, kAxisX, x) + QLatin1Char('\n') +
         QStringLiteral("y: ") + ValueText(unitY, kAxisY, y);
}

// Indices 0 to 4 map to the five names; anything else gives an empty string, which DrawTextIn then
// skips.
QString SideName(int side) {
  static const char* const kSides[] = {"Links", "Rechts", "Oben", "Unten", "Egal"};
  return side >= 0 && side < 5 ? Tr(kSides[side]) : QString();
}

// Only 0 and 1 have names; other values give an empty string.
QString DirectionName(int direction) {
  return direction == 0 ? Tr("Positiv") : direction == 1 ? Tr("Negativ") : QString();
}

// Any non-zero value counts as yes.
QString NoYes(int value) {
  return value == 0 ? Tr("Nein") : Tr("Ja");
}

// Joins label and value with a bare colon, unlike the limit lambda in WindowLine, which adds a
// space.
QString Item(const char* label, const QString& value) {
  return Tr(label) + QLatin1Char(':') + value;
}

// Builds the extra settings line shown under a detail line; the window's Entry, Exit and Direction
// fields mean different things per type, so types 10 and 11 read them as yes/no flags and a
// half-curve choice. Types with no case give an empty string, so nothing is drawn.
QString WindowItems(int type, const TWindowDefinition& w) {
  QStringList items;
  switch (type) {
    case 1:
    case 4:
      items << Item("Eintritt", SideName(w.Entry)) << Item("Austritt", SideName(w.Exit))
            << Item("Richtung", DirectionName(w.Direction));
      break;
    case 10:
    case 11:
      items << Item("Nur 1. Schaltp.", NoYes(w.Entry)) << Item("Rest löschen", NoYes(w.Exit))
            << Item("Halbkurve", w.Direction == 0 ? Tr("Hinlaufend") : Tr("Rücklaufend"));
      break;
    case 3:
      items << Item("Richtung", DirectionName(w.Direction));
      break;
    case 5:
      items << Item("Eintritt", SideName(w.Entry));
      break;
    default:
      break;
  }
  return items.join(QStringLiteral(", "));
}

// n is the 1-based window number; Results and Windows are read at n - 1, so n must lie within both
// arrays.
TDetailLine WindowLine(int n, const TProtocolData& data, const QString& unitX,
                       const QString& unitY) {
  const auto i = static_cast<std::size_t>(n - 1);
  const WindowResult& r = data.Results[i];
  const TWindowDefinition& w = data.Windows[i];
  TDetailLine line;
  // The caption is two lines, number above type name, which fills the two-row caption box of a
  // detail line.
  line.Caption = QString::number(n) + QLatin1Char('\n') + WindowTypeName(r.Type);
  line.Result = r.Result;
  line.ResultText = ResultText(r.Result);
  const auto x = [&](double v) { return ValueText(unitX, kAxisX, v); };
  const auto y = [&](double v) { return ValueText(unitY, kAxisY, v); };
  const auto limit = [](const char* label, const QString& value) {
    return Tr(label) + QStringLiteral(": ") + value;
  };
  // Stacks two limits in one cell, one per line, to fit the two-row limit boxes drawn by
  // PaintPage.
  const auto column = [&](const char* a, const QString& va, const char* b, const QString& vb) {
    return limit(a, va) + QLatin1Char('\n') + limit(b, vb);
  };
  // A hysteresis window shows Values[0] on the x axis and Values[2] and Values[3] on the y axis;
  // Values[1] is not shown.
  if (r.Type == kWindowHysterese) {
    line.Limits << limit("Hyst", x(w.Values[0]))
                << column("H-Min", y(w.Values[2]), "H-Max", y(w.Values[3]));
  } else if (r.Type == kWindowGradient) {
    line.Limits << column("x-Min", x(w.Values[0]), "x-Max", x(w.Values[1]))
                << column("G-Min", y(w.Values[2]), "G-Max", y(w.Values[3]));
  } else {
    line.Limits << column("x-Min", x(w.Values[0]), "x-Max", x(w.Values[1]))
                << column("y-Min", y(w.Values[2]), "y-Max", y(w.Values[3]));
  }
  line.Items = WindowItems(r.Type, w);
  const QString entry = XYText(unitX, unitY, r.EntryX, r.EntryY);
  const QString exit = XYText(unitX, unitY, r.ExitX, r.ExitY);
  // The values pushed here become the icon cells to the right of the limits; PaintPage narrows the
  // cells when there are more than four.
  auto& v = line.Values;
  switch (r.Type) {
    case 1:
    case 4:
      v.push_back({Tr("Eintritt"), entry, TValueIcon::Entry});
      v.push_back({Tr("Austritt"), exit, TValueIcon::Exit});
      v.push_back({Tr("Minimum"), XYText(unitX, unitY, r.MinX, r.MinY), TValueIcon::Minimum});
      v.push_back({Tr("Maximum"), XYText(unitX, unitY, r.MaxX, r.MaxY), TValueIcon::Maximum});
      break;
    case 2:
      v.push_back({Tr("Eintritt"), entry, TValueIcon::Entry});
      v.push_back({Tr("Austritt"), exit, TValueIcon::Exit});
      // The difference is printed with the y unit and axis argument 0, not kAxisY.
      v.push_back({Tr("Differenz"), ValueText(unitY, 0, r.Value), TValueIcon::Value});
      break;
    case 3: {
      // Equal units cancel out: the slope has none.
      const QString unit = unitX != unitY ? unitY + QLatin1Char('/') + unitX : QString();
      v.push_back({Tr("Eintritt"), entry, TValueIcon::Entry});
      v.push_back({Tr("Austritt"), exit, TValueIcon::Exit});
      v.push_back({Tr("Steigung"), ValueText(unit, 0, r.Value), TValueIcon::Value});
      break;
    }
    case 5:
      v.push_back({Tr("Blockwert"), XYText(unitX, unitY, r.MaxX, r.MaxY), TValueIcon::Value});
      v.push_back({Tr("Eintritt"), entry, TValueIcon::Entry});
      break;
    case 7:
      v.push_back({Tr("Eintritt"), entry, TValueIcon::Entry});
      break;
    case 10:
    case 11:
      // Types 10 and 11 show the switch point without a label, then ExitX rounded to a whole
      // number, e.g. 3.6 gives "Nr. 4".
      v.push_back({QString(),
                   QStringLiteral("SP x: ") + ValueText(unitX, kAxisX, r.EntryX) +
                       QStringLiteral("\nSP y: ") + ValueText(unitY, kAxisY, r.EntryY),
                   TValueIcon::Point});
      v.push_back(
          {QString(), Tr("Nr. ") + QString::number(std::lround(r.ExitX)), TValueIcon::Value});
      break;
    default:
      break;
  }
  return line;
}

// The plug-in records and their drawings (at most ten, empty results left out).
std::vector<TDetailLine> PluginLines(const TProtocolData& data, TChartData& chart) {
  // Each line takes its result and caption from the Result entry's tokens; the first token is read
  // as the result number.
  std::vector<TDetailLine> lines;
  for (int n = 1; n <= std::min(data.Plugins, kProtocolWindows); ++n) {
    const TPluginSection* section = FindPluginSection(data, n);
    if (section == nullptr) {
      continue;
    }
    const std::string result = PluginValue(*section, "Result");
    if (TrimText(result).empty()) {
      continue;
    }
    const std::vector<std::string> tokens = PluginTokens(result);
    TDetailLine line;
    line.Result = TextToInt(tokens[0]);
    line.ResultText = ResultText(line.Result);
    line.Caption =
        Tr("Plug-In") + QLatin1Char('\n') + Bounded(tokens.size() > 1 ? tokens[1] : std::string());
    // Only the keys Value1 to Value6 that exist become values, without icons.
    for (int k = 1; k <= 6; ++k) {
      const std::string key = "Value" + std::to_string(k);
      if (HasPluginKey(*section, key)) {
        const TPluginValue value = ReadPluginValue(PluginValue(*section, key));
        line.Values.push_back({value.Caption, value.Text, TValueIcon::None});
      }
    }
    // Poly1 to Poly10 are added to the shared chart, so the caller must clear its polylines
    // beforehand, as BuildProtocolPage does.
    for (int k = 1; k <= 10; ++k) {
      const std::string poly = PluginValue(*section, "Poly" + std::to_string(k));
      if (!TrimText(poly).empty()) {
        chart.AddPolyline(poly);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void FillNumeric(const TProtocolData& data, TProtocolPage& page) {
  // Walks a list of identifier codes and adds a name/value row for each positive code, at most ten
  // per call, so two calls give up to twenty rows.
  const auto fill = [&](const TProtocolValues& idents, const TProtocolValues& values) {
    // Replies come in two forms: a value for every code, or values for the
    // non-zero codes only.
    const bool byPosition = values.Numbers.size() == idents.Numbers.size();
    std::size_t next = 0;
    int shown = 0;
    for (std::size_t i = 0; i < idents.Numbers.size() && shown < 10; ++i) {
      const int id = idents.IntAt(i);
      if (id <= 0) {
        continue;
      }
      const std::size_t valueIndex = byPosition ? i : next++;
      page.Numeric.emplace_back(
          NumericIdentName(id),
          ValueText(NumericIdentUnit(id, page.UnitX, page.UnitY), 0, values.At(valueIndex)));
      ++shown;
    }
  };
  // Ident4/Value4 come first, then Ident5/Value5, so the rows keep that order.
  if (data.HasNumeric) {
    fill(data.Ident4, data.Value4);
    fill(data.Ident5, data.Value5);
  }
}

// Only the values 0 and 1 are turned into a result text; a missing index or any other value gives
// an empty cell.
QString SwitchResultText(const TProtocolValues& values, std::size_t i) {
  if (i >= values.Numbers.size()) {
    return {};
  }
  const double v = values.Numbers[i];
  return v == 0.0 || v == 1.0 ? ResultText(static_cast<int>(v)) : QString();
}

// Word wrap is always added to the given flags; empty text sets no font and draws nothing.
void DrawTextIn(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                int flags = Qt::AlignLeft | Qt::AlignTop) {
  if (text.isEmpty()) {
    return;
  }
  painter.setFont(font);
  painter.drawText(rect, flags | Qt::TextWordWrap, text);
}

// Fills with the result's shade first and draws the frame on top, so the border stays visible.
void DrawResultBox(QPainter& painter, const QRectF& rect, int result, const QString& text,
                   const QFont& font) {
  painter.fillRect(rect, ResultShade(result));
  painter.setPen(Qt::black);
  painter.drawRect(rect);
  DrawTextIn(painter, rect, text, font, Qt::AlignCenter);
}

// The marks of the value kinds, drawn rather than loaded, so that a printer
// at any resolution gets sharp lines.
void DrawIcon(QPainter& painter, const QPointF& at, TValueIcon icon) {
  // Every icon fits an 8 by 8 box at the given top-left corner; save and restore keep the caller's
  // pen and brush.
  const QRectF box(at, QSizeF(8.0, 8.0));
  painter.save();
  painter.setPen(QPen(Qt::black, 1.0));
  painter.setBrush(Qt::NoBrush);
  switch (icon) {
    case TValueIcon::Entry:
      // Entry is an arrow pointing right, ending at the middle of the right edge.
      painter.drawLine(QPointF(box.left(), box.center().y()), box.topRight() + QPointF(0, 4));
      painter.drawLine(box.topRight() + QPointF(-3, 1), box.topRight() + QPointF(0, 4));
      painter.drawLine(box.bottomRight() + QPointF(-3, -1), box.topRight() + QPointF(0, 4));
      break;
    case TValueIcon::Exit:
      // Exit is a box on the left with a line leaving it to the right.
      painter.drawRect(box.adjusted(0, 0, -4, 0));
      painter.drawLine(QPointF(box.center().x(), box.center().y()), box.topRight() + QPointF(0, 4));
      break;
    case TValueIcon::Minimum: {
      // Minimum is a triangle pointing down, Maximum one pointing up.
      QPainterPath path;
      path.moveTo(box.topLeft());
      path.lineTo(box.topRight());
      path.lineTo(box.center().x(), box.bottom());
      path.closeSubpath();
      painter.drawPath(path);
      break;
    }
    case TValueIcon::Maximum: {
      QPainterPath path;
      path.moveTo(box.bottomLeft());
      path.lineTo(box.bottomRight());
      path.lineTo(box.center().x(), box.top());
      path.closeSubpath();
      painter.drawPath(path);
      break;
    }
    case TValueIcon::Value:
      painter.setBrush(Qt::black);
      painter.drawEllipse(box.adjusted(1, 1, -1, -1));
      break;
    case TValueIcon::Point:
      painter.drawLine(box.topLeft(), box.bottomRight());
      painter.drawLine(box.topRight(), box.bottomLeft());
      break;
    case TValueIcon::None:
      break;
  }
  painter.restore();
}

// A column of caption/text rows; gives the height used.
double DrawFields(QPainter& painter, double x, double y, double captionWidth, double width,
                  const std::vector<std::pair<QString, QString>>& fields) {
  // The label takes only the first row; the value box grows with its line count, and the next row
  // starts below it.
  const QFont caption = ReportFont(9, true);
  const QFont text = ReportFont(9);
  double top = y;
  for (const auto& [label, value] : fields) {
    const int lines = static_cast<int>(value.count(QLatin1Char('\n'))) + 1;
    DrawTextIn(painter, {x, top, captionWidth, kLine}, label, caption);
    DrawTextIn(painter, {x + captionWidth, top, width - captionWidth, kLine * lines}, value, text);
    top += kLine * lines;
  }
  return top - y;
}

void Separator(QPainter& painter, double x, double y, double width) {
  painter.setPen(QPen(Qt::black, 1.0));
  painter.drawLine(QPointF(x, y), QPointF(x + width, y));
}

// Must give the same height DrawFields would use for these fields, without drawing; PageBandHeight
// relies on it.
double FieldsHeight(const std::vector<std::pair<QString, QString>>& fields) {
  double height = 0.0;
  for (const auto& field : fields) {
    height += kLine * (static_cast<int>(field.second.count(QLatin1Char('\n'))) + 1);
  }
  return height;
}

bool IsLevantis(const TProtocolPage& page) {
  return page.Family == kFamilyLevantis;
}

// The wide Levantis layout draws a lower chart across the page; the other one draws a taller chart
// beside the field column.
double ChartHeight(const TProtocolPage& page) {
  return IsLevantis(page) ? 240.0 : 366.0;
}

// In the wide layout this is the separator's length; in the other, the width of the field column
// at the right.
double SeparatorWidth(const TProtocolPage& page) {
  return IsLevantis(page) ? 680.0 : 338.0;
}

// Height of the page's own header band in the body.
double PageBandHeight(const TProtocolPage& page) {
  // An unreadable protocol shows only its path and a message.
  if (!page.Readable) {
    return 60.0;
  }
  // 20 for the path row plus 30 for the result box, as PaintPage advances y.
  double height = 50.0;  // path, result
  if (IsLevantis(page)) {
    // Mirrors PaintPage: chart plus 4 + 4 around the separator, then the taller of the left fields
    // and the right column, whose counts sit 6 below the curve values, then 6.
    height += ChartHeight(page) + 8.0 +
              std::max(FieldsHeight(page.Fields),
                       FieldsHeight(page.CurveValues) + FieldsHeight(page.Counts) + 6.0) +
              6.0;
  } else {
    // Mirrors PaintPage: the chart and the field column stand side by side, and the column adds 6
    // after each of its two separators.
    height +=
        std::max(ChartHeight(page), FieldsHeight(page.Fields) + FieldsHeight(page.CurveValues) +
                                        FieldsHeight(page.Counts) + 12.0) +
        6.0;
  }
  if (!page.Numeric.empty()) {
    // Numeric rows are split into two columns, so the taller half counts, e.g. 5 rows take 3 rows.
    height += kLine * std::ceil(static_cast<double>(page.Numeric.size()) / 2.0) + 6.0;
  }
  if (page.HasSwitch) {
    // The switch results form a grid of six rows.
    height += kLine * 6 + 6.0;
  }
  return height;
}

// Leaves 6 below the header band; Layout and the paint methods both use it, so their heights
// agree.
QRectF BodyOf(const QRectF& body) {
  return body.adjusted(0.0, 6.0, 0.0, 0.0);
}

// Detail lines on the protocol's first page and on each further page.
int DetailsFitting(double available) {
  // E.g. 500 available gives floor(500 / 48) = 10 lines; a negative remainder gives 0.
  return std::max(0, static_cast<int>(std::floor(available / kDetailHeight)));
}

// Holds what the list needs from the BASIC section; Found tells whether any such section exists at
// all.
struct TBasicFields {
  bool Found = false;
  int32_t Result = -1;
  int32_t Time = 0;
  std::string Component, Batch, Index, Device, Program;
};

// Scans the file's section BASIC and nothing else: the list needs no
// curve, and decoding thousands of them would make it slow.
bool ReadBasicFields(const std::string& fileName, TBasicFields& fields) {
  // Files that cannot be opened, whose size cannot be told or that exceed kMaxProtocolFileSize are
  // rejected before any line is read.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxProtocolFileSize) {
    return false;
  }
  in.seekg(0);
  std::string line;
  bool inBasic = false;
  // Compares with ASCII upper case folded to lower case; the second argument must already be lower
  // case.
  const auto equalsFolded = [](std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
      return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != lower[i]) {
        return false;
      }
    }
    return true;
  };
  const auto trimmed = [](std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
      return std::string_view();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  };
  // The first entry of a key counts, as an INI reader finds it.
  std::string* const texts[] = {&fields.Component, &fields.Batch, &fields.Index, &fields.Device,
                                &fields.Program};
  static constexpr std::string_view kTextKeys[] = {"component", "batch", "index", "device",
                                                   "program"};
  // One flag per key: 0 for result, 1 for time, 2 to 6 for the text keys in the order of
  // kTextKeys.
  bool seen[7] = {};
  while (std::getline(in, line)) {
    // Drops the carriage return of CRLF lines so that headers and values end cleanly.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const std::string_view view = trimmed(line);
    // A bracket line ends BASIC once inside it; before that, only an exact "[basic]" after
    // trimming starts it.
    if (!view.empty() && view.front() == '[') {
      if (inBasic) {
        break;  // BASIC is complete
      }
      inBasic = equalsFolded(view, "[basic]");
      fields.Found = fields.Found || inBasic;
      continue;
    }
    // Lines before BASIC or outside it are ignored, including keys in front of any section.
    if (!inBasic) {
      continue;
    }
    // The key is the trimmed text before the first '=', so values may contain '='; the value keeps
    // its spaces.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    const std::string_view key = trimmed(std::string_view(line).substr(0, equals));
    const std::string_view value = std::string_view(line).substr(equals + 1);
    if (equalsFolded(key, "result")) {
      if (!seen[0]) {
        seen[0] = true;
        fields.Result = TextToInt(value);
      }
      continue;
    }
    if (equalsFolded(key, "time")) {
      if (!seen[1]) {
        seen[1] = true;
        fields.Time = TextToInt(value);
      }
      continue;
    }
    for (std::size_t k = 0; k < 5; ++k) {
      if (!seen[2 + k] && equalsFolded(key, kTextKeys[k])) {
        seen[2 + k] = true;
        // At most one text key matches a line, so the loop stops after assigning it.
        texts[k]->assign(value);
        break;
      }
    }
  }
  return true;
}

}  // namespace

// 0, a pass, gets the lighter grey; any other result the darker one.
QColor ResultShade(int result) {
  return result == 0 ? QColor(0xF0, 0xF0, 0xF0) : QColor(0xD0, 0xD0, 0xD0);
}

// The 18 captions match the 18 switch results of a page: indices 0 to 14 come from SwitchResult,
// 15 to 17 from SwitchResult2.
QString SwitchCaption(int index) {
  static const char* const kCaptions[18] = {
      "Vorlaufweg",         "Nachlaufweg",        "Leerlaufweg",         "Rücklaufweg",
      "Gesamtweg",          "Differenzweg",       "Differenzweg (el)",   "Schaltbetätigungskr.",
      "Rückstellkraft",     "Differenzkraft",     "Prellzeit Vorlauf",   "Prellteit Rücklauf",
      "Positives Schaltf.", "Negatives Schaltf.", "Messfenster Vorlauf", "Messfenster Rückl.",
      "Click Ratio",        "Kraft-Weg-Ratio"};
  return index >= 0 && index < 18 ? Tr(kCaptions[index]) : QString();
}

// An unreadable file or one that is not a protocol gives a page with only Path and an empty chart,
// and Readable left false.
TProtocolPage BuildProtocolPage(const std::string& fileName,
                                const TProtocolReportOptions& options) {
  TProtocolPage page;
  page.Path = QString::fromStdString(fileName);
  page.Chart = std::make_unique<TChartData>();
  const TProtocolData data = LoadProtocolFile(fileName);
  if (data.State.Has(TLoadProblem::Unreadable) || data.State.Has(TLoadProblem::NotProtocol)) {
    return page;
  }
  page.Readable = true;
  page.Family = data.Family;
  page.Result = data.Result;
  page.UnitX = Ansi(data.UnitX);
  page.UnitY = Ansi(data.UnitY);

  TChartData& chart = *page.Chart;
  chart.SetSettingsColors(options.Colors);
  chart.SetColorScheme(options.ColorMode);
  chart.ClearSeries(true);
  // Series 0 gets color index 0 for a pass and 1 for any other result.
  chart.PrepareSeries(0, data.Result != 0 ? 1 : 0);
  chart.SetZoom({data.Zoom[0], data.Zoom[1], data.Zoom[2], data.Zoom[3]});
  // The axis decimals are set from the same zoom values the chart gets.
  SetAxisDecimals(data.Zoom[0], data.Zoom[1], data.Zoom[2], data.Zoom[3]);
  chart.SelectWindow(0);
  chart.ClearWindows();

  page.Fields = {
      {Tr("Oktavis:"), ResultText(data.Result & 1)},
      {Tr("Plug-Ins:"), ResultText(data.Result & 2 ? 1 : 0)},
      {Tr("Fehler-Code:"), ErrorCodeText(data.HasErrorcode ? data.Errorcode : 0)},
      {Tr("Prüfsumme:"), ChecksumStateText(data.Checksum)},
      {Tr("Datum:"), DateOf(data.Time)},
      {Tr("Uhrzeit:"), TimeOf(data.Time)},
      {Tr("Bauteil:"), Ansi(data.Component)},
      {Tr("Charge:"), Ansi(data.Batch)},
      {Tr("Teile-SN:"), Ansi(data.Index)},
      {Tr("OKTAVIS-SN:"), Ansi(data.Device)},
      {Tr("Bezeichnung:"), Ansi(data.Caption)},
      {Tr("Programm:"), QString::number(data.Program)},
      {Tr("Bemerkung:"), Ansi(data.Remark)},
      {Tr("Anwender:"), Ansi(data.User)},
  };
  static const char* const kCurveCaptions[4] = {
      "Letzter Wert:", "X-Maximum:", "Y-Minimum:", "Y-Maximum:"};
  // data.Curve holds four x/y pairs, read at 2i and 2i + 1.
  for (std::size_t i = 0; i < 4; ++i) {
    page.CurveValues.emplace_back(
        Tr(kCurveCaptions[i]),
        XYText(page.UnitX, page.UnitY, data.Curve[2 * i], data.Curve[2 * i + 1]));
  }

  if (data.HasWindows) {
    // The definitions are copied element by element into a fixed-size array of the chart's own
    // type.
    TWindowDefinitions windows{};
    for (std::size_t n = 0; n < windows.size(); ++n) {
      windows[n] = data.Windows[n];
    }
    chart.SetWindows(windows);
  }
  FillNumeric(data, page);
  page.HasSwitch = data.HasSwitch;
  // Without switch data the results stay empty and the grid is not drawn.
  if (data.HasSwitch) {
    for (std::size_t i = 0; i < 15; ++i) {
      page.SwitchResults[i] = SwitchResultText(data.SwitchResult, i);
    }
    for (std::size_t i = 0; i < 3; ++i) {
      page.SwitchResults[15 + i] = SwitchResultText(data.SwitchResult2, i);
    }
  }
  for (int j = 1; j <= kProtocolSlopes; ++j) {
    const SlopeMark& slope = data.Slopes[static_cast<std::size_t>(j - 1)];
    chart.SelectSlope(j);
    // Slope marks show their state only when the protocol carries switch data; otherwise state 0
    // is set.
    chart.SetSlopeState(data.HasSwitch ? slope.State : 0);
    chart.SetSlopeX(slope.X);
    chart.SetSlopeY(slope.Y);
  }
  // Leaves no slope selected after the marks are set.
  chart.SelectSlope(0);

  int held = 0;
  int requested = 0;
  int recorded = 0;
  // Without a curve all three counts stay 0.
  if (data.HasCurve) {
    chart.Series(0).Points = data.Points;
    held = data.Header.Held;
    requested = data.Header.Requested > 0 ? data.Header.Requested : kRequestedDefault;
    recorded = static_cast<int>(data.Points.size());
  }
  page.Counts = {{Tr("Messwerte:"), QString::number(held)},
                 {Tr("Angefordert:"), QString::number(requested)},
                 {Tr("Aufgezeichnet:"), QString::number(recorded)}};

  chart.ClearPolylines();
  // Window lines come first, in window order, for each result with a positive type; plug-in lines
  // follow.
  for (int n = 1; n <= kProtocolWindows; ++n) {
    if (data.Results[static_cast<std::size_t>(n - 1)].Type > 0) {
      page.Details.push_back(WindowLine(n, data, page.UnitX, page.UnitY));
    }
  }
  for (TDetailLine& line : PluginLines(data, chart)) {
    page.Details.push_back(std::move(line));
  }

  // The axes change is marked before ApplyChanges so the axes are rebuilt for the new zoom and
  // series.
  chart.SetZoomMode(options.ZoomMode);
  chart.AddChanges(ChangeBit(kChangeAxes));
  chart.ApplyChanges();
  chart.SelectWindow(0);
  return page;
}

TListLine ReadListLine(const std::string& fileName) {
  TListLine line;
  TBasicFields fields;
  // A missing or oversized file, or one without a BASIC section, shows the file name and "nicht
  // lesbar" instead of fields.
  if (!ReadBasicFields(fileName, fields) || !fields.Found) {
    line.FileName = QFileInfo(QString::fromStdString(fileName)).fileName();
    line.ResultText = Tr("nicht lesbar");
    return line;
  }
  line.Readable = true;
  line.ResultText = ResultText(fields.Result);
  line.Date =
      QString::fromStdString(AnsiToUtf8(DateTimeText(SecondsToDate(fields.Time), 8, 1, " ")));
  line.Component = Ansi(fields.Component);
  line.Batch = Ansi(fields.Batch);
  line.Index = Ansi(fields.Index);
  line.Device = Ansi(fields.Device);
  // Only the program text is trimmed before display.
  line.Program = Ansi(TrimText(fields.Program));
  return line;
}

QStringList ListColumnCaptions() {
  return {Tr("Ergebnis"), Tr("Datum"),   Tr("Bauteil"), Tr("Charge"),
          Tr("Teile-SN"), Tr("Oktavis"), Tr("Progr.")};
}

// With a chart, every counted curve becomes one series; with nullptr only the counts, times and
// captions are gathered.
TFamilySummary SummarizeFamily(const std::vector<std::string>& files,
                               const TProtocolReportOptions& options, TChartData* chart) {
  TFamilySummary summary;
  std::string component;
  std::string caption;
  if (chart != nullptr) {
    chart->ClearSeries(false);
    chart->SelectWindow(0);
    chart->ClearWindows();
    chart->ClearSlopes();
    chart->ClearPolylines();
    chart->SetSettingsColors(options.Colors);
    chart->SetColorScheme(options.ColorMode);
  }
  for (const std::string& file : files) {
    TProtocolData data = LoadProtocolFile(file);
    if (data.State.Has(TLoadProblem::Unreadable) || data.State.Has(TLoadProblem::NotProtocol)) {
      ++summary.Unreadable;
      continue;
    }
    // The first readable file fixes the reference component and caption, the units, and the
    // chart's zoom and windows.
    if (!summary.Any) {
      summary.Any = true;
      component = data.Component;
      caption = data.Caption;
      summary.Component = Ansi(component);
      summary.Station = Ansi(caption);
      summary.First = summary.Last = data.Time;
      summary.UnitX = Ansi(data.UnitX);
      summary.UnitY = Ansi(data.UnitY);
      if (chart != nullptr) {
        chart->SetZoom({data.Zoom[0], data.Zoom[1], data.Zoom[2], data.Zoom[3]});
        SetAxisDecimals(data.Zoom[0], data.Zoom[1], data.Zoom[2], data.Zoom[3]);
        if (data.HasWindows) {
          TWindowDefinitions windows{};
          for (std::size_t n = 0; n < windows.size(); ++n) {
            windows[n] = data.Windows[n];
          }
          chart->SetWindows(windows);
        }
      }
    } else {
      // A later file with another component or caption turns the shown value into "Diverse".
      if (data.Component != component) {
        summary.Component = Tr("Diverse");
      }
      if (data.Caption != caption) {
        summary.Station = Tr("Diverse");
      }
    }
    // With Compare 0, files whose component differs from the first one are left out of counts,
    // times and chart, though they still mark the component as "Diverse".
    if (data.Component != component && options.Compare == 0) {
      continue;
    }
    summary.First = std::min(summary.First, data.Time);
    summary.Last = std::max(summary.Last, data.Time);
    const int result = data.Result;
    (result == 0 ? summary.Good : summary.Bad) += 1;
    if (chart != nullptr && data.HasCurve) {
      // AddSeries's return is taken as the new series count, so the added series sits at one less.
      const int index = chart->AddSeries() - 1;
      chart->PrepareSeries(index, result == 0 ? 0 : 1);
      // The points are moved, not copied, since data is not used again.
      chart->Series(index).Points = std::move(data.Points);
    }
  }
  if (chart != nullptr) {
    chart->SetZoomMode(options.ZoomMode);
    chart->AddChanges(ChangeBit(kChangeAxes));
    chart->ApplyChanges();
  }
  return summary;
}

QString PeriodText(int64_t seconds) {
  // Negative spans are shown as zero; e.g. 3725 seconds gives "1:02:05" and 125 seconds gives
  // "2:05".
  seconds = std::max<int64_t>(seconds, 0);
  const int64_t hours = seconds / 3600;
  const int64_t minutes = seconds / 60 % 60;
  const int64_t rest = seconds % 60;
  const QChar separator = QLatin1Char(':');
  const auto two = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (hours > 0) {
    return QString::number(hours) + separator + two(minutes) + separator + two(rest);
  }
  return QString::number(minutes) + separator + two(rest);
}

TProtocolReport::TProtocolReport(TReportKind kind, std::vector<std::string> files,
                                 TProtocolReportOptions options)
    : kind_(kind), files_(std::move(files)), options_(std::move(options)) {}

// Rebuilds the page plan from scratch and returns the page count; resetting loaded_ makes
// PaintPage build its protocol again.
int TProtocolReport::Layout() {
  pages_.clear();
  lines_.clear();
  loaded_ = -1;
  const double available = BodyOf(ReportBodyRect()).height();
  switch (kind_) {
    case TReportKind::Page:
      for (std::size_t f = 0; f < files_.size(); ++f) {
        // Each protocol is built here only to count its details and band height; PaintPage builds
        // it again when drawing.
        const TProtocolPage page = BuildProtocolPage(files_[f], options_);
        const int total = static_cast<int>(page.Details.size());
        // The first page loses the header band, e.g. 900 available and a 600 band give 6 details,
        // then 18 on each further page; 25 details take pages of 6, 18 and 1.
        const int first = DetailsFitting(available - PageBandHeight(page));
        const int further = DetailsFitting(available);
        TPagePlan plan{static_cast<int>(f), 0, std::min(total, first), true};
        pages_.push_back(plan);
        for (int done = plan.Details; done < total; done += further) {
          pages_.push_back({static_cast<int>(f), done, std::min(further, total - done), false});
        }
      }
      break;
    case TReportKind::List:
      for (const std::string& file : files_) {
        lines_.push_back(ReadListLine(file));
      }
      for (std::size_t i = 0; i < lines_.size(); i += kListLinesPerPage) {
        // Each list page stores the index of its first line in the File slot of the plan.
        pages_.push_back({static_cast<int>(i), 0, 0, true});
      }
      break;
    case TReportKind::Family:
      if (!files_.empty()) {
        // The family report is a single page, or none without files.
        pages_.push_back({});
      }
      break;
  }
  return PageCount();
}

TPaintResult TProtocolReport::Paint(QPagedPaintDevice& device, int pageLimit,
                                    const std::function<bool(int, int)>& proceed) {
  // Paint may be called without Layout; an empty plan triggers it.
  if (pages_.empty()) {
    Layout();
  }
  // A positive pageLimit caps the pages painted; 0 or less paints them all.
  const int pages = pageLimit > 0 ? std::min(pageLimit, PageCount()) : PageCount();
  TReportHeader header = options_.Header;
  switch (kind_) {
    case TReportKind::Page:
      header.Title = Tr("Messprotokoll");
      break;
    case TReportKind::List:
      header.Title = Tr("Übersicht");
      header.ExtraLine = ProtocolCountLine(static_cast<int>(files_.size()));
      break;
    case TReportKind::Family:
      header.Title = Tr("Kurvenschar");
      break;
  }
  return PaintReport(
      device, header, pages,
      [this](QPainter& painter, int page, const QRectF& body) {
        const TPagePlan& plan = pages_[static_cast<std::size_t>(page)];
        switch (kind_) {
          case TReportKind::Page:
            PaintPage(painter, plan, body);
            break;
          case TReportKind::List:
            PaintList(painter, plan.File, body);
            break;
          case TReportKind::Family:
            PaintFamily(painter, body);
            break;
        }
      },
      [&proceed, pages](int page) { return !proceed || proceed(page, pages); });
}

void TProtocolReport::PaintPage(QPainter& painter, const TPagePlan& plan, const QRectF& whole) {
  // Consecutive pages of one protocol reuse page_, so the file is loaded once for them.
  if (loaded_ != plan.File) {
    page_ = BuildProtocolPage(files_[static_cast<std::size_t>(plan.File)], options_);
    loaded_ = plan.File;
  }
  const QRectF body = BodyOf(whole);
  const QFont text = ReportFont(9);
  const QFont bold = ReportFont(9, true);
  const QFont pathFont = ReportFont(10, true);
  double y = body.top();
  DrawTextIn(painter, {0.0, y, kReportWidth, 16.0}, ShortenedReportPath(page_.Path, kReportWidth),
             pathFont);
  y += 20.0;
  if (!page_.Readable) {
    DrawTextIn(painter, {0.0, y, kReportWidth, 16.0},
               Tr("Messprotokoll kann nicht gelesen werden."), ReportFont(11, true));
    return;
  }
  // Only the first page of a protocol draws the result, chart, fields, numeric rows and switch
  // grid; further pages hold detail lines only.
  if (plan.First) {
    DrawTextIn(painter, {0.0, y + 4.0, 70.0, 16.0}, Tr("Ergebnis:"), ReportFont(11, true));
    DrawResultBox(painter, {72.0, y, 120.0, 24.0}, page_.Result, ResultText(page_.Result),
                  ReportFont(12, true));
    y += 30.0;

    TChartRenderer renderer;
    TChartRenderOptions chartOptions;
    chartOptions.TitleX = page_.UnitX;
    chartOptions.TitleY = page_.UnitY;
    const double chartHeight = ChartHeight(page_);
    const double separator = SeparatorWidth(page_);
    if (IsLevantis(page_)) {
      painter.save();
      painter.translate(0.0, y);
      renderer.Render(painter, QSize(static_cast<int>(kReportWidth), static_cast<int>(chartHeight)),
                      *page_.Chart, chartOptions);
      painter.restore();
      y += chartHeight + 4.0;
      Separator(painter, 0.0, y, separator);
      y += 4.0;
      const double left = DrawFields(painter, 0.0, y, 90.0, 336.0, page_.Fields);
      double right = DrawFields(painter, 344.0, y, 100.0, 336.0, page_.CurveValues);
      // The counts sit 6 below the curve values, and right adds that 6 to its height, as
      // PageBandHeight assumes.
      right += DrawFields(painter, 344.0, y + right + 6.0, 100.0, 336.0, page_.Counts) + 6.0;
      y += std::max(left, right) + 6.0;
    } else {
      const double columnX = kReportWidth - separator;
      painter.save();
      painter.translate(0.0, y);
      renderer.Render(painter,
                      QSize(static_cast<int>(columnX - 6.0), static_cast<int>(chartHeight)),
                      *page_.Chart, chartOptions);
      painter.restore();
      double column = y;
      column += DrawFields(painter, columnX, column, 100.0, separator, page_.Fields);
      Separator(painter, columnX, column + 3.0, separator);
      column += 6.0;
      column += DrawFields(painter, columnX, column, 100.0, separator, page_.CurveValues);
      Separator(painter, columnX, column + 3.0, separator);
      column += 6.0;
      column += DrawFields(painter, columnX, column, 100.0, separator, page_.Counts);
      // The band ends below whichever is taller, the chart or the field column.
      y = std::max(y + chartHeight, column) + 6.0;
    }
    if (!page_.Numeric.empty()) {
      // The left half takes the extra row, e.g. 5 rows split into 3 and 2.
      const std::size_t half = (page_.Numeric.size() + 1) / 2;
      const std::vector<std::pair<QString, QString>> first(page_.Numeric.begin(),
                                                           page_.Numeric.begin() + half);
      const std::vector<std::pair<QString, QString>> second(page_.Numeric.begin() + half,
                                                            page_.Numeric.end());
      const double h = DrawFields(painter, 0.0, y, 200.0, 336.0, first);
      DrawFields(painter, 344.0, y, 200.0, 336.0, second);
      y += h + 6.0;
    }
    if (page_.HasSwitch) {
      for (int i = 0; i < 18; ++i) {
        // Eighteen results in three columns of six: e.g. i = 7 goes to column 1, row 1.
        const double x = (i / 6) * (kReportWidth / 3.0);
        const double top = y + (i % 6) * kLine;
        DrawTextIn(painter, {x, top, 140.0, kLine}, SwitchCaption(i), bold);
        DrawTextIn(painter, {x + 144.0, top, 60.0, kLine},
                   page_.SwitchResults[static_cast<std::size_t>(i)], text);
      }
      y += 6 * kLine + 6.0;
    }
  }

  // Draws the detail lines planned for this page, each 48 high, starting right below the band or
  // at the body's top.
  for (int d = plan.FirstDetail; d < plan.FirstDetail + plan.Details; ++d) {
    const TDetailLine& line = page_.Details[static_cast<std::size_t>(d)];
    Separator(painter, 0.0, y, kReportWidth);
    const QFont small = ReportFont(8);
    DrawTextIn(painter, {0.0, y + 2.0, 64.0, 2 * kLine}, line.Caption, bold);
    DrawResultBox(painter, {66.0, y + 4.0, 44.0, 18.0}, line.Result, line.ResultText, bold);
    // At most two limit boxes are drawn, 102 apart.
    for (int c = 0; c < line.Limits.size() && c < 2; ++c) {
      DrawTextIn(painter, {114.0 + c * 102.0, y + 2.0, 100.0, 2 * kLine}, line.Limits[c], small);
    }
    double x = 320.0;
    // More than four values get six narrower cells in the space right of x = 320, otherwise four
    // cells.
    const double cell =
        line.Values.size() > 4 ? (kReportWidth - x) / 6.0 : (kReportWidth - x) / 4.0;
    for (const TReportValue& value : line.Values) {
      double textX = x;
      if (value.Icon != TValueIcon::None) {
        DrawIcon(painter, {x, y + 4.0}, value.Icon);
        textX += 10.0;
      }
      const QString shown =
          value.Label.isEmpty() ? value.Text : value.Label + QLatin1Char('\n') + value.Text;
      DrawTextIn(painter, {textX, y + 2.0, x + cell - textX - 2.0, kDetailHeight - 4.0}, shown,
                 small);
      x += cell;
    }
    // The settings line runs below the two-row caption and limit boxes.
    DrawTextIn(painter, {114.0, y + 4.0 + 2 * kLine, kReportWidth - 114.0, kLine}, line.Items,
               small);
    y += kDetailHeight;
  }
}

void TProtocolReport::PaintList(QPainter& painter, int firstLine, const QRectF& whole) {
  const QRectF body = BodyOf(whole);
  // Eight column edges bound seven columns, the last ending at the report's width.
  static const double kColumns[8] = {0.0, 60.0, 180.0, 320.0, 430.0, 530.0, 630.0, kReportWidth};
  const QFont bold = ReportFont(9, true);
  const QFont text = ReportFont(9);
  double y = body.top();
  const QStringList captions = ListColumnCaptions();
  for (int c = 0; c < 7; ++c) {
    DrawTextIn(painter, {kColumns[c] + 2.0, y, kColumns[c + 1] - kColumns[c] - 4.0, kListLine},
               captions[c], bold, Qt::AlignLeft | Qt::AlignVCenter);
  }
  y += kListLine;
  Separator(painter, 0.0, y, kReportWidth);
  const int end = std::min(static_cast<int>(lines_.size()), firstLine + kListLinesPerPage);
  const QFontMetricsF metrics(text);
  // Places the baseline so the text sits vertically centered in a row.
  const double baseline = (kListLine + metrics.ascent() - metrics.descent()) / 2.0;
  painter.setFont(text);
  painter.setPen(Qt::black);
  for (int i = firstLine; i < end; ++i) {
    const TListLine& line = lines_[static_cast<std::size_t>(i)];
    // Every second row on a page is shaded, starting with the second one.
    if ((i - firstLine) % 2 == 1) {
      painter.fillRect(QRectF(0.0, y, kReportWidth, kListLine), QColor(0xF0, 0xF0, 0xF0));
    }
    const auto cell = [&](int first, int last, const QString& value) {
      if (value.isEmpty()) {
        return;
      }
      // A cell can span several columns; width runs from the left edge of first to the right edge
      // of last, less 4.
      const double width = kColumns[last + 1] - kColumns[first] - 4.0;
      // Measuring and laying out every cell costs more than drawing it:
      // short texts fit, and a plain run of text needs no layout.
      const QString shown =
          value.size() * 9 > width ? metrics.elidedText(value, Qt::ElideRight, width) : value;
      painter.drawText(QPointF(kColumns[first] + 2.0, y + baseline), shown);
    };
    if (!line.Readable) {
      // An unreadable file shows its message across the first two columns and its file name across
      // the rest.
      cell(0, 1, line.ResultText);
      cell(2, 6, line.FileName);
    } else {
      const QString values[7] = {line.ResultText, line.Date,   line.Component, line.Batch,
                                 line.Index,      line.Device, line.Program};
      for (int c = 0; c < 7; ++c) {
        cell(c, c, values[c]);
      }
    }
    y += kListLine;
  }
}

void TProtocolReport::PaintFamily(QPainter& painter, const QRectF& whole) {
  const QRectF body = BodyOf(whole);
  TChartData chart;
  // The summary and chart are built from every file each time this page is painted.
  const TFamilySummary summary = SummarizeFamily(files_, options_, &chart);
  double y = body.top();
  const std::vector<std::pair<QString, QString>> heading = {{Tr("Bauteil"), summary.Component},
                                                            {Tr("Station"), summary.Station}};
  y += DrawFields(painter, 0.0, y, 100.0, kReportWidth, heading) + 6.0;
  // The family chart takes a fixed 560 height across the full width.
  const double chartHeight = 560.0;
  TChartRenderer renderer;
  TChartRenderOptions chartOptions;
  chartOptions.TitleX = summary.UnitX;
  chartOptions.TitleY = summary.UnitY;
  painter.save();
  painter.translate(0.0, y);
  renderer.Render(painter, QSize(static_cast<int>(kReportWidth), static_cast<int>(chartHeight)),
                  chart, chartOptions);
  painter.restore();
  y += chartHeight + 8.0;
  Separator(painter, 0.0, y, kReportWidth);
  y += 6.0;
  // Without any readable file both times stay empty, and the period shows 0:00.
  const QString first =
      summary.Any ? DateOf(summary.First) + QLatin1Char(' ') + TimeOf(summary.First) : QString();
  const QString last =
      summary.Any ? DateOf(summary.Last) + QLatin1Char(' ') + TimeOf(summary.Last) : QString();
  std::vector<std::pair<QString, QString>> counts = {
      {Tr("Anzahl IO"), QString::number(summary.Good)},
      {Tr("Anzahl NIO"), QString::number(summary.Bad)},
      {Tr("Anzahl gesamt"), QString::number(summary.Good + summary.Bad)},
  };
  const std::vector<std::pair<QString, QString>> times = {
      {Tr("Erste Messung"), first},
      {Tr("Letzte Messung"), last},
      {Tr("Zeitraum"),
       PeriodText(static_cast<int64_t>(summary.Last) - static_cast<int64_t>(summary.First))},
  };
  DrawFields(painter, 0.0, y, 110.0, 330.0, counts);
  DrawFields(painter, 344.0, y, 110.0, 336.0, times);
  if (summary.Unreadable > 0) {
    // The count is put in by replacing "%d" in the translated text.
    DrawTextIn(
        painter, {0.0, y + 4 * kLine, 330.0, kLine},
        Tr("Nicht lesbar: %d").replace(QStringLiteral("%d"), QString::number(summary.Unreadable)),
        ReportFont(9, true));
  }
}
