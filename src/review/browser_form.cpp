/*
 * Builds the protocol browser dialog: a list of protocol items, a chart, tabbed result pages, and
 * a side panel with cursor readouts, a points grid and tool controls, plus print and export
 * buttons and status panels. All data and decisions live in a TProtocolBrowser owned by the form.
 * The form forwards user actions to it and redraws when the browser reports changes through its
 * update callback, where a bit mask chooses which parts refresh. Two table models read the
 * browser's items and points grid when the views ask for them. The syncing_ flag marks updates
 * made by the form itself, so the selection and tab signals they raise are not sent back to the
 * browser.
 */
#include "review/browser_form.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/translation.h"
#include "review/chart_view_ui.h"

namespace {

QLineEdit* ReadOnlyEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  return edit;
}

constexpr int kStatusPanelWidth = 200;
constexpr int kImageSize = 16;

}  // namespace

// Icons are painted on the fly. An index outside kImageIO..kImageSortDown gives a null pixmap,
// which callers show as no image.
QPixmap BrowserImage(int image, int size) {
  if (image < kImageIO || image > kImageSortDown) {
    return {};
  }
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // For size 16 the box is the 14x14 square at (1,1), leaving a one-pixel margin, and the white
  // stroke below is 2 pixels wide.
  const QRectF box(1.0, 1.0, size - 2.0, size - 2.0);
  const double s = size;
  switch (image) {
    case kImageIO:
    case kImageNIO:
    case kImageAbsent: {
      // Green with a tick, red with a cross, grey with a dash; the outline is the same colour
      // darkened.
      const QColor fill = image == kImageIO    ? QColor(0x20, 0xA0, 0x30)
                          : image == kImageNIO ? QColor(0xD0, 0x20, 0x20)
                                               : QColor(0xB0, 0xB0, 0xB0);
      p.setPen(QPen(fill.darker(140), 1.0));
      p.setBrush(fill);
      p.drawEllipse(box);
      p.setPen(QPen(Qt::white, s / 8.0, Qt::SolidLine, Qt::RoundCap));
      if (image == kImageIO) {
        QPainterPath tick;
        tick.moveTo(s * 0.28, s * 0.52);
        tick.lineTo(s * 0.44, s * 0.68);
        tick.lineTo(s * 0.72, s * 0.34);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
      } else if (image == kImageNIO) {
        p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
        p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
      } else {
        p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
      }
      break;
    }
    // Every other in-range index lands here; only kImageSortUp points up, and any other index
    // draws the downward arrow.
    default: {
      // Sort arrows: up for ascending, down for descending.
      const bool up = image == kImageSortUp;
      QPolygonF arrow;
      arrow << QPointF(s * 0.25, up ? s * 0.65 : s * 0.35)
            << QPointF(s * 0.75, up ? s * 0.65 : s * 0.35)
            << QPointF(s * 0.5, up ? s * 0.3 : s * 0.7);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x50, 0x50, 0x50));
      p.drawPolygon(arrow);
      break;
    }
  }
  return pixmap;
}

// The grid appears only above kBrowserGridHeightLimit and grows in whole 18-pixel rows. For a
// height of 700 above the limit, (700 - 598) / 18 is 5 by integer division, so the grid is 5 * 18
// + 4 = 94 pixels high.
int PointsGridHeight(int windowHeight) {
  if (windowHeight <= kBrowserGridHeightLimit) {
    return 0;
  }
  return ((windowHeight - 598) / 18) * 18 + 4;
}

// The protocol list: the browser's items as rows.
class TBrowserListModel : public QAbstractTableModel {
 public:
  // Rows are read straight from the browser's item vector on every call, so Reset must be called
  // after the items change.
  TBrowserListModel(TProtocolBrowser& browser, QObject* parent)
      : QAbstractTableModel(parent), browser_(browser) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : browser_.ItemCount();
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : kBrowserColumns;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Guards against a view asking for a row after the browser's item count has shrunk but before
    // Reset has run.
    if (!index.isValid() || index.row() >= browser_.ItemCount()) {
      return {};
    }
    const TBrowserItem& item = browser_.Items()[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
        // Views ask only for columns below kBrowserColumns, the count that columnCount reports.
        return item.Columns[static_cast<std::size_t>(index.column())];
      case Qt::DecorationRole:
        // Only the result column carries the item's state icon.
        return index.column() == kColumnResult ? QVariant(BrowserImage(item.Image, kImageSize))
                                               : QVariant();
      case Qt::ToolTipRole:
        return item.ToolTip.isEmpty() ? QVariant() : QVariant(item.ToolTip);
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) {
      return {};
    }
    if (role == Qt::DisplayRole) {
      return BrowserColumnCaption(section);
    }
    if (role == Qt::DecorationRole) {
      // A null pixmap leaves the column header without an icon.
      const QPixmap image = BrowserImage(browser_.ColumnImage(section), kImageSize);
      return image.isNull() ? QVariant() : QVariant(image);
    }
    return {};
  }
  // Views drop their cached rows and selection on a reset, which is why RefreshList restores the
  // selection right after.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  TProtocolBrowser& browser_;
};

// The points grid: rows formatted when the view asks for them.
class TPointsModel : public QAbstractTableModel {
 public:
  TPointsModel(TProtocolBrowser& browser, QObject* parent)
      : QAbstractTableModel(parent), browser_(browser) {}
  int rowCount(const QModelIndex& parent) const override {
    // Row 0 of the browser's grid is the header, so model row n is grid row n + 1. A grid holding
    // only the header, or nothing, gives zero rows.
    return parent.isValid() ? 0 : std::max(browser_.GridRowCount() - 1, 0);
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole) {
      return {};
    }
    return browser_.GridCell(index.row() + 1, index.column());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
      return {};
    }
    // Header captions come from grid row 0.
    return browser_.GridCell(0, section);
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  TProtocolBrowser& browser_;
};

// Order matters here. The browser needs the chart view's data, so the chart comes first. Both
// models and the side panel hold *browser_, so they are built after it. RestorePlacement selects a
// page, so it must follow CreatePages. The update callback is installed before the first refresh,
// and ~0u sets every update bit, so every part is filled once.
TBrowserForm::TBrowserForm(TContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("BrowserForm"));
  // Dialogs get no minimise or maximise buttons by default, yet a restored placement can set
  // either state.
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setProperty(kHelpTopicProperty, kHelpBrowser);
  setSizeGripEnabled(true);
  setMinimumSize(kBrowserMinWidth, kBrowserMinHeight);

  Chart_ = new TCurveChart(this);
  ChartView_ = new TCurveChartView(Chart_);
  ChartView_->SetDialogs(context_.FileDialogs, context_.Prompts);
  if (context_.Cursors) {
    Chart_->SetCursorLookup(context_.Cursors);
  }
  browser_ = std::make_unique<TProtocolBrowser>(ChartView_->Data(), context_.Options);

  List_ = new QTreeView(this);
  ListModel_ = new TBrowserListModel(*browser_, this);
  List_->setModel(ListModel_);
  List_->setRootIsDecorated(false);
  List_->setUniformRowHeights(true);
  List_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List_->setSelectionBehavior(QAbstractItemView::SelectRows);
  List_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List_->setAllColumnsShowFocus(true);
  List_->header()->setSectionsClickable(true);
  // A header click sorts through the browser instead of Qt's sort indicator; the list is redrawn
  // when the browser reports kUpdateList.
  List_->header()->setSortIndicatorShown(false);
  List_->header()->resizeSection(kColumnTime, 150);
  connect(List_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { browser_->SortByColumn(column); });
  // Only the current row goes to the browser. SelectedRows reads the extended selection separately
  // when printing or exporting.
  connect(List_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { ListCurrentChanged(current.row()); });
  connect(List_, &QTreeView::doubleClicked, this,
          [this](const QModelIndex& index) { ListDoubleClick(index.row()); });

  CreatePages();

  auto* chartAndPages = new QVBoxLayout;
  chartAndPages->addWidget(Chart_, 1);
  chartAndPages->addWidget(Pages_);
  auto* middle = new QHBoxLayout;
  middle->addLayout(chartAndPages, 1);
  middle->addWidget(CreateSidePanel());

  ButtonPrint_ = new QPushButton(Translate(QStringLiteral("Drucken ...")), this);
  ButtonExport_ = new QPushButton(Translate(QStringLiteral("Exportieren ...")), this);
  Progress_ = new QProgressBar(this);
  Progress_->setTextVisible(false);
  ButtonClose_ = new QPushButton(Translate(QStringLiteral("Schließen")), this);
  ButtonHelp_ = new QPushButton(Translate(QStringLiteral("Hilfe")), this);
  connect(ButtonPrint_, &QPushButton::clicked, this, &TBrowserForm::ButtonPrintClick);
  connect(ButtonExport_, &QPushButton::clicked, this, &TBrowserForm::ButtonExportClick);
  connect(ButtonClose_, &QPushButton::clicked, this, &TBrowserForm::ButtonCloseClick);
  connect(ButtonHelp_, &QPushButton::clicked, this, &TBrowserForm::ButtonHelpClick);
  // This keeps Enter in the dialog from pressing one of these buttons as the default.
  for (QPushButton* button : {ButtonPrint_, ButtonExport_, ButtonClose_, ButtonHelp_}) {
    button->setAutoDefault(false);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonPrint_);
  buttons->addWidget(ButtonExport_);
  buttons->addWidget(Progress_, 1);
  buttons->addWidget(ButtonClose_);
  buttons->addWidget(ButtonHelp_);

  auto* status = new QHBoxLayout;
  status->setSpacing(2);
  // The loop assigns through a reference, so the new labels are stored in Status_.
  for (QLabel*& panel : Status_) {
    panel = new QLabel(this);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setFixedWidth(kStatusPanelWidth);
    status->addWidget(panel);
  }
  // The counts of the last panel need more than its 200 pixels.
  Status_[2]->setMinimumWidth(kStatusPanelWidth);
  Status_[2]->setMaximumWidth(QWIDGETSIZE_MAX);
  status->setStretchFactor(Status_[2], 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(List_, 1);
  layout->addLayout(middle, 3);
  layout->addLayout(buttons);
  layout->addLayout(status);

  // TitleTimerTimer asks the browser for a new title every 500 ms while the timer runs. showEvent
  // starts the timer only for a live browser, and closeEvent stops it.
  TitleTimer_.setInterval(500);
  connect(&TitleTimer_, &QTimer::timeout, this, &TBrowserForm::TitleTimerTimer);
  setWindowTitle(browser_->Title());

  browser_->SetOnUpdate([this](uint32_t what) { Refresh(what); });
  RestorePlacement();
  SetOutputLocks(false, false);
  Refresh(~0u);
}

// Placement is saved while the widgets still exist. The callback is cleared so the browser cannot
// call Refresh on a form that is being destroyed.
TBrowserForm::~TBrowserForm() {
  SavePlacement();
  browser_->SetOnUpdate({});
}

QWidget* TBrowserForm::CreateSidePanel() {
  auto* panel = new QWidget(this);
  panel->setFixedWidth(230);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* edits = new QFormLayout;
  const QString labels[] = {
      Translate(QStringLiteral("Cursorposition X")), Translate(QStringLiteral("Cursorposition Y")),
      Translate(QStringLiteral("Referenzpunkt X")),  Translate(QStringLiteral("Referenzpunkt Y")),
      Translate(QStringLiteral("Abstand X")),        Translate(QStringLiteral("Abstand Y"))};
  // The edits follow the label order (cursor X/Y, reference X/Y, distance X/Y), the same order
  // RefreshCursor fills them.
  for (std::size_t i = 0; i < CursorEdits_.size(); ++i) {
    CursorEdits_[i] = ReadOnlyEdit(panel);
    edits->addRow(labels[i], CursorEdits_[i]);
  }
  layout->addLayout(edits);

  PointsGrid_ = new QTableView(panel);
  PointsModel_ = new TPointsModel(*browser_, this);
  PointsGrid_->setModel(PointsModel_);
  PointsGrid_->verticalHeader()->hide();
  // This 18-pixel row height is the step PointsGridHeight uses to size the grid.
  PointsGrid_->verticalHeader()->setDefaultSectionSize(18);
  PointsGrid_->horizontalHeader()->setStretchLastSection(true);
  PointsGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
  PointsGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  PointsGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PointsGrid_->setColumnWidth(0, 44);
  PointsGrid_->setColumnWidth(1, 80);
  // Model row n is browser grid row n + 1, because row 0 is the header.
  connect(PointsGrid_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { browser_->GridRowClick(index.row() + 1); });
  connect(PointsGrid_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { browser_->GridRowDoubleClick(index.row() + 1); });
  layout->addWidget(PointsGrid_);
  layout->addWidget(CreateTools());
  layout->addStretch(1);
  return panel;
}

QWidget* TBrowserForm::CreateTools() {
  auto* group = new QGroupBox(Translate(QStringLiteral("Werkzeuge")), this);
  auto* grid = new QGridLayout(group);
  ToolMeasure_ = new QToolButton(group);
  ToolMeasure_->setText(Translate(QStringLiteral("Messen")));
  ToolZoom_ = new QToolButton(group);
  ToolZoom_->setText(Translate(QStringLiteral("Zoomen")));
  auto* tools = new QButtonGroup(group);
  // The button group makes Measure and Zoom exclusive; RefreshTools then checks whichever one
  // matches the browser's state.
  for (QToolButton* tool : {ToolMeasure_, ToolZoom_}) {
    tool->setCheckable(true);
    tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tool->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tools->addButton(tool);
  }
  connect(ToolMeasure_, &QToolButton::clicked, this, [this] { browser_->SetMeasureTool(); });
  connect(ToolZoom_, &QToolButton::clicked, this, [this] { browser_->SetZoomTool(); });
  CheckCrosshair_ = new QCheckBox(Translate(QStringLiteral("Fadenkreuz")), group);
  connect(CheckCrosshair_, &QCheckBox::clicked, this, [this](bool on) {
    browser_->SetCrosshairBox(on);
    PointsGrid_->setFocus();
  });
  CheckBundle_ = new QCheckBox(Translate(QStringLiteral("Bündeln")), group);
  connect(CheckBundle_, &QCheckBox::clicked, this, [this](bool on) { browser_->SetBundle(on); });
  // The spread of a bundle at a glance: its min/max band behind the curves.
  CheckEnvelope_ = new QCheckBox(Translate(QStringLiteral("Hüllkurve")), group);
  // Enabled only while bundling is on; RefreshTools keeps this in step with the browser.
  CheckEnvelope_->setEnabled(false);
  connect(CheckEnvelope_, &QCheckBox::clicked, this,
          [this](bool on) { ChartView_->SetEnvelope(on && browser_->Bundle()); });
  ButtonReset_ = new QPushButton(Translate(QStringLiteral("Zurücksetzen")), group);
  ButtonReset_->setAutoDefault(false);
  connect(ButtonReset_, &QPushButton::clicked, this, [this] {
    browser_->Reset();
    List_->setFocus();
  });
  ComboLine_ = new QComboBox(group);
  // The combo index is cast straight to TLineStyle, so the items must stay in the enum's order;
  // RefreshTools maps the style back the same way.
  ComboLine_->addItems(
      {Translate(QStringLiteral("Verbindungslinie")), Translate(QStringLiteral("Markierungen"))});
  connect(ComboLine_, &QComboBox::activated, this,
          [this](int index) { browser_->SetLineStyle(static_cast<TLineStyle>(index)); });
  ComboZoom_ = new QComboBox(group);
  ComboZoom_->addItems({Translate(QStringLiteral("OKTAVIS")), Translate(QStringLiteral("Kurven")),
                        Translate(QStringLiteral("Kurven + Fenster")),
                        Translate(QStringLiteral("Aktives Fenster"))});
  // activated fires only for user choices, so the setCurrentIndex calls in RefreshTools do not
  // send the index back to the browser.
  connect(ComboZoom_, &QComboBox::activated, this,
          [this](int index) { browser_->SetZoomBox(index); });
  grid->addWidget(ToolMeasure_, 0, 0);
  grid->addWidget(ToolZoom_, 0, 1);
  grid->addWidget(CheckCrosshair_, 1, 0);
  grid->addWidget(CheckBundle_, 1, 1);
  grid->addWidget(new QLabel(Translate(QStringLiteral("Kurvenlinie")), group), 2, 0);
  grid->addWidget(ComboLine_, 2, 1);
  grid->addWidget(new QLabel(Translate(QStringLiteral("Zoomeinstellung")), group), 3, 0);
  grid->addWidget(ComboZoom_, 3, 1);
  grid->addWidget(CheckEnvelope_, 4, 1);
  grid->addWidget(ButtonReset_, 5, 0, 1, 2);
  return group;
}

void TBrowserForm::CreatePages() {
  Pages_ = new QTabWidget(this);
  Pages_->addTab(CreateCurvePage(), Translate(QStringLiteral("Kurvenwerte")));
  // The indices of the pages that RefreshPages shows or hides are kept; the other two tabs are
  // always visible.
  pageWindows_ = Pages_->addTab(CreateWindowPage(), Translate(QStringLiteral("Fensterergebnisse")));
  pagePlugins_ = Pages_->addTab(CreatePluginPage(), Translate(QStringLiteral("Plug-In Ergebnis")));
  Pages_->addTab(CreateExtrasPage(), Translate(QStringLiteral("Extras")));
  pageSwitch_ = Pages_->addTab(CreateSwitchPage(), Translate(QStringLiteral("Schaltertest")));
  pageNumeric_ = Pages_->addTab(CreateNumericPage(), Translate(QStringLiteral("Numerisch")));
  Pages_->setFixedHeight(200);
}

QWidget* TBrowserForm::CreateCurvePage() {
  // Pages are created without a parent; addTab in CreatePages reparents them.
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("X"), page), 0, 1, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("Y"), page), 0, 2, Qt::AlignCenter);
  const QString rows[] = {Translate(QStringLiteral("Letzter Kurvenwert")),
                          Translate(QStringLiteral("X-Maximum der Kurve")),
                          Translate(QStringLiteral("Y-Minimum der Kurve")),
                          Translate(QStringLiteral("Y-Maximum der Kurve"))};
  for (int r = 0; r < 4; ++r) {
    grid->addWidget(new QLabel(rows[r], page), r + 1, 0);
    for (int c = 0; c < 2; ++c) {
      // The edits are stored row by row, X then Y, at index r * 2 + c, so the Y value of
      // "Y-Maximum" is index 7. RefreshPages copies CurveValues in the same order.
      QLineEdit*& edit = CurveEdits_[static_cast<std::size_t>(r * 2 + c)];
      edit = ReadOnlyEdit(page);
      grid->addWidget(edit, r + 1, c + 1);
    }
  }
  grid->setRowStretch(5, 1);
  return page;
}

QWidget* TBrowserForm::CreateWindowPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  WindowTabs_ = new QTabBar(page);
  WindowTabs_->setExpanding(false);
  WindowTabs_->setDrawBase(true);
  // Tab captions start as 1..kProtocolWindows and are replaced by RefreshPages.
  for (int n = 1; n <= kProtocolWindows; ++n) {
    WindowTabs_->addTab(QString::number(n));
  }
  // RefreshPages sets the current tab while syncing_ is set, so only user clicks reach the
  // browser.
  connect(WindowTabs_, &QTabBar::currentChanged, this, [this](int tab) {
    if (!syncing_) {
      browser_->SelectWindowTab(tab);
    }
  });
  layout->addWidget(WindowTabs_);
  WindowCaption_ = new QLabel(page);
  layout->addWidget(WindowCaption_);
  auto* grid = new QGridLayout;
  for (std::size_t r = 0; r < WindowLabels_.size(); ++r) {
    WindowLabels_[r] = new QLabel(page);
    grid->addWidget(WindowLabels_[r], static_cast<int>(r), 0);
    for (std::size_t c = 0; c < 2; ++c) {
      WindowEdits_[r][c] = ReadOnlyEdit(page);
      grid->addWidget(WindowEdits_[r][c], static_cast<int>(r), static_cast<int>(c) + 1);
    }
  }
  layout->addLayout(grid);
  layout->addStretch(1);
  return page;
}

QWidget* TBrowserForm::CreatePluginPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  PluginTabs_ = new QTabBar(page);
  PluginTabs_->setExpanding(false);
  connect(PluginTabs_, &QTabBar::currentChanged, this, [this](int tab) {
    // Removing every tab in RefreshPages reports -1 as the current tab; that value, and every
    // change made while syncing_ is set, is ignored here.
    if (!syncing_ && tab >= 0) {
      browser_->SelectPluginTab(tab);
    }
  });
  layout->addWidget(PluginTabs_);
  auto* grid = new QGridLayout;
  for (std::size_t r = 0; r < PluginLabels_.size(); ++r) {
    PluginLabels_[r] = new QLabel(page);
    PluginEdits_[r] = ReadOnlyEdit(page);
    // Two definition rows, then a gap, then the four results.
    const int row = static_cast<int>(r) + (r >= 2 ? 1 : 0);
    grid->addWidget(PluginLabels_[r], row, 0);
    grid->addWidget(PluginEdits_[r], row, 1);
  }
  grid->setRowMinimumHeight(2, 6);
  layout->addLayout(grid);
  layout->addStretch(1);
  return page;
}

QWidget* TBrowserForm::CreateExtrasPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  const QString labels[] = {Translate(QStringLiteral("Gesamtergebnis:")),
                            Translate(QStringLiteral("Oktavis Ergebnis:")),
                            Translate(QStringLiteral("Plug-In Ergebnisse:")),
                            Translate(QStringLiteral("Fehlercode:")),
                            Translate(QStringLiteral("Prüfsumme:")),
                            Translate(QStringLiteral("Protokoll erzeugt mit Version:"))};
  for (std::size_t r = 0; r < ExtrasEdits_.size(); ++r) {
    const int row = static_cast<int>(r);
    grid->addWidget(new QLabel(labels[r], page), row, 0);
    ExtrasImages_[r] = new QLabel(page);
    ExtrasImages_[r]->setFixedSize(kImageSize, kImageSize);
    grid->addWidget(ExtrasImages_[r], row, 1);
    ExtrasEdits_[r] = ReadOnlyEdit(page);
    grid->addWidget(ExtrasEdits_[r], row, 2);
  }
  // The version has no state to show.
  ExtrasImages_[5]->hide();
  grid->setColumnStretch(2, 1);
  // A stretching empty row after the last one keeps the rows packed at the top.
  grid->setRowStretch(static_cast<int>(ExtrasEdits_.size()), 1);
  return page;
}

QWidget* TBrowserForm::CreateSwitchPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setVerticalSpacing(2);
  for (int i = 0; i < kSwitchIndicators; ++i) {
    auto* image = new QLabel(page);
    image->setFixedSize(kImageSize, kImageSize);
    SwitchImages_[static_cast<std::size_t>(i)] = image;
    // Six indicators fill each pair of columns, image then name; for example indicator 7 goes to
    // row 1, with its image in column 2 and its name in column 3.
    const int row = i % 6;
    const int column = (i / 6) * 2;
    grid->addWidget(image, row, column);
    grid->addWidget(new QLabel(SwitchIndicatorName(i), page), row, column + 1);
  }
  return page;
}

QWidget* TBrowserForm::CreateNumericPage() {
  // No parent is set here; addTab reparents the grid.
  NumericGrid_ = new QTableWidget(kNumericRows, 2);
  NumericGrid_->horizontalHeader()->hide();
  NumericGrid_->verticalHeader()->hide();
  NumericGrid_->verticalHeader()->setDefaultSectionSize(18);
  NumericGrid_->horizontalHeader()->setStretchLastSection(true);
  NumericGrid_->setColumnWidth(0, 260);
  NumericGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every cell gets an item up front, so RefreshPages can set texts through item(r, c) without
  // creating any.
  for (int r = 0; r < kNumericRows; ++r) {
    for (int c = 0; c < 2; ++c) {
      NumericGrid_->setItem(r, c, new QTableWidgetItem);
    }
  }
  return NumericGrid_;
}

// --- placement

void TBrowserForm::RestorePlacement() {
  TWindowPlacement placement;
  placement.Width = kBrowserMinWidth;
  placement.Height = kBrowserMinHeight;
  placement.Page = 0;
  // The defaults above are what LoadPlacement starts from. A stored size below the minimum is
  // raised to it, and the stored page is clamped to the existing tabs.
  if (context_.LoadPlacement && context_.LoadPlacement(placement)) {
    resize(std::max(placement.Width, kBrowserMinWidth),
           std::max(placement.Height, kBrowserMinHeight));
    move(placement.Left, placement.Top);
    if (placement.State == TWindowState::Maximised) {
      setWindowState(Qt::WindowMaximized);
    } else if (placement.State == TWindowState::Minimised) {
      setWindowState(Qt::WindowMinimized);
    }
    Pages_->setCurrentIndex(std::clamp(placement.Page, 0, Pages_->count() - 1));
    return;
  }
  resize(kBrowserMinWidth, kBrowserMinHeight);
  // Without a stored placement, the window is centred on the primary screen's available area.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() -
         QPoint(kBrowserMinWidth / 2, kBrowserMinHeight / 2));
  }
  Pages_->setCurrentIndex(0);
}

void TBrowserForm::SavePlacement() {
  if (!context_.SavePlacement) {
    return;
  }
  TWindowPlacement placement;
  placement.State = isMinimized()   ? TWindowState::Minimised
                    : isMaximized() ? TWindowState::Maximised
                                    : TWindowState::Normal;
  // When the window is minimised or maximised, normalGeometry gives the size it returns to, so
  // that size is stored instead of the current frame.
  const QRect normal = placement.State == TWindowState::Normal ? geometry() : normalGeometry();
  placement.Left = normal.left();
  placement.Top = normal.top();
  placement.Width = normal.width();
  placement.Height = normal.height();
  placement.Page = Pages_->currentIndex();
  context_.SavePlacement(placement);
}

// --- the three ways in

void TBrowserForm::ShowDataFiles(const std::vector<std::string>& files) {
  // Modal: exec returns only after the dialog closes, and it is not entered when the browser
  // declines the files.
  if (browser_->ShowDataFiles(files)) {
    exec();
  }
}

void TBrowserForm::ShowDataFile(const std::string& fileName) {
  // A file the browser already lists only gets selected, while a live display shows the window
  // non-modally and brings it to the front.
  switch (browser_->ShowDataFile(fileName)) {
    case TShowFileAction::SelectShown:
      SyncSelection();
      break;
    case TShowFileAction::ShowLive:
      show();
      raise();
      break;
    case TShowFileAction::None:
      break;
  }
}

void TBrowserForm::ClearShowStatus() {
  browser_->ClearShowStatus();
}

// --- showing and closing

void TBrowserForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows, such as a restore from minimised, keep the current state; only a show
  // requested by the program resets the browser and the selection.
  if (event->spontaneous()) {
    return;
  }
  browser_->SetShowing(true);
  // resizeEvent reports grid visibility only while the window is visible, so the state is reported
  // here at show time.
  browser_->SetGridVisible(PointsGridHeight(height()) > 0);
  browser_->Reset();
  SyncSelection();
  List_->setFocus();
  setWindowTitle(browser_->Title());
  if (browser_->Live()) {
    TitleTimer_.start();
  }
}

void TBrowserForm::closeEvent(QCloseEvent* event) {
  // Not while printing or exporting ("Schließen" is hidden then).
  if (browser_->OutputRunning()) {
    event->ignore();
    return;
  }
  // The title bar's close means "Schließen" too.
  browser_->CloseClick();
  TitleTimer_.stop();
  browser_->WindowClosed();
  browser_->SetShowing(false);
  setWindowTitle(browser_->Title());
  // The dialog's own reject ends a modal run and hides; ours would close
  // again.
  QDialog::reject();
  event->accept();
}

void TBrowserForm::reject() {
  // Escape calls reject. It does nothing while output runs; otherwise it goes through close, so
  // closeEvent runs the same steps as the close button.
  if (!browser_->OutputRunning()) {
    close();
  }
}

void TBrowserForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int gridHeight = PointsGridHeight(height());
  PointsGrid_->setVisible(gridHeight > 0);
  if (gridHeight > 0) {
    PointsGrid_->setFixedHeight(gridHeight);
  }
  if (isVisible()) {
    browser_->SetGridVisible(gridHeight > 0);
  }
}

void TBrowserForm::ButtonCloseClick() {
  close();
}

void TBrowserForm::ButtonHelpClick() {
  if (context_.Help) {
    // Each page has its own topic after kHelpBrowser; for example the third page (index 2) asks
    // for kHelpBrowser + 3.
    context_.Help(kHelpBrowser + Pages_->currentIndex() + 1);
  }
}

void TBrowserForm::TitleTimerTimer() {
  setWindowTitle(browser_->TitleTick());
}

// --- list

void TBrowserForm::ListCurrentChanged(int row) {
  // Ignored while the form moves the selection itself in SyncSelection, and when no row is current
  // (-1).
  if (!syncing_ && row >= 0) {
    browser_->SelectItem(row);
  }
}

void TBrowserForm::ListDoubleClick(int row) {
  if (row < 0 || row >= browser_->ItemCount()) {
    return;
  }
  // The item's file opens with the context's handler if one is set, and otherwise with the
  // desktop's default application.
  const QUrl url = QUrl::fromLocalFile(
      QString::fromStdString(browser_->Items()[static_cast<std::size_t>(row)].FileName));
  if (context_.OpenUrl) {
    context_.OpenUrl(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

void TBrowserForm::SyncSelection() {
  // The flag keeps the currentRowChanged raised by setCurrentIndex from going back to the browser
  // as a user choice. With no selected item (-1) the list stays cleared.
  syncing_ = true;
  const int selected = browser_->SelectedIndex();
  QItemSelectionModel* selection = List_->selectionModel();
  selection->clearSelection();
  if (selected >= 0) {
    const QModelIndex index = ListModel_->index(selected, 0);
    selection->setCurrentIndex(index,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    List_->scrollTo(index);
  }
  syncing_ = false;
}

std::vector<int> TBrowserForm::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : List_->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  // Sorted so the output gets the rows in list order, whatever order the selection model reports
  // them in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// --- refreshing

void TBrowserForm::Refresh(uint32_t what) {
  // Each bit chooses a group: kUpdateList redraws the list and buttons, kUpdateProtocol or
  // kUpdateGrid redraws every page, and the cursor, zoom box or tool bits redraw both the readouts
  // and the tool controls.
  if ((what & kUpdateList) != 0) {
    RefreshList();
  }
  if ((what & (kUpdateProtocol | kUpdateGrid)) != 0) {
    RefreshPages();
  }
  if ((what & (kUpdateCursor | kUpdateZoomBox | kUpdateTools)) != 0) {
    RefreshCursor();
    RefreshTools();
  }
}

void TBrowserForm::RefreshList() {
  ListModel_->Reset();
  SyncSelection();
  const bool any = browser_->ItemCount() > 0;
  // Print and Export each need at least one item and a configured printer or exporter.
  ButtonPrint_->setEnabled(any && context_.Printer != nullptr && !browser_->OutputRunning());
  ButtonExport_->setEnabled(any && context_.Exporter != nullptr);
}

void TBrowserForm::RefreshPages() {
  const TBrowserView& view = browser_->View();
  // Setting tab indices and the grid selection below raises signals; syncing_ keeps them from
  // reaching the browser until the end of this method.
  syncing_ = true;
  ChartView_->SetTitles(view.UnitX, view.UnitY);
  for (std::size_t i = 0; i < CurveEdits_.size(); ++i) {
    CurveEdits_[i]->setText(view.CurveValues[i]);
  }
  for (int n = 0; n < kProtocolWindows; ++n) {
    const auto i = static_cast<std::size_t>(n);
    WindowTabs_->setTabText(n, view.WindowTabCaptions[i]);
    WindowTabs_->setTabIcon(n, QIcon(BrowserImage(view.WindowTabImages[i], kImageSize)));
  }
  WindowTabs_->setCurrentIndex(browser_->WindowTab());
  WindowCaption_->setText(view.WindowPageCaption);
  for (std::size_t r = 0; r < WindowLabels_.size(); ++r) {
    const TPageRow& row = view.WindowPage[r];
    WindowLabels_[r]->setVisible(row.Visible);
    WindowLabels_[r]->setText(row.Label);
    WindowEdits_[r][0]->setVisible(row.Visible);
    WindowEdits_[r][0]->setText(row.Value1);
    // The second edit shows only for rows with two values.
    WindowEdits_[r][1]->setVisible(row.Visible && row.TwoValues);
    WindowEdits_[r][1]->setText(row.Value2);
  }

  Pages_->setTabVisible(pagePlugins_, view.PluginPageVisible);
  // The plugin tabs are rebuilt on every refresh, because their number follows the view.
  while (PluginTabs_->count() > 0) {
    PluginTabs_->removeTab(0);
  }
  for (const TPluginTab& tab : view.PluginTabs) {
    PluginTabs_->addTab(QIcon(BrowserImage(tab.Image, kImageSize)), tab.Caption);
  }
  PluginTabs_->setCurrentIndex(browser_->PluginTab());
  for (std::size_t r = 0; r < PluginLabels_.size(); ++r) {
    PluginLabels_[r]->setText(view.PluginPage[r].Label);
    PluginEdits_[r]->setText(view.PluginPage[r].Value1);
  }

  const QString extras[] = {view.TotalResult, view.InstrumentResult, view.PluginResult,
                            view.ErrorCode,   view.Checksum,         view.Creator};
  // The version row gets kImageNone, and its image label is hidden anyway.
  const int images[] = {view.TotalImage, view.InstrumentImage, view.PluginImage,
                        view.ErrorImage, view.ChecksumImage,   kImageNone};
  for (std::size_t r = 0; r < ExtrasEdits_.size(); ++r) {
    ExtrasEdits_[r]->setText(extras[r]);
    ExtrasImages_[r]->setPixmap(BrowserImage(images[r], kImageSize));
  }
  // Index 3 is the error code; its tooltip lists the error hints one per line.
  ExtrasEdits_[3]->setToolTip(view.ErrorHints.join(QLatin1Char('\n')));

  Pages_->setTabVisible(pageSwitch_, view.SwitchPageVisible);
  for (std::size_t i = 0; i < SwitchImages_.size(); ++i) {
    SwitchImages_[i]->setPixmap(BrowserImage(view.SwitchImages[i], kImageSize));
  }
  Pages_->setTabVisible(pageNumeric_, view.NumericPageVisible);
  for (int r = 0; r < kNumericRows; ++r) {
    for (int c = 0; c < 2; ++c) {
      NumericGrid_->item(r, c)->setText(
          view.NumericRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    }
  }
  for (std::size_t i = 0; i < Status_.size(); ++i) {
    Status_[i]->setText(view.Status[i]);
    // The tooltip repeats the text, which may be wider than the panel.
    Status_[i]->setToolTip(view.Status[i]);
  }

  PointsModel_->Reset();
  if (browser_->GridRowCount() > 1) {
    // Grid rows run one ahead of model rows, so browser grid row 1 is model row 0.
    PointsGrid_->selectRow(browser_->GridSelectedRow() - 1);
  }
  syncing_ = false;
}

void TBrowserForm::RefreshCursor() {
  const TCursorView& cursor = browser_->CursorView();
  const QString texts[] = {cursor.CursorX,    cursor.CursorY,   cursor.ReferenceX,
                           cursor.ReferenceY, cursor.DistanceX, cursor.DistanceY};
  for (std::size_t i = 0; i < CursorEdits_.size(); ++i) {
    CursorEdits_[i]->setText(texts[i]);
  }
}

void TBrowserForm::RefreshTools() {
  ToolMeasure_->setChecked(!browser_->ZoomTool());
  ToolZoom_->setChecked(browser_->ZoomTool());
  CheckCrosshair_->setChecked(browser_->CrosshairBox());
  CheckBundle_->setChecked(browser_->Bundle());
  CheckEnvelope_->setEnabled(browser_->Bundle());
  // With bundling off, the envelope is unchecked and removed from the chart, because the user
  // cannot uncheck a disabled checkbox.
  if (!browser_->Bundle() && CheckEnvelope_->isChecked()) {
    CheckEnvelope_->setChecked(false);
    ChartView_->SetEnvelope(false);
  }
  ComboLine_->setCurrentIndex(static_cast<int>(browser_->LineStyle()));
  ComboZoom_->setCurrentIndex(browser_->ZoomBox());
  List_->setEnabled(browser_->ListEnabled());
}

// --- printing and export

void TBrowserForm::ButtonPrintClick() {
  // Checked again here even though the button is disabled during output.
  if (context_.Printer != nullptr && !browser_->OutputRunning()) {
    RunOutput(*context_.Printer, false);
  }
}

void TBrowserForm::ButtonExportClick() {
  // During an export this same button acts as the cancel button, which SetOutputLocks keeps
  // enabled.
  if (browser_->OutputRunning()) {
    // "Abbrechen": stops after the current file.
    cancelOutput_ = true;
    return;
  }
  if (context_.Exporter != nullptr) {
    RunOutput(*context_.Exporter, true);
  }
}

// While printing, both buttons are disabled. While exporting, Export stays enabled as "Abbrechen".
// In both cases Close is hidden, and each call restarts the progress bar at 0.
void TBrowserForm::SetOutputLocks(bool running, bool exporting) {
  const bool any = browser_->ItemCount() > 0;
  ButtonPrint_->setEnabled(!running && any && context_.Printer != nullptr);
  ButtonExport_->setEnabled((running && exporting) ||
                            (!running && any && context_.Exporter != nullptr));
  ButtonExport_->setText(running && exporting ? Translate(QStringLiteral("Abbrechen"))
                                              : Translate(QStringLiteral("Exportieren ...")));
  ButtonClose_->setVisible(!running);
  Progress_->setValue(0);
}

void TBrowserForm::RunOutput(IProtocolOutput& output, bool exporting) {
  // Cleared so that a cancel from an earlier export does not stop this run.
  cancelOutput_ = false;
  const std::vector<int> selected = SelectedRows();
  bool started = false;
  browser_->RunOutput(
      output, selected,
      [this, &started, exporting](int done, int total) {
        // The locks and the wait cursor are set on the first progress report. A run that reports
        // no progress leaves them unchanged, and started then tells whether the cursor must be
        // restored.
        if (!started) {
          started = true;
          SetOutputLocks(true, exporting);
          if (!exporting) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
          }
        }
        // A total of 0 is raised to 1 so the bar keeps a valid range; for example, 3 done of 12
        // fills a quarter.
        Progress_->setMaximum(std::max(total, 1));
        Progress_->setValue(done);
      },
      [this, exporting] {
        if (exporting) {
          // Only exports process events, so a click on "Abbrechen" can be delivered during the
          // run; printing runs under the wait cursor without them.
          QCoreApplication::processEvents();
        }
        // Returning false asks the browser to stop the run.
        return !cancelOutput_;
      });
  if (started && !exporting) {
    QApplication::restoreOverrideCursor();
  }
  // Always unlocks, whether the run finished, was cancelled or never started.
  SetOutputLocks(false, exporting);
}
