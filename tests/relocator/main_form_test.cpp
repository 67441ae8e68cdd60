#include "relocator/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "relocator_helpers.h"

using namespace relocator_test;

namespace {

void Press(QWidget* widget, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// The window is the whole tool: whatever has the focus, Escape closes it as
// "Cancel" does, and the tool ends with it.
TEST(RelocatorMainForm, EscapeClosesTheWindowLikeCancel) {
  TTempHome home;  // no old registry key, new folders in a temporary home
  struct TCase {
    const char* name;
    const char* control;  // null: the window itself
    bool click;           // click it instead of pressing Escape
  };
  const TCase cases[] = {
      {"window", nullptr, false},
      {"source field", "EditSource", false},
      {"new protocol folder", "EditData2", false},
      {"conflict rule", "ComboBoxConflict", false},
      {"keep old files", "CheckBoxKeep", false},
      {"result list", "Memo1", false},
      {"Execute", "ButtonMove", false},
      {"Cancel", "ButtonCancel", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    relocator::TMainForm form;
    int result = -1;
    QObject::connect(&form, &QDialog::finished, [&result](int code) { result = code; });
    form.show();
    ASSERT_TRUE(form.isVisible());
    QWidget* target =
        c.control != nullptr ? form.findChild<QWidget*>(QString::fromLatin1(c.control)) : &form;
    ASSERT_NE(target, nullptr);
    target->setFocus();
    if (c.click) {
      static_cast<QPushButton*>(target)->click();
    } else {
      Press(target, Qt::Key_Escape);
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(result, QDialog::Rejected);
  }
}

TEST(RelocatorMainForm, OtherKeysLeaveTheWindowOpen) {
  TTempHome home;
  relocator::TMainForm form;
  int result = -1;
  QObject::connect(&form, &QDialog::finished, [&result](int code) { result = code; });
  form.show();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Backspace}) {
    Press(&form, key);
  }
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(result, -1);
}

}  // namespace
