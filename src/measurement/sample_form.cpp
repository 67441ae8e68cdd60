#include "measurement/sample_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

#include "platform/help_topics.h"
#include "platform/translation.h"

namespace {

QTableView* NewListView(QAbstractItemModel* model, QWidget* parent) {
  auto* view = new QTableView(parent);
  view->setModel(model);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->verticalHeader()->hide();
  view->setShowGrid(false);
  view->horizontalHeader()->setStretchLastSection(true);
  view->setWordWrap(false);
  return view;
}

}  // namespace

TSampleForm::TSampleForm(TSampleContext context, THelpTopicOpener help, QWidget* parent)
    : QDialog(parent),
      session_(std::make_unique<TSampleSession>(std::move(context))),
      help_(std::move(help)) {
  setObjectName(QStringLiteral("SampleForm"));
  setProperty(kHelpTopicProperty, kHelpSample);
  setModal(false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  session_->SetView(this);
  CreateControls();

  SampleTimer.setInterval(kSampleTimerMs);
  connect(&SampleTimer, &QTimer::timeout, this, &TSampleForm::SampleTimerTimer);
  connect(session_.get(), &TSampleSession::StatusChanged, this,
          [this](int panel, const QString& text) {
            statusPanels_.at(static_cast<std::size_t>(panel))->setText(text);
          });
  connect(session_.get(), &TSampleSession::PausedChanged, this, &TSampleForm::ApplyPaused);
  connect(session_.get(), &TSampleSession::BusyChanged, this, &TSampleForm::ApplyBusy);
  connect(&session_->Actions(), &QAbstractItemModel::modelReset, this,
          &TSampleForm::ApplyActionsCaption);
  connect(&session_->Actions(), &QAbstractItemModel::rowsInserted, this,
          &TSampleForm::ApplyActionsCaption);
  for (int panel = 0; panel < 4; ++panel) {
    statusPanels_[static_cast<std::size_t>(panel)]->setText(session_->StatusText(panel));
  }
  setWindowTitle(session_->TitleText());
}

TSampleForm::~TSampleForm() {
  SampleTimer.stop();
  // The session may still call back into the window while it stops.
  session_->SetView(nullptr);
  session_->Close();
  ApplyBusy(false);
}

void TSampleForm::CreateControls() {
  auto* layout = new QVBoxLayout(this);

  ProductionView_ = NewListView(&session_->Rows(), this);
  ProductionView_->setObjectName(QStringLiteral("ProductionView"));
  ProductionView_->horizontalHeader()->setStretchLastSection(false);
  layout->addWidget(ProductionView_, 3);

  Pages_ = new QTabWidget(this);
  ActionView_ = NewListView(&session_->Actions(), Pages_);
  ActionView_->setObjectName(QStringLiteral("ActionView"));
  MessageView_ = NewListView(&session_->Messages(), Pages_);
  MessageView_->setObjectName(QStringLiteral("MessageView"));
  MessageView_->setColumnWidth(0, 150);
  ActionView_->setColumnWidth(0, 250);
  Pages_->addTab(ActionView_, session_->ActionsCaption());
  Pages_->addTab(MessageView_, Translate(QStringLiteral("Meldungen")));
  Pages_->setCurrentWidget(MessageView_);
  layout->addWidget(Pages_, 2);

  auto* buttons = new QHBoxLayout();
  ButtonClose_ = new QPushButton(Translate(QStringLiteral("Beenden")), this);
  ButtonPause_ = new QPushButton(Translate(QStringLiteral("Pause")), this);
  ButtonHelp_ = new QPushButton(Translate(QStringLiteral("Hilfe ...")), this);
  ButtonClose_->setAutoDefault(false);
  ButtonPause_->setAutoDefault(false);
  ButtonHelp_->setAutoDefault(false);
  buttons->addWidget(ButtonClose_);
  buttons->addWidget(ButtonPause_);
  buttons->addStretch(1);
  buttons->addWidget(ButtonHelp_);
  layout->addLayout(buttons);
  connect(ButtonClose_, &QPushButton::clicked, this, &QWidget::close);
  connect(ButtonPause_, &QPushButton::clicked, this, &TSampleForm::ButtonPauseClick);
  connect(ButtonHelp_, &QPushButton::clicked, this, &TSampleForm::ButtonHelpClick);

  auto* status = new QHBoxLayout();
  status->setSpacing(2);
  for (std::size_t panel = 0; panel < statusPanels_.size(); ++panel) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setFixedWidth(kSampleStatusWidths[panel]);
    label->setAlignment(panel < 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    statusPanels_[panel] = label;
    status->addWidget(label);
  }
  status->addStretch(1);
  layout->addLayout(status);
  EnableButtons(false);
  resize(820, 420);
}

QString TSampleForm::StatusText(int panel) const {
  return statusPanels_.at(static_cast<std::size_t>(panel))->text();
}

bool TSampleForm::StartSampling() {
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
  if (event->spontaneous() || session_->Running() || !session_->Active()) {
    return;
  }
  EnableButtons(true);
  session_->Showing();
  ButtonClose_->setFocus();
  if (session_->Rows().rowCount() > 0) {
    ProductionView_->selectRow(0);
  }
  ProductionView_->resizeColumnsToContents();
  SampleTimer.start();
}

void TSampleForm::closeEvent(QCloseEvent* event) {
  SampleTimer.stop();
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
  ButtonClose_->setEnabled(enabled);
  ButtonPause_->setEnabled(enabled);
  ButtonHelp_->setEnabled(enabled);
}

void TSampleForm::ButtonPauseClick() {
  session_->SetPaused(!session_->Paused());
}

void TSampleForm::ButtonHelpClick() {
  if (help_) {
    help_(kHelpSample);
  }
}

void TSampleForm::ApplyPaused(bool paused) {
  ButtonPause_->setText(paused ? Translate(QStringLiteral("Fortfahren"))
                               : Translate(QStringLiteral("Pause")));
  if (!paused) {
    setWindowTitle(session_->TitleText());
  }
}

void TSampleForm::ApplyBusy(bool busy) {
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
  Pages_->setTabText(0, session_->ActionsCaption());
}

void TSampleForm::SampleTimerTimer() {
  const TSampleSession::TTick tick = session_->Tick();
  if (isVisible()) {
    setWindowTitle(tick.Title);
  }
}
