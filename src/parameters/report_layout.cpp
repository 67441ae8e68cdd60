/*
 * Places a fixed report page on real paper and paints multi-page reports onto any
 * QPagedPaintDevice. PaperMargins turns a paper size in report pixels into margins. ApplyPaper
 * converts those margins to points and sets a full-page portrait layout on the device. PaintReport
 * later reads the layout's margins back to translate and scale the painter, so each page is drawn
 * in report pixels. Every page gets the same header and a footer with its number counted from 1,
 * while the caller's callback fills the body rectangle, so the paper has to be applied before
 * PaintReport runs.
 */
#include "parameters/report_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/ansi.h"
#include "common/path_utils.h"
#include "platform/printers.h"
#include "platform/translation.h"
#include "settings/program_settings.h"

namespace {

// Refused below these: the layout page may lose 10 pixels of its right
// margin and 20 of each vertical one.
constexpr double kMinWidthDelta = -10.0;
constexpr double kMinHeightDelta = -20.0;
// The layout page's own margins are part of these, so that what lies
// inside them is the report area of kReportWidth × kReportHeight.
constexpr double kLeftMargin = 76.0;
// Left 76 and right 38 around the report width of 680 make 794, the layout width; 38 above and
// below a report height of 980 make 1056, the layout height.
constexpr double kOtherMargins = 38.0;

// Sizes are set in pixels, so under the painter's scaling in PaintReport they are report pixels;
// the style hint lets another sans-serif face stand in when DejaVu Sans is not installed.
QFont HeaderFont(int pixelSize, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Text wider than Width loses its middle to an ellipsis, so a long path keeps its start and its
// file name.
QString Elided(const QString& text, const QFont& font, double width) {
  return QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width);
}

void DrawText(QPainter& painter, const QRectF& rect, int flags, const QString& text,
              const QFont& font) {
  // Empty fields, such as an unset ExtraLine or Subtitle, draw nothing at all.
  if (text.isEmpty()) {
    return;
  }
  painter.setFont(font);
  // Centred text is drawn whole and may run past its box; left or right aligned text is elided to
  // the box width.
  painter.drawText(rect, flags | Qt::TextSingleLine,
                   flags & Qt::AlignHCenter ? text : Elided(text, font, rect.width()));
}

// Scaled into its box, keeping its proportions; nothing for a file that is
// missing or no picture.
void DrawLogo(QPainter& painter, const QString& path, const QRectF& box) {
  if (path.isEmpty()) {
    return;
  }
  QImageReader reader(path);
  const QImage logo = reader.read();
  if (logo.isNull()) {
    return;
  }
  QSizeF size = logo.size();
  size.scale(box.size(), Qt::KeepAspectRatio);
  // Aligned to the box's top right: a 100 × 100 picture in the 150 × 54 box becomes 54 × 54 and
  // spans x 626 to 680; smaller pictures are enlarged too.
  const QRectF target(box.right() - size.width(), box.top(), size.width(), size.height());
  painter.drawImage(target, logo);
}

// Rows in report pixels: user and program from 0 to 34, title and extra line from 56 to 80,
// subtitle to 96, mark and setup from 98 to 112, then a rule at 115, leaving 7 pixels before the
// body starts at kHeaderHeight 122.
void PaintHeader(QPainter& painter, const TReportHeader& header) {
  painter.setPen(Qt::black);
  const QRectF logoBox(kReportWidth - 150.0, 0.0, 150.0, 54.0);
  DrawLogo(painter, header.LogoPath, logoBox);

  DrawText(painter, {0.0, 0.0, 250.0, 18.0}, Qt::AlignLeft | Qt::AlignVCenter, header.UserName,
           HeaderFont(13, true));
  DrawText(painter, {0.0, 18.0, 250.0, 16.0}, Qt::AlignLeft | Qt::AlignVCenter, header.Company,
           HeaderFont(12));
  DrawText(painter, {250.0, 0.0, 180.0, 18.0}, Qt::AlignHCenter | Qt::AlignVCenter,
           header.ProgramName, HeaderFont(13, true));
  // The number is put in after translating, so a translation may move the placeholder within the
  // text.
  QString version = Translate(QStringLiteral("Version: %s"));
  version.replace(QStringLiteral("%s"), header.Version);
  DrawText(painter, {250.0, 18.0, 180.0, 16.0}, Qt::AlignHCenter | Qt::AlignVCenter, version,
           HeaderFont(11));

  DrawText(painter, {0.0, 56.0, 440.0, 24.0}, Qt::AlignLeft | Qt::AlignVCenter, header.Title,
           HeaderFont(19, true));
  DrawText(painter, {440.0, 56.0, kReportWidth - 440.0, 24.0}, Qt::AlignRight | Qt::AlignVCenter,
           header.ExtraLine, HeaderFont(12, true));
  DrawText(painter, {0.0, 80.0, kReportWidth, 16.0}, Qt::AlignLeft | Qt::AlignVCenter,
           header.Subtitle, HeaderFont(11));

  const QFont small = HeaderFont(9);
  DrawText(painter, {0.0, 98.0, 300.0, 14.0}, Qt::AlignLeft | Qt::AlignVCenter, header.Mark, small);
  // Joined with three spaces and trimmed, so with no paper and printer name only the layout code
  // remains, without trailing spaces.
  const QString setup = header.LayoutCode + QStringLiteral("   ") + header.PaperName +
                        QStringLiteral("   ") + header.PrinterName;
  DrawText(painter, {300.0, 98.0, kReportWidth - 300.0, 14.0}, Qt::AlignRight | Qt::AlignVCenter,
           setup.trimmed(), small);
  painter.setPen(QPen(Qt::black, 1.0));
  painter.drawLine(QPointF(0.0, 115.0), QPointF(kReportWidth, 115.0));
}

void PaintFooter(QPainter& painter, int page, int pageCount) {
  // With a report height of 980 and a footer of 26 the footer starts at 954: its rule lies at 958
  // and the page text from 962 to 978.
  const double top = kReportHeight - kFooterHeight;
  painter.setPen(QPen(Qt::black, 1.0));
  painter.drawLine(QPointF(0.0, top + 4.0), QPointF(kReportWidth, top + 4.0));
  DrawText(painter, {0.0, top + 8.0, kReportWidth, 16.0}, Qt::AlignRight | Qt::AlignVCenter,
           PageOfText(page, pageCount), HeaderFont(10));
}

}  // namespace

double MmToReportPixels(double mm) {
  return mm * kReportDpi / 25.4;
}

// A4 gives 793.7 × 1122.5 report pixels, so dw is -0.3 and dh 33.25; the margins become left 76,
// right 37.7, top and bottom 71.25, leaving exactly 680 × 980 inside. Letter, 816 × 1056, gives
// right 60 and top and bottom 38.
bool PaperMargins(double width, double height, TPaperMargins& margins) {
  const double dw = width - kLayoutWidth;
  const double dh = (height - kLayoutHeight) / 2.0;
  // Paper narrower than 784 or lower than 1016 report pixels is refused.
  if (dw < kMinWidthDelta || dh < kMinHeightDelta) {
    return false;
  }
  margins.Left = kLeftMargin;
  margins.Right = dw + kOtherMargins;
  margins.Top = dh + kOtherMargins;
  margins.Bottom = dh + kOtherMargins;
  return true;
}

bool ApplyPaper(QPagedPaintDevice& device, const QPageSize& paper, TPaperMargins* applied) {
  const QSizeF size = paper.size(QPageSize::Millimeter);
  // Portrait whatever way round the size is given.
  const double width = MmToReportPixels(std::min(size.width(), size.height()));
  const double height = MmToReportPixels(std::max(size.width(), size.height()));
  TPaperMargins margins;
  if (!paper.isValid() || !PaperMargins(width, height, margins)) {
    return false;
  }
  // At 96 report pixels and 72 points per inch a pixel is 0.75 points, so the left margin of 76
  // becomes 57 points.
  constexpr double kPointsPerPixel = 72.0 / kReportDpi;
  const QMarginsF points(margins.Left * kPointsPerPixel, margins.Top * kPointsPerPixel,
                         margins.Right * kPointsPerPixel, margins.Bottom * kPointsPerPixel);
  QPageLayout layout(paper, QPageLayout::Portrait, points, QPageLayout::Point);
  layout.setMode(QPageLayout::FullPageMode);
  // Full page mode paints from the paper's corner; the margins are ours.
  if (!device.setPageLayout(layout)) {
    return false;
  }
  if (applied != nullptr) {
    *applied = margins;
  }
  return true;
}

// FuzzyMatch lets a size close to a standard paper be taken as that standard size rather than a
// custom one.
QPageSize PageSizeOf(const TPaperInfo& paper) {
  const QPageSize known(QSizeF(paper.WidthMm, paper.HeightMm), QPageSize::Millimeter, paper.Name,
                        QPageSize::FuzzyMatch);
  return known;
}

TReportHeader ReportHeaderOf(const TProgramSettings& settings, const QString& programName,
                             const QString& version) {
  // Only six fields are filled here; title, subtitle, paper, printer and extra line stay empty for
  // the caller, and the layout code keeps its default.
  TReportHeader header;
  header.UserName = AnsiToQString(settings.User.UserName);
  header.Company = AnsiToQString(settings.User.Company);
  header.ProgramName = programName;
  header.Version = version;
  header.LogoPath = AnsiToQString(settings.Logo);
  header.Mark = AnsiToQString(settings.Copyright);
  return header;
}

QString ProtocolCountLine(int count) {
  return Translate(QStringLiteral("%d Messprotokolle"))
      .replace(QStringLiteral("%d"), QString::number(count));
}

// Placeholders are replaced as plain text after translation; untranslated, page 2 of 5 reads
// "Seite 2 von 5".
QString PageOfText(int page, int pageCount) {
  return Translate(QStringLiteral("Seite %0:d von %1:d"))
      .replace(QStringLiteral("%0:d"), QString::number(page))
      .replace(QStringLiteral("%1:d"), QString::number(pageCount));
}

QString ShortenedReportPath(const QString& path, double width) {
  const QFontMetricsF metrics(HeaderFont(11));
  // Widths are rounded up, so a path that only fits through rounding down is still shortened.
  const auto textWidth = [&metrics](std::string_view text) {
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(AnsiToQString(text))));
  };
  return AnsiToQString(ShortenPath(QStringToAnsi(path), textWidth, static_cast<int>(width)));
}

QRectF ReportBodyRect() {
  // Starts at y 122 and is 980 - 122 - 26 = 832 report pixels high.
  return {0.0, kHeaderHeight, kReportWidth, kReportHeight - kHeaderHeight - kFooterHeight};
}

TPaintResult PaintReport(
    QPagedPaintDevice& device, const TReportHeader& header, int pageCount,
    const std::function<void(QPainter& painter, int page, const QRectF& body)>& paintBody,
    const std::function<bool(int page)>& proceed) {
  QPainter painter;
  if (!painter.begin(&device)) {
    return TPaintResult::Failed;
  }
  // Report pixels from the corner inside the margins, whatever the
  // device's resolution.
  const QMarginsF margins = device.pageLayout().margins(QPageLayout::Point);
  // At a logical resolution of 600 dpi the scale is 6.25, and a 57-point left margin puts the
  // origin 475 device pixels in from the paper's edge.
  const double scaleX = device.logicalDpiX() / kReportDpi;
  const double scaleY = device.logicalDpiY() / kReportDpi;
  const QPointF origin(margins.left() * device.logicalDpiX() / 72.0,
                       margins.top() * device.logicalDpiY() / 72.0);
  // Proceed is asked before every page, the first included; with a page count of 0 nothing is
  // painted and the result comes from end() alone.
  for (int page = 0; page < pageCount; ++page) {
    if (proceed && !proceed(page)) {
      painter.end();
      return TPaintResult::Cancelled;
    }
    // begin() has already opened the first page, so newPage is called only between pages.
    if (page > 0 && !device.newPage()) {
      painter.end();
      return TPaintResult::Failed;
    }
    // Saving and restoring keeps the translation and scaling from adding up from page to page.
    painter.save();
    painter.translate(origin);
    painter.scale(scaleX, scaleY);
    PaintHeader(painter, header);
    PaintFooter(painter, page + 1, pageCount);
    paintBody(painter, page, ReportBodyRect());
    painter.restore();
  }
  return painter.end() ? TPaintResult::Done : TPaintResult::Failed;
}
