/*
 * Drives TBrowserForm, the window listing measurement protocols, through its non-modal and modal
 * ways of showing them. The fixture builds protocol files from the test data with a new time and a
 * matching checksum. It also records every help topic the form asks for through its context. The
 * first test checks the blinking title, the list, and the rule that after a close new protocols
 * stay hidden until ClearShowStatus. The second test runs its checks inside the modal loop through
 * a zero-delay timer.
 */
#include "review/browser_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "protocols/protocol_checksum.h"
#include "protocols/value_text.h"
#include "support/temp_folder.h"

namespace {

class BrowserFormTest : public ::testing::Test {
 protected:
  // The global value text format is saved before the test sets its own display format, and the
  // destructor restores it so later tests see the previous format.
  BrowserFormTest() : saved_(ValueTextFormat()) { SetDisplayFormat(',', 3, -1); }
  ~BrowserFormTest() override { SetValueTextFormat(saved_); }

  // A sealed protocol of the data folder under a new name and time.
  std::string Protocol(const std::string& source, const std::string& file, int time) {
    TIniStore store;
    EXPECT_TRUE(store.LoadFromFile(std::string(TRIVALON_TEST_DATA) + "/" + source));
    store.WriteInteger("BASIC", "Time", time);
    // The checksum is computed after Time is written, so it covers the new time.
    store.WriteInteger("SECURITY", "Checksum", ProtocolChecksum(store));
    const std::string path = temp_.File(file);
    EXPECT_TRUE(store.SaveToFile(path));
    return path;
  }

  TBrowserForm::TContext Context() {
    TBrowserForm::TContext context;
    // Each help request is appended to topics_, which the modal test compares at the end.
    context.Help = [this](int topic) { topics_.push_back(topic); };
    return context;
  }

  TValueTextFormat saved_;
  TTempFolder temp_;
  std::vector<int> topics_;
};

TEST_F(BrowserFormTest, LiveTitleBlinksAndClosedWaitsForClearShowStatus) {
  TBrowserForm form(Context());
  form.ShowDataFile(Protocol("errorcode.txt", "a.txt", 1400000000));
  ASSERT_TRUE(form.isVisible());
  EXPECT_TRUE(form.TitleTimer().isActive());
  EXPECT_EQ(form.TitleTimer().interval(), 500);
  EXPECT_EQ(form.windowTitle(), "Messprotokolle");
  // The timer's ticks, driven here.
  form.TitleTimerTimer();
  EXPECT_EQ(form.windowTitle(), "Messprotokolle (MESSBETRIEB)");
  form.TitleTimerTimer();
  EXPECT_EQ(form.windowTitle(), "Messprotokolle");
  EXPECT_EQ(form.StatusPanel(0)->text(), "Messprotokoll 1 von 1");

  // A second protocol while showing: listed, selected and shown.
  form.ShowDataFile(Protocol("plugin_result.txt", "b.txt", 1400000100));
  ASSERT_EQ(form.List()->model()->rowCount(), 2);
  EXPECT_EQ(form.List()->selectionModel()->selectedRows().size(), 1);
  // The list's current row follows whichever protocol the browser shows, and the status panel
  // counts from 1.
  EXPECT_EQ(form.List()->currentIndex().row(), form.Browser().ShownIndex());
  EXPECT_EQ(form.StatusPanel(0)->text(),
            QStringLiteral("Messprotokoll %1 von 2").arg(form.Browser().ShownIndex() + 1));
  EXPECT_TRUE(form.Pages()->isTabVisible(2));  // "Plug-In Ergebnis"

  // Closing hides the form, stops the blinking and empties the list.
  form.ButtonCloseClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.TitleTimer().isActive());
  EXPECT_EQ(form.List()->model()->rowCount(), 0);

  // After a close, new protocols are neither shown nor listed.
  form.ShowDataFile(Protocol("errorcode.txt", "c.txt", 1400000200));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.List()->model()->rowCount(), 0);

  // ClearShowStatus lifts that state, so the next protocol shows the window again.
  form.ClearShowStatus();
  form.ShowDataFile(Protocol("errorcode.txt", "d.txt", 1400000300));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.List()->model()->rowCount(), 1);
  form.close();  // the title bar's close acts as "Schließen"
  // After the title bar's close, the form refuses new protocols just as after the button.
  form.ShowDataFile(Protocol("errorcode.txt", "e.txt", 1400000400));
  EXPECT_FALSE(form.isVisible());
}

TEST_F(BrowserFormTest, ModalShowFillsPagesGridAndHelpByPage) {
  TBrowserForm form(Context());
  const std::vector<std::string> files = {Protocol("errorcode.txt", "a.txt", 1400000000),
                                          Protocol("gradient_switch.txt", "b.txt", 1300000000)};
  bool checked = false;
  // ShowDataFiles runs modally and returns only once the form is closed, so the checks are queued
  // on the event loop and run inside it. The button close at the end ends the loop, and checked
  // proves the lambda ran.
  QTimer::singleShot(0, &form, [&] {
    checked = true;
    EXPECT_TRUE(form.isModal());
    EXPECT_EQ(form.windowTitle(), "Messprotokolle");
    // Sorted by date: the older protocol first, and shown.
    EXPECT_EQ(form.List()->currentIndex().row(), 0);
    // b.txt has the earlier time, so row 0 is the gradient_switch protocol. Its field 3 reads
    // 0x00000000, while the errorcode protocol at row 1 reads 0x00000802.
    EXPECT_EQ(form.ExtrasEdit(3)->text(), "0x00000000");
    EXPECT_TRUE(form.Pages()->isTabVisible(4));   // "Schaltertest"
    EXPECT_TRUE(form.Pages()->isTabVisible(5));   // "Numerisch"
    EXPECT_FALSE(form.Pages()->isTabVisible(2));  // no plug-ins

    // The window at its least height has no points grid; a taller one has.
    EXPECT_FALSE(form.PointsGrid()->isVisible());
    form.resize(700, 800);
    // The events are processed so the layout reacts to the new height before the grid is checked.
    QApplication::processEvents();
    EXPECT_TRUE(form.PointsGrid()->isVisible());
    EXPECT_EQ(form.PointsGrid()->height(), PointsGridHeight(800));
    EXPECT_EQ(form.PointsGrid()->model()->rowCount(), 99);

    form.List()->setCurrentIndex(form.List()->model()->index(1, 0));
    EXPECT_EQ(form.ExtrasEdit(3)->text(), "0x00000802");
    EXPECT_EQ(form.ExtrasEdit(3)->toolTip().count('\n'), 1);

    // With page 3 current, the help button asks for kHelpBrowser + 4, as the check of topics_
    // after the loop shows.
    form.Pages()->setCurrentIndex(3);
    form.ButtonHelpClick();
    form.ButtonCloseClick();
  });
  form.ShowDataFiles(files);
  EXPECT_TRUE(checked);
  EXPECT_EQ(topics_, std::vector<int>{kHelpBrowser + 4});
  // The grid height is 0 up to a window height of 670 and jumps to 76 at 671.
  EXPECT_EQ(PointsGridHeight(670), 0);
  EXPECT_EQ(PointsGridHeight(671), 76);
  EXPECT_EQ(PointsGridHeight(800), 202);
}

}  // namespace
