/*
 * Drives the dialog that starts the system log, the snoopy recording and crash reporting through a
 * shared TLoggingSession. Preset fills a dated name and the default level from the injected clock.
 * The switches enable their dependent fields. OK starts the recordings in the session's folder and
 * StopLogging ends them, while a start that fails keeps the dialog open.
 */
#include "app/memory_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>

#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "support/temp_folder.h"

namespace {

class MemoryFormTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so home_ exists before Desktop() is read for the
  // session's folder, and the log, writer, reporter and prompts exist before the session. The
  // clock's fields 2024, 3, 15, 9, 30 and 5 appear in the preset name as 20240315T093005; the
  // third field does not appear at all.
  MemoryFormTest()
      : sysLog_("Trivalon", "station"),
        crash_("Trivalon"),
        session_(sysLog_, snoopy_, crash_, Desktop().string() + "/", prompts_),
        form_(session_, [] { return TSystemTime{2024, 3, 5, 15, 9, 30, 5, 0}; }) {}

  // Not there yet: the first recording makes it.
  std::filesystem::path Desktop() const { return home_.Path() / "Desktop"; }

  TTempFolder home_;
  TSysLog sysLog_;
  TSnoopyWriter snoopy_;
  TCrashReporter crash_;
  TScriptedPrompts prompts_;
  TLoggingSession session_;
  TMemoryForm form_;
};

}  // namespace

TEST_F(MemoryFormTest, EveryShowPresetsNameAndLevel) {
  form_.EditName->setText(QStringLiteral("other"));
  form_.ComboLevel->setCurrentIndex(2);
  form_.Preset();
  // Preset overwrites the edited name and level index 2. It leaves level 7, the system log and
  // snoopy on, and mail off.
  EXPECT_EQ(form_.EditName->text(), QStringLiteral("OKTA20240315T093005"));
  EXPECT_EQ(form_.Request().level, 7);
  EXPECT_TRUE(form_.Request().sysLog);
  EXPECT_TRUE(form_.Request().snoopy);
  EXPECT_FALSE(form_.Request().sendMail);
}

TEST_F(MemoryFormTest, DependentFieldsFollowTheirSwitches) {
  // The mail field needs both the crash and mail switches on; the level and host fields need the
  // system log switch.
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
  EXPECT_EQ(form_.result(), QDialog::Accepted);
  EXPECT_TRUE(snoopy_.Recording());
  // The .spy file takes the preset name, and this start creates the desktop folder.
  EXPECT_TRUE(std::filesystem::exists(Desktop() / "OKTA20240315T093005.spy"));
  form_.StopLogging();
  EXPECT_FALSE(snoopy_.Recording());
  EXPECT_EQ(sysLog_.FileMask(), 0);
}

TEST_F(MemoryFormTest, LevelListShowsTheSeverityTexts) {
  // With no translator the list shows its German texts, one per level, so an entry's index is its
  // level.
  SetProgramTranslator(nullptr);
  TMemoryForm form(session_, [] { return TSystemTime{2024, 3, 5, 15, 9, 30, 5, 0}; });
  ASSERT_EQ(form.ComboLevel->count(), 8);
  EXPECT_EQ(form.ComboLevel->itemText(0), QStringLiteral("0 - Nur Notfälle"));
  EXPECT_EQ(form.ComboLevel->itemText(7), QStringLiteral("7 - Debug-Informationen"));
  form.Preset();
  EXPECT_EQ(form.ComboLevel->currentText(), QStringLiteral("7 - Debug-Informationen"));
  form.ComboLevel->setCurrentIndex(3);
  EXPECT_EQ(form.Request().level, 3);
}

// The desktop cannot be made: the operator is warned, the dialog stays for
// another try, and cancelling it tells the main window nothing started.
TEST_F(MemoryFormTest, RefusedStartKeepsTheDialogOpenAndReportsNothingStarted) {
  // An empty file in the desktop's place keeps the folder from being made.
  WriteFileBytes(Desktop(), "");
  bool openAfterOk = false;
  // Execute runs a modal loop, so the OK press and the reject are queued to run inside it.
  QTimer::singleShot(0, &form_, [this, &openAfterOk] {
    form_.ButtonOKClick();
    openAfterOk = form_.isVisible();
    form_.reject();
  });
  EXPECT_FALSE(form_.Execute());
  EXPECT_TRUE(openAfterOk);
  EXPECT_FALSE(snoopy_.Recording());
  EXPECT_EQ(sysLog_.FileMask(), 0);
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].icon, TPromptIcon::Warning);
}
