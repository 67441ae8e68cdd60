// Measurements as the program reads them: status and result, ready mode and
// its release, the timer, window results, display values, statistics, and
// curve rows that decode back to the measured raw values in every format.

#include <gtest/gtest.h>

#include <memory>

#include "sim/bus.h"
#include "sim/curve.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

// MeasurementTest takes Master and Add from BusTest unchanged.
class MeasurementTest : public BusTest {};

}  // namespace

TEST_F(MeasurementTest, ReadyModeHoldsTheInstrumentUntilRelease) {
  TSimInstrument& instrument = Add(TestInstrument());
  // The first "ms" token is the status: 0 before any part, 1 once a part has been measured.
  EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "0");
  // "br" fails until there is a measurement.
  EXPECT_NE(Master.Ask(1, "br").find("<failed"), std::string::npos);  // nothing measured yet
  ASSERT_TRUE(Master.Send(1, "sr 1"));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "1");
  std::vector<std::string> result = Tokens(Master.Ask(1, "br"));
  // "br" has six fields. Index 3 is the part result, which the later tests show as 1 when a window
  // fails.
  ASSERT_EQ(result.size(), 6U);
  EXPECT_EQ(result[0], "0");  // program
  EXPECT_EQ(result[2], "1");  // piece counter
  // Reading "br" clears the status back to 0.
  EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "0");
  // Held: no new part until "rf".
  EXPECT_FALSE(instrument.Measuring().Trigger(0));
  ASSERT_TRUE(Master.Send(1, "rf"));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  EXPECT_EQ(Tokens(Master.Ask(1, "br"))[2], "2");
  // Ready mode off releases the hold at once.
  ASSERT_TRUE(Master.Send(1, "sr 0"));
  // With ready mode off, two triggers in a row both succeed.
  EXPECT_TRUE(instrument.Measuring().Trigger(0));
  EXPECT_TRUE(instrument.Measuring().Trigger(0));
  // Measuring disabled by "em 0".
  ASSERT_TRUE(Master.Send(1, "em 0"));
  EXPECT_FALSE(instrument.Measuring().Trigger(0));
  ASSERT_TRUE(Master.Send(1, "em 1"));
  EXPECT_TRUE(instrument.Measuring().Trigger(0));
}

TEST_F(MeasurementTest, PartsArriveOnTheTimerOnlyWhileTheInstrumentIsReady) {
  TInstrumentConfig config = TestInstrument();
  // 60 parts a minute gives one part per 1000 ms.
  config.Measurement.PartsPerMinute = 60;
  Add(config);
  ASSERT_TRUE(Master.Send(1, "sr 1"));
  // The rhythm started with the first tick (during "sr 1"): a part each second.
  Master.Advance(990);
  EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "0");
  Master.Advance(100);
  EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "1");
  EXPECT_EQ(Tokens(Master.Ask(1, "br"))[2], "1");
  // Five more seconds produce no part because the instrument is held. The third "ms" token stays
  // at the piece count 1.
  for (int second = 0; second < 5; ++second) {
    Master.Advance(1000);
  }
  EXPECT_EQ(Tokens(Master.Ask(1, "ms")), (std::vector<std::string>{"0", "0", "1"}));
  ASSERT_TRUE(Master.Send(1, "rf"));
  // After "rf", one more second brings part 2.
  Master.Advance(1000);
  EXPECT_EQ(Tokens(Master.Ask(1, "ms")), (std::vector<std::string>{"1", "0", "2"}));
}

TEST_F(MeasurementTest, ReadingTheResultOrSelectingAProgramClearsTheStatus) {
  // The instrument uses firmware 200101. Each command is tried after its own trigger.
  TSimInstrument& instrument = Add(TestInstrument(6148, 200101));
  for (const char* clearing : {"br", "ge", "sp 0", "gv"}) {
    ASSERT_TRUE(instrument.Measuring().Trigger(0));
    EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "1");
    // "sp 0" is a set command and goes through Send. The others are queries, and "gv" spans
    // several blocks, so they go through Query.
    EXPECT_TRUE(std::string(clearing) == "sp 0" ? Master.Send(1, clearing)
                                                : Master.Query(1, clearing).Ok)
        << clearing;
    EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "0") << clearing;
  }
}

TEST_F(MeasurementTest, WindowsDecideTheResultAndReportTheirValues) {
  TSimInstrument& instrument = Add(TestInstrument());
  // Around the nominal curve's end (stroke 20, force 8): a pass-through
  // window entered from the left and left to the right; a "Nicht" window
  // far above the curve.
  ASSERT_TRUE(Master.Send(1, "ww 1 1 9.0 11.0 0.0 8.0 0 1 0"));
  ASSERT_TRUE(Master.Send(1, "ww 2 6 0.0 5.0 7.0 8.0 4 4 0"));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  // "gr" has eleven fields. Index 1 is the window's result, where 0 means passed, and the entry
  // and exit X must lie within the window's X limits.
  std::vector<std::string> w1 = Tokens(Master.Ask(1, "gr 1"));
  ASSERT_EQ(w1.size(), 11U);
  EXPECT_EQ(w1[0], "1");
  EXPECT_EQ(w1[1], "0");
  EXPECT_GE(std::stod(w1[2]), 9.0);   // entry X
  EXPECT_LE(std::stod(w1[4]), 11.0);  // exit X
  // Window 2 is not touched by the curve and passes, so the part result stays 0.
  EXPECT_EQ(Tokens(Master.Ask(1, "gr 2"))[1], "0");
  EXPECT_EQ(Tokens(Master.Ask(1, "br"))[3], "0");

  // A "Nicht" window over the curve makes the part NIO.
  ASSERT_TRUE(Master.Send(1, "ww 3 6 9.0 11.0 0.0 8.0 4 4 0"));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  EXPECT_EQ(Tokens(Master.Ask(1, "gr 3"))[1], "1");
  EXPECT_EQ(Tokens(Master.Ask(1, "br"))[3], "1");
}

TEST_F(MeasurementTest, ForcedResultsAndCurveKeyPoints) {
  TSimInstrument& instrument = Add(TestInstrument());
  // ForceNext sets the result of the next trigger whatever the windows say: 1 here, 0 below.
  instrument.Measuring().ForceNext(1);
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  EXPECT_EQ(Tokens(Master.Ask(1, "br"))[3], "1");
  // Eight fields. Index 0 and 1 hold the last point, index 2 and 3 the point of greatest X, and
  // index 7 the greatest Y.
  std::vector<std::string> fc = Tokens(Master.Ask(1, "fc"));
  ASSERT_EQ(fc.size(), 8U);
  EXPECT_NEAR(std::stod(fc[2]), 20.0, 0.01);      // greatest X: the stroke
  EXPECT_GT(std::stod(fc[7]), std::stod(fc[1]));  // greatest Y above the last value
  instrument.Measuring().ForceNext(0);
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  EXPECT_EQ(Tokens(Master.Ask(1, "br"))[3], "0");
}

TEST_F(MeasurementTest, DisplayValuesFollowTheirCodes) {
  TSimInstrument& instrument = Add(TestInstrument());
  // Only the first four of the ten display codes are set. Code 0 in the fifth place reads
  // 0.000000.
  ASSERT_TRUE(Master.Send(1, "vn 5 6 7 8 0 0 0 0 0 0"));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  std::vector<std::string> values = Tokens(Master.Ask(1, "zz"));
  ASSERT_EQ(values.size(), 10U);
  std::vector<std::string> fc = Tokens(Master.Ask(1, "fc"));
  EXPECT_EQ(values[0], fc[2]);  // X-Maximum (X)
  EXPECT_EQ(values[1], fc[3]);  // X-Maximum (Y)
  EXPECT_EQ(values[2], fc[0]);  // last value (X)
  EXPECT_EQ(values[3], fc[1]);  // last value (Y)
  EXPECT_EQ(values[4], "0.000000");
}

TEST_F(MeasurementTest, LevantisReportsSwitchEvaluationAndEdges) {
  TInstrumentConfig config = TestInstrument(2875, 200901);
  // A return share and depth give the curve a way back that differs from the way forward, which
  // the evaluation reports as positive differential travel.
  config.Measurement.Curve.ReturnShare = 0.5;
  config.Measurement.Curve.ReturnDepth = 1.0;
  TSimInstrument& instrument = Add(config);
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  std::vector<std::string> evaluation = Tokens(Master.Ask(1, "le"));
  ASSERT_EQ(evaluation.size(), 11U);
  EXPECT_EQ(evaluation[0], "0");
  EXPECT_GT(std::stod(evaluation[6]), 0.0);  // differential travel: the switch snaps back earlier
  EXPECT_EQ(Tokens(Master.Ask(1, "eq")).size(), 10U);
  // The second edge lies at a smaller position than the first.
  std::vector<std::string> first = Tokens(Master.Ask(1, "se 1"));
  std::vector<std::string> second = Tokens(Master.Ask(1, "se 2"));
  EXPECT_EQ(first[0], "1");
  EXPECT_EQ(second[0], "2");
  EXPECT_LT(std::stod(second[1]), std::stod(first[1]));
  // Edges run up to 20. An edge that did not occur reads as zeros, and 21 fails.
  EXPECT_EQ(Master.Ask(1, "se 20"), "0 0.000000 0.000000");
  EXPECT_NE(Master.Ask(1, "se 21").find("<failed"), std::string::npos);
}

TEST_F(MeasurementTest, StatisticsMemoryKeepsTheEnabledWindows) {
  TSimInstrument& instrument = Add(TestInstrument());
  ASSERT_TRUE(Master.Send(1, "ww 1 1 9.0 11.0 0.0 8.0 0 1 0"));
  // "dk" enables statistics for a window. Window 3 is defined without it.
  ASSERT_TRUE(Master.Send(1, "dk 1 1"));
  ASSERT_TRUE(Master.Send(1, "ww 2 3 5.0 15.0 0.0 10.0 0 1 0"));
  ASSERT_TRUE(Master.Send(1, "dk 2 1"));
  ASSERT_TRUE(Master.Send(1, "ww 3 1 0.0 1.0 0.0 1.0 0 1 0"));  // statistics off
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(instrument.Measuring().Trigger(0));
  }
  std::vector<std::string> config = Tokens(Master.Ask(1, "dr 0 0"));
  ASSERT_EQ(config.size(), 8U);
  EXPECT_EQ(config[0], "mm");
  EXPECT_EQ(config[1], "N");
  EXPECT_EQ(config[4], "0.001000");  // X gain
  std::vector<std::string> w1 = Tokens(Master.Ask(1, "dr 1 0"));
  // After three triggers, index 3, the record count, reads 3.
  EXPECT_EQ(w1, (std::vector<std::string>{"1", "1", "1000", "3", "3", "0"}));
  EXPECT_EQ(Tokens(Master.Ask(1, "dr 3 0"))[1], "0");
  // Window 1 enters from the left: value 1 is the entry Y, raw.
  std::vector<std::string> record = Tokens(Master.Ask(1, "dr 1 3"));
  ASSERT_EQ(record.size(), 3U);
  double entryY = std::stod(Tokens(Master.Ask(1, "gr 1"))[3]);
  // Records hold raw values. Multiplying by the Y gain 0.005 gives a value within about one raw
  // step of the entry Y that "gr" reports.
  EXPECT_NEAR(std::stod(record[1]) * 0.005, entryY, 0.0051);
  // A gradient window gives the raw differences Y then X.
  std::vector<std::string> slope = Tokens(Master.Ask(1, "dr 2 1"));
  ASSERT_EQ(slope.size(), 3U);
  EXPECT_GT(std::stoi(slope[2]), 0);
  // Only three parts were measured, so record 4 does not exist.
  EXPECT_NE(Master.Ask(1, "dr 1 4").find("<failed"), std::string::npos);
  // Redefining a window starts its statistics afresh.
  ASSERT_TRUE(Master.Send(1, "ww 1 1 9.0 12.0 0.0 8.0 0 1 0"));
  // Redefining window 1 resets its record count to 0.
  EXPECT_EQ(Tokens(Master.Ask(1, "dr 1 0"))[3], "0");
}

// The two gains decide which row format "qc" chooses.
struct TFormatCase {
  const char* Name;
  double XGain;
  double YGain;
  int ExpectedFormat;
};

class CurveFormatTest : public MeasurementTest,
                        public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(CurveFormatTest, QcRowsDecodeToTheReducedRawValues) {
  TInstrumentConfig config = TestInstrument();
  config.Measurement.Curve.Points = 1000;
  config.Measurement.Curve.XGain = GetParam().XGain;
  config.Measurement.Curve.YGain = GetParam().YGain;
  TSimInstrument& instrument = Add(config);
  // 300 points are requested from 1000. The header reports step 4, which keeps 250; step 3 would
  // keep 334, more than the 300 requested.
  ASSERT_TRUE(Master.Send(1, "xw 300"));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  TQueryResult reply = Master.Query(1, "qc");
  ASSERT_TRUE(reply.Ok) << reply.Failure;
  std::vector<std::string> header = Tokens(reply.Blocks[0]);
  // lead, two units, six scale floats, held, text, step, requested, format
  ASSERT_EQ(header.size(), 14U);
  EXPECT_EQ(header[9], "1000");
  EXPECT_EQ(header[11], "4");  // every 4th point keeps 250 of 1000
  EXPECT_EQ(header[12], "300");
  int format = std::stoi(header[13]);
  EXPECT_EQ(format, GetParam().ExpectedFormat);
  // The first header field is the number of row blocks after the header.
  EXPECT_EQ(std::stoul(header[0]), reply.Blocks.size() - 1);

  // Reducing the measured curve with the same step gives the raw points that the rows must
  // reproduce exactly and in order.
  TCurve expected = ReduceCurve(instrument.Measuring().Last().Curve, 4);
  std::vector<std::pair<int32_t, int32_t>> decoded;
  for (std::size_t i = 1; i < reply.Blocks.size(); ++i) {
    auto pairs = DecodeRowForTest(reply.Blocks[i], format);
    decoded.insert(decoded.end(), pairs.begin(), pairs.end());
  }
  ASSERT_EQ(decoded.size(), expected.Size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    ASSERT_EQ(decoded[i].first, expected.RawX[i]) << i;
    ASSERT_EQ(decoded[i].second, expected.RawY[i]) << i;
  }
}

// Coarse gains on both axes give format 2. A finer X gain gives 3, and finer gains on both axes
// give 4.
INSTANTIATE_TEST_SUITE_P(Formats, CurveFormatTest,
                         ::testing::Values(TFormatCase{"both_12_bits", 0.01, 0.005, 2},
                                           TFormatCase{"x_16_bits", 0.001, 0.005, 3},
                                           TFormatCase{"both_16_bits", 0.001, 0.0005, 4}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MeasurementTest, GvRowsDecodeToTheRawValues) {
  TInstrumentConfig config = TestInstrument();
  // An uneven point count and added noise make the rows irregular. Every raw point must still
  // decode, with none left over.
  config.Measurement.Curve.Points = 437;
  config.Measurement.Curve.Noise = 0.01;
  TSimInstrument& instrument = Add(config);
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  TQueryResult reply = Master.Query(1, "gv");
  ASSERT_TRUE(reply.Ok) << reply.Failure;
  std::vector<std::string> header = Tokens(reply.Blocks[0]);
  ASSERT_EQ(header.size(), 10U);  // lead, two units, six floats, count
  EXPECT_EQ(header[1], "mm");
  EXPECT_EQ(header[9], "437");
  const TCurve& curve = instrument.Measuring().Last().Curve;
  std::size_t index = 0;
  for (std::size_t i = 1; i < reply.Blocks.size(); ++i) {
    // "gv" rows are decoded with format 0.
    for (auto [x, y] : DecodeRowForTest(reply.Blocks[i], 0)) {
      ASSERT_LT(index, curve.Size());
      EXPECT_EQ(x, curve.RawX[index]);
      EXPECT_EQ(y, curve.RawY[index]);
      ++index;
    }
    // No block text may exceed 255 bytes.
    EXPECT_LE(reply.Blocks[i].size(), 255U);
  }
  EXPECT_EQ(index, curve.Size());
}

TEST_F(MeasurementTest, DeltaRowsDecodeToTheRawValuesWithTheReductionFactor) {
  TInstrumentConfig config = TestInstrument(6148, 200901);
  config.Measurement.Curve.Points = 3000;
  TSimInstrument& instrument = Add(config);
  // "es 3" sets the reduction factor. The header reports 3000 measured points, factor 3 and the
  // 1000 points that are sent.
  ASSERT_TRUE(Master.Send(1, "es 3"));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  std::vector<std::string> header = Tokens(Master.Ask(1, "ka"));
  ASSERT_EQ(header.size(), 13U);  // two units, six floats, held, text, factor, count, format
  EXPECT_EQ(header[8], "3000");
  EXPECT_EQ(header[10], "3");
  EXPECT_EQ(header[11], "1000");
  TCurve expected = ReduceCurve(instrument.Measuring().Last().Curve, 3);
  // "kx" and "ky" send the X and Y values separately, each as delta rows.
  TQueryResult x = Master.Query(1, "kx");
  TQueryResult y = Master.Query(1, "ky");
  ASSERT_TRUE(x.Ok && y.Ok);
  EXPECT_EQ(DecodeDeltaRowsForTest(x.Blocks), expected.RawX);
  EXPECT_EQ(DecodeDeltaRowsForTest(y.Blocks), expected.RawY);
  // The noiseless forward stroke has runs of equal steps: repetitions are used.
  bool repeated = false;
  for (const auto& row : x.Blocks) {
    // An 'M' in a row marks a run of repeated steps.
    repeated = repeated || row.find('M') != std::string::npos;
    // Three bytes are left for STX, ETX and the check, so a whole block stays within 255.
    EXPECT_LE(row.size() + 3, 255U);
  }
  EXPECT_TRUE(repeated);
}

TEST_F(MeasurementTest, DeltaTransferNeedsItsFirmware) {
  // Firmware 200899 has no delta transfer, but "qc" still works on it.
  TSimInstrument& instrument = Add(TestInstrument(6148, 200899));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  for (const char* command : {"ka", "kx", "ky"}) {
    EXPECT_NE(Master.Ask(1, command).find("<failed"), std::string::npos) << command;
  }
  EXPECT_TRUE(Master.Query(1, "qc").Ok);
}

TEST(DeltaRowTest, RunsAndSignsOfTheDocumentedExample) {
  // Raw X values 16, 18, 20, 22, 21 travel as 10 M3*2 -1.
  EXPECT_EQ(EncodeDeltaRows({16, 18, 20, 22, 21}), (std::vector<std::string>{"10 M3*2 -1"}));
  std::vector<int32_t> values;
  for (int i = 0; i < 500; ++i) {
    // (i * 37) % 101 - 50 gives values from -50 to 50 with steps of changing size and sign.
    values.push_back((i * 37) % 101 - 50);
  }
  // A row limit of 40 splits the 500 values over many rows. Decoding all the rows must give back
  // every value.
  std::vector<std::string> rows = EncodeDeltaRows(values, 40);
  for (const auto& row : rows) {
    EXPECT_LE(row.size(), 40U);
  }
  EXPECT_EQ(DecodeDeltaRowsForTest(rows), values);
}
