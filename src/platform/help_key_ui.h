#pragma once

// F1 anywhere in the program opens the help topic of the focused control:
// the nearest widget, from the focus up through its parents, that carries the
// property kHelpTopicProperty. Installed once on the application.

#include <QObject>

#include "platform/help_topics.h"

class QWidget;

// The topic that F1 opens for Widget; -1 when no widget up the chain has one.
int HelpTopicOf(const QWidget* widget);

class THelpKeyFilter : public QObject {
  Q_OBJECT

 public:
  explicit THelpKeyFilter(THelpTopicOpener open, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  THelpTopicOpener open_;
};
