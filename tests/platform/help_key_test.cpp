/*
 * Tests the application-wide key filter behind F1. It must accept the F1 ShortcutOverride, report
 * the topic stored in the dialog property of the focused field, and ignore other keys. HelpTopicOf
 * must give -1 for a widget without a topic and for null.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

#include "platform/help_key_ui.h"

TEST(HelpKey, F1OpensTheTopicOfTheNearestWindowUpTheChain) {
  std::vector<int> opened;
  // Each topic the filter opens is appended here, so the final comparison proves that F1 opened
  // one topic and F2 opened none.
  THelpKeyFilter filter([&opened](int topic) { opened.push_back(topic); });
  qApp->installEventFilter(&filter);

  QDialog dialog;
  dialog.setProperty(kHelpTopicProperty, kHelpSetupInterfaces);
  auto* field = new QLineEdit(&dialog);
  dialog.show();
  field->setFocus();
  QApplication::setActiveWindow(&dialog);

  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(field, &override);
  EXPECT_TRUE(override.isAccepted());  // keeps a menu shortcut on F1 quiet
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(field, &press);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  QApplication::sendEvent(field, &other);
  EXPECT_EQ(opened, std::vector<int>{kHelpSetupInterfaces});

  qApp->removeEventFilter(&filter);
}

TEST(HelpKey, TopicOfAWidgetWithoutOneIsNone) {
  QWidget plain;
  EXPECT_EQ(HelpTopicOf(&plain), -1);
  EXPECT_EQ(HelpTopicOf(nullptr), -1);
}
