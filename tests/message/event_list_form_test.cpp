#include "message/event_list_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPlainTextEdit>

namespace {

// Courier New where it exists, else the system's fixed font; either way in
// the size of every other window's text.
TEST(EventListForm, FixedPitchTextInTheApplicationsSize) {
  TEventListForm form;
  const auto* text = form.findChild<QPlainTextEdit*>(QStringLiteral("EventText"));
  ASSERT_NE(text, nullptr);
  const QFont application = QApplication::font();
  EXPECT_EQ(text->font().pointSizeF(), application.pointSizeF());
  EXPECT_EQ(text->font().pixelSize(), application.pixelSize());
  EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());
}

}  // namespace
