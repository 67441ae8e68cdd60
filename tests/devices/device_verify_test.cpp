/*
 * Checks TDeviceVerifier, which confirms that the instrument answering at an entry's address
 * carries the entry's serial. TScriptedWindow takes the place of the modal wait window: when
 * shown, it records the verifier's status text and waiting mode, then calls Repeat up to maxTicks
 * times as a timer would. Before each tick, beforeTick may move simulated instruments. The window
 * returns kVerifyMatch as soon as Repeat succeeds, otherwise closeWith. The fixture opens the link
 * before each test and captures log output and the sounds requested through Prompts.
 */
#include "devices/device_verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/log_message.h"
#include "sim_bus_helpers.h"

namespace {

// Stands in for the window: runs the repetitions the timer would run and
// lets the test change the bus in between.
class TScriptedWindow : public IVerifyWindow {
 public:
  // One entry is recorded each time the window is shown, plus one status text after each failed
  // repetition.
  int WaitForDevice(const TDeviceEntry& entry, TDeviceVerifier& verifier) override {
    shownFor.push_back(entry.SerialNumber);
    statusTexts.push_back(verifier.StatusText());
    modes.push_back(verifier.Waiting());
    for (int tick = 0; tick < maxTicks; ++tick) {
      if (beforeTick) {
        beforeTick(tick);
      }
      if (verifier.Repeat()) {
        return kVerifyMatch;
      }
      statusTexts.push_back(verifier.StatusText());
    }
    return closeWith;
  }

  std::function<void(int tick)> beforeTick;
  // Three ticks are enough: tests change the bus at tick 1, so tick 0 fails and tick 1 can
  // succeed.
  int maxTicks = 3;
  int closeWith = kVerifyCancelled;
  std::vector<std::string> shownFor;
  std::vector<QString> statusTexts;
  std::vector<TDeviceVerifier::TWaiting> modes;
};

class DeviceVerifyTest : public SimLinkTest {
 protected:
  void SetUp() override {
    entry_ = NewDeviceEntry("58203", kFamilyOktavis, 4);
    ASSERT_TRUE(Link.OpenLink(2, 1));
  }

  TDeviceEntry entry_;
  TScriptedWindow window_;
  // Prompts comes from the base class and records the sounds requested.
  TDeviceVerifier verifier_{Link, Prompts};
  TLogRecorder log_;
  // Routes log messages into log_. It is declared after log_, so it is built after it and
  // destroyed before it.
  TScopedLogTarget logTarget_{&log_};
};

TEST_F(DeviceVerifyTest, TheExpectedInstrumentPassesWithoutTheWindow) {
  Add("58203", 4);
  // A matching answer returns at once: the window is never shown and no sound plays.
  EXPECT_EQ(verifier_.Verify(&entry_, window_), kVerifyMatch);
  EXPECT_TRUE(window_.shownFor.empty());
  EXPECT_TRUE(Prompts.sounds.empty());
  // A null entry is reported as kVerifyNoEntry.
  EXPECT_EQ(verifier_.Verify(nullptr, window_), kVerifyNoEntry);
}

TEST_F(DeviceVerifyTest, AWrongInstrumentWaitsUntilTheRightOneAnswers) {
  trivalon::sim::TSimInstrument& wrong = Add("61007", 4);
  trivalon::sim::TSimInstrument& right = Add("58203", 30);
  window_.beforeTick = [&](int tick) {
    if (tick == 1) {  // the operator swaps the instruments
      MoveTo(wrong, 31);
      MoveTo(right, 4);
    }
  };
  // The swap happens before tick 1's Repeat, so the verifier sees the wrong serial once and the
  // window is shown only once, in Compare mode.
  EXPECT_EQ(verifier_.Verify(&entry_, window_), kVerifyMatch);
  ASSERT_EQ(window_.modes.size(), 1u);
  EXPECT_EQ(window_.modes[0], TDeviceVerifier::TWaiting::Compare);
  EXPECT_EQ(window_.statusTexts[0],
            "An der oben angegebenen Adresse antwortet das Gerät mit der Serien-Nr \"61007\". "
            "Bitte schalten Sie dieses Gerät aus und dafür das Gerät mit der Serien-Nr "
            "\"58203\" ein.");
  // The mismatch plays a single "Missing" sound.
  EXPECT_EQ(Prompts.sounds, (std::vector<QString>{QStringLiteral("Missing")}));
  // The mismatch is logged once, not on every repetition.
  int logged = 0;
  for (const std::string& text : log_.Texts(5)) {
    logged += text.find("Serien-Nr \"61007\"") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(logged, 1);
}

TEST_F(DeviceVerifyTest, NoAnswerWaitsAndThenComparesWhatAnswered) {
  trivalon::sim::TSimInstrument& wrong = Add("61007", 40);
  window_.beforeTick = [&](int tick) {
    if (tick == 1) {  // switched on, but the wrong one
      MoveTo(wrong, 4);
    }
  };
  // Both windows run out of ticks, so the second window's close result is returned.
  window_.closeWith = kVerifyIgnored;
  EXPECT_EQ(verifier_.Verify(&entry_, window_), kVerifyIgnored);
  // The window is shown twice: first in Answer mode for the silence, then again in Compare mode
  // once the wrong instrument answers.
  ASSERT_EQ(window_.modes.size(), 2u);
  EXPECT_EQ(window_.modes[0], TDeviceVerifier::TWaiting::Answer);
  EXPECT_TRUE(
      window_.statusTexts[0].startsWith("An der oben angegebenen Adresse antwortet kein Gerät."));
  EXPECT_EQ(window_.modes[1], TDeviceVerifier::TWaiting::Compare);
  // The first "SN: " in the stored reply is followed by 61007, so the verifier keeps the text of
  // the instrument that actually answered.
  EXPECT_EQ(verifier_.IdentText().find("SN: 61007"), verifier_.IdentText().find("SN: "));
  EXPECT_EQ(Prompts.sounds.size(), 2u);
}

TEST_F(DeviceVerifyTest, TheWindowsResultIsReturned) {
  // Nothing is on the bus, so the window always closes without a match and its result passes
  // straight through.
  for (const int result : {kVerifyCancelled, kVerifyIgnored}) {
    window_.closeWith = result;
    EXPECT_EQ(verifier_.Verify(&entry_, window_), result);
  }
}

}  // namespace
