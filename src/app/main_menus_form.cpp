// The controls of the main window: actions, menus, tool bar, sidebar, the
// list with its buttons, the status bar, and their captions.

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolBox>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/device_images_ui.h"
#include "app/main_form.h"

namespace {

using C = TMainControl;

// The sidebar is as wide as its longest caption within these bounds.
constexpr int kSidebarMinimumWidth = 160;
constexpr int kSidebarMaximumWidth = 250;
// How far the operator may drag it.
constexpr int kSidebarDragLimit = 320;
constexpr int kSidebarIconSize = 24;
constexpr int kToolBarIconSize = 24;
constexpr int kMinimumListWidth = 600;

// Shows a sidebar caption whole as a tool tip where the bar is too narrow
// for it.
class TSidebarTipFilter : public QObject {
 public:
  explicit TSidebarTipFilter(QListWidget* page)
      : QObject(page), page_(page), viewport_(page->viewport()) {
    viewport_->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The viewport reports its own end while the list is half destroyed:
    // look at nothing of the list before the event is known to matter.
    if (event->type() != QEvent::ToolTip || watched != viewport_) {
      return false;
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QListWidgetItem* item = page_->itemAt(help->pos());
    if (item != nullptr && SidebarTextCut(*page_, *item)) {
      QToolTip::showText(help->globalPos(), item->text(), page_->viewport(),
                         page_->visualItemRect(item));
    } else {
      QToolTip::hideText();
    }
    return true;
  }

 private:
  QListWidget* page_;
  QWidget* viewport_;
};

// Draws the pictures of the cells: the state image flush with the row's left
// edge, so that its tick box lies exactly where a click toggles "active",
// and the sub-item images before their texts.
class TDeviceItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.column() != kColumnStatus) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    // Without text the style would highlight nothing of a selected row here.
    background.showDecorationSelected = true;
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    const QPixmap image = DeviceStatePixmap(index.data(TDeviceListModel::kImageRole).toInt());
    if (!image.isNull()) {
      painter->drawPixmap(option.rect.left(),
                          option.rect.top() + (option.rect.height() - image.height()) / 2, image);
    }
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant image = index.data(TDeviceListModel::kImageRole);
    if (index.column() == kColumnStatus || !image.isValid()) {
      return;
    }
    const QPixmap pixmap = DeviceSubItemPixmap(image.toInt());
    if (!pixmap.isNull()) {
      option->features |= QStyleOptionViewItem::HasDecoration;
      option->icon = QIcon(pixmap);
      option->decorationSize = pixmap.size();
    }
  }
};

}  // namespace

QIcon AppIcon(const QString& name) {
  QIcon icon(QStringLiteral(":/app/icons/%1.svg").arg(name));
  // Without Qt's SVG icon engine the icon exists but draws nothing.
  if (icon.pixmap(QSize(kToolBarIconSize, kToolBarIconSize)).isNull()) {
    return {};
  }
  return icon;
}

QIcon IconInBarSize(const QIcon& icon, int size) {
  const QSize wanted(size, size);
  const QSize actual = icon.actualSize(wanted);
  if (icon.isNull() || actual.width() >= size || actual.isEmpty()) {
    return icon;
  }
  // A stock picture drawn in fewer pixels: scaled up rather than left
  // smaller than its neighbours.
  QIcon filled;
  for (const QSize& available : icon.availableSizes()) {
    filled.addPixmap(icon.pixmap(available));
  }
  filled.addPixmap(
      icon.pixmap(actual).scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return filled;
}

bool SidebarTextCut(const QListWidget& page, const QListWidgetItem& item) {
  const int needed = page.sizeHintForIndex(page.indexFromItem(&item)).width();
  return needed > page.viewport()->width() - 2 * page.spacing();
}

QIcon TMainForm::CommandIcon(TCommand command) const {
  // Own pictures where the stock ones mislead (a magnifier for printing, a
  // tick for teaching that reads as a checked state) or come in 16 pixels only.
  const char* own = nullptr;
  QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
  switch (command) {
    case TCommand::NewParameters:
      pixmap = QStyle::SP_FileIcon;
      break;
    case TCommand::OpenParameters:
      pixmap = QStyle::SP_DialogOpenButton;
      break;
    case TCommand::Download:
      pixmap = QStyle::SP_ArrowDown;
      break;
    case TCommand::Upload:
      pixmap = QStyle::SP_ArrowUp;
      break;
    case TCommand::PrintParameters:
      own = "print";
      break;
    case TCommand::Setup:
      own = "setup";
      pixmap = QStyle::SP_ComputerIcon;
      break;
    case TCommand::StopMeasuring:
      pixmap = QStyle::SP_MediaStop;
      break;
    case TCommand::StartMeasuring:
      pixmap = QStyle::SP_MediaPlay;
      break;
    case TCommand::OpenProtocols:
      own = "protocols";
      pixmap = QStyle::SP_DirOpenIcon;
      break;
    case TCommand::StartMerivo:
      own = "merivo";
      pixmap = QStyle::SP_DesktopIcon;
      break;
    case TCommand::Teach:
      own = "teach";
      break;
    case TCommand::Statistics:
      pixmap = QStyle::SP_FileDialogListView;
      break;
    case TCommand::SaveProtocol:
      pixmap = QStyle::SP_DialogSaveButton;
      break;
    case TCommand::Help:
      pixmap = QStyle::SP_MessageBoxQuestion;
      break;
    case TCommand::About:
      pixmap = QStyle::SP_MessageBoxInformation;
      break;
    case TCommand::Parametrise:
      pixmap = QStyle::SP_FileDialogDetailedView;
      break;
    case TCommand::Properties:
      pixmap = QStyle::SP_FileDialogInfoView;
      break;
    case TCommand::Search:
      pixmap = QStyle::SP_BrowserReload;
      break;
    case TCommand::Delete:
      pixmap = QStyle::SP_TrashIcon;
      break;
    default:
      return {};
  }
  if (own != nullptr) {
    QIcon icon = AppIcon(QString::fromLatin1(own));
    if (!icon.isNull()) {
      return icon;
    }
  }
  // No stock picture says "print" or "teach": rather none than a wrong one.
  if (pixmap == QStyle::SP_CustomBase) {
    return {};
  }
  return IconInBarSize(style()->standardIcon(pixmap), kToolBarIconSize);
}

void TMainForm::CreateActions() {
  for (int i = 0; i < kMainControlCount; ++i) {
    const auto control = static_cast<TMainControl>(i);
    const TControlInfo& info = ControlInfo(control);
    if (info.Kind != TControlKind::Menu && info.Kind != TControlKind::Popup &&
        info.Kind != TControlKind::Tool) {
      continue;
    }
    auto* action = new QAction(this);
    action->setCheckable(TMainState::Checkable(control));
    if (info.Shortcut[0] != '\0') {
      action->setShortcut(QKeySequence(QString::fromLatin1(info.Shortcut)));
      // Shortcuts act wherever the focus is inside the main window.
      action->setShortcutContext(Qt::WindowShortcut);
    }
    action->setIcon(CommandIcon(info.Command));
    if (control != C::MenuDeviceList) {
      connect(action, &QAction::triggered, this, [this, control] { RunCommand(control); });
    }
    actions_[static_cast<std::size_t>(i)] = action;
  }
}

void TMainForm::CreateMenus() {
  for (int i = 0; i < static_cast<int>(TMainMenu::Count); ++i) {
    menus_[static_cast<std::size_t>(i)] = menuBar()->addMenu(QString());
  }
  const auto menu = [this](TMainMenu m) { return menus_[static_cast<std::size_t>(m)]; };
  const auto add = [this](QMenu* target, std::initializer_list<C> controls) {
    for (const C control : controls) {
      if (control == C::Count) {
        target->addSeparator();
      } else {
        target->addAction(Action(control));
      }
    }
  };
  constexpr C kSeparator = C::Count;

  add(menu(TMainMenu::File), {C::MenuNew, C::MenuOpen, kSeparator, C::MenuDownload, C::MenuUpload,
                              kSeparator, C::MenuPrint, kSeparator});
  DeviceListMenu = new QMenu(this);
  Action(C::MenuDeviceList)->setMenu(DeviceListMenu);
  add(DeviceListMenu,
      {C::MenuReloadList, C::MenuSaveList, C::MenuOpenOtherList, C::MenuSaveListAs});
  add(menu(TMainMenu::File), {C::MenuDeviceList, kSeparator, C::MenuQuit});
  add(menu(TMainMenu::Edit), {C::MenuDelete, kSeparator, C::MenuSetup});
  add(menu(TMainMenu::Measuring),
      {C::MenuStop, C::MenuStart, kSeparator, C::MenuProtocols, kSeparator, C::MenuMerivo});
  add(menu(TMainMenu::Special),
      {C::MenuTeach, C::MenuStatistics, C::MenuSaveProtocol, kSeparator, C::MenuCommandLine,
       C::MenuLogging, kSeparator, C::MenuRaiseError});
  add(menu(TMainMenu::Help), {C::MenuHelp, kSeparator, C::MenuAbout});

  PopupMenu = new QMenu(this);
  add(PopupMenu, {C::PopupParametrise, C::PopupProperties, C::PopupNewAddress, kSeparator,
                  C::PopupBackup, C::PopupRestore, kSeparator, C::PopupTeach, C::PopupStatistics,
                  C::PopupSaveProtocol, kSeparator, C::PopupDelete});
}

void TMainForm::CreateToolBar() {
  QToolBar* bar = addToolBar(QString());
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setMovable(false);
  bar->setIconSize(QSize(kToolBarIconSize, kToolBarIconSize));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (const C control :
       {C::ToolNew, C::ToolOpen, C::Count, C::ToolDownload, C::ToolUpload, C::Count, C::ToolSetup,
        C::Count, C::ToolStop, C::ToolStart, C::Count, C::ToolProtocols, C::Count, C::ToolHelp}) {
    if (control == C::Count) {
      bar->addSeparator();
    } else {
      bar->addAction(Action(control));
    }
  }
}

void TMainForm::CreateSidebar() {
  SidebarControl = new QToolBox;
  SidebarControl->setObjectName(QStringLiteral("Sidebar"));
  SidebarControl->setMinimumWidth(kSidebarMinimumWidth);
  SidebarControl->setMaximumWidth(kSidebarDragLimit);
  for (int g = 0; g < kSidebarGroupCount; ++g) {
    auto* page = new QListWidget;
    page->setFrameShape(QFrame::NoFrame);
    page->setViewMode(QListView::ListMode);
    page->setIconSize(QSize(kSidebarIconSize, kSidebarIconSize));
    page->setSpacing(2);
    page->setSelectionMode(QAbstractItemView::NoSelection);
    page->setFocusPolicy(Qt::NoFocus);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hovering shows the item's hint in the hint line.
    page->setMouseTracking(true);
    new TSidebarTipFilter(page);
    // The page blends into the bar rather than looking like an input list.
    QPalette palette = page->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    page->setPalette(palette);
    for (const TSidebarItem& item : kSidebarItems) {
      if (static_cast<int>(item.Group) != g) {
        continue;
      }
      auto* entry =
          new QListWidgetItem(CommandIcon(ControlInfo(item.Twin).Command), QString(), page);
      sidebarItems_.emplace_back(entry, &item);
    }
    // Dispatch goes by the caption the user clicked, as with the bar's items.
    connect(page, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* entry) { SidebarItemClick(entry->text()); });
    SidebarControl->addItem(page, QString());
  }
  SidebarControl->setCurrentIndex(static_cast<int>(kSidebarOpenGroup));
}

int TMainForm::SidebarWidthWanted() const {
  int widest = 0;
  int chrome = 0;
  for (int g = 0; g < SidebarControl->count(); ++g) {
    const auto* page = static_cast<QListWidget*>(SidebarControl->widget(g));
    widest = std::max(widest, page->sizeHintForColumn(0));
    chrome = std::max(chrome, 2 * page->spacing() + 2 * page->frameWidth());
  }
  const QFontMetrics metrics = SidebarControl->fontMetrics();
  for (int g = 0; g < SidebarControl->count(); ++g) {
    // The group buttons carry an arrow before their caption.
    widest = std::max(
        widest, metrics.horizontalAdvance(SidebarControl->itemText(g)) + 3 * metrics.height());
  }
  // Some air keeps the longest caption off the splitter.
  return widest + chrome + 2 * SidebarControl->frameWidth() + metrics.averageCharWidth() * 2;
}

void TMainForm::FitSidebar() {
  // The device list keeps its columns whole; the sidebar takes what is left,
  // up to the width of its longest caption, and cut captions show as tips.
  int listWanted = DeviceViewControl->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                   2 * DeviceViewControl->frameWidth() + 8;
  for (const TDeviceColumnLayout& column : kDeviceColumnLayout) {
    listWanted += column.Width;
  }
  const int total = SidebarSplitter->width() - SidebarSplitter->handleWidth();
  const int width = std::clamp(std::min(SidebarWidthWanted(), total - listWanted),
                               kSidebarMinimumWidth, kSidebarMaximumWidth);
  SidebarSplitter->setSizes({width, std::max(total - width, 0)});
}

void TMainForm::CreateCentralArea() {
  DeviceViewControl = new QTreeView;
  DeviceViewControl->setObjectName(QStringLiteral("DeviceView"));
  DeviceViewControl->setModel(&model_);
  DeviceViewControl->setItemDelegate(new TDeviceItemDelegate(DeviceViewControl));
  DeviceViewControl->setRootIsDecorated(false);
  DeviceViewControl->setItemsExpandable(false);
  DeviceViewControl->setUniformRowHeights(true);
  DeviceViewControl->setAllColumnsShowFocus(true);
  DeviceViewControl->setSelectionBehavior(QAbstractItemView::SelectRows);
  DeviceViewControl->setSelectionMode(QAbstractItemView::SingleSelection);
  DeviceViewControl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DeviceViewControl->setSortingEnabled(false);
  DeviceViewControl->setContextMenuPolicy(Qt::CustomContextMenu);
  DeviceViewControl->header()->setSectionsClickable(false);
  DeviceViewControl->header()->setSectionsMovable(false);
  // The last column grows into spare room so that long storage texts show whole.
  DeviceViewControl->header()->setStretchLastSection(true);
  for (int column = 0; column < kDeviceColumnCount; ++column) {
    DeviceViewControl->setColumnWidth(column, kDeviceColumnLayout[column].Width);
  }
  DeviceViewControl->viewport()->installEventFilter(this);
  DeviceViewControl->installEventFilter(this);
  connect(DeviceViewControl->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMainForm::DeviceViewSelectionChanged);
  // A reset drops the selection without telling the selection model's users.
  connect(&model_, &QAbstractItemModel::modelReset, this, &TMainForm::DeviceViewSelectionChanged);
  connect(&model_, &QAbstractItemModel::rowsRemoved, this, &TMainForm::DeviceViewSelectionChanged);
  // The device operations change the model directly; the window adds the
  // sound and keeps the status bar's count and modified mark current.
  connect(&model_, &TDeviceListModel::InstrumentFound, this, [this] { PlaySound(TSound::Found); });
  connect(&model_, &TDeviceListModel::ListChanged, this, &TMainForm::UpdateStatusBar);
  connect(DeviceViewControl, &QTreeView::doubleClicked, this,
          [this] { RunCommand(C::PopupProperties); });
  connect(DeviceViewControl, &QWidget::customContextMenuRequested, this,
          &TMainForm::DeviceViewContextMenu);
  widgets_[static_cast<std::size_t>(C::DeviceView)] = DeviceViewControl;

  HintLine = new QLabel;
  HintLine->setObjectName(QStringLiteral("HintLine"));
  HintLine->setTextFormat(Qt::PlainText);
  HintLine->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  HintLine->setMinimumHeight(HintLine->fontMetrics().height() + 6);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  for (const C control : {C::ButtonSearch, C::ButtonProperty, C::ButtonParam, C::ButtonBackup}) {
    auto* button = new QPushButton;
    button->setIcon(CommandIcon(ControlInfo(control).Command));
    button->setMinimumWidth(130);
    connect(button, &QPushButton::clicked, this, [this, control] { RunCommand(control); });
    button->installEventFilter(this);
    buttons->addWidget(button);
    widgets_[static_cast<std::size_t>(control)] = button;
  }
  SearchProgress = new QProgressBar;
  SearchProgress->setObjectName(QStringLiteral("SearchProgress"));
  SearchProgress->setRange(0, 100);
  SearchProgress->hide();
  buttons->addWidget(SearchProgress, 1);
  buttons->addStretch();

  auto* right = new QWidget;
  auto* layout = new QVBoxLayout(right);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(DeviceViewControl, 1);
  layout->addWidget(HintLine);
  layout->addLayout(buttons);

  SidebarSplitter = new QSplitter(Qt::Horizontal);
  SidebarSplitter->setChildrenCollapsible(false);
  SidebarSplitter->addWidget(SidebarControl);
  SidebarSplitter->addWidget(right);
  SidebarSplitter->setStretchFactor(1, 1);
  SidebarSplitter->setSizes({kSidebarMinimumWidth, kMinimumListWidth});
  // Once the operator has placed the splitter, the window leaves it there.
  connect(SidebarSplitter, &QSplitter::splitterMoved, this, [this] { sidebarPlaced_ = true; });
  setCentralWidget(SidebarSplitter);
}

void TMainForm::CreateStatusBar() {
  for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
    auto* panel = new QLabel;
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    if (i < kStatusPanelWidths.size()) {
      panel->setFixedWidth(kStatusPanelWidths[i]);
      statusBar()->addWidget(panel);
    } else {
      statusBar()->addWidget(panel, 1);
    }
    statusPanels_[i] = panel;
  }
}

void TMainForm::Retranslate() {
  for (int i = 0; i < static_cast<int>(TMainMenu::Count); ++i) {
    menus_[static_cast<std::size_t>(i)]->setTitle(MainMenuCaption(static_cast<TMainMenu>(i)));
  }
  for (int i = 0; i < kMainControlCount; ++i) {
    const auto control = static_cast<TMainControl>(i);
    const QString hint = ControlHint(control);
    if (QAction* action = actions_[static_cast<std::size_t>(i)]) {
      action->setText(ControlCaption(control));
      action->setStatusTip(hint);
    } else if (QWidget* widget = widgets_[static_cast<std::size_t>(i)]) {
      widget->setStatusTip(hint);
      if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(ControlCaption(control));
      }
    }
  }
  for (int g = 0; g < kSidebarGroupCount; ++g) {
    SidebarControl->setItemText(g, SidebarGroupCaption(static_cast<TSidebarGroup>(g)));
  }
  for (const auto& [entry, item] : sidebarItems_) {
    entry->setText(SidebarItemCaption(item->Entry));
    entry->setStatusTip(ControlHint(item->Twin));
  }
  FitSidebar();
  model_.Retranslate();
  UpdateStatusBar();
}
