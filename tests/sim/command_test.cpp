// The commands that read single values, summarise the statistics, classify,
// measure calibration values, copy programs, and hand out a normalised
// curve row by row: "av", "gx", "rk", "mc", "jp", "jk", "xs"/"xn"/"xl", "de".

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sim/bus.h"
#include "sim/curve_transfer.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

bool Failed(const std::string& reply) {
  return reply.find("<failed") != std::string::npos;
}

class CommandTest : public BusTest {};

}  // namespace

TEST_F(CommandTest, AnyValueIsTheValueOfItsDisplayCode) {
  TSimInstrument& instrument = Add(TestInstrument());
  EXPECT_TRUE(Failed(Master.Ask(1, "av 5")));  // nothing measured yet
  ASSERT_TRUE(Master.Send(1, "ww 1 1 9.0 11.0 0.0 8.0 0 1 0"));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  std::vector<std::string> fc = Tokens(Master.Ask(1, "fc"));
  std::vector<std::string> window = Tokens(Master.Ask(1, "gr 1"));
  ASSERT_EQ(fc.size(), 8U);
  ASSERT_EQ(window.size(), 11U);
  struct TCase {
    int Code;
    std::string Expected;
  };
  const TCase cases[] = {
      {0, "0.000000"}, {1, fc[4]},      {2, fc[5]},      {4, fc[7]},
      {5, fc[2]},      {7, fc[0]},      {8, fc[1]},      {9, window[2]},
      {10, window[3]}, {12, window[5]}, {16, window[9]}, {17, "0.000000"},  // window 2 is off
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Master.Ask(1, "av " + std::to_string(c.Code)), c.Expected) << c.Code;
  }
  for (const char* bad : {"av", "av -1", "av 148", "av 1 2", "av x"}) {
    EXPECT_TRUE(Failed(Master.Ask(1, bad))) << bad;
  }
}

TEST_F(CommandTest, WindowStatisticsSummariseTheRecordsOfTheMemory) {
  TInstrumentConfig config = TestInstrument();
  config.Measurement.Curve.Noise = 0.02;
  TSimInstrument& instrument = Add(config);
  ASSERT_TRUE(Master.Send(1, "ww 1 1 9.0 11.0 0.0 8.0 0 1 0"));  // entry left: Y values
  ASSERT_TRUE(Master.Send(1, "dk 1 1"));
  ASSERT_TRUE(Master.Send(1, "ww 2 3 5.0 15.0 0.0 10.0 0 1 0"));  // gradient
  ASSERT_TRUE(Master.Send(1, "dk 2 1"));
  ASSERT_TRUE(Master.Send(1, "ww 3 1 0.0 1.0 0.0 1.0 0 1 0"));  // statistics off
  instrument.Measuring().ForceNext(1);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(instrument.Measuring().Trigger(0));
  }
  // Read the records the way the statistics readout does, and summarise them here.
  auto expect = [&](int window, double yGain, double xGain, bool slope) {
    std::vector<double> values;
    for (int k = 1; k <= 5; ++k) {
      std::vector<std::string> r =
          Tokens(Master.Ask(1, "dr " + std::to_string(window) + " " + std::to_string(k)));
      EXPECT_EQ(r.size(), 3U);
      double v = std::stod(r[1]) * yGain;
      values.push_back(slope ? v / (std::stod(r[2]) * xGain) : v);
    }
    double mean = 0, low = values[0], high = values[0];
    for (double v : values) {
      mean += v / 5;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    double squares = 0;
    for (double v : values) {
      squares += (v - mean) * (v - mean);
    }
    std::vector<std::string> gx = Tokens(Master.Ask(1, "gx " + std::to_string(window)));
    ASSERT_EQ(gx.size(), 12U) << window;
    EXPECT_EQ(gx[0], std::to_string(window));
    EXPECT_EQ(gx[1], "5");
    EXPECT_EQ(std::stoi(gx[2]) + std::stoi(gx[3]), 5);
    EXPECT_EQ(gx[3], Tokens(Master.Ask(1, "dr " + std::to_string(window) + " 0"))[5]);
    EXPECT_NEAR(std::stod(gx[4]), mean, 1e-6) << window;
    EXPECT_NEAR(std::stod(gx[5]), std::sqrt(squares / 4), 1e-6) << window;
    EXPECT_NEAR(std::stod(gx[6]), low, 1e-6) << window;
    EXPECT_NEAR(std::stod(gx[7]), high, 1e-6) << window;
    EXPECT_GT(std::stod(gx[5]), 0.0) << "noise gives a spread";
  };
  expect(1, 0.005, 0.001, false);
  expect(2, 0.005, 0.001, true);
  // The gradient has one value only; a window without statistics has none.
  EXPECT_EQ(Tokens(Master.Ask(1, "gx 2"))[8], "0.000000");
  EXPECT_EQ(Master.Ask(1, "gx 3"),
            "3 0 0 0 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
  for (const char* bad : {"gx", "gx 0", "gx 11"}) {
    EXPECT_TRUE(Failed(Master.Ask(1, bad))) << bad;
  }
}

TEST_F(CommandTest, ClassifierProgramsSortThePartByOneValue) {
  struct TCase {
    const char* Mode;
    int Class;
    double Value;
  };
  // The nominal curve: stroke 20 (back to 18.4), force 8 at the reversal point.
  const TCase cases[] = {
      {"4 0 0 0 0 10 15 25 30", 2, 20.0},  // greatest X between the 2nd and 3rd limit
      {"4 0 0 0 0 30 25 20 21", 1, 20.0},  // limits in any order; the lowest is inclusive
      {"4 0 0 0 0 0 5 10 19.5", 0, 20.0},  // beyond the highest limit
      {"4 1 0 0 0 0 5 10 19", 3, 18.4},    // the last X
      {"5 0 0 0 0 1 2 3 8.5", 3, 8.0},     // "Klassier-Y": the greatest force
  };
  int address = 1;
  for (const auto& c : cases) {
    TSimInstrument& instrument = Add(TestInstrument(6148, 200901, address));
    ASSERT_TRUE(Master.Send(address, std::string("wp ") + c.Mode)) << c.Mode;
    // Windows do not count for a classifier program.
    ASSERT_TRUE(Master.Send(address, "ww 1 6 0.0 30.0 0.0 30.0 4 4 0"));
    ASSERT_TRUE(instrument.Measuring().Trigger(0));
    std::vector<std::string> rk = Tokens(Master.Ask(address, "rk"));
    ASSERT_EQ(rk.size(), 2U) << c.Mode;
    EXPECT_EQ(rk[0], std::to_string(c.Class)) << c.Mode;
    EXPECT_NEAR(std::stod(rk[1]), c.Value, 0.011) << c.Mode;
    EXPECT_EQ(Tokens(Master.Ask(address, "br"))[3], c.Class == 0 ? "1" : "0") << c.Mode;
    ++address;
  }
  TSimInstrument& plain = Add(TestInstrument(6148, 200901, address));
  ASSERT_TRUE(plain.Measuring().Trigger(0));
  EXPECT_TRUE(Failed(Master.Ask(address, "rk")));  // "Y = f(X)" has no class
}

TEST_F(CommandTest, CalibrationValueIsTheRestSignalOnTheCalibrationLine) {
  Add(TestInstrument());
  struct TCase {
    const char* Calibration;
    const char* Command;
    const char* Expected;
  };
  const TCase cases[] = {
      {"wc 1 0 10 0.5 2.5", "mc 1", "0.500000"},
      {"wc 1 -10 10 0 2", "mc 1", "1.000000"},
      {"wc 1 5 5 0.25 2", "mc 1", "0.250000"},  // a degenerate line gives its lower value
      {"wc 0 -20 20 1 3", "mc 0", "2.000000"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Master.Send(1, c.Calibration)) << c.Calibration;
    EXPECT_EQ(Master.Ask(1, c.Command), c.Expected) << c.Calibration;
  }
  ASSERT_TRUE(Master.Send(1, "si 0 8 0 0"));  // incremental X sensor
  EXPECT_TRUE(Failed(Master.Ask(1, "mc 0")));
  EXPECT_EQ(Master.Ask(1, "mc 1"), "0.250000");
  for (const char* bad : {"mc", "mc 2", "mc 0 1"}) {
    EXPECT_TRUE(Failed(Master.Ask(1, bad))) << bad;
  }
}

TEST_F(CommandTest, ProgramCopyTakesEverythingCalibrationCopyOnlyTheSensor) {
  TSimInstrument& instrument = Add(TestInstrument());
  ASSERT_TRUE(Master.Send(1, "sp 3 Welle_B"));
  ASSERT_TRUE(Master.Send(1, "ww 1 1 9.0 11.0 0.0 8.0 0 1 0"));
  ASSERT_TRUE(Master.Send(1, "dk 1 1"));
  ASSERT_TRUE(Master.Send(1, "si 1 1 6 0"));
  ASSERT_TRUE(Master.Send(1, "wc 1 0 20 0 1.5"));
  ASSERT_TRUE(Master.Send(1, "vq 1 0.25"));
  ASSERT_TRUE(Master.Send(1, "iw 6"));
  ASSERT_TRUE(Master.Send(1, std::string("hs 3 1 0 Kraft pruefen") + '\0'));
  ASSERT_TRUE(instrument.Measuring().Trigger(3));
  ASSERT_EQ(Tokens(Master.Ask(1, "dr 1 0"))[3], "1");

  ASSERT_TRUE(Master.Send(1, "jp 3 7"));
  ASSERT_TRUE(Master.Send(1, "jk 3 9"));
  ASSERT_TRUE(Master.Send(1, "sp 7"));
  EXPECT_EQ(Master.Ask(1, "rp"), "7 Welle_B");
  EXPECT_EQ(Master.Ask(1, "gw 1"), "1 9.000000 11.000000 0.000000 8.000000 0 1 0");
  EXPECT_EQ(Master.Ask(1, "gc 1"), "0.000000 20.000000 0.000000 1.500000");
  EXPECT_EQ(Master.Ask(1, "hg 7 1 0"), "Kraft pruefen");
  EXPECT_EQ(Tokens(Master.Ask(1, "dr 1 0"))[3], "0");  // the copy has no measurements yet
  EXPECT_TRUE(Master.Send(1, "ip"));                   // and counts as initialised

  ASSERT_TRUE(Master.Send(1, "sp 9"));
  EXPECT_EQ(Master.Ask(1, "rp"), "9 -------------");
  EXPECT_EQ(Master.Ask(1, "gw 1"), "0 0.000000 1.000000 0.000000 1.000000 0 1 0");
  EXPECT_EQ(Master.Ask(1, "ri 1"), "1 6 0");
  EXPECT_EQ(Master.Ask(1, "gc 1"), "0.000000 20.000000 0.000000 1.500000");
  EXPECT_EQ(Master.Ask(1, "tq 1"), "0.250000");
  EXPECT_EQ(Master.Ask(1, "ir"), "6 0 0 0");
  EXPECT_TRUE(Master.Send(1, "ip"));

  ASSERT_TRUE(Master.Send(1, "sp 3"));
  EXPECT_EQ(Tokens(Master.Ask(1, "dr 1 0"))[3], "1");  // the source keeps its statistics
  for (const char* bad : {"jp 3", "jp 3 32", "jp -1 2", "jk 3", "jk 3 x"}) {
    EXPECT_FALSE(Master.Send(1, bad)) << bad;
  }
}

TEST_F(CommandTest, NormalisedTransferHandsOutOneRowPerRequest) {
  TSimInstrument& instrument = Add(TestInstrument(6148, 200350));
  ASSERT_TRUE(Master.Send(1, "xw 50"));
  EXPECT_TRUE(Failed(Master.Ask(1, "xs")));  // nothing measured yet
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  EXPECT_TRUE(Failed(Master.Ask(1, "xn")));  // no transfer started
  std::vector<std::string> header = Tokens(Master.Ask(1, "xs"));
  // rows, two units, six scale floats, held, "B64", pairs, requested, format
  ASSERT_EQ(header.size(), 14U);
  EXPECT_EQ(header[0], "3");
  EXPECT_EQ(header[9], "200");
  EXPECT_EQ(header[10], "B64");
  EXPECT_EQ(header[11], "50");
  EXPECT_EQ(header[12], "50");
  int format = std::stoi(header[13]);
  EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "0");  // the curve was taken

  EXPECT_TRUE(Failed(Master.Ask(1, "xl")));  // nothing handed out yet
  // A new part (a faulty one, so its curve differs) does not change the transfer.
  TCurve first = instrument.Measuring().Last().Curve;
  instrument.Measuring().ForceNext(1);
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  ASSERT_NE(instrument.Measuring().Last().Curve.RawY, first.RawY);
  std::vector<std::pair<int32_t, int32_t>> decoded;
  for (int k = 1; k <= 3; ++k) {
    std::vector<std::string> row = Tokens(Master.Ask(1, "xn"));
    ASSERT_EQ(row.size(), 2U) << k;
    EXPECT_EQ(row[0], std::to_string(k));
    EXPECT_EQ(Tokens(Master.Ask(1, "xl")), row);
    auto pairs = DecodeRowForTest(row[1], format);
    decoded.insert(decoded.end(), pairs.begin(), pairs.end());
  }
  EXPECT_TRUE(Failed(Master.Ask(1, "xn")));  // every row handed out
  EXPECT_EQ(Tokens(Master.Ask(1, "xl"))[0], "3");

  // Fifty points spread from the first to the last measured point.
  ASSERT_EQ(decoded.size(), 50U);
  EXPECT_EQ(decoded.front(), std::make_pair(first.RawX.front(), first.RawY.front()));
  EXPECT_EQ(decoded.back(), std::make_pair(first.RawX.back(), first.RawY.back()));
  TCurve expected = ResampleCurve(first, 50);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_EQ(decoded[i], std::make_pair(expected.RawX[i], expected.RawY[i])) << i;
  }
  // A new transfer starts with the newest curve.
  EXPECT_EQ(Tokens(Master.Ask(1, "xs"))[0], "3");
  EXPECT_EQ(Tokens(Master.Ask(1, "xn"))[0], "1");
}

TEST_F(CommandTest, NormalisedTransferNeedsFirmwareLevelTwo) {
  TSimInstrument& instrument = Add(TestInstrument(6148, 200250));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  for (const char* command : {"xs", "xn", "xl"}) {
    EXPECT_TRUE(Failed(Master.Ask(1, command))) << command;
  }
}

TEST(ResampleTest, PointsAreSpreadEvenlyOverTheWholeCurve) {
  TCurve curve;
  for (int i = 0; i < 10; ++i) {
    curve.RawX.push_back(i);
    curve.RawY.push_back(100 + i);
  }
  EXPECT_EQ(ResampleCurve(curve, 4).RawX, (std::vector<int32_t>{0, 3, 6, 9}));
  EXPECT_EQ(ResampleCurve(curve, 3).RawY, (std::vector<int32_t>{100, 105, 109}));  // 4.5 rounds up
  EXPECT_EQ(ResampleCurve(curve, 1).RawX, (std::vector<int32_t>{0}));
  EXPECT_EQ(ResampleCurve(curve, 10).RawX, curve.RawX);
  EXPECT_EQ(ResampleCurve(curve, 25).RawX, curve.RawX);  // never more points than measured
}

TEST_F(CommandTest, DisplayUpdateSwitchShowsInTheState) {
  TSimInstrument& instrument = Add(TestInstrument());
  EXPECT_EQ(Master.Ask(1, "dg"), "1");
  EXPECT_EQ(instrument.StateText().find("display update off"), std::string::npos);
  ASSERT_TRUE(Master.Send(1, "de 0"));
  EXPECT_EQ(Master.Ask(1, "dg"), "0");
  EXPECT_NE(instrument.StateText().find("display update off"), std::string::npos);
  EXPECT_FALSE(Master.Send(1, "de 2"));
}
