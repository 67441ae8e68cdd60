/*
 * Drives the sample window against simulated OKTAVIS instruments on a simulated bus, with a fake
 * tick clock for the link and a settable millisecond value for the running time. The fixture wires
 * a link whose ports record what is sent, keeps two older curves, and holds the device entries.
 * Each test adds instruments first, then builds the window through Form(), starts sampling and
 * checks widgets, status panels, charts, host messages and help topics. Form() builds the window
 * once, so its options only count on the first call after form has been reset.
 */
#include "measurement/sample_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "comm/link.h"
#include "devices/device_entry.h"
#include "loop_test_helpers.h"
#include "platform/chart_adapter_ui.h"
#include "platform/help_topics.h"
#include "platform/registry_store.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "settings/user_ini.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "support/system_times.h"
#include "support/temp_folder.h"
#include "support/test_folders.h"

namespace sim = trivalon::sim;
using loop_test::TRecordingPort;
using loop_test::TSentLog;
using loop_test::TSpontaneous;
using loop_test::WaitFor;

namespace {

// Sets the low four bits and bit 6 (value 79) in each entry's AcquisitionFlags.
constexpr uint32_t kFullStorage = 15 | (1u << 6);

// The window on simulated instruments, on a fake clock for the running
// time.
class SampleFormTest : public ::testing::Test {
 protected:
  SampleFormTest() {
    // Cleared before the link and window exist, so every text they build is one the tests compare
    // as written.
    SetProgramTranslator(nullptr);
    // Every port the link opens is a recording port on the same bus, clock and sent log, so it
    // reaches the instruments added later.
    link = std::make_unique<TLink>(
        [this] { return std::make_unique<TRecordingPort>(bus, clock, sent); }, prompts, clock);
    link->ConfigureLink({1, 1, 9600, 'N', true, false});
    link->SetUserSettings(&linkSettings);
    settings = loop_test::KeepingSettings(temp.File("data"), clock);
    // Two older curves kept: a chart holds at most three curves, as MeasurementsReachChartAndRow
    // counts.
    settings.History = 2;
    settings.Loop.Disk = &disk;
  }

  // An OKTAVIS at Address, serial 41000 + Address; PartsPerMinute 0: no
  // part ever comes.
  void AddInstrument(int address, const std::string& partner = {}, double partsPerMinute = 0) {
    sim::TInstrumentConfig config;
    config.Identity.Family = kFamilyOktavis;
    config.Identity.SerialNumber = std::to_string(41000 + address);
    config.Identity.FirmwareVersion = 200901;
    config.Interface.Connection = 1;
    config.Interface.Address = address;
    config.Measurement.PartsPerMinute = partsPerMinute;
    config.Measurement.Curve.Points = 60;
    config.Programs = {{0, true, {{"name", "Lager 6204"}, {"zoom", "0 22 0 10"}}, {}}};
    auto instrument = std::make_unique<sim::TSimInstrument>(config);
    std::string error;
    // ASSERT inside a void helper only leaves the helper; the entry is then not added, and the
    // test goes on.
    ASSERT_TRUE(instrument->ApplyParameters(config, error)) << error;
    ASSERT_TRUE(bus.Add(std::move(instrument), &error)) << error;
    // A deque keeps references to earlier entries valid as more are added, which the window and
    // the tests' entries[i] rely on.
    TDeviceEntry& entry =
        entries.emplace_back(NewDeviceEntry(config.Identity.SerialNumber, kFamilyOktavis, address));
    entry.FirmwareVersion = 200901;
    entry.StationName = "Station " + std::to_string(address);
    entry.AcquisitionFlags = kFullStorage;
    // Each instrument is its own group master.
    entry.GroupMaster = entry.SerialNumber;
    entry.DuoPartner = partner;
    entry.Active = true;
  }

  TSampleContext Context() {
    TSampleContext context =
        loop_test::SessionContext(*link, prompts, entries, linkSettings, settings);
    // Host messages are only recorded here, in order, so tests can compare the exact sequence.
    context.SendSpontaneous = [this](int kind, const QString& text) {
      spontaneous.push_back({kind, text});
    };
    // Tests move the running time by assigning nowMs; nothing else advances it.
    context.NowMs = [this] { return nowMs; };
    return context;
  }

  TSampleForm& Form(TSampleFormOptions options = {}) {
    if (form == nullptr) {
      // The help callback only records the topic, giving the list DetailsHeightsAndHelpTopic
      // compares.
      form = std::make_unique<TSampleForm>(
          Context(), [this](int topic) { helpTopics.push_back(topic); }, nullptr,
          std::move(options));
    }
    return *form;
  }

  void SelectRow(int row) {
    form->ProductionView()->selectRow(row);
    // Lets the queued selection handling run before the test reads titles, tooltips or charts.
    QCoreApplication::processEvents();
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
  std::vector<TSpontaneous> spontaneous;
  std::vector<int> helpTopics;
  int64_t nowMs = 0;
  std::unique_ptr<TSampleForm> form;
};

// The running time advances once a second (every second tick), minutes
// and seconds two digits from one hour on; the first two panels are
// centred.
TEST_F(SampleFormTest, RunningTimeOnTheFakeClock) {
  AddInstrument(1);
  TSampleForm& f = Form();
  // Set before the start, so elapsed time counts from 5000.
  nowMs = 5'000;
  ASSERT_TRUE(f.StartSampling());
  EXPECT_EQ(f.StatusText(0), QStringLiteral("0:00"));
  const std::pair<int64_t, const char*> steps[] = {{59'999, "0:59"},
                                                   {60'000, "1:00"},
                                                   {3'599'000, "59:59"},
                                                   {3'600'000, "1:00:00"},
                                                   {3'661'000, "1:01:01"}};
  for (const auto& [elapsed, text] : steps) {
    nowMs = 5'000 + elapsed;
    // Two ticks per step, as the running time changes every second tick; for example 3'661'000 ms
    // is 1 h 1 min 1 s, shown "1:01:01".
    f.SampleTimerTimer();
    f.SampleTimerTimer();
    EXPECT_EQ(f.StatusText(0), QString::fromLatin1(text)) << elapsed;
  }
  for (int panel = 0; panel < 4; ++panel) {
    EXPECT_EQ(f.StatusPanel(panel)->width(), kSampleStatusWidths[static_cast<std::size_t>(panel)]);
    EXPECT_EQ(f.StatusPanel(panel)->alignment().testFlag(Qt::AlignHCenter), panel < 2) << panel;
  }
}

// Paused, the title blinks with every tick; continued, it stays.
TEST_F(SampleFormTest, TitleBlinksWhilePaused) {
  AddInstrument(1);
  TSampleForm& f = Form();
  ASSERT_TRUE(f.StartSampling());
  f.ButtonPause()->click();
  std::vector<QString> titles;
  for (int i = 0; i < 4; ++i) {
    // The first tick after pausing shows the paused title, so the four ticks alternate starting
    // with it.
    f.SampleTimerTimer();
    titles.push_back(f.windowTitle());
  }
  const QString plain = QStringLiteral("Messbetrieb");
  const QString paused = QStringLiteral("Messbetrieb (Angehalten)");
  EXPECT_EQ(titles, (std::vector<QString>{paused, plain, paused, plain}));
  // A fifth tick, odd in count, leaves the paused title.
  f.SampleTimerTimer();
  EXPECT_EQ(f.windowTitle(), paused);
  // Continuing restores the plain title at once, with no tick needed.
  f.ButtonPause()->click();
  EXPECT_EQ(f.windowTitle(), plain);
  for (int i = 0; i < 3; ++i) {
    f.SampleTimerTimer();
    EXPECT_EQ(f.windowTitle(), plain);
  }
}

// Without details the window is a 180 pixel strip; with them at least 560
// high, back at the height it had, the details area the client height less
// 150. Help opens the window's topic, with details that of the page.
TEST_F(SampleFormTest, DetailsHeightsAndHelpTopic) {
  AddInstrument(1);
  TSampleForm& f = Form();
  ASSERT_TRUE(f.StartSampling());
  EXPECT_FALSE(f.DetailsShown());
  EXPECT_EQ(f.height(), kSampleHiddenHeight);
  EXPECT_EQ(f.minimumHeight(), kSampleHiddenHeight);
  EXPECT_EQ(f.maximumHeight(), kSampleHiddenHeight);
  EXPECT_FALSE(f.Pages()->isVisible());
  // Details hidden: this click records the window's topic, the first kHelpSample.
  f.ButtonHelp()->click();

  f.ButtonDetails()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.DetailsShown());
  EXPECT_EQ(f.ButtonDetails()->text(), QStringLiteral("<< Details"));
  EXPECT_EQ(f.minimumHeight(), kSampleDetailMinHeight);
  EXPECT_EQ(f.maximumHeight(), QWIDGETSIZE_MAX);
  EXPECT_EQ(f.height(), kSampleDetailMinHeight);
  EXPECT_TRUE(f.Pages()->isVisible());
  // The pages take the client height less the margin, here the minimum height less 150.
  EXPECT_EQ(f.Pages()->height(), kSampleDetailMinHeight - kSampleDetailMargin);
  f.resize(f.width(), 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.Pages()->height(), 700 - kSampleDetailMargin);
  // One click per page records that page's topic, in page order, before the details are hidden.
  for (int page = 0; page < kSamplePageCount; ++page) {
    f.Pages()->setCurrentIndex(page);
    f.ButtonHelp()->click();
  }

  f.ButtonDetails()->click();
  EXPECT_EQ(f.ButtonDetails()->text(), QStringLiteral("Details >>"));
  EXPECT_EQ(f.height(), kSampleHiddenHeight);
  EXPECT_FALSE(f.Pages()->isVisible());
  // Hidden again, help falls back to the window's topic, the last entry expected.
  f.ButtonHelp()->click();
  f.ButtonDetails()->click();
  // The details come back at the 700 they had when hidden, not at the minimum.
  EXPECT_EQ(f.height(), 700);

  EXPECT_EQ(helpTopics,
            (std::vector<int>{kHelpSample, kHelpSampleHours, kHelpSamplePrograms, kHelpSampleCurves,
                              kHelpSampleActions, kHelpSampleMessages, kHelpSample}));
}

// "Position.Sample" is written when the window goes and read when the next
// one is made; without the section the window starts plain.
TEST_F(SampleFormTest, PositionSampleRoundTrip) {
  TRegistryStore registry(temp.File("registry.ini"), "");
  TUserIni::TEnvironment environment;
  TUserIni ini(TestFolders(temp), registry, prompts, environment);
  ini.Open();
  ini.SetPositionActive(true);
  ini.SetSavePositions(true);
  // The options capture ini by reference, so every window built with them has to be destroyed
  // while ini still exists.
  const auto options = [&ini] {
    TSampleFormOptions o;
    o.LoadPlacement = [&ini](TSamplePlacement& p) { return LoadSamplePlacement(ini, p); };
    o.SavePlacement = [&ini](const TSamplePlacement& p) { SaveSamplePlacement(ini, p); };
    return o;
  };

  // Options only take effect because form is still empty here.
  TSampleForm& first = Form(options());
  EXPECT_FALSE(first.DetailsShown());
  EXPECT_EQ(first.Pages()->currentIndex(), 0);
  EXPECT_EQ(first.width(), kSampleMinWidth);
  first.SetDetails(true);
  first.Pages()->setCurrentIndex(kPageCurves);
  first.resize(900, 700);
  first.move(30, 40);
  // Destroying the window is what writes the placement section.
  form.reset();

  const char* section = kSamplePlacementSection;
  EXPECT_TRUE(ini.ReadBool(section, "Detail", false));
  EXPECT_EQ(ini.ReadInteger(section, "State", -1), 0);
  EXPECT_EQ(ini.ReadInteger(section, "Width", -1), 900);
  EXPECT_EQ(ini.ReadInteger(section, "Height", -1), 700);
  EXPECT_EQ(ini.ReadInteger(section, "Left", -1), 30);
  EXPECT_EQ(ini.ReadInteger(section, "Top", -1), 40);
  EXPECT_EQ(ini.ReadInteger(section, "Page", -1), kPageCurves);

  // Built from the section just written: details, page, size and position come back.
  TSampleForm& second = Form(options());
  EXPECT_TRUE(second.DetailsShown());
  EXPECT_EQ(second.Pages()->currentIndex(), kPageCurves);
  EXPECT_EQ(second.size(), QSize(900, 700));
  EXPECT_EQ(second.pos(), QPoint(30, 40));
  // Hidden details keep the height they come back with.
  second.SetDetails(false);
  form.reset();
  EXPECT_FALSE(ini.ReadBool(section, "Detail", true));
  EXPECT_EQ(ini.ReadInteger(section, "Height", -1), 700);

  // With positions inactive the saved section is ignored and the window starts plain.
  ini.SetPositionActive(false);
  TSampleForm& third = Form(options());
  EXPECT_FALSE(third.DetailsShown());
  EXPECT_EQ(third.Pages()->currentIndex(), 0);
  EXPECT_EQ(third.width(), kSampleMinWidth);
  // Saved while the settings still exist.
  form.reset();
}

// Closing a paused window continues first, so that the thread can end:
// the host hears "Sampling active." and then "Sampling off.".
TEST_F(SampleFormTest, ClosingAPausedWindowContinuesFirst) {
  AddInstrument(1);
  TSampleForm& f = Form();
  ASSERT_TRUE(f.StartSampling());
  f.ButtonPause()->click();
  ASSERT_TRUE(f.Session().Paused());
  // Only the messages caused by closing are compared.
  spontaneous.clear();

  // The close continues the paused session before ending it, giving the two messages in that
  // order.
  f.ButtonClose()->click();

  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(f.Session().Active());
  EXPECT_EQ(spontaneous, (std::vector<TSpontaneous>{{6, QStringLiteral("Sampling active.")},
                                                    {4, QStringLiteral("Sampling off.")}}));
  // The link's sample mode is back to 0 once sampling ends.
  EXPECT_EQ(linkSettings.SampleMode(), 0);
  EXPECT_EQ(f.ButtonPause()->text(), QStringLiteral("Pause"));
}

// The DUO state follows the selected row: partner in the run, partner
// missing, none. Unticking hides the second chart and is kept until the
// window appears again.
TEST_F(SampleFormTest, DuoFollowsTheSelectedRow) {
  // Partner 41002 is instrument 2's serial (41000 + 2), so row 0 has its partner in the run; 49999
  // matches no instrument.
  AddInstrument(1, "41002");
  AddInstrument(2);
  AddInstrument(3, "49999");
  TSampleForm& f = Form();
  f.SetDetails(true);
  f.Pages()->setCurrentIndex(kPageCurves);
  ASSERT_TRUE(f.StartSampling());
  QCoreApplication::processEvents();

  EXPECT_EQ(f.ChartTitle(0)->text(), QStringLiteral("Station 1"));
  EXPECT_EQ(f.ChartTitle(1)->text(), QStringLiteral("Station 2"));
  EXPECT_TRUE(f.CheckDuo()->isEnabled());
  EXPECT_TRUE(f.CheckDuo()->isChecked());
  EXPECT_TRUE(f.ChartPanel(1)->isVisible());
  EXPECT_TRUE(f.DuoPanel()->toolTip().isEmpty());
  // Row 0 is selected at start, so the second entry is shown as its partner.
  EXPECT_EQ(f.ChartFor(entries[1]), kChartPartner);

  // Unticking only hides the second chart panel; the choice stays while the window is open.
  f.CheckDuo()->click();
  EXPECT_FALSE(f.ChartPanel(1)->isVisible());

  SelectRow(2);
  EXPECT_EQ(f.ChartTitle(0)->text(), QStringLiteral("Station 3"));
  EXPECT_EQ(f.ChartTitle(1)->text(), QStringLiteral("---"));
  EXPECT_FALSE(f.CheckDuo()->isEnabled());
  // Row 2's partner is outside the run, so the box is disabled and the tooltip names the missing
  // serial.
  EXPECT_TRUE(f.DuoPanel()->toolTip().contains(QStringLiteral("(49999) nicht verfügbar")));
  SelectRow(1);
  EXPECT_TRUE(f.DuoPanel()->toolTip().startsWith(QStringLiteral("Keine DUO-Anzeige zugeordnet")));
  // With row 1 selected the relation does not run backwards: row 0 gets no chart.
  EXPECT_EQ(f.ChartFor(entries[1]), kChartSelected);
  EXPECT_EQ(f.ChartFor(entries[0]), kChartNone);

  SelectRow(0);
  EXPECT_TRUE(f.CheckDuo()->isEnabled());
  // Back on row 0 the box is enabled again but keeps the earlier unticked choice.
  EXPECT_FALSE(f.CheckDuo()->isChecked());

  f.CheckNumeric()->click();
  // Hiding the numeric box hides the first chart's grid.
  EXPECT_FALSE(f.NumericGrid(0)->isVisible());

  f.ButtonClose()->click();
  // Closing and starting again shows the window anew, which ticks DUO and shows the second chart
  // again.
  ASSERT_TRUE(f.StartSampling());
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.CheckDuo()->isChecked());
  EXPECT_TRUE(f.ChartPanel(1)->isVisible());
}

// Parts measured on the selected instrument reach its chart (at most
// "History" + 1 curves) and its row.
TEST_F(SampleFormTest, MeasurementsReachChartAndRow) {
  // 600 parts per minute, so parts arrive while the test waits.
  AddInstrument(1, {}, 600);
  TSampleForm& f = Form();
  f.SetDetails(true);
  f.Pages()->setCurrentIndex(kPageCurves);
  ASSERT_TRUE(f.StartSampling());
  const TChartData& chart = f.Details().Chart(0);
  const auto curves = [&chart] {
    int count = 0;
    for (const TChartSeries& series : chart.AllSeries()) {
      count += series.Points.empty() ? 0 : 1;
    }
    return count;
  };
  // After four measurements only three curves may remain, the oldest having given way under
  // History 2.
  ASSERT_TRUE(WaitFor([&] { return f.Session().Run()->MeasurementCount >= 4; }));
  EXPECT_EQ(curves(), 3);
  EXPECT_EQ(f.Details().UnitX(0), QStringLiteral("mm"));
  EXPECT_EQ(f.ChartTitle(0)->text(), QStringLiteral("Station 1"));
  // The row's result column is filled and column 0 carries a decoration.
  EXPECT_FALSE(f.ProductionView()->model()->index(0, kColResult).data().toString().isEmpty());
  EXPECT_FALSE(f.ProductionView()->model()->index(0, 0).data(Qt::DecorationRole).isNull());
  f.ButtonClose()->click();
}

// The statistics pages show the selected instrument's counters of today as
// stacked bars (the value axis reaches the sum of IO and NIO); a refresh
// for it fills only the page in front.
TEST_F(SampleFormTest, StatisticsPagesShowTheSelectedInstrument) {
  AddInstrument(1);
  AddInstrument(2);
  // Hour 3 holds 30 IO and 10 NIO, so the stacked value axis reaches 40.
  entries[0].DailyStatistics.Counts[3] = {30, 10};
  // Program 7 holds 3 IO and 2 NIO, a stacked maximum of 5.
  entries[0].DailyStatistics.Counts[kHourCounters + 7] = {3, 2};
  TSampleForm& f = Form();
  f.SetDetails(true);
  f.Pages()->setCurrentIndex(kPageHours);
  ASSERT_TRUE(f.StartSampling());
  QCoreApplication::processEvents();
  EXPECT_EQ(f.HourChart()->SeriesCount(), 2);
  EXPECT_EQ(f.HourChart()->ValueRange().Max, 40);

  f.Pages()->setCurrentIndex(kPagePrograms);
  EXPECT_EQ(f.ProgramChart()->SeriesCount(), 2);
  EXPECT_EQ(f.ProgramChart()->ValueRange().Max, 5);

  entries[0].DailyStatistics.Counts[kHourCounters + 7] = {70, 0};
  // The programs page is in front, so the refresh refills its chart.
  f.RefreshStatistics(entries[0]);
  EXPECT_EQ(f.ProgramChart()->ValueRange().Max, 80);
  entries[0].DailyStatistics.Counts[3] = {90, 0};
  // The hours page is behind, so this refresh leaves its chart at the old 40.
  f.RefreshStatistics(entries[0]);
  EXPECT_EQ(f.HourChart()->ValueRange().Max, 40);

  SelectRow(1);
  // Instrument 2 has no counters, and its programs chart shows a maximum of 1.
  EXPECT_EQ(f.ProgramChart()->ValueRange().Max, 1);
  f.ProductionView()->clearSelection();
  QCoreApplication::processEvents();
  // With no row selected the programs chart holds no series.
  EXPECT_EQ(f.ProgramChart()->SeriesCount(), 0);
  f.ButtonClose()->click();
}

}  // namespace
