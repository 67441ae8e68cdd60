/*
 * Keeps the state behind the protocol browser window: the list of protocol files, its sort order,
 * the protocol drawn in the chart, and every text and image the window's pages show. Files become
 * TBrowserItem entries with Ids that are never reused, and the selection is held as an Id so that
 * it survives sorting. ShowProtocol reloads a file and fills view_ and chart_; in bundle mode
 * several protocols are drawn as series, and only the selected one fills the pages. The window
 * learns of changes through Notify and kUpdate bits, while chart-side changes come back through
 * ChartChanged. RunOutput passes list files one by one to an IProtocolOutput for printing or
 * export.
 */
#include "review/protocol_browser.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "common/time_utils.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "protocols/value_text.h"
#include "review/plugin_values.h"

namespace {

// The points grid has at least this many rows even when there are fewer points; FillGrid uses the
// point count plus one header row when that is larger.
constexpr int kMinGridRows = 100;
// Mouse mode values passed to chart_.SetMode by the measuring and zooming tools.
constexpr int kMouseMeasure = 3;
constexpr int kMouseZoom = 1;

// Replaces every "%n:d" and "%n:s" with the nth argument, so a translation may reorder them. For
// example, "Messprotokoll %0:d von %1:d" with {"3", "12"} gives "Messprotokoll 3 von 12". Markers
// with no matching argument are left as they are.
QString FormatIndexed(QString pattern, std::initializer_list<QString> args) {
  int n = 0;
  for (const QString& arg : args) {
    const QString marker = QLatin1Char('%') + QString::number(n) + QLatin1Char(':');
    pattern.replace(marker + QLatin1Char('d'), arg).replace(marker + QLatin1Char('s'), arg);
    ++n;
  }
  return pattern;
}

// "%d" then "%s", each once, in that order.
QString FormatWindowCaption(int n, const QString& typeName) {
  // Each placeholder is found and replaced once, and the type name is inserted last, so a "%d"
  // inside the type name stays untouched. A translation that drops a placeholder just skips it.
  QString text = Translate(QStringLiteral("Fenster %d %s"));
  const int d = text.indexOf(QStringLiteral("%d"));
  if (d >= 0) {
    text.replace(d, 2, QString::number(n));
  }
  const int s = text.indexOf(QStringLiteral("%s"));
  if (s >= 0) {
    text.replace(s, 2, typeName);
  }
  return text;
}

// A result code as an image: IO, NIO, or none for -1.
int ResultImage(int result) {
  // -1 is the result of a window that is off.
  if (result == -1) {
    return kImageNone;
  }
  return result == 0 ? kImageIO : kImageNIO;
}

// Bit 0 is the program name, bits 1 to 10 are the definitions of windows 1 to 10, bits 11 to 20
// are the results of windows 1 to 10, and bits 21 to 25 have fixed texts. For example, bit 13
// gives the result hint for window 3. Any other bit gives an empty text.
QString ErrorHintText(int bit) {
  if (bit == 0) {
    return Translate(QStringLiteral("Programmname konnte nicht gelesen werden"));
  }
  if (bit <= 10) {
    return Translate(QStringLiteral("Fensterdefinition für Fenster %d konnte nicht gelesen werden"))
        .replace(QStringLiteral("%d"), QString::number(bit));
  }
  if (bit <= 20) {
    return Translate(QStringLiteral("Fensterergebnis für Fenster %d konnte nicht gelesen werden"))
        .replace(QStringLiteral("%d"), QString::number(bit - 10));
  }
  switch (bit) {
    case 21:
      return Translate(QStringLiteral("Zoomeinstellung konnte nicht gelesen werden"));
    case 22:
      return Translate(QStringLiteral("Einheiten konnten nicht gelesen werden"));
    case 23:
      return Translate(QStringLiteral("Kurvenergebnisse konnten nicht gelesen werden"));
    case 24:
      return Translate(QStringLiteral("Kurvenparameter konnten nicht gelesen werden"));
    case 25:
      return Translate(QStringLiteral("Kurvenwerte konnten nicht (vollständig) gelesen werden"));
    default:
      return {};
  }
}

// 0 and all-ones have single texts of their own. Otherwise every set bit that has a text adds a
// line; for example 0x2001 (bits 0 and 13) gives the program-name hint and the window 3 result
// hint. A code whose only set bits are above 25 gives an empty list.
QStringList ErrorHints(uint32_t code) {
  if (code == 0) {
    return {Translate(QStringLiteral("Messung in Ordnung"))};
  }
  if (code == 0xFFFFFFFFu) {
    return {Translate(QStringLiteral("Ungültige Messung"))};
  }
  QStringList hints;
  for (int bit = 0; bit < 32; ++bit) {
    if ((code & (uint32_t{1} << bit)) != 0) {
      const QString hint = ErrorHintText(bit);
      if (!hint.isEmpty()) {
        hints << hint;
      }
    }
  }
  return hints;
}

// Problems that only say what the file does not hold are not damage.
QString DamageText(const TLoadState& state) {
  // Walks every load problem in enum order and joins the texts with newlines. The result is an
  // empty string, and so an empty tooltip, when there is nothing to report.
  QStringList texts;
  for (int k = 0; k < kLoadProblemCount; ++k) {
    const auto problem = static_cast<TLoadProblem>(k);
    if (state.Has(problem) && problem != TLoadProblem::ChecksumMissing &&
        problem != TLoadProblem::NoCurve) {
      texts << LoadProblemText(state, problem);
    }
  }
  return texts.join(QLatin1Char('\n'));
}

// Row labels of the window page by window type; empty entries hide the row.
struct TWindowRowSpec {
  QString Label;
  enum Source { ResultText, Minimum, Maximum, Entry, Exit, Characteristic, Number } Kind;
};

// Type numbers map to row sets; any other type, including 0, gets the default row.
std::vector<TWindowRowSpec> WindowRows(int type) {
  using S = TWindowRowSpec;
  switch (type) {
    case 1:
    case 4:
      return {{Translate(QStringLiteral("Ergebnis")), S::ResultText},
              {Translate(QStringLiteral("Minimum (X/Y)")), S::Minimum},
              {Translate(QStringLiteral("Maximum (X/Y)")), S::Maximum},
              {Translate(QStringLiteral("Eintritt (X/Y)")), S::Entry},
              {Translate(QStringLiteral("Austritt (X/Y)")), S::Exit}};
    case 2:
      return {{Translate(QStringLiteral("Ergebnis")), S::ResultText},
              {Translate(QStringLiteral("Eintritt (X/Y)")), S::Entry},
              {Translate(QStringLiteral("Austritt (X/Y)")), S::Exit},
              {Translate(QStringLiteral("Differenz")), S::Characteristic}};
    case 3:
      return {{Translate(QStringLiteral("Ergebnis")), S::ResultText},
              {Translate(QStringLiteral("Eintritt (X/Y)")), S::Entry},
              {Translate(QStringLiteral("Austritt (X/Y)")), S::Exit},
              {Translate(QStringLiteral("Steigung")), S::Characteristic}};
    case 5:
      return {{Translate(QStringLiteral("Ergebnis")), S::ResultText},
              {Translate(QStringLiteral("Blockwert (X/Y)")), S::Maximum},
              {Translate(QStringLiteral("Eintritt (X/Y)")), S::Entry}};
    case 6:
      return {{Translate(QStringLiteral("Ergebnis")), S::ResultText}};
    case 7:
      return {{Translate(QStringLiteral("Ergebnis")), S::ResultText},
              {Translate(QStringLiteral("Eintritt (X/Y)")), S::Entry}};
    case 10:
    case 11:
      return {{Translate(QStringLiteral("Ergebnis")), S::ResultText},
              {Translate(QStringLiteral("Eintritt (X/Y)")), S::Entry},
              {Translate(QStringLiteral("Nummer")), S::Number}};
    default:
      // An empty first row, as for a window that is off.
      return {{QString(), S::ResultText}};
  }
}

// A value of 0 or 1 is returned as it stands and used as the image index.
int SwitchState(const TProtocolValues& list, std::size_t index) {
  // A value the instrument did not give is "not present", not IO.
  if (index >= list.Numbers.size()) {
    return kImageAbsent;
  }
  const int32_t value = list.IntAt(index);
  return (value < 0 || value > 1) ? kImageAbsent : value;
}

}  // namespace

// Any column outside the known ones gets an empty caption.
QString BrowserColumnCaption(int column) {
  switch (column) {
    case kColumnResult:
      return Translate(QStringLiteral("Ergebnis"));
    case kColumnTime:
      return Translate(QStringLiteral("Messdatum"));
    case kColumnComponent:
      return Translate(QStringLiteral("Bauteil"));
    case kColumnBatch:
      return Translate(QStringLiteral("Charge"));
    case kColumnIndex:
      return Translate(QStringLiteral("Teile-SN"));
    case kColumnProgram:
      return Translate(QStringLiteral("MP-Nr"));
    case kColumnDevice:
      return Translate(QStringLiteral("OKTAVIS-SN"));
    case kColumnCaption:
      return Translate(QStringLiteral("Stationsname"));
    case kColumnRemark:
      return Translate(QStringLiteral("Bemerkung"));
    default:
      return {};
  }
}

// Indexes 0 to 17 name the 18 entries of view_.SwitchImages, in the order FillSwitch fills them:
// 15 from SwitchResult and then 3 from SwitchResult2.
QString SwitchIndicatorName(int index) {
  switch (index) {
    case 0:
      return Translate(QStringLiteral("Vorlaufweg"));
    case 1:
      return Translate(QStringLiteral("Nachlaufweg"));
    case 2:
      return Translate(QStringLiteral("Leerlaufweg"));
    case 3:
      return Translate(QStringLiteral("Rücklaufweg"));
    case 4:
      return Translate(QStringLiteral("Gesamtweg"));
    case 5:
      return Translate(QStringLiteral("Differenzweg"));
    case 6:
      return Translate(QStringLiteral("Schaltbetätigungskraft"));
    case 7:
      return Translate(QStringLiteral("Rückstellkraft"));
    case 8:
      return Translate(QStringLiteral("Differenzkraft"));
    case 9:
      return Translate(QStringLiteral("Prellzeit Vorlauf"));
    case 10:
      return Translate(QStringLiteral("Prellzeit Rücklauf"));
    case 11:
      return Translate(QStringLiteral("Positives Schaltfenster"));
    case 12:
      return Translate(QStringLiteral("Negatives Schaltfenster"));
    case 13:
      return Translate(QStringLiteral("Messfenster Vorlauf"));
    case 14:
      return Translate(QStringLiteral("Messfenster Rücklauf"));
    case 15:
      return Translate(QStringLiteral("Click Ratio"));
    case 16:
      return Translate(QStringLiteral("Kraft-Weg-Ratio"));
    case 17:
      return Translate(QStringLiteral("Differenzweg (el)"));
    default:
      return {};
  }
}

// The chart keeps a callback that captures this object, so the browser must stay alive for as long
// as the chart can report changes. ClearPages sets up blank pages, and ApplyChanges then draws the
// cleared chart.
TProtocolBrowser::TProtocolBrowser(TChartData& chart, TBrowserOptions options)
    : chart_(chart), options_(std::move(options)) {
  columnImages_.fill(kImageNone);
  view_.WindowTabImages.fill(kImageNone);
  view_.SwitchImages.fill(kImageAbsent);
  chart_.ClearSeries(true);
  chart_.SetMode(kMouseMeasure);
  chart_.SetOnChange([this](uint32_t changes) { ChartChanged(changes); });
  ClearPages();
  chart_.ApplyChanges();
}

// A zero mask, or no registered callback, sends nothing.
void TProtocolBrowser::Notify(uint32_t what) {
  if (onUpdate_ && what != 0) {
    onUpdate_(what);
  }
}

// --- the list

bool TProtocolBrowser::ShowDataFiles(const std::vector<std::string>& files) {
  // Replaces the whole list. The bundle is dropped before the list is cleared because its series
  // belong to the old items. Unreadable files are still listed, while files that are not protocols
  // are left out. Returns false when nothing could be listed, in which case nothing is selected.
  // Otherwise live mode ends, the list is sorted by date in ascending order, and the earliest item
  // is selected. The protocol is not drawn here.
  LogTrace("TBrowserForm.ShowDataFiles");
  BundleOff();
  ClearList();
  for (const std::string& file : files) {
    AddProtocol(file);
  }
  if (items_.empty()) {
    Notify(kUpdateList);
    return false;
  }
  live_ = false;
  SortByDate();
  selectedId_ = items_.front().Id;
  Notify(kUpdateList | kUpdateTools);
  return true;
}

TShowFileAction TProtocolBrowser::ShowDataFile(const std::string& fileName) {
  // Adds one file during measurement. After CloseClick nothing is added until ClearShowStatus.
  // When showing_ is set, the new item stays unsorted at the end and the selection moves to
  // ShownIndex(). Otherwise live mode starts, the list is re-sorted, the new file is selected, and
  // the caller is told to show it.
  LogTrace("TBrowserForm.ShowDataFile", fileName);
  if (closed_ || !AddProtocol(fileName)) {
    return TShowFileAction::None;
  }
  if (showing_) {
    Notify(kUpdateList);
    SelectItem(ShownIndex());
    return TShowFileAction::SelectShown;
  }
  live_ = true;
  SortByDate();
  selectedId_ = lastAddedId_;
  Notify(kUpdateList);
  return TShowFileAction::ShowLive;
}

void TProtocolBrowser::ClearShowStatus() {
  LogTrace("TBrowserForm.ClearShowStatus");
  closed_ = false;
}

// Returns false only for files that are not protocols. Unreadable is checked first, so a file
// flagged with both problems is listed as unreadable. Ids come from nextId_, which ClearList does
// not reset, so an Id is never given out twice.
bool TProtocolBrowser::AddProtocol(const std::string& fileName) {
  const TProtocolData data = LoadProtocolFile(fileName);
  TBrowserItem item;
  item.Id = nextId_++;
  item.FileName = CutText(fileName, kLongTextLength);
  if (data.State.Has(TLoadProblem::Unreadable)) {
    // Listed rather than dropped, so that a file the selection found does
    // not vanish without a word.
    item.Unreadable = true;
    item.Image = kImageAbsent;
    item.Columns[kColumnResult] = Translate(QStringLiteral("Fehler"));
    item.Columns[kColumnRemark] = LoadStateText(data.State);
    item.ToolTip = QString::fromStdString(fileName) + QLatin1Char('\n') + LoadStateText(data.State);
  } else if (data.State.Has(TLoadProblem::NotProtocol)) {
    return false;
  } else {
    item.Time = data.Time;
    // The list shows only IO or NIO: any non-zero Result counts as NIO.
    item.Image = data.Result != 0 ? kImageNIO : kImageIO;
    item.Columns[kColumnResult] = ResultText(data.Result);
    item.Columns[kColumnTime] =
        QString::fromStdString(AnsiToUtf8(DateTimeText(SecondsToDate(data.Time), 8, 1, " ")));
    item.Columns[kColumnComponent] = AnsiToQString(data.Component);
    item.Columns[kColumnBatch] = AnsiToQString(data.Batch);
    item.Columns[kColumnIndex] = AnsiToQString(data.Index);
    item.Columns[kColumnProgram] = QString::number(data.Program);
    item.Columns[kColumnDevice] = AnsiToQString(data.Device);
    item.Columns[kColumnCaption] = AnsiToQString(data.Caption);
    item.Columns[kColumnRemark] = AnsiToQString(data.Remark);
    // For a sound file the tooltip holds only the damage texts, which may be empty.
    item.ToolTip = DamageText(data.State);
  }
  // ShowDataFile reads this to select the file it just added.
  lastAddedId_ = item.Id;
  items_.push_back(std::move(item));
  return true;
}

void TProtocolBrowser::ClearList() {
  items_.clear();
  selectedId_ = 0;
  lastAddedId_ = 0;
}

// Linear search. Returns -1 when no item has the Id, which includes Id 0, the value left after
// ClearList.
int TProtocolBrowser::IndexOfId(int id) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Id == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// --- sorting

void TProtocolBrowser::SortByColumn(int column) {
  // Sorting a column again while it shows the up arrow reverses it; from any other state it sorts
  // ascending, so repeated clicks alternate. Only the sorted column keeps an image. stable_sort
  // keeps equal keys in their earlier order in both directions, and because the selection is held
  // by Id it survives the sort.
  if (column < 0 || column >= kBrowserColumns) {
    return;
  }
  const bool descending = columnImages_[static_cast<std::size_t>(column)] == kImageSortUp;
  columnImages_.fill(kImageNone);
  columnImages_[static_cast<std::size_t>(column)] = descending ? kImageSortDown : kImageSortUp;
  const auto text = [column](const TBrowserItem& item) -> const QString& {
    return item.Columns[static_cast<std::size_t>(column)];
  };
  const auto less = [&](const TBrowserItem& a, const TBrowserItem& b) {
    switch (column) {
      case kColumnResult:
        // Result texts compare case-sensitively, times compare numerically, and all other text
        // columns compare case-insensitively.
        return text(a).compare(text(b)) < 0;
      case kColumnTime:
        return a.Time < b.Time;
      case kColumnDevice:
        // Device numbers are compared as integers, so "10" sorts after "9".
        return TextToInt(QStringToAnsi(text(a))) < TextToInt(QStringToAnsi(text(b)));
      default:
        return text(a).compare(text(b), Qt::CaseInsensitive) < 0;
    }
  };
  if (descending) {
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const TBrowserItem& a, const TBrowserItem& b) { return less(b, a); });
  } else {
    std::stable_sort(items_.begin(), items_.end(), less);
  }
  Notify(kUpdateList);
}

// Clearing the images first makes SortByColumn choose ascending order every time.
void TProtocolBrowser::SortByDate() {
  columnImages_.fill(kImageNone);
  SortByColumn(kColumnTime);
}

int TProtocolBrowser::ColumnImage(int column) const {
  if (column < 0 || column >= kBrowserColumns) {
    return kImageNone;
  }
  return columnImages_[static_cast<std::size_t>(column)];
}

// --- the shown protocol

void TProtocolBrowser::SelectItem(int index) {
  // An invalid index clears the selection but leaves the chart as it is. In bundle mode, an item
  // that belongs to the bundle is shown as a bundle member with its pages filled. Any other item
  // ends the bundle and is shown alone.
  if (index < 0 || index >= ItemCount()) {
    selectedId_ = 0;
    return;
  }
  selectedId_ = items_[static_cast<std::size_t>(index)].Id;
  if (bundle_) {
    if (InBundle(items_[static_cast<std::size_t>(index)])) {
      ShowProtocol(index, true, true);
      return;
    }
    BundleOff();
  }
  ShowProtocol(index, false, true);
}

// Unreadable items never join. A non-zero Compare result admits every readable item; otherwise
// only items whose component text equals the one recorded by BuildBundle join.
bool TProtocolBrowser::InBundle(const TBrowserItem& item) const {
  if (item.Unreadable) {
    return false;
  }
  if (options_.Compare && options_.Compare() != 0) {
    return true;
  }
  return QStringToAnsi(item.Columns[kColumnComponent]) == bundleComponent_;
}

// Builds a blank view whose window tabs show only their numbers, empties the grid down to the
// minimum row count, and rebuilds both pages from that blank view so no stale rows remain.
// windowTab_ and pluginTab_ keep their values.
void TProtocolBrowser::ClearPages() {
  TBrowserView empty;
  empty.WindowTabImages.fill(kImageNone);
  empty.SwitchImages.fill(kImageAbsent);
  for (int n = 1; n <= kProtocolWindows; ++n) {
    empty.WindowTabCaptions[static_cast<std::size_t>(n - 1)] = QString::number(n);
  }
  view_ = std::move(empty);
  results_ = {};
  gridPoints_.clear();
  gridRows_ = kMinGridRows;
  RefreshWindowPage();
  RefreshPluginPage();
}

bool TProtocolBrowser::ShowProtocol(int index, bool bundle, bool full) {
  // bundle draws the protocol as an extra series; full also fills the pages, the grid and the
  // chart's windows. The file is read again from disk on each call. Returns false for a bad index,
  // when showing_ is not set, or for a file that is unreadable or not a protocol. busy_ is true
  // only while the method runs.
  if (index < 0 || index >= ItemCount() || !showing_) {
    return false;
  }
  busy_ = true;
  const TBrowserItem& item = items_[static_cast<std::size_t>(index)];
  const TProtocolData data = LoadProtocolFile(item.FileName);
  if (options_.Colors) {
    chart_.SetSettingsColors(options_.Colors());
  }
  // The position shown is 1-based: index 2 of 12 items reads "3 von 12".
  const QString position =
      FormatIndexed(Translate(QStringLiteral("Messprotokoll %0:d von %1:d")),
                    {QString::number(index + 1), QString::number(ItemCount())});

  if (data.State.Has(TLoadProblem::Unreadable) || data.State.Has(TLoadProblem::NotProtocol)) {
    // A bundle leaves it out; shown alone it empties the pages.
    if (full) {
      if (!bundle) {
        // Shown alone, series 0 is created if needed and prepared with -1 instead of a result.
        if (chart_.SeriesCount() == 0) {
          chart_.AddSeries();
        }
        chart_.PrepareSeries(0, -1);
      }
      chart_.SelectWindow(0);
      chart_.ClearWindows();
      chart_.ClearSlopes();
      chart_.ClearPolylines();
      ClearPages();
      view_.Status[0] = position;
      view_.Status[2] = LoadStateText(data.State);
      chart_.AddChanges(ChangeBit(kChangeAxes) | ChangeBit(kChangeRepaint));
      chart_.ApplyChanges();
      Notify(kUpdateProtocol | kUpdateGrid);
    }
    busy_ = false;
    return false;
  }

  // 1, 2: the series.
  const int total = data.Result != 0 ? 1 : 0;
  int seriesIndex = 0;
  // In a bundle every protocol gets a new series, and its index is AddSeries() minus one. Shown
  // alone, a protocol reuses series 0 and creates it only if the chart has no series.
  if (bundle) {
    seriesIndex = chart_.AddSeries() - 1;
  } else if (chart_.SeriesCount() == 0) {
    chart_.AddSeries();
  }
  chart_.PrepareSeries(seriesIndex, total);

  const QString unitX = AnsiToQString(data.UnitX);
  const QString unitY = AnsiToQString(data.UnitY);

  // 3: everything but the curve, only for the protocol of the pages.
  if (full) {
    chart_.SelectWindow(0);
    chart_.ClearWindows();
    chart_.ClearSlopes();
    chart_.ClearPolylines();
    ClearPages();
    view_.UnitX = unitX;
    view_.UnitY = unitY;
    chart_.SetZoom({data.Zoom[0], data.Zoom[1], data.Zoom[2], data.Zoom[3]});
    SetAxisDecimals(data.Zoom[0], data.Zoom[1], data.Zoom[2], data.Zoom[3]);
    view_.Status[0] = position;
    FillExtras(data);
    // Even entries are X values with UnitX, and odd entries are Y values with UnitY.
    for (std::size_t i = 0; i < view_.CurveValues.size(); ++i) {
      view_.CurveValues[i] = i % 2 == 0 ? ValueText(unitX, kAxisX, data.Curve[i])
                                        : ValueText(unitY, kAxisY, data.Curve[i]);
    }
    view_.Status[1] = data.HasWindows ? Translate(QStringLiteral("Fensterwerte vorhanden"))
                                      : Translate(QStringLiteral("Fensterwerte nicht gespeichert"));
    FillWindows(data);
    FillPlugins(data);
    FillNumeric(data);
    FillSwitch(data);
  }

  // 4, 5: the curve.
  if (data.HasCurve) {
    // Points are copied even without full, so bundle members draw their curves.
    chart_.Series(seriesIndex).Points = data.Points;
    if (full) {
      FillGrid(data);
      view_.Status[2] = FormatIndexed(
          Translate(QStringLiteral(
              "%0:d Messwerte intern. %1:d Messwerte angefordert. %2:d Messwerte übertragen")),
          {QString::number(data.Header.Held), QString::number(data.Header.Requested),
           QString::number(data.Points.size())});
      TWindowDefinitions windows{};
      for (std::size_t n = 0; n < windows.size(); ++n) {
        windows[n] = data.Windows[n];
      }
      chart_.SetWindows(windows);
      // While the zoom tool is on, the chart keeps its current zoom mode. Otherwise the zoom box
      // choice is applied again on top of the file's zoom.
      if (!zoomTool_) {
        chart_.SetZoomMode(zoomBox_);
      }
    }
  } else if (full) {
    gridPoints_.clear();
    gridRows_ = kMinGridRows;
    view_.Status[2] = Translate(QStringLiteral("Keine Messkurve aufgezeichnet."));
  }
  // Axes are recalculated unless the zoom mode is kZoomInstrument; with full they are recalculated
  // anyway.
  chart_.AddChanges(ChangeBit(kChangeRepaint) |
                    (chart_.ZoomMode() != kZoomInstrument ? ChangeBit(kChangeAxes) : 0));

  // 6.
  if (full) {
    chart_.AddChanges(ChangeBit(kChangeAxes));
    // windowTab_ counts from 0, while the chart numbers its windows from 1.
    chart_.SelectWindow(windowTab_ + 1);
    chart_.ApplyChanges();
    Notify(kUpdateProtocol | kUpdateGrid);
  }
  busy_ = false;
  return true;
}

void TProtocolBrowser::FillExtras(const TProtocolData& data) {
  // Bit 0 of Result is the instrument result and bit 1 the plugin result. For example, Result 2
  // gives total NIO, instrument IO and plugin NIO. These 0 and 1 values also serve as image
  // indexes, and the plugin image becomes absent when there are no plugins.
  const int total = data.Result != 0 ? 1 : 0;
  const int instrument = (data.Result & 1) != 0 ? 1 : 0;
  int plugin = (data.Result & 2) != 0 ? 1 : 0;
  view_.PluginResult = ResultText(plugin);
  if (data.Plugins < 1) {
    plugin = kImageAbsent;
    view_.PluginResult = Translate(QStringLiteral("Nicht vorhanden"));
  }
  if (!data.HasErrorcode) {
    view_.ErrorCode = Translate(QStringLiteral("Nicht vorhanden"));
    view_.ErrorImage = kImageAbsent;
  } else {
    view_.ErrorCode = ErrorCodeText(data.Errorcode);
    view_.ErrorImage = data.Errorcode != 0 ? kImageNIO : kImageIO;
    view_.ErrorHints = ErrorHints(data.Errorcode);
  }
  view_.TotalResult = ResultText(total);
  view_.InstrumentResult = ResultText(instrument);
  view_.TotalImage = total;
  view_.InstrumentImage = instrument;
  view_.PluginImage = plugin;
  view_.Creator = data.Creator.empty() ? QStringLiteral("---") : AnsiToQString(data.Creator);
  view_.Checksum = ChecksumStateText(data.Checksum);
  view_.ChecksumImage = static_cast<int>(data.Checksum);
}

// results_ keeps the raw results for the Number row. A window of type 0 gets result -1, so it has
// no tab image. Values hold entry, exit, minimum and maximum as X/Y pairs, followed by the
// characteristic at index 8; RefreshWindowPage depends on these offsets.
void TProtocolBrowser::FillWindows(const TProtocolData& data) {
  for (int n = 1; n <= kProtocolWindows; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    const WindowResult& r = data.Results[i];
    results_[i] = r;
    TWindowBlock& block = view_.Windows[i];
    block.Type = r.Type;
    block.Result = r.Type != 0 ? r.Result : -1;
    block.Caption = FormatWindowCaption(n, WindowTypeName(r.Type));
    block.ResultText = ResultText(block.Result);
    const double coordinates[8] = {r.EntryX, r.EntryY, r.ExitX, r.ExitY,
                                   r.MinX,   r.MinY,   r.MaxX,  r.MaxY};
    for (std::size_t k = 0; k < 8; ++k) {
      block.Values[k] = k % 2 == 0 ? ValueText(view_.UnitX, kAxisX, coordinates[k])
                                   : ValueText(view_.UnitY, kAxisY, coordinates[k]);
    }
    QString unit;
    // Hysteresis is shown in the Y unit and a slope as Y/X, for example "N/mm". Every other type
    // gets no unit.
    if (r.Type == kWindowHysterese) {
      unit = view_.UnitY;
    } else if (r.Type == kWindowGradient && view_.UnitX != view_.UnitY) {
      // Equal units cancel out: the slope has none.
      unit = view_.UnitY + QLatin1Char('/') + view_.UnitX;
    }
    block.Values[8] = ValueText(unit, 0, r.Value);
    // A tab caption reads, for example, "3 " followed by the type letter.
    view_.WindowTabCaptions[i] = QString::number(n) + QLatin1Char(' ') + WindowTypeLetter(r.Type);
    view_.WindowTabImages[i] = ResultImage(block.Result);
  }
  RefreshWindowPage();
}

void TProtocolBrowser::FillPlugins(const TProtocolData& data) {
  view_.PluginTabs.clear();
  view_.PluginPageVisible = data.Plugins >= 1;
  if (view_.PluginPageVisible) {
    // At most kProtocolWindows sections are read. Missing sections and blank results are skipped,
    // so a tab index need not equal the plugin number.
    for (int n = 1; n <= std::min(data.Plugins, kProtocolWindows); ++n) {
      const TPluginSection* section = FindPluginSection(data, n);
      if (section == nullptr) {
        continue;
      }
      const std::string result = PluginValue(*section, "Result");
      if (TrimText(result).empty()) {
        continue;
      }
      TPluginTab tab;
      const std::vector<std::string> tokens = PluginTokens(result);
      // Token 0 is the result code and token 1 the caption.
      tab.Image = ResultImage(TextToInt(tokens[0]));
      tab.Caption = Bounded(tokens.size() > 1 ? tokens[1] : std::string());
      for (int k = 1; k <= 6; ++k) {
        const std::string key = "Value" + std::to_string(k);
        if (HasPluginKey(*section, key)) {
          tab.Values[static_cast<std::size_t>(k - 1)] = ReadPluginValue(PluginValue(*section, key));
        }
      }
      // Every tab's polylines go into the chart, whichever tab is selected; the full path in
      // ShowProtocol cleared the old ones first.
      for (int k = 1; k <= 10; ++k) {
        const std::string poly = PluginValue(*section, "Poly" + std::to_string(k));
        if (!TrimText(poly).empty()) {
          chart_.AddPolyline(poly);
        }
      }
      view_.PluginTabs.push_back(std::move(tab));
    }
  }
  // pluginTab_ falls back to 0 when the new protocol has fewer tabs.
  if (pluginTab_ >= static_cast<int>(view_.PluginTabs.size())) {
    pluginTab_ = 0;
  }
  RefreshPluginPage();
}

void TProtocolBrowser::FillNumeric(const TProtocolData& data) {
  view_.NumericPageVisible = data.HasNumeric;
  std::size_t row = 0;
  // row is shared by both calls, so Ident5 rows follow Ident4 rows, and rows beyond NumericRows
  // are dropped. For example, idents {5, 0, 7} with values {1.2, 3.4} is the short form: code 5
  // gets 1.2 and code 7 gets 3.4. With three values, code 7 would instead take the third.
  const auto fill = [&](const TProtocolValues& idents, const TProtocolValues& values) {
    // Replies come in two forms: a value for every code (zeros included),
    // or values for the non-zero codes only.
    const bool byPosition = values.Numbers.size() == idents.Numbers.size();
    std::size_t next = 0;
    for (std::size_t i = 0; i < idents.Numbers.size(); ++i) {
      const int id = idents.IntAt(i);
      if (id <= 0) {
        continue;
      }
      // In the positional form a skipped code still uses up its position.
      const std::size_t valueIndex = byPosition ? i : next++;
      if (row < view_.NumericRows.size()) {
        view_.NumericRows[row] = {
            NumericIdentName(id),
            ValueText(NumericIdentUnit(id, view_.UnitX, view_.UnitY), 0, values.At(valueIndex))};
        ++row;
      }
    }
  };
  if (data.HasNumeric) {
    fill(data.Ident4, data.Value4);
    fill(data.Ident5, data.Value5);
  }
}

void TProtocolBrowser::FillSwitch(const TProtocolData& data) {
  view_.SwitchPageVisible = data.HasSwitch;
  // The 15 entries of the first list fill images 0 to 14, and the 3 entries of the second list
  // fill images 15 to 17.
  for (std::size_t i = 0; i < 15; ++i) {
    view_.SwitchImages[i] = data.HasSwitch ? SwitchState(data.SwitchResult, i) : kImageAbsent;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    view_.SwitchImages[15 + i] = data.HasSwitch ? SwitchState(data.SwitchResult2, i) : kImageAbsent;
  }
  // Slope positions are always set, but the state is 0 when there is no switch data.
  for (int j = 1; j <= kProtocolSlopes; ++j) {
    const SlopeMark& slope = data.Slopes[static_cast<std::size_t>(j - 1)];
    chart_.SelectSlope(j);
    chart_.SetSlopeState(data.HasSwitch ? slope.State : 0);
    chart_.SetSlopeX(slope.X);
    chart_.SetSlopeY(slope.Y);
  }
}

void TProtocolBrowser::FillGrid(const TProtocolData& data) {
  // A hidden grid is not filled; SetGridVisible(true) shows the protocol again to fill it.
  if (!gridVisible_) {
    return;
  }
  gridPoints_ = data.Points;
  // One row is added for the header. For example, 250 points give 251 rows, while 10 points still
  // give 100.
  gridRows_ = std::max(kMinGridRows, static_cast<int>(gridPoints_.size()) + 1);
  gridRow_ = 1;
  // The reference point is read back from the displayed text of row 1, so it carries only the
  // displayed decimals.
  chart_.SetReferencePoint(DisplayTextToFloat(GridCell(1, 1)), DisplayTextToFloat(GridCell(1, 2)));
}

void TProtocolBrowser::RefreshWindowPage() {
  // The clamp keeps an out-of-range tab from indexing outside the arrays.
  const auto i = static_cast<std::size_t>(std::clamp(windowTab_, 0, kProtocolWindows - 1));
  const TWindowBlock& block = view_.Windows[i];
  const WindowResult& r = results_[i];
  view_.WindowPageCaption = block.Caption;
  // The page is reset first so that rows missing from the type's spec stay hidden.
  view_.WindowPage = {};
  const std::vector<TWindowRowSpec> rows = WindowRows(block.Type);
  for (std::size_t k = 0; k < rows.size() && k < view_.WindowPage.size(); ++k) {
    TPageRow& row = view_.WindowPage[k];
    row.Visible = true;
    row.Label = rows[k].Label;
    const auto pair = [&](std::size_t first) {
      row.TwoValues = true;
      row.Value1 = block.Values[first];
      row.Value2 = block.Values[first + 1];
    };
    switch (rows[k].Kind) {
      case TWindowRowSpec::ResultText:
        row.Value1 = block.ResultText;
        break;
      case TWindowRowSpec::Entry:
        pair(0);
        break;
      case TWindowRowSpec::Exit:
        pair(2);
        break;
      case TWindowRowSpec::Minimum:
        pair(4);
        break;
      case TWindowRowSpec::Maximum:
        pair(6);
        break;
      case TWindowRowSpec::Characteristic:
        row.Value1 = block.Values[8];
        break;
      case TWindowRowSpec::Number:
        // The edge number, not a position: no unit, no decimals.
        row.Value1 = block.Type == 0 ? QString() : QString::number(std::llround(r.ExitX));
        break;
    }
  }
}

// The page stays blank when there are no tabs or the tab index is out of range.
void TProtocolBrowser::RefreshPluginPage() {
  view_.PluginPage = {};
  if (pluginTab_ < 0 || pluginTab_ >= static_cast<int>(view_.PluginTabs.size())) {
    return;
  }
  const TPluginTab& tab = view_.PluginTabs[static_cast<std::size_t>(pluginTab_)];
  for (std::size_t k = 0; k < tab.Values.size(); ++k) {
    TPageRow& row = view_.PluginPage[k];
    row.Visible = true;
    row.Label = tab.Values[k].Caption;
    row.Value1 = tab.Values[k].Text;
  }
}

// --- the pages

void TProtocolBrowser::SelectWindowTab(int tab) {
  // The tab is clamped to the range 0 to kProtocolWindows - 1, and the chart is given the 1-based
  // window number.
  windowTab_ = std::clamp(tab, 0, kProtocolWindows - 1);
  RefreshWindowPage();
  chart_.SelectWindow(windowTab_ + 1);
  chart_.ApplyChanges();
  Notify(kUpdateProtocol);
}

void TProtocolBrowser::SelectPluginTab(int tab) {
  // The tab is not checked here; an out-of-range index leaves the plugin page blank.
  pluginTab_ = tab;
  RefreshPluginPage();
  Notify(kUpdateProtocol);
}

// --- the points grid

void TProtocolBrowser::SetGridVisible(bool visible) {
  // Hiding the grid keeps gridPoints_; only showing it reloads the rows.
  if (visible == gridVisible_) {
    return;
  }
  gridVisible_ = visible;
  // Rows are filled only while the grid shows.
  if (visible) {
    ShowSelected();
  }
}

// Row 0 holds the headers and rows 1 to N the points. Rows past the points, up to the 100-row
// minimum, come back empty.
QString TProtocolBrowser::GridCell(int row, int column) const {
  if (row == 0) {
    switch (column) {
      case 0:
        return Translate(QStringLiteral("Nr."));
      case 1:
        return Translate(QStringLiteral("X-Wert"));
      case 2:
        return Translate(QStringLiteral("Y-Wert"));
      default:
        return {};
    }
  }
  if (row < 1 || row > static_cast<int>(gridPoints_.size())) {
    return {};
  }
  const TCurvePoint& point = gridPoints_[static_cast<std::size_t>(row - 1)];
  switch (column) {
    case 0:
      return QString::number(row);
    case 1:
      return ValueText(view_.UnitX, kAxisX, point.X);
    case 2:
      return ValueText(view_.UnitY, kAxisY, point.Y);
    default:
      return {};
  }
}

void TProtocolBrowser::GridRowClick(int row) {
  // Row 0 is the header, and rows must lie below gridRows_. A row past the points gives empty cell
  // texts.
  if (row < 1 || row >= gridRows_) {
    return;
  }
  gridRow_ = row;
  chart_.SetReferencePoint(DisplayTextToFloat(GridCell(row, 1)),
                           DisplayTextToFloat(GridCell(row, 2)));
  // The edits follow at once; the chart only draws it with the crosshair.
  chart_.ApplyChanges();
}

void TProtocolBrowser::GridRowDoubleClick(int row) {
  // Turning the crosshair on makes the new reference point visible.
  GridRowClick(row);
  SetCrosshairBox(true);
}

// --- change handler

void TProtocolBrowser::ChartChanged(uint32_t changes) {
  // Mirrors zoom-mode and cursor changes made in the chart itself, so the window's controls match.
  // When neither bit is set, Notify receives 0 and sends nothing.
  uint32_t what = 0;
  if ((changes & ChangeBit(kChangeZoomMode)) != 0) {
    zoomBox_ = chart_.ZoomMode();
    what |= kUpdateZoomBox;
  }
  if ((changes & ChangeBit(kChangeCursor)) != 0) {
    crosshairBox_ = chart_.Crosshair();
    UpdateCursorView();
    what |= kUpdateCursor;
  }
  Notify(what);
}

// Distances are absolute, so they do not depend on which side the cursor is on.
void TProtocolBrowser::UpdateCursorView() {
  const TCurvePoint& c = chart_.CursorPoint();
  const TCurvePoint& r = chart_.ReferencePoint();
  cursor_.CursorX = ValueText(view_.UnitX, kAxisX, c.X);
  cursor_.CursorY = ValueText(view_.UnitY, kAxisY, c.Y);
  cursor_.ReferenceX = ValueText(view_.UnitX, kAxisX, r.X);
  cursor_.ReferenceY = ValueText(view_.UnitY, kAxisY, r.Y);
  cursor_.DistanceX = ValueText(view_.UnitX, kAxisX, std::fabs(c.X - r.X));
  cursor_.DistanceY = ValueText(view_.UnitY, kAxisY, std::fabs(c.Y - r.Y));
}

// --- tools

void TProtocolBrowser::SetMeasureTool() {
  // The chart takes the measuring mouse mode, and the window updates its tool buttons.
  zoomTool_ = false;
  chart_.SetMode(kMouseMeasure);
  chart_.ApplyChanges();
  Notify(kUpdateTools);
}

void TProtocolBrowser::SetZoomTool() {
  zoomTool_ = true;
  chart_.SetMode(kMouseZoom);
  chart_.ApplyChanges();
  Notify(kUpdateTools);
}

void TProtocolBrowser::SetCrosshairBox(bool on) {
  crosshairBox_ = on;
  chart_.SetCrosshair(on);
  chart_.ApplyChanges();
  Notify(kUpdateCursor);
}

void TProtocolBrowser::SetLineStyle(TLineStyle style) {
  // The bundle is dropped and all series are cleared, so the selected protocol is drawn alone
  // again in the new style.
  lineStyle_ = style;
  chart_.SetLineSeries(style == TLineStyle::Line);
  bundle_ = false;
  chart_.ClearSeries(true);
  ShowSelected();
  Notify(kUpdateTools);
}

void TProtocolBrowser::SetZoomBox(int index) {
  // Out-of-range box indexes are clamped to the range 0 to 3.
  zoomBox_ = std::clamp(index, 0, 3);
  chart_.SetZoomMode(zoomBox_);
  chart_.ApplyChanges();
  Notify(kUpdateZoomBox);
}

void TProtocolBrowser::SetBundle(bool on) {
  // Asking for the current state does nothing and sends no update.
  if (on == bundle_) {
    return;
  }
  if (on) {
    BuildBundle();
  } else {
    BundleOff();
    ShowSelected();
  }
  Notify(kUpdateTools);
}

// The selected item's component is recorded first, since InBundle compares against it; with no
// selection it is an empty string. The other members are drawn without pages. The selected item is
// drawn last with full pages, so its series comes last.
void TProtocolBrowser::BuildBundle() {
  bundle_ = true;
  const int selected = SelectedIndex();
  bundleComponent_ =
      selected >= 0
          ? QStringToAnsi(items_[static_cast<std::size_t>(selected)].Columns[kColumnComponent])
          : std::string();
  chart_.ClearSeries(false);
  for (int i = 0; i < ItemCount(); ++i) {
    if (i != selected && InBundle(items_[static_cast<std::size_t>(i)])) {
      ShowProtocol(i, true, false);
    }
  }
  if (selected >= 0) {
    ShowProtocol(selected, true, true);
  } else {
    chart_.ApplyChanges();
  }
}

void TProtocolBrowser::BundleOff() {
  // Does nothing when no bundle is on, so callers may use it freely.
  if (!bundle_) {
    return;
  }
  bundle_ = false;
  chart_.ClearSeries(true);
}

void TProtocolBrowser::ShowSelected() {
  const int selected = SelectedIndex();
  if (selected >= 0) {
    ShowProtocol(selected, false, true);
  } else {
    chart_.ApplyChanges();
  }
}

// Returns every tool to its default. After ClearSeries(false), AddSeries makes sure one series
// exists before the selection is drawn again.
void TProtocolBrowser::Reset() {
  zoomTool_ = false;
  bundle_ = false;
  crosshairBox_ = false;
  lineStyle_ = TLineStyle::Line;
  chart_.ClearSeries(false);
  chart_.SetCrosshair(false);
  chart_.SetZoomMode(kZoomInstrument);
  chart_.SetLineSeries(true);
  chart_.SetMode(kMouseMeasure);
  chart_.AddSeries();
  chart_.ResetZoomMode();
  zoomBox_ = kZoomInstrument;
  ShowSelected();
  Notify(kUpdateTools | kUpdateCursor | kUpdateZoomBox);
}

// --- window state

void TProtocolBrowser::CloseClick() {
  // Only sets the flag; ShowDataFile ignores new files until ClearShowStatus clears it.
  closed_ = true;
}

void TProtocolBrowser::WindowClosed() {
  // Empties the list and drops the bundle so a reopened window starts blank.
  titleNote_ = false;
  BundleOff();
  ClearList();
  Notify(kUpdateList | kUpdateTools);
}

QString TProtocolBrowser::TitleTick() {
  // While in live mode each call flips the note, which makes "(MESSBETRIEB)" blink. Outside live
  // mode the note is switched off.
  titleNote_ = live_ && !titleNote_;
  return Title();
}

QString TProtocolBrowser::Title() const {
  QString title = Translate(QStringLiteral("Messprotokolle"));
  if (live_ && titleNote_) {
    title += QLatin1Char(' ') + Translate(QStringLiteral("(MESSBETRIEB)"));
  }
  return title;
}

// --- printing and export

bool TProtocolBrowser::RunOutput(IProtocolOutput& output, const std::vector<int>& selected,
                                 const std::function<void(int, int)>& progress,
                                 const std::function<bool()>& keepAlive) {
  // Returns false while a run is in progress or when Prepare declines. Once started it returns
  // true, even if it stops early.
  bool all = false;
  if (outputRunning_ || !output.Prepare(all)) {
    return false;
  }
  outputRunning_ = true;
  std::vector<std::string> files;
  // Prepare's all flag selects every listed file; otherwise only the given indexes are used, and
  // invalid ones are skipped.
  if (all) {
    for (const TBrowserItem& item : items_) {
      files.push_back(item.FileName);
    }
  } else {
    for (const int index : selected) {
      if (index >= 0 && index < ItemCount()) {
        files.push_back(items_[static_cast<std::size_t>(index)].FileName);
      }
    }
  }
  const int total = static_cast<int>(files.size());
  int done = 0;
  // The window locks its buttons from here on.
  if (progress) {
    progress(0, total);
  }
  // The loop stops when Process fails or keepAlive returns false. Finish is called once either
  // way, and outputRunning_ is cleared afterwards.
  for (const std::string& file : files) {
    if (!output.Process(file)) {
      break;
    }
    ++done;
    if (progress) {
      progress(done, total);
    }
    if (keepAlive && !keepAlive()) {
      break;
    }
  }
  output.Finish();
  outputRunning_ = false;
  return true;
}
