/*
 * The window of measurement operation: a production list whose icons come from a caching proxy, a
 * column of buttons, a details tab area that is hidden at first, and a status strip. The owned
 * session drives the content through signals, and the details object decides the chart titles,
 * units and numeric grids, which ApplyChartState and ApplyChart copy into the widgets. The
 * constructor restores the placement and the destructor saves it. showEvent sets a run up only for
 * an active session that is not yet running, and it starts the timer, which ticks the session and
 * refreshes the title. Toggling the details switches the window between a fixed 180-pixel strip
 * and a resizable window.
 */
#include "measurement/sample_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <utility>

#include "devices/device_entry.h"
#include "platform/chart_adapter_ui.h"
#include "platform/curve_chart_ui.h"
#include "platform/help_topics.h"
#include "platform/translation.h"
#include "review/chart_view_ui.h"

namespace {

const QColor kIoColor(0x2e, 0xa0, 0x4a);
const QColor kNioColor(0xd0, 0x3a, 0x30);
// Each mark fills one square of this size, so a row icon is two squares wide (32 by 16), with the
// state on the left and the group on the right.
constexpr int kIconSize = 16;
// Height of a numeric grid row; the list views use it plus 2.
constexpr int kGridRowHeight = 18;
constexpr int kGridWidth = 300;

// Makes a read-only list with single whole-row selection, no row header and a stretched last
// column; the model may be null and set later.
QTableView* NewListView(QAbstractItemModel* model, QWidget* parent) {
  auto* view = new QTableView(parent);
  view->setModel(model);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(kGridRowHeight + 2);
  view->setShowGrid(false);
  view->horizontalHeader()->setStretchLastSection(true);
  view->setWordWrap(false);
  return view;
}

// The state mark: a filled circle in the state's colour.
void DrawState(QPainter& painter, const QColor& color, int x) {
  painter.setPen(color.darker(150));
  painter.setBrush(color);
  // Insetting by 2.5 on each side gives an 11-pixel circle, and the half-pixel offsets put the
  // 1-pixel pen on pixel centres for antialiasing.
  painter.drawEllipse(QRectF(x + 2.5, 2.5, kIconSize - 5, kIconSize - 5));
}

// The group mark: two stacked boxes, the group of instruments released
// together.
void DrawGroup(QPainter& painter, int x) {
  painter.setPen(QColor(40, 40, 40));
  painter.setBrush(QColor(250, 250, 250));
  // The back box is drawn first, so the front box, 4 pixels further left and down, covers part of
  // it; both stay inside the 16-pixel square.
  painter.drawRect(QRectF(x + 5.5, 2.5, 9, 7));
  painter.setBrush(QColor(200, 215, 235));
  painter.drawRect(QRectF(x + 1.5, 6.5, 9, 7));
}

}  // namespace

// The production list's icons: the row's state and, on the group master's
// row, the group mark, drawn once per kind.
class TSampleRowIcons : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // Only the decoration of the station column is replaced; the source's own decoration there is
  // read as the state colour.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DecorationRole || index.column() != kColStation) {
      return QIdentityProxyModel::data(index, role);
    }
    const QVariant color = QIdentityProxyModel::data(index, Qt::DecorationRole);
    const bool master = QIdentityProxyModel::data(index, kGroupMasterRole).toBool();
    const int state = QIdentityProxyModel::data(index, kRowStateRole).toInt();
    // One cache slot for each state and master pair: state 3 on a master row gives 7, and without
    // the master flag it gives 6. The colour is not in the key, so rows sharing both values share
    // the icon drawn first.
    const int key = state * 2 + (master ? 1 : 0);
    auto found = icons_.find(key);
    if (found == icons_.end()) {
      // A transparent background leaves a square empty when the row has no colour or is not a
      // master.
      QPixmap pixmap(kIconSize * 2, kIconSize);
      pixmap.fill(Qt::transparent);
      {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (color.canConvert<QColor>()) {
          DrawState(painter, color.value<QColor>(), 0);
        }
        if (master) {
          DrawGroup(painter, kIconSize);
        }
      }
      found = icons_.emplace(key, QIcon(pixmap)).first;
    }
    return found->second;
  }

 private:
  // Mutable because the const data() fills it lazily; it holds at most one icon for each key.
  mutable std::map<int, QIcon> icons_;
};

// prompts_ is declared before session_, so it is copied from the context before the context is
// moved into the session.
TSampleForm::TSampleForm(TSampleContext context, THelpTopicOpener help, QWidget* parent,
                         TSampleFormOptions options)
    : QDialog(parent),
      prompts_(context.Prompts),
      session_(std::make_unique<TSampleSession>(std::move(context))),
      help_(std::move(help)),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("SampleForm"));
  setProperty(kHelpTopicProperty, kHelpSample);
  setModal(false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  session_->SetView(this);
  CreateControls();
  // Must follow CreateControls, which creates the chart views whose data the details need, and
  // precede ApplyChartState and RestorePlacement, which use the details.
  details_ = std::make_unique<TSampleDetails>(ChartViews_[0]->Data(), ChartViews_[1]->Data());

  SampleTimer.setInterval(kSampleTimerMs);
  connect(&SampleTimer, &QTimer::timeout, this, &TSampleForm::SampleTimerTimer);
  connect(session_.get(), &TSampleSession::StatusChanged, this,
          [this](int panel, const QString& text) {
            // at() throws for a panel outside 0 to 3.
            statusPanels_.at(static_cast<std::size_t>(panel))->setText(text);
          });
  connect(session_.get(), &TSampleSession::PausedChanged, this, &TSampleForm::ApplyPaused);
  connect(session_.get(), &TSampleSession::BusyChanged, this, &TSampleForm::ApplyBusy);
  connect(session_.get(), &TSampleSession::MessageAdded, this, &TSampleForm::ApplyMessageMark);
  connect(session_.get(), &TSampleSession::RunningChanged, this, &TSampleForm::ApplyMessageMark);
  connect(&session_->Actions(), &QAbstractItemModel::modelReset, this,
          &TSampleForm::ApplyActionsCaption);
  connect(&session_->Actions(), &QAbstractItemModel::rowsInserted, this,
          &TSampleForm::ApplyActionsCaption);
  // The signal reports only later changes, so the panels are filled once here.
  for (int panel = 0; panel < 4; ++panel) {
    statusPanels_[static_cast<std::size_t>(panel)]->setText(session_->StatusText(panel));
  }
  setWindowTitle(session_->TitleText());
  ApplyChartState();
  // Comes last because it calls SetDetails, which may reach SelectionChanged and ResetCharts and
  // so needs the session, the details and every widget.
  RestorePlacement();
}

// The timer is stopped first so that no tick reaches a closing session, and the placement is saved
// while the widgets still exist. ApplyBusy(false) pops the override cursor if one is still pushed,
// keeping the application's cursor stack balanced.
TSampleForm::~TSampleForm() {
  SampleTimer.stop();
  SavePlacement();
  // The session may still call back into the window while it stops.
  session_->SetView(nullptr);
  session_->Close();
  ApplyBusy(false);
}

// --- controls

void TSampleForm::CreateControls() {
  // The model is set only after the proxy exists. setModel replaces the selection model, so the
  // connection below must follow it.
  ProductionView_ = NewListView(nullptr, this);
  RowIcons_ = new TSampleRowIcons(this);
  RowIcons_->setSourceModel(&session_->Rows());
  ProductionView_->setModel(RowIcons_);
  ProductionView_->setObjectName(QStringLiteral("ProductionView"));
  ProductionView_->setIconSize(QSize(kIconSize * 2, kIconSize));
  // Widths come from the dataChanged handler below instead of stretching.
  ProductionView_->horizontalHeader()->setStretchLastSection(false);
  ProductionView_->setMinimumHeight(40);
  connect(ProductionView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TSampleForm::SelectionChanged);
  // Columns grow with what the parts bring (a few rows: cheap), never shrink
  // under the operator's hand.
  connect(RowIcons_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            // For example, a column 120 pixels wide whose content needs 90 is set back to 120,
            // while content needing 160 keeps 160.
            for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
              const int before = ProductionView_->columnWidth(column);
              ProductionView_->resizeColumnToContents(column);
              if (ProductionView_->columnWidth(column) < before) {
                ProductionView_->setColumnWidth(column, before);
              }
            }
          });

  ButtonClose_ = new QPushButton(Translate(QStringLiteral("Beenden")), this);
  ButtonDetails_ = new QPushButton(Translate(QStringLiteral("Details >>")), this);
  ButtonPause_ = new QPushButton(Translate(QStringLiteral("Pause")), this);
  ButtonHelp_ = new QPushButton(Translate(QStringLiteral("Hilfe ...")), this);
  // A column beside the list: without details the window is only 180
  // pixels high, with them the list, the buttons and the status share 150.
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(2);
  // Without auto-default, Enter in the dialog presses none of these buttons.
  for (QPushButton* button : {ButtonClose_, ButtonDetails_, ButtonPause_, ButtonHelp_}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  // Closing goes through closeEvent, which ends the session.
  connect(ButtonClose_, &QPushButton::clicked, this, &QWidget::close);
  connect(ButtonDetails_, &QPushButton::clicked, this, &TSampleForm::ButtonDetailsClick);
  connect(ButtonPause_, &QPushButton::clicked, this, &TSampleForm::ButtonPauseClick);
  connect(ButtonHelp_, &QPushButton::clicked, this, &TSampleForm::ButtonHelpClick);
  auto* top = new QHBoxLayout;
  top->addWidget(ProductionView_, 1);
  top->addLayout(buttons);

  Pages_ = new QTabWidget(this);
  Pages_->setObjectName(QStringLiteral("DetailPages"));
  Pages_->addTab(CreateStatisticsPage(HourChart_, QStringLiteral("ChartHours")),
                 Translate(QStringLiteral("Statistik Uhrzeit")));
  Pages_->addTab(CreateStatisticsPage(ProgramChart_, QStringLiteral("ChartPrograms")),
                 Translate(QStringLiteral("Statistik Messprogramm")));
  Pages_->addTab(CreateCurvePage(), Translate(QStringLiteral("Messkurven")));
  // The caption comes from the session and is refreshed on model reset and on inserted rows.
  ActionView_ = NewListView(&session_->Actions(), Pages_);
  ActionView_->setObjectName(QStringLiteral("ActionView"));
  ActionView_->setColumnWidth(0, 250);
  Pages_->addTab(ActionView_, session_->ActionsCaption());
  MessageView_ = NewListView(&session_->Messages(), Pages_);
  MessageView_->setObjectName(QStringLiteral("MessageView"));
  MessageView_->setColumnWidth(0, 150);
  Pages_->addTab(MessageView_, Translate(QStringLiteral("Meldungen")));
  // Shown only by SetDetails(true).
  Pages_->hide();
  // FillStatistics fills only the current page, so a tab change must refill it.
  connect(Pages_, &QTabWidget::currentChanged, this, &TSampleForm::SelectionChanged);

  auto* status = new QHBoxLayout;
  status->setSpacing(2);
  for (std::size_t panel = 0; panel < statusPanels_.size(); ++panel) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setFixedWidth(kSampleStatusWidths[panel]);
    // The first two panels are centred, the others left-aligned.
    label->setAlignment(panel < 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    statusPanels_[panel] = label;
    status->addWidget(label);
  }
  status->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 4);
  layout->setSpacing(4);
  layout->addLayout(top, 1);
  layout->addWidget(Pages_);
  layout->addLayout(status);
  // The buttons stay disabled until showEvent sets up an active session.
  EnableButtons(false);
  setMinimumWidth(kSampleMinWidth);
}

// Stores the new chart through the reference, so the same code fills HourChart_ or ProgramChart_.
QWidget* TSampleForm::CreateStatisticsPage(TChartAdapter*& chart, const QString& name) {
  auto* page = new QWidget;
  chart = new TChartAdapter(page);
  chart->setObjectName(name);
  // Stacked, so the IO and NIO bars of one category sit on top of each other.
  chart->SetStacked(true);
  chart->SetValueAxisTitle(Translate(QStringLiteral("Stück IO / NIO")));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(chart);
  return page;
}

QWidget* TSampleForm::CreateCurvePage() {
  auto* page = new QWidget;
  CheckNumeric_ = new QCheckBox(Translate(QStringLiteral("Werte Numerisch 4/5")), page);
  // The numeric grids are visible by default.
  CheckNumeric_->setChecked(true);
  connect(CheckNumeric_, &QCheckBox::toggled, this, &TSampleForm::ApplyCurveVisibility);
  DuoPanel_ = new QFrame(page);
  DuoPanel_->setObjectName(QStringLiteral("DuoPanel"));
  CheckDuo_ = new QCheckBox(Translate(QStringLiteral("Duo-Anzeige")), DuoPanel_);
  auto* duo = new QHBoxLayout(DuoPanel_);
  duo->setContentsMargins(0, 0, 0, 0);
  duo->addWidget(CheckDuo_);
  // Only the operator's clicks are a choice; ResetCharts sets it as well.
  connect(CheckDuo_, &QCheckBox::clicked, this, [this](bool checked) {
    details_->SetDuoChoice(checked);
    ApplyCurveVisibility();
  });
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(CheckNumeric_);
  boxes->addSpacing(24);
  boxes->addWidget(DuoPanel_);
  boxes->addStretch(1);

  auto* area = new QVBoxLayout;
  area->setSpacing(4);
  for (std::size_t i = 0; i < kDetailCharts; ++i) {
    auto* panel = new QWidget(page);
    auto* title = new QLabel(QStringLiteral("---"), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    auto* chart = new TCurveChart(panel);
    chart->setObjectName(QStringLiteral("CurveChart%1").arg(i + 1));
    // Built on the chart; the constructor hands the data of the first two views to the details.
    auto* view = new TCurveChartView(chart);
    view->SetDialogs(options_.FileDialogs, prompts_);
    // The cursor lookup is set only when the options provide one.
    if (options_.Cursors) {
      chart->SetCursorLookup(options_.Cursors);
    }
    auto* grid = new QTableWidget(kNumericGridRows, 2, panel);
    grid->setObjectName(QStringLiteral("NumericGrid%1").arg(i + 1));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 170);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFixedWidth(kGridWidth);
    // Every cell gets an item now, so ApplyChart can set text without null checks.
    for (int r = 0; r < kNumericGridRows; ++r) {
      for (int c = 0; c < 2; ++c) {
        grid->setItem(r, c, new QTableWidgetItem);
      }
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title);
    column->addWidget(chart, 1);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(column, 1);
    row->addWidget(grid);
    // Equal stretch: the partner's chart takes half of the curve area.
    area->addWidget(panel, 1);
    ChartPanels_[i] = panel;
    ChartTitles_[i] = title;
    Charts_[i] = chart;
    ChartViews_[i] = view;
    Grids_[i] = grid;
  }

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(boxes);
  layout->addLayout(area, 1);
  return page;
}

// --- placement and details

void TSampleForm::RestorePlacement() {
  // These defaults are the loader's starting values.
  TSamplePlacement placement;
  placement.Window.Width = kSampleMinWidth;
  placement.Window.Height = kSampleDetailMinHeight;
  placement.Window.Page = 0;
  const bool loaded = options_.LoadPlacement && options_.LoadPlacement(placement);
  if (!loaded) {
    // A failed load may have left partial values, so everything is reset.
    placement = TSamplePlacement();
    placement.Window.Width = kSampleMinWidth;
    placement.Window.Height = kSampleDetailMinHeight;
    placement.Window.Page = 0;
  }
  // The details never come back shorter than the minimum.
  rememberedHeight_ = std::max(placement.Window.Height, kSampleDetailMinHeight);
  // A saved page out of range is clamped: 7 with 5 pages becomes 4, and a negative page becomes 0.
  Pages_->setCurrentIndex(std::clamp(placement.Window.Page, 0, Pages_->count() - 1));
  // Only the width is applied here; SetDetails sets the height.
  resize(std::max(placement.Window.Width, kSampleMinWidth), height());
  SetDetails(placement.Detail);
  // A position is applied only from a loaded placement; otherwise the window is centred on the
  // primary screen.
  if (loaded) {
    move(placement.Window.Left, placement.Window.Top);
    if (placement.Window.State == TWindowState::Maximised) {
      setWindowState(Qt::WindowMaximized);
    } else if (placement.Window.State == TWindowState::Minimised) {
      setWindowState(Qt::WindowMinimized);
    }
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
}

void TSampleForm::SavePlacement() {
  if (!options_.SavePlacement) {
    return;
  }
  TSamplePlacement placement;
  TWindowPlacement& window = placement.Window;
  window.State = isMinimized()   ? TWindowState::Minimised
                 : isMaximized() ? TWindowState::Maximised
                                 : TWindowState::Normal;
  // While minimised or maximised, normalGeometry gives the restored size, so the screen-filling
  // size is not saved.
  const QRect normal = window.State == TWindowState::Normal ? geometry() : normalGeometry();
  window.Left = normal.left();
  window.Top = normal.top();
  window.Width = normal.width();
  // Without details the window is only a strip; the height is the one the
  // details come back with.
  window.Height = detailsShown_ ? normal.height() : rememberedHeight_;
  window.Page = Pages_->currentIndex();
  placement.Detail = detailsShown_;
  options_.SavePlacement(placement);
}

// Showing lifts the height cap and restores the remembered height, or the full available height
// when maximised. It then shows the pages, sizes them and refreshes the charts.
void TSampleForm::SetDetails(bool shown) {
  if (shown) {
    detailsShown_ = true;
    ButtonDetails_->setText(Translate(QStringLiteral("<< Details")));
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumHeight(kSampleDetailMinHeight);
    int height = std::max(rememberedHeight_, kSampleDetailMinHeight);
    if (isMaximized()) {
      if (const QScreen* screen = this->screen()) {
        height = screen->availableGeometry().height();
      }
    }
    resize(width(), height);
    Pages_->show();
    FitDetails();
    SelectionChanged();
    return;
  }
  // The height is remembered only when leaving a shown, non-maximised window, so a maximised
  // height never becomes the one the details return with.
  if (detailsShown_ && !isMaximized()) {
    rememberedHeight_ = std::max(height(), kSampleDetailMinHeight);
  }
  detailsShown_ = false;
  ButtonDetails_->setText(Translate(QStringLiteral("Details >>")));
  Pages_->hide();
  // Equal minimum and maximum fix the strip at 180 pixels.
  setMinimumHeight(kSampleHiddenHeight);
  setMaximumHeight(kSampleHiddenHeight);
  resize(width(), kSampleHiddenHeight);
}

void TSampleForm::FitDetails() {
  if (detailsShown_) {
    // For example, a 560-pixel window gives the pages 410; the result never goes below 0.
    Pages_->setFixedHeight(std::max(0, height() - kSampleDetailMargin));
  }
}

void TSampleForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Keeps the pages fitted after every resize, including those from the user and from maximising.
  FitDetails();
}

void TSampleForm::ButtonDetailsClick() {
  SetDetails(!detailsShown_);
}

int TSampleForm::HelpTopic() const {
  // With details on the curves page (index 2) this is kHelpSample + 3; with details hidden it is
  // kHelpSample.
  return kHelpSample + (detailsShown_ ? Pages_->currentIndex() + 1 : 0);
}

void TSampleForm::ButtonHelpClick() {
  if (help_) {
    help_(HelpTopic());
  }
}

// --- showing and closing

QString TSampleForm::StatusText(int panel) const {
  return statusPanels_.at(static_cast<std::size_t>(panel))->text();
}

bool TSampleForm::StartSampling() {
  // showEvent restarts the timer once the window shows a run.
  SampleTimer.stop();
  setWindowTitle(session_->TitleText());
  return session_->StartSampling();
}

void TSampleForm::ShowWindow() {
  show();
  raise();
  activateWindow();
}

void TSampleForm::CloseWindow() {
  close();
}

void TSampleForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show, such as one coming from the window system, skips this, as does a session
  // that is already running or not active.
  if (event->spontaneous() || session_->Running() || !session_->Active()) {
    return;
  }
  details_->Showing();
  details_->SetColors(session_->Settings().Colors);
  EnableButtons(true);
  session_->Showing();
  ButtonClose_->setFocus();
  ApplyCurveVisibility();
  // The rows are new: selecting the first is a change, which resets the
  // charts of the last run.
  if (session_->Rows().rowCount() > 0 && SelectedRow() != 0) {
    ProductionView_->selectRow(0);
  } else {
    SelectionChanged();
  }
  // Columns fit the new rows once; afterwards the dataChanged handler only lets them grow.
  ProductionView_->resizeColumnsToContents();
  SampleTimer.start();
}

void TSampleForm::closeEvent(QCloseEvent* event) {
  SampleTimer.stop();
  // Only an active session is closed. The title and cursor are reset in any case.
  if (session_->Active()) {
    EnableButtons(false);
    session_->Close();
  }
  setWindowTitle(session_->TitleText());
  ApplyBusy(false);
  // Not the dialog's own close handling: it would reject, which closes again.
  event->accept();
}

void TSampleForm::reject() {
  // Escape ends measurement operation like "Beenden": through the close.
  close();
}

void TSampleForm::EnableButtons(bool enabled) {
  for (QPushButton* button : {ButtonClose_, ButtonDetails_, ButtonPause_, ButtonHelp_}) {
    button->setEnabled(enabled);
  }
}

void TSampleForm::ButtonPauseClick() {
  session_->SetPaused(!session_->Paused());
}

void TSampleForm::SampleTimerTimer() {
  const TSampleSession::TTick tick = session_->Tick();
  // The session ticks even while the window is hidden; only the title waits for visibility.
  if (isVisible()) {
    setWindowTitle(tick.Title);
  }
}

// --- the details

int TSampleForm::SelectedRow() const {
  const QModelIndexList rows = ProductionView_->selectionModel()->selectedRows();
  // With single selection there is at most one row; -1 means none.
  return rows.isEmpty() ? -1 : rows.first().row();
}

std::span<const TProductionRow> TSampleForm::RunRows() const {
  const TRunState* run = session_->Run();
  // Without a run the span is empty, so SelectedEntry returns null.
  return run != nullptr ? std::span<const TProductionRow>(run->Rows)
                        : std::span<const TProductionRow>();
}

const TDeviceEntry* TSampleForm::SelectedEntry() const {
  const std::span<const TProductionRow> rows = RunRows();
  const int row = SelectedRow();
  // A selected list row beyond the run's rows also yields null.
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)].Entry
                                                         : nullptr;
}

void TSampleForm::SelectionChanged() {
  // The charts are hidden without details; SetDetails(true) calls this to catch up.
  if (!detailsShown_) {
    return;
  }
  ResetCharts();
  FillStatistics(SelectedEntry());
}

int TSampleForm::ChartFor(const TDeviceEntry& entry) const {
  return details_->ChartFor(RunRows(), SelectedRow(), entry);
}

void TSampleForm::ResetCharts() {
  details_->ResetCharts(RunRows(), SelectedRow());
  ApplyChartState();
}

void TSampleForm::ShowProtocol(const std::string& file, int chart) {
  if (details_->ShowProtocol(file, chart, session_->Settings().History)) {
    // The chart number here is 1-based and ApplyChart's index is 0-based: chart 1 refreshes index
    // 0.
    ApplyChart(chart - 1);
  }
}

void TSampleForm::RefreshStatistics(const TDeviceEntry& entry) {
  if (detailsShown_) {
    FillStatistics(&entry);
  }
}

void TSampleForm::FillStatistics(const TDeviceEntry* entry) {
  const int page = Pages_->currentIndex();
  // Only the two statistics pages have bar charts; other pages leave them stale until shown.
  if (page != kPageHours && page != kPagePrograms) {
    return;
  }
  TChartAdapter* chart = page == kPageHours ? HourChart_ : ProgramChart_;
  const TStatisticsBars bars = StatisticsBars(
      entry, page == kPageHours ? TStatisticsPage::Hours : TStatisticsPage::Programs);
  chart->Clear();
  chart->SetCategories(bars.Categories, bars.AxisX);
  chart->SetValueAxisTitle(bars.AxisY);
  // Without categories the chart keeps only its axes.
  if (!bars.Categories.isEmpty()) {
    chart->AddBarSeries(Translate(QStringLiteral("IO")), bars.Io, kIoColor);
    chart->AddBarSeries(Translate(QStringLiteral("NIO")), bars.Nio, kNioColor);
  }
}

void TSampleForm::ApplyChartState() {
  for (int i = 0; i < kDetailCharts; ++i) {
    ApplyChart(i);
  }
  CheckDuo_->setEnabled(details_->DuoEnabled());
  // setChecked emits toggled but not clicked, so the lambda in CreateCurvePage does not record
  // this as the operator's choice.
  CheckDuo_->setChecked(details_->DuoChecked());
  DuoPanel_->setToolTip(details_->DuoHint());
  CheckDuo_->setToolTip(details_->DuoHint());
  ApplyCurveVisibility();
}

void TSampleForm::ApplyChart(int index) {
  const auto i = static_cast<std::size_t>(index);
  ChartTitles_[i]->setText(details_->Title(index));
  ChartViews_[i]->SetTitles(details_->UnitX(index), details_->UnitY(index));
  const TNumericGrid& grid = details_->Grid(index);
  for (int r = 0; r < kNumericGridRows; ++r) {
    for (int c = 0; c < 2; ++c) {
      // Copies every cell from the details' grid for this chart.
      Grids_[i]->item(r, c)->setText(
          grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    }
  }
}

void TSampleForm::ApplyCurveVisibility() {
  const bool grids = CheckNumeric_->isChecked();
  for (QTableWidget* grid : Grids_) {
    grid->setVisible(grids);
  }
  // Only the second panel depends on the duo choice; the first is always shown.
  ChartPanels_[1]->setVisible(CheckDuo_->isChecked());
}

void TSampleForm::ApplyPaused(bool paused) {
  ButtonPause_->setText(paused ? Translate(QStringLiteral("Fortfahren"))
                               : Translate(QStringLiteral("Pause")));
  // Resuming refreshes the title at once instead of waiting for the next tick.
  if (!paused) {
    setWindowTitle(session_->TitleText());
  }
}

void TSampleForm::ApplyBusy(bool busy) {
  // The guard pushes the wait cursor only once and restores it only once, so repeated calls cannot
  // unbalance the cursor stack.
  if (busy == busy_) {
    return;
  }
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void TSampleForm::ApplyActionsCaption() {
  Pages_->setTabText(kPageActions, session_->ActionsCaption());
}

void TSampleForm::ApplyMessageMark() {
  // Shows a warning icon while the session reports a mark, and no icon otherwise.
  Pages_->setTabIcon(kPageMessages, session_->MessageMark()
                                        ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                                        : QIcon());
}
