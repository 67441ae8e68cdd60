#include "app/memory_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>

#include "support/temp_folder.h"

namespace {

class MemoryFormTest : public ::testing::Test {
 protected:
  MemoryFormTest()
      : sysLog_("Trivalon", "station"),
        crash_("Trivalon"),
        session_(sysLog_, snoopy_, crash_, desktop_.Path().string() + "/"),
        form_(session_, [] { return TSystemTime{2024, 3, 5, 15, 9, 30, 5, 0}; }) {}

  TTempFolder desktop_;
  TSysLog sysLog_;
  TSnoopyWriter snoopy_;
  TCrashReporter crash_;
  TLoggingSession session_;
  TMemoryForm form_;
};

}  // namespace

TEST_F(MemoryFormTest, EveryShowPresetsNameAndLevel) {
  form_.EditName->setText(QStringLiteral("other"));
  form_.ComboLevel->setCurrentIndex(2);
  form_.Preset();
  EXPECT_EQ(form_.EditName->text(), QStringLiteral("OKTA20240315T093005"));
  EXPECT_EQ(form_.Request().level, 7);
  EXPECT_TRUE(form_.Request().sysLog);
  EXPECT_TRUE(form_.Request().snoopy);
  EXPECT_FALSE(form_.Request().sendMail);
}

TEST_F(MemoryFormTest, DependentFieldsFollowTheirSwitches) {
  EXPECT_FALSE(form_.EditMail->isEnabled());
  form_.CheckMail->setChecked(true);
  EXPECT_TRUE(form_.EditMail->isEnabled());
  form_.CheckCrash->setChecked(false);
  EXPECT_FALSE(form_.EditMail->isEnabled());
  EXPECT_FALSE(form_.CheckReportNow->isEnabled());
  form_.CheckSysLog->setChecked(false);
  EXPECT_FALSE(form_.ComboLevel->isEnabled());
  EXPECT_FALSE(form_.EditHost->isEnabled());
}

TEST_F(MemoryFormTest, OkStartsTheRecordingsOnTheDesktopAndStopEndsThem) {
  form_.Preset();
  form_.CheckReportNow->setChecked(false);
  form_.ButtonOKClick();
  EXPECT_TRUE(snoopy_.Recording());
  EXPECT_TRUE(std::filesystem::exists(desktop_.Path() / "OKTA20240315T093005.spy"));
  form_.StopLogging();
  EXPECT_FALSE(snoopy_.Recording());
  EXPECT_EQ(sysLog_.FileMask(), 0);
}
