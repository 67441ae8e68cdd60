#pragma once

// The three printed reports of measurement protocols: a page per protocol
// ("Messprotokoll"), a list with a line per protocol ("Übersicht") and the
// curves of many protocols in one chart ("Kurvenschar"). Laid out in report
// pixels and painted on any paged device with the shared header and footer.
// A file that cannot be read as a protocol still gets its page or line, so
// that the paper shows what is missing; the rest prints.

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parameters/report_layout.h"
#include "protocols/chart_data.h"

class QPagedPaintDevice;
class QPainter;

// The print job's name.
inline constexpr char kProtocolReportDocument[] = "Trivalon Messprotokoll";
inline constexpr int kListLinesPerPage = 47;

enum class TReportKind : int { Page = 1, List = 2, Family = 3 };

struct TProtocolReportOptions {
  int ZoomMode = kZoomInstrument;    // 0..2 as the zoom box
  int ColorMode = kColorSchemeGrey;  // 0 black, 1 the settings' colours, 2 grey tones
  TCurveColors Colors;
  int Compare = 0;  // "Compare": the curve family takes every component
  // User, program, mark, paper and printer; the report sets the title.
  TReportHeader Header;
};

// Small marks beside the values of a window line.
enum class TValueIcon { None, Entry, Exit, Minimum, Maximum, Value, Point };

struct TReportValue {
  QString Label;
  QString Text;  // one or two lines
  TValueIcon Icon = TValueIcon::None;
};

// A line of the page's detail band: a window or a plug-in record.
struct TDetailLine {
  QString Caption;  // two lines
  int Result = -1;
  QString ResultText;
  QStringList Limits;  // "x-Min: ..." each
  QString Items;       // "Eintritt:Links, Austritt:Rechts, Richtung:Positiv"
  std::vector<TReportValue> Values;
};

// What a protocol page shows, read from one file.
struct TProtocolPage {
  QString Path;
  bool Readable = false;
  int Family = 0;
  int Result = -1;
  // Caption and text in print order: "Oktavis:" .. "Anwender:".
  std::vector<std::pair<QString, QString>> Fields;
  // "Letzter Wert:" .. "Y-Maximum:", each "x: ...\ny: ...".
  std::vector<std::pair<QString, QString>> CurveValues;
  // "Messwerte:", "Angefordert:", "Aufgezeichnet:".
  std::vector<std::pair<QString, QString>> Counts;
  // "Numerisch 4" and "Numerisch 5": name and value, displays in order.
  std::vector<std::pair<QString, QString>> Numeric;
  bool HasSwitch = false;
  std::array<QString, 18> SwitchResults;
  std::vector<TDetailLine> Details;
  QString UnitX;
  QString UnitY;
  std::unique_ptr<TChartData> Chart;
};

// The shade of a result box: dark for NIO and for no result, light for IO.
QColor ResultShade(int result);

// The eighteen switch captions of the page, in order.
QString SwitchCaption(int index);

TProtocolPage BuildProtocolPage(const std::string& fileName, const TProtocolReportOptions& options);

// One line of the list, read from the file's BASIC section alone.
struct TListLine {
  QString FileName;
  bool Readable = false;
  QString ResultText;
  QString Date;
  QString Component;
  QString Batch;
  QString Index;
  QString Device;
  QString Program;
};
TListLine ReadListLine(const std::string& fileName);
QStringList ListColumnCaptions();

// The curve family's heading and counts; Chart gets a series per counted
// curve when given.
struct TFamilySummary {
  QString Component;  // "Diverse" when the files differ
  QString Station;
  int Good = 0;
  int Bad = 0;
  int Unreadable = 0;
  bool Any = false;  // a readable file was found
  int32_t First = 0;
  int32_t Last = 0;
  QString UnitX;
  QString UnitY;
};
TFamilySummary SummarizeFamily(const std::vector<std::string>& files,
                               const TProtocolReportOptions& options, TChartData* chart);

// Seconds as h:mm:ss, or m:ss below an hour; hours go on past 24.
QString PeriodText(int64_t seconds);

// A report of files, laid out once and then painted.
class TProtocolReport {
 public:
  TProtocolReport(TReportKind kind, std::vector<std::string> files, TProtocolReportOptions options);

  TReportKind Kind() const { return kind_; }
  const std::vector<std::string>& Files() const { return files_; }
  // Reads what the layout needs; the pages the report has.
  int Layout();
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // PageLimit 0: all pages. Proceed is asked before each page.
  TPaintResult Paint(QPagedPaintDevice& device, int pageLimit = 0,
                     const std::function<bool(int page, int pageCount)>& proceed = {});

 private:
  struct TPagePlan {
    int File = 0;
    int FirstDetail = 0;  // detail lines of this page
    int Details = 0;
    bool First = true;
  };
  void PaintPage(QPainter& painter, const TPagePlan& plan, const QRectF& body);
  void PaintList(QPainter& painter, int page, const QRectF& body);
  void PaintFamily(QPainter& painter, const QRectF& body);

  TReportKind kind_;
  std::vector<std::string> files_;
  TProtocolReportOptions options_;
  std::vector<TPagePlan> pages_;
  std::vector<TListLine> lines_;
  // The protocol being painted, kept over its continuation pages.
  int loaded_ = -1;
  TProtocolPage page_;
};
