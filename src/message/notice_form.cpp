/*
 * The notice window of Message. Opening the list checks the file again, trims it, reads it and
 * converts it with EventDisplayText while a slider shows the progress, then fills a fresh
 * TEventListForm. SetBusy brackets that work: it sets busy_, disables the buttons, shows the
 * progress row and puts up the wait cursor. closeEvent refuses to close the window while busy_ is
 * set. Every way out (the quit button, closing the window, a missing or unreadable file) emits
 * ProgramEnd and leaves the actual ending to whoever is connected to it.
 */
#include "message/notice_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <initializer_list>

#include "common/ansi.h"
#include "message/event_list_form.h"
#include "message/event_text.h"
#include "message/message_start.h"

namespace {

// Shown and hidden during the preparation without the window changing size.
void KeepSpaceWhenHidden(QWidget* widget) {
  // The layout keeps counting a hidden widget, so the sizeHint taken at the end of the constructor
  // already has room for the progress row.
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
  widget->hide();
}

}  // namespace

TNoticeForm::TNoticeForm(const TEventFile& events, IMessagePrompts& prompts,
                         const QString& helpFile, QWidget* parent)
    : QWidget(parent), events_(events), prompts_(prompts), helpFile_(helpFile) {
  // The resources live in a static library; nothing else would pull them in.
  Q_INIT_RESOURCE(message);

  setObjectName(QStringLiteral("NoticeForm"));
  setWindowTitle(QStringLiteral("Q-DAS (qs-STAT) Ereignisanzeige zu Trivalon 6148"));

  Picture = new QLabel(this);
  Picture->setObjectName(QStringLiteral("Picture"));
  Picture->setPixmap(QPixmap(QStringLiteral(":/message/notice.png")));
  Picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  LabelEvent = new QLabel(QStringLiteral("Ereignis im Q-DAS Plug-In ! "), this);
  LabelEvent->setObjectName(QStringLiteral("LabelEvent"));
  QFont eventFont = LabelEvent->font();
  eventFont.setBold(true);
  // The label is 1.4 times its default point size, e.g. 9 pt becomes 12.6 pt.
  eventFont.setPointSizeF(eventFont.pointSizeF() * 1.4);
  LabelEvent->setFont(eventFont);

  LabelDetails = new QLabel(
      QStringLiteral("Für Details drücken Sie bitte\ndie Taste 'Ereignisliste öffnen'."), this);
  LabelDetails->setObjectName(QStringLiteral("LabelDetails"));

  LabelProgress = new QLabel(QStringLiteral("Fortschritt:"), this);
  LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
  Progress = new QSlider(Qt::Horizontal, this);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setRange(0, 100);
  Progress->setTickPosition(QSlider::TicksBelow);
  Progress->setTickInterval(10);
  // An indicator: the user cannot move it.
  Progress->setAttribute(Qt::WA_TransparentForMouseEvents);
  Progress->setFocusPolicy(Qt::NoFocus);
  LabelWait = new QLabel(QStringLiteral("Bitte warten ..."), this);
  LabelWait->setObjectName(QStringLiteral("LabelWait"));
  for (QWidget* widget : std::initializer_list<QWidget*>{LabelProgress, Progress, LabelWait}) {
    KeepSpaceWhenHidden(widget);
  }

  ButtonOpen = new QPushButton(QStringLiteral("Ereignisliste öffnen"), this);
  ButtonOpen->setObjectName(QStringLiteral("ButtonOpen"));
  // The Enter key triggers "Ereignisliste öffnen".
  ButtonOpen->setDefault(true);
  ButtonQuit = new QPushButton(QStringLiteral("Schließen"), this);
  ButtonQuit->setObjectName(QStringLiteral("ButtonQuit"));
  ButtonHelp = new QPushButton(QStringLiteral("Hilfe"), this);
  ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
  connect(ButtonOpen, &QPushButton::clicked, this, &TNoticeForm::CB_OpenFile);
  connect(ButtonQuit, &QPushButton::clicked, this, &TNoticeForm::CB_Quit);
  connect(ButtonHelp, &QPushButton::clicked, this, &TNoticeForm::CB_Help);

  auto* texts = new QVBoxLayout;
  texts->addWidget(LabelEvent);
  texts->addSpacing(8);
  texts->addWidget(LabelDetails);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(Picture);
  top->addSpacing(12);
  top->addLayout(texts, 1);

  auto* progress = new QHBoxLayout;
  progress->addWidget(LabelProgress);
  progress->addWidget(Progress, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonOpen);
  buttons->addWidget(ButtonQuit);
  buttons->addStretch();
  buttons->addWidget(ButtonHelp);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->addLayout(top);
  layout->addSpacing(12);
  layout->addLayout(progress);
  layout->addWidget(LabelWait);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // The window is at least 440 pixels wide, and its height comes from the layout, which includes
  // the hidden progress row.
  setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}

void TNoticeForm::CB_OpenFile() {
  // One list window at a time: a fresh one replaces the last.
  delete eventList_;
  // The list is created before the file checks, so an early return still leaves a new, unshown
  // list window behind.
  eventList_ = new TEventListForm(this);

  // The file may have gone since the start, so it is checked again, and a missing file ends the
  // program.
  if (!events_.Exists()) {
    ShowNoEvents(prompts_);
    emit ProgramEnd();
    return;
  }

  SetBusy(true);
  // A failed trim leaves the file whole; the list then simply shows more.
  QString problem;
  // Only a Failed trim is shown to the user; TrimmedInPlace goes to the log alone.
  switch (events_.Trim(&problem)) {
    case TEventTrim::TrimmedInPlace:
      prompts_.LogFailure(QStringLiteral("%1: not replaced in one step (%2), trimmed in place")
                              .arg(QDir::toNativeSeparators(events_.Path()), problem));
      break;
    case TEventTrim::Failed:
      prompts_.LogFailure(QStringLiteral("%1: not trimmed (%2)")
                              .arg(QDir::toNativeSeparators(events_.Path()), problem));
      prompts_.Beep();
      prompts_.MessageBox(
          kTrimFailedCaption.toString(),
          kTrimFailedText.toString().arg(QDir::toNativeSeparators(events_.Path()), problem));
      break;
    case TEventTrim::Untouched:
    case TEventTrim::Trimmed:
      break;
  }
  // The file is read after the trim, so the list shows the trimmed content. Busy is cleared before
  // the message box so that the window can close afterwards.
  const std::optional<std::string> text = events_.Read();
  if (!text) {
    SetBusy(false);
    ShowNoEvents(prompts_);
    emit ProgramEnd();
    return;
  }
  // processEvents repaints the slider during the long conversion. While it runs, the disabled
  // buttons and the busy_ check in closeEvent keep the user from re-entering this method or
  // closing the window.
  const std::string display = EventDisplayText(*text, [this](int percent) {
    Progress->setValue(percent);
    QCoreApplication::processEvents();
  });
  SetBusy(false);
  // The list is checked again because events were processed during the conversion.
  if (eventList_ != nullptr) {
    // The display text holds the file's Windows-1252 bytes and is converted with AnsiToQString.
    eventList_->SetText(AnsiToQString(display));
    eventList_->show();
  }
}

void TNoticeForm::CB_Quit() {
  emit ProgramEnd();
}

void TNoticeForm::CB_Help() {
  // If the page is missing or cannot be opened, the user gets one beep and a message.
  if (!prompts_.OpenPage(helpFile_)) {
    prompts_.Beep();
    prompts_.MessageBox(QStringLiteral("Hilfe"),
                        QStringLiteral("Die Hilfe konnte nicht geöffnet werden."));
  }
}

void TNoticeForm::closeEvent(QCloseEvent* event) {
  // The list is being prepared inside this window's own call; leaving now
  // would pull the window out from under it.
  if (busy_) {
    event->ignore();
    return;
  }
  event->accept();
  // Accepting the close ends the program, just as the quit button does.
  emit ProgramEnd();
}

void TNoticeForm::SetBusy(bool busy) {
  busy_ = busy;
  ButtonOpen->setEnabled(!busy);
  ButtonQuit->setEnabled(!busy);
  LabelProgress->setVisible(busy);
  Progress->setVisible(busy);
  LabelWait->setVisible(busy);
  // The slider starts at 0 on each run. Override cursors stack, and CB_OpenFile pairs each
  // SetBusy(true) with a SetBusy(false) on both of its paths.
  if (busy) {
    Progress->setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}
