#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "message/event_file.h"
#include "message/event_list_form.h"
#include "message/message_prompts.h"

class QLabel;
class QPushButton;
class QSlider;

// "Q-DAS (qs-STAT) Ereignisanzeige zu Trivalon 6148": tells the operator
// that the export plug-in had problems and opens the event list on request.
class TNoticeForm : public QWidget {
  Q_OBJECT

 public:
  TNoticeForm(const TEventFile& events, IMessagePrompts& prompts, const QString& helpFile,
              QWidget* parent = nullptr);

  // "Ereignisliste öffnen": trims the event file, prepares its text and
  // shows it in a fresh list window.
  void CB_OpenFile();
  // "Schließen"
  void CB_Quit();
  // The help button.
  void CB_Help();

  // The open list window, if any.
  TEventListForm* EventList() const { return eventList_; }

 signals:
  // The program is to end (asked by the user, or the event file vanished).
  void ProgramEnd();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetBusy(bool busy);

  const TEventFile& events_;
  IMessagePrompts& prompts_;
  QString helpFile_;
  QPointer<TEventListForm> eventList_;
  bool busy_ = false;

  QLabel* Picture;
  QLabel* LabelEvent;
  QLabel* LabelDetails;
  QLabel* LabelProgress;
  QSlider* Progress;
  QLabel* LabelWait;
  QPushButton* ButtonOpen;
  QPushButton* ButtonQuit;
  QPushButton* ButtonHelp;
};
