/*
 * Edits the help text of one evaluation window in a modal dialog whose memo refuses input that the
 * stored help text cannot hold. The memo subclass checks typed keys and pasted or dropped text
 * with FilterHelpText and a count of the room left, so typing or inserting never takes the memo
 * past kHelpTextMaxLength. Text handed in through Prepare is not checked. Execute calls Prepare,
 * runs the dialog and writes the memo's text back only when the dialog is accepted.
 */
#include "parameters/helptext_form.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "parameters/dialog_parts_form.h"
#include "parameters/help_text.h"
#include "platform/translation.h"

namespace {

// Refuses what the stored help text cannot hold, whether typed, pasted or
// dropped. Text already there when the dialog opens stays as it is.
class THelptextMemo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  // A key counts as an insertion only when its text starts with a printable character or a line
  // break. Arrows, Backspace and shortcuts carry empty or control text, so they always reach the
  // base class. Return sends "\r", which is first turned into "\n" so that it is checked as a line
  // break.
  void keyPressEvent(QKeyEvent* event) override {
    QString typed = event->text();
    typed.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const bool inserts =
        !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == QLatin1Char('\n'));
    // A refused insertion is accepted and dropped so that it goes no further. Example: with 399
    // characters and no selection, Room() is 1, so one typed letter passes and the next is
    // dropped.
    if (inserts && (FilterHelpText(typed) != typed || Room() < typed.size())) {
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

  // Pasted or dropped text is shortened rather than refused. CRLF pairs become single line breaks
  // before anything is counted, refused characters are removed, and only what fits is kept. The
  // max with 0 keeps left() from getting a negative count when the memo already holds more than
  // the limit.
  void insertFromMimeData(const QMimeData* source) override {
    if (!source->hasText()) {
      return;
    }
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text = FilterHelpText(text).left(std::max<qsizetype>(Room(), 0));
    textCursor().insertText(text);
    ensureCursorVisible();
  }

 private:
  // Characters that may still be added in place of the selection.
  qsizetype Room() const {
    // The selection will be replaced by the insertion, so its length counts as free room. Example:
    // limit 400, 390 characters in the memo and 5 selected gives 15.
    return kHelpTextMaxLength - toPlainText().size() + textCursor().selectedText().size();
  }
};

}  // namespace

THelptextForm::THelptextForm(THelpTopicOpener help, QWidget* parent)
    : TDialogBase(std::move(help), kHelpHelpText, parent) {
  setObjectName(QStringLiteral("HelptextForm"));

  Memo_ = new THelptextMemo(this);
  Memo_->setObjectName(QStringLiteral("Memo"));
  // Tab moves the focus instead of inserting a tab. With no wrapping, each visible line is one
  // memo line. The minimum size is about 60 'x' wide and one line more than kHelpTextLines tall,
  // plus 12 pixels.
  Memo_->setTabChangesFocus(true);
  Memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  const QFontMetrics metrics(Memo_->font());
  Memo_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('x')) * 60,
                        metrics.lineSpacing() * (kHelpTextLines + 1) + 12);

  QDialogButtonBox* buttons = CreateButtonRow();
  // Enter belongs to the memo (a new line); no button takes it.
  for (QPushButton* button : {ButtonOK_, ButtonCancel_, ButtonHelp_}) {
    if (button != nullptr) {
      button->setAutoDefault(false);
      button->setDefault(false);
    }
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo_);
  layout->addWidget(buttons);
}

void THelptextForm::Prepare(const QString& caption, const QString& text) {
  setWindowTitle(caption);
  Memo_->setPlainText(text);
  // Opens at the first line, not after the text, and puts the focus in the memo so that typing
  // starts there at once.
  Memo_->moveCursor(QTextCursor::Start);
  Memo_->setFocus();
}

bool THelptextForm::Execute(const QString& caption, QString& text) {
  Prepare(caption, text);
  if (exec() != QDialog::Accepted) {
    return false;
  }
  // Reached only on "OK", so a cancelled dialog leaves the caller's text untouched.
  text = Memo_->toPlainText();
  return true;
}
