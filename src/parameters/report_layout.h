#pragma once

// What every printed report shares: report pixels (96 per inch) on a fixed
// layout page of 794 × 1056 placed on the paper by ApplyPaper, the header
// with the user's and the program's marks, and the footer with the page
// count. Paints on any paged device: a PDF writer here and in the tools, a
// printer in the windows. A report is laid out first, so that the footer
// knows the page count, and then painted page by page.

#include <QPageSize>
#include <QRectF>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;
struct TPaperInfo;
struct TProgramSettings;

inline constexpr double kReportDpi = 96.0;
inline constexpr double kLayoutWidth = 794.0;
inline constexpr double kLayoutHeight = 1056.0;
// What the layout page keeps inside its own margins (76 + 38 across, 38 +
// 38 down); report coordinates start at its top left corner.
inline constexpr double kReportWidth = 680.0;
inline constexpr double kReportHeight = 980.0;
inline constexpr double kHeaderHeight = 122.0;
inline constexpr double kFooterHeight = 26.0;

double MmToReportPixels(double mm);

struct TPaperMargins {
  double Left = 0.0;
  double Right = 0.0;
  double Top = 0.0;
  double Bottom = 0.0;
};

// The margins that place the layout page on a paper of Width × Height
// report pixels (portrait): 20 mm from the left edge, centred vertically.
// False when the paper is too small for it.
bool PaperMargins(double width, double height, TPaperMargins& margins);
// Portrait, the paper and those margins on the device; false, leaving the
// device as it was, when the paper is too small.
bool ApplyPaper(QPagedPaintDevice& device, const QPageSize& paper,
                TPaperMargins* applied = nullptr);
QPageSize PageSizeOf(const TPaperInfo& paper);

struct TReportHeader {
  QString Title;     // "Geräteparameter", "Messprotokoll", ...
  QString Subtitle;  // e.g. the shortened path; may be empty
  QString UserName;
  QString Company;
  QString ProgramName;
  QString Version;   // the number; the header says "Version: %s"
  QString LogoPath;  // none printed when empty or unreadable
  QString Mark;      // "Anwender-Copyright"
  QString LayoutCode = QStringLiteral("D.1");
  QString PaperName;
  QString PrinterName;
  QString ExtraLine;  // e.g. "%d Messprotokolle"; may be empty
};

// User name, company, logo and mark from the program settings.
TReportHeader ReportHeaderOf(const TProgramSettings& settings, const QString& programName,
                             const QString& version);
// "%d Messprotokolle", translated.
QString ProtocolCountLine(int count);
// "Seite %0:d von %1:d", translated.
QString PageOfText(int page, int pageCount);

// The path shortened by its leading folders until it fits Width report
// pixels in the header's subtitle font.
QString ShortenedReportPath(const QString& path, double width = kReportWidth);

// Where a page's own content goes, below the header and above the footer.
QRectF ReportBodyRect();

enum class TPaintResult { Done, Cancelled, Failed };

// Paints PageCount pages, each with the header, the footer and what
// PaintBody draws into the body (page counted from 0, in report pixels).
// Proceed is asked before each page; false cancels. Failed when the device
// cannot be painted on (a PDF file that cannot be written, a printer gone).
TPaintResult PaintReport(
    QPagedPaintDevice& device, const TReportHeader& header, int pageCount,
    const std::function<void(QPainter& painter, int page, const QRectF& body)>& paintBody,
    const std::function<bool(int page)>& proceed = {});
