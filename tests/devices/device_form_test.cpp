/*
 * Checks TDeviceForm, the modal dialog that edits one TDeviceEntry. EditStation shows it with the
 * other entries as group and duo candidates, and writes back to the entry only when OK is pressed.
 * Prepare fills the dialog without showing it, which the tests use to inspect the status picture,
 * the statistics and the pages directly. The fixture injects a question callback that records each
 * question and returns a set answer, and a help callback that records each help topic.
 */
#include "devices/device_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/chart_adapter_ui.h"
#include "platform/log_message.h"

namespace {

// Every entry made here sits at address 4; only the serial, family and firmware differ.
TDeviceEntry Entry(const std::string& serial, int family, int32_t firmware) {
  TDeviceEntry entry = NewDeviceEntry(serial, family, 4);
  entry.FirmwareVersion = firmware;
  return entry;
}

class DeviceFormTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the vectors and answer the callbacks capture
  // through this exist before the form and outlive it.
  DeviceFormTest()
      : form(
            [this](const QString& question) {
              questions.push_back(question);
              return answer;
            },
            [this](int topic) { topics.push_back(topic); }),
        levantis(Entry("61007", kFamilyLevantis, 200501)),
        oktavis(Entry("58203", kFamilyOktavis, 200901)) {}

  // Runs the modal dialog; `act` works on the open dialog, then OK is clicked.
  bool EditAndConfirm(TDeviceEntry& entry, const std::function<void()>& act, bool ok = true) {
    // The single shot is queued before EditStation and runs inside its modal loop. Closing with
    // reject instead of OK stands for Cancel.
    QTimer::singleShot(0, &form, [this, act, ok] {
      act();
      if (ok) {
        form.ButtonOk()->click();
      } else {
        form.reject();
      }
    });
    // The candidate list is always the two fixture entries, so the edited entry also appears among
    // its own candidates.
    return form.EditStation(entry, {&levantis, &oktavis});
  }

  std::vector<QString> questions;
  bool answer = true;
  std::vector<int> topics;
  TDeviceForm form;
  TDeviceEntry levantis;
  TDeviceEntry oktavis;
};

// Searches kFlagBoxBits linearly for the box of an acquisition bit and returns kFlagBoxCount when
// no box carries it.
std::size_t BoxOfBit(int bit) {
  for (std::size_t box = 0; box < kFlagBoxCount; ++box) {
    if (kFlagBoxBits[box] == bit) {
      return box;
    }
  }
  return kFlagBoxCount;
}

}  // namespace

TEST_F(DeviceFormTest, LevantisBoxesBindBothWays) {
  // The recorder catches every trace line for the length of the test; the edit must log exactly
  // one.
  TLogRecorder log;
  TScopedLogTarget target(&log);
  // That is all ten bits except bit 7.
  levantis.AcquisitionFlags = 1023 & ~(1u << 7);
  const bool ok = EditAndConfirm(levantis, [this] {
    for (const int bit : {5, 8, 9}) {
      EXPECT_TRUE(form.CheckFlag(BoxOfBit(bit))->isEnabled()) << bit;
      EXPECT_TRUE(form.CheckFlag(BoxOfBit(bit))->isChecked()) << bit;
    }
    EXPECT_FALSE(form.CheckFlag(BoxOfBit(7))->isChecked());
    form.CheckFlag(BoxOfBit(9))->setChecked(false);
    form.CheckFlag(BoxOfBit(7))->setChecked(true);
    form.EditStationName()->setText(QStringLiteral("Fügepresse"));
  });
  EXPECT_TRUE(ok);
  // Bit 7 was ticked and bit 9 cleared, so 1023 & ~512 = 511 is stored.
  EXPECT_EQ(levantis.AcquisitionFlags, 1023u & ~(1u << 9));
  // The UTF-16 text typed into the field is stored in the entry as Windows-1252 bytes.
  EXPECT_EQ(levantis.StationName, "F\xFCgepresse");
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(log.Texts(kTraceLevel), std::vector<std::string>{"TDeviceForm.EditDevice"});
}

// Even with the bits set in the entry, the boxes for bits 5, 8 and 9 are disabled and unticked
// here, and OK clears those bits from the entry.
TEST_F(DeviceFormTest, OktavisShowsLevantisBoxesDisabledAndUnticked) {
  oktavis.AcquisitionFlags = 1023;
  EXPECT_TRUE(EditAndConfirm(oktavis, [this] {
    for (const int bit : {5, 8, 9}) {
      EXPECT_FALSE(form.CheckFlag(BoxOfBit(bit))->isEnabled()) << bit;
      EXPECT_FALSE(form.CheckFlag(BoxOfBit(bit))->isChecked()) << bit;
    }
  }));
  EXPECT_EQ(oktavis.AcquisitionFlags, 1023u & ~kLevantisOnlyFlags);
}

// Clearing every storage box asks one question on OK. Declining it stores all four storage bits,
// 0x0F under kStorageModeMask, rather than none.
TEST_F(DeviceFormTest, DeclinedQuestionStoresAllFourStorageBoxes) {
  answer = false;
  EXPECT_TRUE(EditAndConfirm(oktavis, [this] {
    for (std::size_t box = 0; box < kStorageBoxCount; ++box) {
      form.CheckFlag(box)->setChecked(false);
    }
  }));
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(oktavis.AcquisitionFlags & kStorageModeMask, 0x0Fu);
}

// Cancelling writes nothing back, and no question is asked, even though a storage box was cleared.
TEST_F(DeviceFormTest, CancelLeavesTheEntryAlone) {
  const TDeviceEntry before = levantis;
  EXPECT_FALSE(EditAndConfirm(
      levantis,
      [this] {
        form.EditStationName()->setText(QStringLiteral("anders"));
        form.CheckFlag(0)->setChecked(false);
        form.CheckActive()->setChecked(true);
      },
      false));
  EXPECT_EQ(levantis.StationName, before.StationName);
  EXPECT_EQ(levantis.AcquisitionFlags, before.AcquisitionFlags);
  EXPECT_EQ(levantis.Active, before.Active);
  EXPECT_TRUE(questions.empty());
}

// The first opening only presses Help and then cancels, leaving one help topic. The second opening
// must start with the focus back on the station name and OK as the only default button, so that
// Enter accepts whatever had the focus before.
TEST_F(DeviceFormTest, EnterAcceptsOnEveryOpeningEvenAfterHelp) {
  oktavis.FirmwareVersion = 100100;  // with the firmware warning on top
  EXPECT_FALSE(EditAndConfirm(
      oktavis,
      [this] {
        // As a mouse click does, the button takes the focus first.
        form.ButtonHelp()->setFocus(Qt::MouseFocusReason);
        form.ButtonHelp()->click();
      },
      false));
  ASSERT_EQ(topics.size(), 1u);

  // Queued before the second EditStation, so it runs inside that dialog's modal loop.
  QTimer::singleShot(0, &form, [this] {
    EXPECT_EQ(form.focusWidget(), form.EditStationName());
    EXPECT_TRUE(form.ButtonOk()->isDefault());
    for (QPushButton* other : {form.ButtonHelp(), form.ButtonCancel()}) {
      EXPECT_FALSE(other->isDefault()) << other->text().toStdString();
      EXPECT_FALSE(other->autoDefault()) << other->text().toStdString();
    }
    // No page's content is cut (the tab frame may eat into the margins).
    const QSize room = form.Pages()->currentWidget()->size();
    for (int page = 0; page < form.Pages()->count(); ++page) {
      const QWidget* content = form.Pages()->widget(page);
      const QSize wanted =
          content->minimumSizeHint().shrunkBy(content->layout()->contentsMargins());
      EXPECT_LE(wanted.width(), room.width()) << page;
      EXPECT_LE(wanted.height(), room.height()) << page;
    }
    form.EditStationName()->setText(QStringLiteral("Presse 3"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.focusWidget(), &enter);
    // Without this reject, an Enter that does not accept would leave the modal loop running and
    // the test would hang.
    if (form.isVisible()) {
      form.reject();  // Enter did nothing; fail rather than hang
    }
  });
  EXPECT_TRUE(form.EditStation(oktavis, {&levantis, &oktavis}));
  EXPECT_EQ(oktavis.StationName, "Presse 3");
  EXPECT_EQ(topics.size(), 1u);
}

// The group combo follows the "group with" radio and the duo combo follows the duo box. Index 0 in
// each combo is 61007, so both the group master and the duo partner become 61007.
TEST_F(DeviceFormTest, GroupingAndDuoControlsFollowTheirSwitches) {
  EXPECT_TRUE(EditAndConfirm(oktavis, [this] {
    // 61007 is the one candidate and the one DUO entry.
    EXPECT_TRUE(form.RadioGroupWith()->isEnabled());
    EXPECT_FALSE(form.RadioGroupWith()->isChecked());
    EXPECT_FALSE(form.ComboGroup()->isEnabled());
    form.RadioGroupWith()->setChecked(true);
    EXPECT_TRUE(form.ComboGroup()->isEnabled());
    form.ComboGroup()->setCurrentIndex(0);
    EXPECT_FALSE(form.ComboDuo()->isEnabled());
    form.CheckDuo()->setChecked(true);
    EXPECT_TRUE(form.ComboDuo()->isEnabled());
    form.ComboDuo()->setCurrentIndex(0);
  }));
  EXPECT_EQ(oktavis.GroupMaster, "61007");
  EXPECT_EQ(oktavis.DuoPartner, "61007");
}

// The Next field shows the stored index plus one, padded to four digits, so "0003" shows "0004".
// Index mode 1 disables the field and mode 2 enables it. Leaving the field after typing "17" pads
// it to "0017" and sets Last to "0016", and Last is what gets stored as Index.
TEST_F(DeviceFormTest, NextFieldReformatsOnLeavingAndStores) {
  oktavis.Index = "0003";
  EXPECT_TRUE(EditAndConfirm(oktavis, [this] {
    EXPECT_EQ(form.EditNext()->text(), QStringLiteral("0004"));
    form.ComboIndexMode()->setCurrentIndex(1);
    EXPECT_FALSE(form.EditNext()->isEnabled());
    form.ComboIndexMode()->setCurrentIndex(2);
    EXPECT_TRUE(form.EditNext()->isEnabled());
    form.EditNext()->setText(QStringLiteral("17"));
    emit form.EditNext()->editingFinished();
    EXPECT_EQ(form.EditNext()->text(), QStringLiteral("0017"));
    EXPECT_EQ(form.EditLast()->text(), QStringLiteral("0016"));
  }));
  EXPECT_EQ(oktavis.Index, "0016");
  EXPECT_EQ(oktavis.IndexMode, 2);
}

// A stored index beyond 32 bits shows as 2147483647 in Next. The field accepts ten digits but not
// eleven, and leaving it holds 9999999999 at 2147483647, so Last and the stored index become
// 2147483646.
TEST_F(DeviceFormTest, NextFieldTakesTenDigitsAndHoldsThemAtThe32BitEnd) {
  oktavis.Index = "9999999999";
  oktavis.IndexMode = 2;
  EXPECT_TRUE(EditAndConfirm(oktavis, [this] {
    EXPECT_EQ(form.EditNext()->text(), QStringLiteral("2147483647"));
    EXPECT_TRUE(form.EditNext()->hasAcceptableInput());
    form.EditNext()->setText(QStringLiteral("99999999999"));
    EXPECT_FALSE(form.EditNext()->hasAcceptableInput());
    form.EditNext()->setText(QStringLiteral("9999999999"));
    EXPECT_TRUE(form.EditNext()->hasAcceptableInput());
    emit form.EditNext()->editingFinished();
    EXPECT_EQ(form.EditNext()->text(), QStringLiteral("2147483647"));
    EXPECT_EQ(form.EditLast()->text(), QStringLiteral("2147483646"));
  }));
  EXPECT_EQ(oktavis.Index, "2147483646");
}

// The picture index depends on both boxes: 0 while offline whether active or not, 2 when active
// and online, and 1 when online but inactive.
TEST_F(DeviceFormTest, StatusPictureFollowsTheBoxes) {
  oktavis.Online = false;
  form.Prepare(oktavis, {&oktavis});
  const auto image = [this] { return form.StatusPicture()->property("imageIndex").toInt(); };
  EXPECT_EQ(image(), 0);
  form.CheckActive()->click();
  EXPECT_EQ(image(), 0);
  form.CheckOnline()->click();
  EXPECT_EQ(image(), 2);
  form.CheckActive()->click();
  EXPECT_EQ(image(), 1);
  EXPECT_FALSE(form.StatusPicture()->pixmap().isNull());
}

// Each of the 24 hours holds 2 IO and 1 NIO, so the totals are 48, 24 and 72. The program 5 counts
// are charted but not added to the totals, and each chart has two series.
TEST_F(DeviceFormTest, StatisticsPageShowsTheSumsAndBothCharts) {
  for (std::size_t hour = 0; hour < kHourCounters; ++hour) {
    oktavis.DailyStatistics.Counts[hour] = {2, 1};
  }
  oktavis.DailyStatistics.Counts[kHourCounters + 5] = {100, 50};  // program 5 only
  form.Prepare(oktavis, {&oktavis});
  EXPECT_EQ(form.LabelDate()->text(), QStringLiteral("Datum: ---"));
  EXPECT_EQ(form.LabelCount()->text(), QStringLiteral("Anzahl: 72"));
  EXPECT_EQ(form.LabelIo()->text(), QStringLiteral("IO: 48"));
  EXPECT_EQ(form.LabelNio()->text(), QStringLiteral("NIO: 24"));
  EXPECT_EQ(form.HourChart()->SeriesCount(), 2);
  EXPECT_EQ(form.ProgramChart()->SeriesCount(), 2);
  EXPECT_EQ(form.HourChart()->ValueRange().Max, 2);
  EXPECT_GE(form.ProgramChart()->ValueRange().Max, 100);
  // Opening the dialog again rebuilds the charts rather than adding to them.
  form.Prepare(levantis, {&oktavis});
  EXPECT_EQ(form.HourChart()->SeriesCount(), 2);
  EXPECT_EQ(form.HourChart()->ValueRange().Max, 1);
}

// The options page, index 3, is hidden for Hardware 0 and shown for 0x11. Help asks for
// kDeviceFormHelpContext plus the page index plus one, so pages 0, 2 and 3 give +1, +3 and +4.
TEST_F(DeviceFormTest, OptionsPageOnlyWithHardwareOptionsAndHelpByPage) {
  oktavis.Hardware = 0;
  form.Prepare(oktavis, {&oktavis});
  EXPECT_FALSE(form.Pages()->isTabVisible(3));
  oktavis.Hardware = 0x11;
  form.Prepare(oktavis, {&oktavis});
  EXPECT_TRUE(form.Pages()->isTabVisible(3));
  EXPECT_EQ(form.windowTitle(),
            QStringLiteral("Eigenschaften für \"Station 58203\" (58203) - V200901"));
  for (const int page : {0, 2, 3}) {
    form.Pages()->setCurrentIndex(page);
    form.ButtonHelp()->click();
  }
  EXPECT_EQ(topics, (std::vector<int>{kDeviceFormHelpContext + 1, kDeviceFormHelpContext + 3,
                                      kDeviceFormHelpContext + 4}));
}
