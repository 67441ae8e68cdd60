#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// "Q-DAS (qs-STAT) Ereignis-Liste": the prepared event text, read-only, in a
// fixed-pitch font so the columns and dashed lines stay aligned. Closing it
// discards it.
class TEventListForm : public QWidget {
  Q_OBJECT

 public:
  explicit TEventListForm(QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString Text() const;

  // "Beenden"
  void CB_Close();

 private:
  QPlainTextEdit* EventText;
  QPushButton* ButtonClose;
};
