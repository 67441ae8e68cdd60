/*
 * Checks two device dialogs. TAddressForm is a 10 by 10 grid whose cell in row r and column c
 * holds address r * 10 + c. TQueryForm is shown modally by TDeviceVerifier::Verify while it waits
 * for the instrument at the entry's address to answer. It closes with a match once a timer tick
 * finds the instrument, or when Ignore or Cancel is pressed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <utility>

#include "devices/address_form.h"
#include "devices/device_verify.h"
#include "devices/query_form.h"
#include "sim_bus_helpers.h"

namespace {

TEST(AddressFormTest, GridCellsAreTheAddresses) {
  TAddressForm form;
  QTableWidget* grid = form.Grid();
  ASSERT_EQ(grid->rowCount(), 10);
  ASSERT_EQ(grid->columnCount(), 10);
  // For example, address 42 lies in row 4, column 2; Prepare selects that cell, and
  // SelectedAddress reads back whichever cell is current.
  const struct {
    int Address, Row, Column;
  } cases[] = {{0, 0, 0}, {7, 0, 7}, {42, 4, 2}, {99, 9, 9}};
  for (const auto& c : cases) {
    EXPECT_EQ(grid->item(c.Row, c.Column)->text().toInt(), c.Address);
    form.Prepare(c.Address);
    EXPECT_EQ(grid->currentRow(), c.Row);
    EXPECT_EQ(grid->currentColumn(), c.Column);
    EXPECT_EQ(form.SelectedAddress(), c.Address);
  }
  grid->setCurrentCell(5, 3);
  EXPECT_EQ(form.SelectedAddress(), 53);
}

class QueryFormTest : public SimLinkTest {
 protected:
  // The link must be open because each tick of the query window polls the instrument over it.
  void SetUp() override { ASSERT_TRUE(Link.OpenLink(0, 1)); }
};

// The window runs modally as the verification shows it; the timer's ticks
// are run by hand so that the test does not wait a second for each.
TEST_F(QueryFormTest, ShowsTheEntryAndClosesWhenTheInstrumentAnswers) {
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 4);
  entry.FirmwareVersion = 200901;
  TDeviceVerifier verifier(Link, Prompts);
  TQueryForm form;
  QString shownAddress, shownSerial, shownVersion, status;
  bool stayedOpen = false;
  // A zero-delay single shot runs only once Verify has started the modal loop, so the lambda sees
  // the window open and filled.
  QTimer::singleShot(0, &form, [&] {
    shownAddress = form.findChild<QLineEdit*>(QStringLiteral("AddressEdit"))->text();
    shownSerial = form.findChild<QLineEdit*>(QStringLiteral("SerialEdit"))->text();
    shownVersion = form.findChild<QLineEdit*>(QStringLiteral("VersionEdit"))->text();
    status = form.findChild<QLabel*>(QStringLiteral("StatusLabel"))->text();
    // The first tick finds nobody, so the window stays up. After Add puts the instrument on the
    // bus, the second tick finds it and Verify returns kVerifyMatch.
    form.TimerTick();  // still nobody there
    stayedOpen = form.isVisible();
    Add("58203", 4);
    form.TimerTick();
  });
  EXPECT_EQ(verifier.Verify(&entry, form), kVerifyMatch);
  EXPECT_EQ(shownAddress, "4");
  EXPECT_EQ(shownSerial, "58203");
  EXPECT_EQ(shownVersion, "200901");
  EXPECT_TRUE(status.startsWith("An der oben angegebenen Adresse antwortet kein Gerät."));
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(QueryFormTest, ButtonsCloseWithIgnoreAndCancel) {
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 4);
  TDeviceVerifier verifier(Link, Prompts);
  TQueryForm form;
  for (const auto& [button, result] :
       {std::pair{"IgnoreButton", kVerifyIgnored}, std::pair{"CancelButton", kVerifyCancelled}}) {
    // The button name is captured by value because the loop variable changes before the queued
    // lambda runs. The same form serves both Verify calls.
    QTimer::singleShot(0, &form, [&form, name = button] {
      form.findChild<QPushButton*>(QString::fromLatin1(name))->click();
    });
    EXPECT_EQ(verifier.Verify(&entry, form), result) << button;
  }
}

}  // namespace
