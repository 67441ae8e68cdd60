/*
 * A non-modal, stay-on-top dialog that mirrors TProtocolBatch's view. The batch calls UpdateView
 * after every change and pumps Qt events between steps, so the window repaints and its button
 * stays usable while transfers run. The destructor clears both callbacks so the batch never calls
 * into a destroyed window.
 */
#include "comm/protocol_form.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProtocolForm::TProtocolForm(TProtocolBatch& batch, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::CustomizeWindowHint),
      batch_(batch) {
  setObjectName(QStringLiteral("ProtocolForm"));
  setModal(false);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setTextVisible(false);
  LabelError = new QLabel(this);
  MemoWarnings = new QPlainTextEdit(this);
  MemoWarnings->setReadOnly(true);
  ButtonCancel = new QPushButton(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ProgressBar);
  layout->addWidget(LabelError);
  layout->addWidget(MemoWarnings, 1);
  layout->addWidget(ButtonCancel, 0, Qt::AlignHCenter);
  setMinimumWidth(360);
  connect(ButtonCancel, &QPushButton::clicked, this, &TProtocolForm::ButtonCancelClick);

  batch_.SetViewChanged([this] { UpdateView(); });
  // Lets the window repaint and the cancel button work between transfers.
  batch_.SetProcessEvents([] { QCoreApplication::processEvents(); });
  UpdateView();
}

TProtocolForm::~TProtocolForm() {
  batch_.SetViewChanged({});
  batch_.SetProcessEvents({});
}

void TProtocolForm::ButtonCancelClick() {
  batch_.ButtonClick();
}

// Escape and closing the window take the same path as the button, and the window is hidden only
// when the view says so.
void TProtocolForm::reject() {
  batch_.ButtonClick();
}

void TProtocolForm::UpdateView() {
  const TProtocolView& view = batch_.View();
  setWindowTitle(view.Caption);
  ProgressBar->setVisible(view.ProgressVisible);
  // The range is at least 0..1, so a batch started with zero steps still gets a valid bar.
  ProgressBar->setRange(0, std::max(view.ProgressMax, 1));
  ProgressBar->setValue(std::min(view.Progress, ProgressBar->maximum()));
  LabelError->setText(view.ErrorText);
  ButtonCancel->setText(view.ButtonCaption);
  MemoWarnings->setVisible(view.WarningsVisible);
  // setPlainText replaces the whole document, so it runs only when the joined list differs.
  if (MemoWarnings->toPlainText() != view.Warnings.join(QLatin1Char('\n'))) {
    MemoWarnings->setPlainText(view.Warnings.join(QLatin1Char('\n')));
  }
  setFixedHeight(view.FullHeight ? kFullHeight : kCompactHeight);
  // Visibility follows view.Showing and changes only when the two disagree.
  if (view.Showing && !isVisible()) {
    show();
  } else if (!view.Showing && isVisible()) {
    hide();
  }
}
