// The teach sequence as the teach window runs it: identify, read the program
// and its zoom, wait on "ms" for each measurement, read it with "ge" and
// fetch its curve with "gv" (format 0); a program switched at the
// instrument meanwhile shows in "ge", and "sp" takes the instrument back.

#include <gtest/gtest.h>

#include <memory>

#include "sim/bus.h"
#include "sim/control.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

struct TTaughtCurve {
  int Piece = 0;
  int Program = -1;
  std::size_t Announced = 0;
  std::vector<std::pair<int32_t, int32_t>> Points;
};

class TeachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TInstrumentConfig config = TestInstrument(6148, 200901, 4);
    config.Measurement.PartsPerMinute = 120;  // a part every 500 ms
    config.Measurement.Curve.Noise = 0.01;
    config.ActiveProgram = 2;
    auto instrument = std::make_unique<TSimInstrument>(config);
    Instrument = instrument.get();
    ASSERT_TRUE(Bus.Add(std::move(instrument)));
    ASSERT_TRUE(Master.Send(4, "sp 2 Lager_6204"));
    ASSERT_TRUE(Master.Send(4, "wz 0 22 0 10"));
  }

  // Step 2 of the teach window: "ms" until a measurement waits, then
  // "ge" and "gv". False when none came within the bound.
  bool NextCurve(TTaughtCurve& curve) {
    for (int tick = 0; tick < 2000; ++tick) {
      std::vector<std::string> status = Tokens(Master.Ask(4, "ms"));
      if (!status.empty() && status[0] == "1") {
        std::vector<std::string> ge = Tokens(Master.Ask(4, "ge"));
        if (ge.size() != 4) {
          return false;
        }
        curve.Piece = std::stoi(ge[0]);
        curve.Program = std::stoi(ge[1]);
        TQueryResult gv = Master.Query(4, "gv");
        if (!gv.Ok) {
          return false;
        }
        // One token skipped, two units, six scale numbers, the number of values.
        std::vector<std::string> header = Tokens(gv.Blocks[0]);
        if (header.size() < 10) {
          return false;
        }
        curve.Announced = std::stoul(header[9]);
        for (std::size_t i = 1; i < gv.Blocks.size(); ++i) {
          auto pairs = DecodeRowForTest(gv.Blocks[i], 0);
          curve.Points.insert(curve.Points.end(), pairs.begin(), pairs.end());
        }
        return true;
      }
      Master.Advance(1);
    }
    return false;
  }

  TSimBus Bus;
  TSimInstrument* Instrument = nullptr;
  TTestMaster Master{Bus};
};

}  // namespace

TEST_F(TeachTest, CollectsEveryMeasurementOfTheSelectedProgram) {
  EXPECT_NE(Master.Ask(4, "id").find("OKTAVIS 6148"), std::string::npos);
  EXPECT_EQ(Tokens(Master.Ask(4, "rp"))[0], "2");
  EXPECT_EQ(Master.Ask(4, "gz"), "0.000000 22.000000 0.000000 10.000000");

  int lastPiece = 0;
  for (int n = 0; n < 3; ++n) {
    TTaughtCurve curve;
    ASSERT_TRUE(NextCurve(curve)) << n;
    EXPECT_EQ(curve.Program, 2);
    EXPECT_EQ(curve.Piece, lastPiece + 1) << "no measurement is skipped or read twice";
    lastPiece = curve.Piece;
    const TCurve& measured = Instrument->Measuring().Last().Curve;
    ASSERT_EQ(curve.Announced, measured.Size());
    ASSERT_EQ(curve.Points.size(), measured.Size());
    for (std::size_t i = 0; i < measured.Size(); ++i) {
      ASSERT_EQ(curve.Points[i], std::make_pair(measured.RawX[i], measured.RawY[i])) << i;
    }
    EXPECT_EQ(Tokens(Master.Ask(4, "ms"))[0], "0") << "the curve was taken off the status";
  }
}

TEST_F(TeachTest, ProgramSwitchedAtTheInstrumentShowsAndSpTakesItBack) {
  TControl control(Bus);
  TTaughtCurve first;
  ASSERT_TRUE(NextCurve(first));
  ASSERT_EQ(first.Program, 2);

  // The operator selects program 5 at the instrument's keys.
  EXPECT_EQ(control.Execute("program 4 5"), "program 5\n");
  TTaughtCurve other;
  ASSERT_TRUE(NextCurve(other));
  EXPECT_EQ(other.Program, 5);

  // "Ignorieren": the curve is dropped and the selected program sent again.
  ASSERT_TRUE(Master.Send(4, "sp 2"));
  EXPECT_EQ(Tokens(Master.Ask(4, "ms"))[0], "0");
  EXPECT_EQ(Tokens(Master.Ask(4, "rp"))[0], "2");
  TTaughtCurve again;
  ASSERT_TRUE(NextCurve(again));
  EXPECT_EQ(again.Program, 2);
  EXPECT_EQ(again.Piece, other.Piece + 1);

  // "Ja": the teach reads the instrument's program anew and follows it.
  EXPECT_EQ(control.Execute("program 4 7"), "program 7\n");
  EXPECT_EQ(Tokens(Master.Ask(4, "rp"))[0], "7");
  TTaughtCurve followed;
  ASSERT_TRUE(NextCurve(followed));
  EXPECT_EQ(followed.Program, 7);

  EXPECT_NE(control.Execute("program 4 32").find("0..31"), std::string::npos);
  EXPECT_NE(control.Execute("program 9 1").find("no instrument"), std::string::npos);
}
