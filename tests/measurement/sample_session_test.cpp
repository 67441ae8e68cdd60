#include "measurement/sample_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comm/link.h"
#include "common/ini_store.h"
#include "devices/device_entry.h"
#include "loop_test_helpers.h"
#include "measurement/loop.h"
#include "measurement/loop_text.h"
#include "measurement/sample_form.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "support/system_times.h"
#include "support/temp_folder.h"

namespace sim = trivalon::sim;
namespace fs = std::filesystem;
using loop_test::TRecordingPort;
using loop_test::TSentLog;
using loop_test::TSpontaneous;
using loop_test::WaitFor;

namespace {

constexpr int kGen0Firmware = 200100;
constexpr int kGen1Firmware = 200901;
constexpr uint32_t kFullStorage = 15 | (1u << 6);

// A measurement run on simulated instruments, driven the way the window
// and the main window drive it.
class SampleSessionTest : public ::testing::Test {
 protected:
  SampleSessionTest() {
    SetProgramTranslator(nullptr);
    link = std::make_unique<TLink>(
        [this] { return std::make_unique<TRecordingPort>(bus, clock, sent); }, prompts, clock);
    link->ConfigureLink({1, 1, 9600, 'N', true, false});
    link->SetUserSettings(&linkSettings);
    settings = loop_test::KeepingSettings(temp.File("data"), clock);
    settings.UserName = "Meier";
    settings.Loop.Disk = &disk;
  }

  ~SampleSessionTest() override {
    if (session != nullptr) {
      session->Close();
    }
  }

  // An OKTAVIS (or LEVANTIS) at Address, serial 41000 + Address.
  sim::TSimInstrument& AddInstrument(int address, int firmware = kGen1Firmware, int hardware = 0,
                                     int family = kFamilyOktavis, double partsPerMinute = 0) {
    sim::TInstrumentConfig config;
    config.Identity.Family = family;
    config.Identity.SerialNumber = std::to_string(41000 + address);
    config.Identity.FirmwareVersion = firmware;
    config.Identity.Hardware = hardware;
    config.Interface.Connection = 1;
    config.Interface.Address = address;
    config.Measurement.PartsPerMinute = partsPerMinute;
    config.Measurement.Curve.Points = 60;
    config.Programs = {{0, true, {{"name", "Lager 6204"}, {"zoom", "0 22 0 10"}}, {}}};
    auto instrument = std::make_unique<sim::TSimInstrument>(config);
    std::string error;
    EXPECT_TRUE(instrument->ApplyParameters(config, error)) << error;
    sim::TSimInstrument& ref = *instrument;
    EXPECT_TRUE(bus.Add(std::move(instrument), &error)) << error;
    return ref;
  }

  // The main window's entry of an instrument; Master empty = its own group.
  TDeviceEntry& AddEntry(sim::TSimInstrument& instrument, const std::string& master = {},
                         bool active = true, uint32_t flags = kFullStorage) {
    const sim::TIdentity& id = instrument.Identity();
    TDeviceEntry& entry = entries.emplace_back(
        NewDeviceEntry(id.SerialNumber, id.Family, instrument.Interface().Address));
    entry.FirmwareVersion = id.FirmwareVersion;
    entry.Hardware = static_cast<uint16_t>(id.Hardware);
    entry.StationName = "Station " + std::to_string(entry.Address);
    entry.AcquisitionFlags = flags;
    entry.GroupMaster = master.empty() ? entry.SerialNumber : master;
    entry.Active = active;
    return entry;
  }

  TSampleContext Context() {
    TSampleContext context =
        loop_test::SessionContext(*link, prompts, entries, linkSettings, settings);
    context.Verify = [this](const TDeviceEntry& entry) {
      verified.push_back(entry.SerialNumber);
      const auto found = verifyResults.find(entry.SerialNumber);
      return found != verifyResults.end() ? found->second : 1;
    };
    context.ShowDataFile = [this](const std::string& file) {
      shown.push_back(file);
      if (onShow) {
        onShow(file);
      }
    };
    context.BeginPrint = [this](bool direct) {
      printing.push_back(direct ? "begin direct" : "begin");
      return true;
    };
    context.FinishPrint = [this](bool direct) {
      printing.push_back(direct ? "finish direct" : "finish");
      return true;
    };
    context.SendSpontaneous = [this](int kind, const QString& text) {
      spontaneous.push_back({kind, text});
    };
    context.NowMs = [this] { return nowMs; };
    return context;
  }

  TSampleSession& Session() {
    if (session == nullptr) {
      session = std::make_unique<TSampleSession>(Context());
    }
    return *session;
  }

  std::vector<QString> Messages(int kind) const {
    std::vector<QString> texts;
    for (int row = 0; row < session->Messages().rowCount(); ++row) {
      if (kind == 0 || session->Messages().Tag(row) == kind) {
        texts.push_back(session->Messages().Text(row, 1));
      }
    }
    return texts;
  }

  std::vector<std::string> Stations() const {
    std::vector<std::string> names;
    for (int row = 0; row < session->Rows().rowCount(); ++row) {
      names.push_back(session->Rows().Text(row, kColStation).toStdString());
    }
    return names;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    std::error_code error;
    if (!fs::exists(temp.File("data"), error)) {
      return files;
    }
    for (const auto& item : fs::recursive_directory_iterator(temp.File("data"))) {
      if (item.is_regular_file() && item.path().extension() == ".txt") {
        files.push_back(item.path().string());
      }
    }
    return files;
  }

  // The acquisition thread sends nothing more: it waits for this thread,
  // which handles no events meanwhile. Bounded by Seconds.
  bool WaitUntilThreadBlocks(int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::size_t last = sent.Size();
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const std::size_t now = sent.Size();
      if (now == last && now > 0) {
        return true;
      }
      last = now;
    }
    return false;
  }

  TTempFolder temp;
  sim::TSimBus bus;
  TFakeTickClock clock{1000};
  TSentLog sent;
  TScriptedPrompts prompts;
  TLinkUserSettings linkSettings;
  std::unique_ptr<TLink> link;
  loop_test::TFakeDisk disk;
  TSampleSettings settings;
  std::deque<TDeviceEntry> entries;
  std::map<std::string, int> verifyResults;
  std::vector<std::string> verified;
  std::vector<std::string> shown;
  std::function<void(const std::string&)> onShow;
  std::vector<std::string> printing;
  std::vector<TSpontaneous> spontaneous;
  int64_t nowMs = 0;
  std::unique_ptr<TSampleSession> session;
};

// Masters first in list order, then the members, each right after the last
// row of its group; a member whose master takes no part is a group of its
// own for this run, while the stored GroupMaster stays.
TEST_F(SampleSessionTest, InitDevicesAddsMastersFirstAndRowsAfterTheirGroup) {
  for (int address = 1; address <= 7; ++address) {
    AddInstrument(address);
  }
  TDeviceEntry& a = AddEntry(bus.At(0), "41003");        // member of C
  TDeviceEntry& b = AddEntry(bus.At(1));                 // master
  TDeviceEntry& c = AddEntry(bus.At(2));                 // master
  TDeviceEntry& d = AddEntry(bus.At(3), "41002");        // member of B
  TDeviceEntry& e = AddEntry(bus.At(4), "41006", true);  // master F is inactive
  AddEntry(bus.At(5), {}, false);                        // F, inactive
  TDeviceEntry& g = AddEntry(bus.At(6), "41006", true);  // master F is inactive

  ASSERT_TRUE(Session().InitDevices());

  EXPECT_EQ(verified,
            (std::vector<std::string>{"41002", "41003", "41001", "41004", "41005", "41007"}));
  EXPECT_EQ(Stations(), (std::vector<std::string>{"Station 2", "Station 4", "Station 3",
                                                  "Station 1", "Station 5", "Station 7"}));
  const TRunState& run = *session->Run();
  ASSERT_EQ(run.Rows.size(), 6u);
  const std::vector<TDeviceEntry*> order = {&b, &d, &c, &a, &e, &g};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(run.Rows[i].Entry, order[i]) << i;
    EXPECT_EQ(run.Rows[i].State, kRowIdle);
    EXPECT_TRUE(run.Rows[i].ReadyMode) << i;
  }
  ASSERT_EQ(run.Groups.size(), 4u);
  const std::vector<std::pair<std::string, int>> groups = {
      {"41002", 2}, {"41003", 2}, {"41005", 1}, {"41007", 1}};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(run.Groups[i].Name, groups[i].first);
    EXPECT_EQ(run.Groups[i].Members, groups[i].second);
    EXPECT_EQ(run.Groups[i].Pending, groups[i].second);
    EXPECT_EQ(run.Groups[i].StartTime, 0u);
  }
  EXPECT_EQ(run.Rows[1].Group, run.Rows[0].Group);
  EXPECT_NE(run.Rows[4].Group, run.Rows[5].Group);
  EXPECT_EQ(d.Group, &b);
  EXPECT_EQ(e.Group, &e);
  EXPECT_EQ(e.GroupMaster, "41006");
  EXPECT_EQ(g.GroupMaster, "41006");
  // The group mark: the masters' rows and the rows that are groups alone.
  const std::vector<bool> marked = {true, false, true, false, true, true};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(session->Rows().index(row, kColStation).data(kGroupMasterRole).toBool(),
              marked[static_cast<std::size_t>(row)])
        << row;
  }
  EXPECT_EQ(run.UserName, "Meier");
  EXPECT_EQ(linkSettings.SampleMode(), -1);
  for (int address = 1; address <= 7; ++address) {
    EXPECT_EQ(sent.Count(address, "sr 1"), address == 6 ? 0 : 1) << address;
  }
  EXPECT_EQ(printing, (std::vector<std::string>{"begin direct"}));
  session->ExitDevices();
}

// The operator's answer in the verification: 0 and 5 leave the instrument
// out, 2 stops adding and the start fails, undoing what was prepared.
TEST_F(SampleSessionTest, VerificationDecidesWhoTakesPart) {
  struct TCase {
    std::vector<int> Results;  // for the three masters
    std::vector<std::string> Asked;
    int Rows;
    bool Started;
  };
  const TCase cases[] = {
      {{1, 1, 1}, {"41001", "41002", "41003"}, 3, true},
      {{0, 5, 1}, {"41001", "41002", "41003"}, 1, true},
      {{1, 2, 1}, {"41001", "41002"}, 1, false},
      {{0, 5, 0}, {"41001", "41002", "41003"}, 0, false},
  };
  for (int address = 1; address <= 3; ++address) {
    AddEntry(AddInstrument(address));
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rows);
    verified.clear();
    spontaneous.clear();
    const std::size_t from = sent.Size();
    for (int i = 0; i < 3; ++i) {
      verifyResults[std::to_string(41001 + i)] = c.Results[static_cast<std::size_t>(i)];
    }
    session.reset();
    EXPECT_EQ(Session().StartSampling(), c.Started);
    EXPECT_EQ(verified, c.Asked);
    if (c.Started) {
      EXPECT_TRUE(session->Active());
      EXPECT_EQ(session->Run()->Rows.size(), static_cast<std::size_t>(c.Rows));
      session->Close();
    } else {
      // The instruments that got ready mode lose it again, the link closes,
      // nothing tells the host that operation ran.
      EXPECT_FALSE(session->Active());
      EXPECT_EQ(session->Run(), nullptr);
      EXPECT_EQ(sent.Count(-1, "sr 1", from), c.Rows);
      EXPECT_EQ(sent.Count(-1, "sr 0", from), c.Rows);
      EXPECT_FALSE(link->LinkOpen());
      EXPECT_EQ(linkSettings.SampleMode(), 0);
      EXPECT_TRUE(spontaneous.empty());
    }
  }
}

// A part measured before the start is taken off the instrument the way its
// generation allows, and reported as lost; ready mode follows.
TEST_F(SampleSessionTest, WaitingMeasurementIsClearedByGeneration) {
  struct TCase {
    const char* Name;
    int Firmware;
    int Hardware;
    int Family;
    bool Waiting;
    std::vector<std::string> Commands;
    QString Lost;
  };
  const QString unknown = QStringLiteral(
      "Messungen verloren: Stückzähler unbekannt  --  Station "
      "\"Station 1\"");
  const QString first = LostPartsText(1, 1, "Station 1");
  const TCase cases[] = {
      {"gen 0", kGen0Firmware, 0, kFamilyOktavis, true, {"ms", "rp", "sp 0"}, unknown},
      {"gen 1", kGen1Firmware, 0, kFamilyOktavis, true, {"ms", "rp", "sp 0", "sr 1"}, unknown},
      {"gen 2", kGen1Firmware, 1, kFamilyOktavis, true, {"ms", "br", "sr 1"}, first},
      {"gen 3", 200601, 0, kFamilyLevantis, true, {"ms", "br", "sr 1"}, first},
      {"gen 0 idle", kGen0Firmware, 0, kFamilyOktavis, false, {"ms"}, QString()},
      {"gen 2 idle", kGen1Firmware, 1, kFamilyOktavis, false, {"ms", "sr 1"}, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bus = sim::TSimBus();
    entries.clear();
    session.reset();
    sim::TSimInstrument& instrument = AddInstrument(1, c.Firmware, c.Hardware, c.Family);
    TDeviceEntry& entry = AddEntry(instrument);
    if (c.Waiting) {
      ASSERT_TRUE(instrument.Measuring().Trigger(0));
    }
    const std::size_t from = sent.Size();
    ASSERT_TRUE(Session().InitDevices());

    EXPECT_EQ(sent.To(1, from), c.Commands);
    EXPECT_FALSE(instrument.Measuring().IsPending());
    const TProductionRow& row = session->Run()->Rows.at(0);
    EXPECT_EQ(row.ReadyMode, c.Commands.back() == "sr 1");
    EXPECT_EQ(Messages(4),
              c.Lost.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.Lost});
    // A counter read is the baseline of the gap watch.
    EXPECT_EQ(row.CounterKnown, c.Lost == first);
    if (row.CounterKnown) {
      EXPECT_EQ(row.LastCounter, 1);
    }
    // The run-time fields start afresh.
    EXPECT_EQ(entry.LastProgram, -1);
    EXPECT_EQ(entry.WindowsToQuery, 0x7FE);
    EXPECT_EQ(entry.MeasurementCount, 0);
    session->ExitDevices();
  }
}

// "sr 0" at the end for the instruments that know ready mode; printing is
// finished and the link closed.
TEST_F(SampleSessionTest, ExitDevicesResetsTheInstrumentsAndClosesTheLink) {
  AddEntry(AddInstrument(1, kGen0Firmware));
  AddEntry(AddInstrument(2, kGen1Firmware));
  AddEntry(AddInstrument(3, 200601, 0, kFamilyLevantis));
  ASSERT_TRUE(Session().InitDevices());
  EXPECT_TRUE(link->LinkOpen());
  const std::size_t from = sent.Size();

  session->ExitDevices();

  EXPECT_EQ(sent.Count(1, "sr 0", from), 0);
  EXPECT_EQ(sent.Count(2, "sr 0", from), 1);
  EXPECT_EQ(sent.Count(3, "sr 0", from), 1);
  EXPECT_FALSE(bus.At(1).Measuring().IsHeld());
  EXPECT_EQ(printing, (std::vector<std::string>{"begin direct", "finish direct"}));
  EXPECT_FALSE(link->LinkOpen());
  EXPECT_EQ(linkSettings.SampleMode(), 0);
  EXPECT_EQ(session->Rows().rowCount(), 0);
  EXPECT_EQ(session->Actions().rowCount(), 0);
  EXPECT_TRUE(session->Run()->Rows.empty());
  EXPECT_TRUE(session->Run()->Groups.empty());
}

// Instruments that do not deliver everything are named once at the start;
// and a run that keeps no protocol says so.
TEST_F(SampleSessionTest, StartNoticesStorageModeAndMissingKeepAction) {
  AddEntry(AddInstrument(1), {}, true, 15);
  AddEntry(AddInstrument(2), {}, true, 5);
  AddEntry(AddInstrument(3), {}, true, 0 | (1u << 6));
  ASSERT_TRUE(Session().InitDevices());
  EXPECT_EQ(Messages(5),
            (std::vector<QString>{QStringLiteral("Für Gerät \"Station 2\" werden nicht alle Daten "
                                                 "übertragen: Fenster bei NIO, Kurve bei NIO"),
                                  QStringLiteral("Für Gerät \"Station 3\" werden nicht alle Daten "
                                                 "übertragen: Fenster nie, Kurve nie")}));
  EXPECT_TRUE(Messages(4).empty());
  EXPECT_EQ(session->Actions().rowCount(), 1);
  session->ExitDevices();

  settings.Actions[0].Storage = 0;
  settings.Actions[0].Printing = 1;
  ASSERT_TRUE(session->InitDevices());
  EXPECT_EQ(Messages(4),
            (std::vector<QString>{QStringLiteral("Es werden KEINE Messprotokolle gespeichert!")}));
  EXPECT_EQ(session->StatusText(3), QStringLiteral("3 Meldungen"));
  EXPECT_EQ(prompts.beeps, 5);
  session->ExitDevices();
}

// "SampleMode" decides what the host may do: -1 (the link serves other
// work) nothing, 0 start, 1 stop or pause, 2 stop or continue.
TEST_F(SampleSessionTest, RemoteControlFollowsSampleMode) {
  struct TCase {
    int Mode;
    int Kind;
    bool Done;
    bool ActiveAfter;
    bool PausedAfter;
  };
  const TCase cases[] = {
      {-1, 0, false, false, false}, {-1, 1, false, false, false}, {-1, 2, false, false, false},
      {0, 0, false, false, false},  {0, 1, true, true, false},    {0, 2, false, false, false},
      {1, 0, true, false, false},   {1, 1, false, true, false},   {1, 2, true, true, true},
      {2, 0, true, false, false},   {2, 1, true, true, false},    {2, 2, false, true, true},
  };
  AddEntry(AddInstrument(1));
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " kind " << c.Kind);
    session.reset();
    TSampleSession& s = Session();
    if (c.Mode == -1) {
      ASSERT_TRUE(link->OpenLink(0, 1));  // another window talks to an instrument
    } else if (c.Mode >= 1) {
      ASSERT_TRUE(s.StartSampling());
      if (c.Mode == 2) {
        s.SetPaused(true);
      }
    }
    ASSERT_EQ(linkSettings.SampleMode(), c.Mode);

    EXPECT_EQ(s.RemoteControl(c.Kind), c.Done);

    EXPECT_EQ(s.Active(), c.ActiveAfter);
    EXPECT_EQ(s.Paused(), c.PausedAfter);
    const int modeAfter = !c.ActiveAfter ? (c.Mode == -1 ? -1 : 0) : c.PausedAfter ? 2 : 1;
    EXPECT_EQ(linkSettings.SampleMode(), modeAfter);
    s.Close();
    link->CloseLink();
  }
}

// Host tasks need a running operation; while it runs the thread sends them
// between two polls.
TEST_F(SampleSessionTest, TasksAreRefusedWhileOffAndSentWhileRunning) {
  AddEntry(AddInstrument(4));
  TSampleSession& s = Session();
  EXPECT_FALSE(s.SetCommand(4, "em 1"));
  EXPECT_FALSE(s.SetProgramm(4, 0));
  EXPECT_FALSE(s.SetContainerA(4, "Charge 7"));
  EXPECT_FALSE(s.SetContainerB(4, "x"));

  ASSERT_TRUE(s.StartSampling());
  EXPECT_TRUE(s.SetContainerA(4, " Charge 7 "));
  EXPECT_TRUE(s.SetProgramm(4, 0));
  EXPECT_TRUE(WaitFor([this] { return sent.Count(4, "sp 0") == 1; }));
  EXPECT_EQ(sent.Count(4, "qa Charge_7"), 1);
  s.Close();
  EXPECT_FALSE(s.SetCommand(4, "em 1"));
}

// Pausing tells the host and "SampleMode"; the title blinks; closing a
// paused run continues it first so that the thread can end.
TEST_F(SampleSessionTest, ClosingAPausedRunContinuesItFirst) {
  AddEntry(AddInstrument(1));
  TSampleSession& s = Session();
  ASSERT_TRUE(s.StartSampling());
  EXPECT_TRUE(s.Running());
  s.SetPaused(true);
  EXPECT_EQ(linkSettings.SampleMode(), 2);
  ASSERT_TRUE(WaitFor([&s] { return s.Loop()->Holding(); }));

  nowMs = 61'500;
  EXPECT_EQ(s.Tick().Title, QStringLiteral("Messbetrieb (Angehalten)"));
  const TSampleSession::TTick second = s.Tick();
  EXPECT_EQ(second.Title, QStringLiteral("Messbetrieb"));
  EXPECT_EQ(second.RunningTime, QStringLiteral("1:01"));
  EXPECT_EQ(s.StatusText(0), QStringLiteral("1:01"));

  s.Close();

  EXPECT_FALSE(s.Active());
  EXPECT_FALSE(s.Running());
  EXPECT_EQ(spontaneous, (std::vector<TSpontaneous>{{6, QStringLiteral("Sampling active.")},
                                                    {5, QStringLiteral("Sampling paused.")},
                                                    {6, QStringLiteral("Sampling active.")},
                                                    {4, QStringLiteral("Sampling off.")}}));
  EXPECT_EQ(linkSettings.SampleMode(), 0);
  EXPECT_EQ(sent.Count(1, "sr 0"), 1);
}

// The window shows itself when a start succeeded; "Pause" toggles; closing
// it stops operation and hides it, so that the next start shows it again.
TEST_F(SampleSessionTest, WindowFollowsStartPauseAndClose) {
  AddEntry(AddInstrument(1));
  TSampleForm form(Context(), {});
  EXPECT_FALSE(form.ButtonClose()->isEnabled());

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(form.StartSampling());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Session().Running());
    EXPECT_TRUE(form.ButtonClose()->isEnabled());
    EXPECT_EQ(form.StatusText(1), QStringLiteral("Keine Messungen"));

    form.ButtonPause()->click();
    EXPECT_EQ(form.ButtonPause()->text(), QStringLiteral("Fortfahren"));
    EXPECT_EQ(linkSettings.SampleMode(), 2);
    form.ButtonPause()->click();
    EXPECT_EQ(form.ButtonPause()->text(), QStringLiteral("Pause"));
    EXPECT_EQ(linkSettings.SampleMode(), 1);

    form.ButtonClose()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Session().Active());
    EXPECT_FALSE(form.ButtonClose()->isEnabled());
    EXPECT_EQ(sent.Count(1, "sr 0"), run);
    EXPECT_EQ(linkSettings.SampleMode(), 0);
  }
}

TEST(RunningTimeTextTest, MinutesThenHours) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0:00"},
      {59, "0:59"},
      {60, "1:00"},
      {3599, "59:59"},
      {3600, "1:00:00"},
      {3661, "1:01:01"},
      {36000 + 61, "10:01:01"},
      {-5, "0:00"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(RunningTimeText(seconds), QString::fromLatin1(text)) << seconds;
  }
}

// A stop request of the loop (disk full) ends operation at the next tick,
// with a warning beep and the "<X>" box.
TEST_F(SampleSessionTest, StopRequestClosesAtTheNextTick) {
  AddEntry(AddInstrument(1));
  TSampleSession& s = Session();
  ASSERT_TRUE(s.StartSampling());
  s.RequestStop();
  EXPECT_TRUE(s.Active());

  s.Tick();

  EXPECT_FALSE(s.Active());
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text, QStringLiteral("<X>"));
  EXPECT_EQ(prompts.asked[0].icon, TPromptIcon::Information);
  ASSERT_FALSE(prompts.beepKinds.empty());
  EXPECT_EQ(prompts.beepKinds.back(), TBeep::Warning);
  EXPECT_EQ(spontaneous.back(), (TSpontaneous{4, QStringLiteral("Sampling off.")}));
}

// The real thread on the simulated bus collects protocols; the stop comes
// while the thread waits for this thread in a hand-over (which handles no
// events until the stop): the wait inside the stop lets it finish.
TEST_F(SampleSessionTest, StopWhileTheThreadWaitsForAHandOver) {
  AddEntry(AddInstrument(1, kGen1Firmware, 0, kFamilyOktavis, 600));
  AddEntry(AddInstrument(2, kGen1Firmware, 0, kFamilyOktavis, 600), "41001");
  TSampleSession& s = Session();
  ASSERT_TRUE(s.StartSampling());
  ASSERT_TRUE(WaitFor([this] { return Files().size() >= 2; }));

  ASSERT_TRUE(WaitUntilThreadBlocks());
  const std::size_t from = sent.Size();
  s.Close();

  EXPECT_FALSE(s.Active());
  EXPECT_EQ(sent.Count(1, "sr 0", from), 1);
  EXPECT_EQ(sent.Count(2, "sr 0", from), 1);
  EXPECT_FALSE(link->LinkOpen());
  EXPECT_EQ(spontaneous.back(), (TSpontaneous{4, QStringLiteral("Sampling off.")}));
  for (const std::string& file : Files()) {
    TIniStore store;
    ASSERT_TRUE(store.LoadFromFile(file)) << file;
    EXPECT_TRUE(store.SectionExists("BASIC")) << file;
    EXPECT_FALSE(store.ReadString("SECURITY", "Checksum", "").empty()) << file;
  }
}

// The stop asked from inside a hand-over (here: the browser shows the new
// protocol, as a box of an action would): the thread waits for that very
// hand-over, so the stop finishes after it has returned.
TEST_F(SampleSessionTest, StopFromInsideAHandOverEndsAfterIt) {
  settings.Actions[0].Storage = 2;  // keep and show
  AddEntry(AddInstrument(1, kGen1Firmware, 0, kFamilyOktavis, 600));
  TSampleSession& s = Session();
  QString result;
  onShow = [this, &result](const std::string&) {
    result = session->Rows().Text(0, kColResult);
    session->Close();
    // Still inside: nothing is torn down under the caller.
    EXPECT_TRUE(session->Active());
    EXPECT_FALSE(session->Running());
  };
  ASSERT_TRUE(s.StartSampling());
  ASSERT_TRUE(WaitFor([&s] { return !s.Active(); }));

  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(result == QStringLiteral("IO") || result == QStringLiteral("NIO"))
      << result.toStdString();
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(shown[0], Files()[0]);
  EXPECT_EQ(sent.Count(1, "sr 0"), 1);
  EXPECT_FALSE(link->LinkOpen());
  EXPECT_EQ(spontaneous.back(), (TSpontaneous{4, QStringLiteral("Sampling off.")}));
}

}  // namespace
