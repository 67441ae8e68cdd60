#include "message/event_list_form.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "message/event_text.h"

TEventListForm::TEventListForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("EventListForm"));
  setWindowTitle(QStringLiteral("Q-DAS (qs-STAT) Ereignis-Liste"));
  setAttribute(Qt::WA_DeleteOnClose);

  EventText = new QPlainTextEdit(this);
  EventText->setObjectName(QStringLiteral("EventText"));
  EventText->setReadOnly(true);
  // Wrapping would break the dashed lines and the columns of the events.
  EventText->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) {
    // The system's fixed font brings a size of its own; the list keeps the
    // application's, as every window of the main program does.
    const QFont base = EventText->font();
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0) {
      font.setPointSizeF(base.pointSizeF());
    } else {
      font.setPixelSize(base.pixelSize());
    }
  }
  EventText->setFont(font);

  ButtonClose = new QPushButton(QStringLiteral("Beenden"), this);
  ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  connect(ButtonClose, &QPushButton::clicked, this, &TEventListForm::CB_Close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(EventText);
  layout->addLayout(buttons);

  // Wide enough for a dashed line without scrolling sideways.
  const int columns = static_cast<int>(kEventSeparatorLength) + 2;
  const int textWidth =
      EventText->fontMetrics().horizontalAdvance(QString(columns, QLatin1Char('-')));
  resize(textWidth + layout->contentsMargins().left() + layout->contentsMargins().right() +
             EventText->verticalScrollBar()->sizeHint().width() + 2 * EventText->frameWidth(),
         480);
}

void TEventListForm::SetText(const QString& text) {
  EventText->clear();
  EventText->setPlainText(text);
}

QString TEventListForm::Text() const {
  return EventText->toPlainText();
}

void TEventListForm::CB_Close() {
  close();
}
