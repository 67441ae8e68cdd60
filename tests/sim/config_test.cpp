// The bus configuration file and the control interface that changes a
// running bus.

#include <gtest/gtest.h>

#include "sim/bus.h"
#include "sim/bus_config.h"
#include "sim/control.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

// Two instruments on an RS-485 bus. The first sets nearly every group the parser reads: identity,
// interface, active program, common values, one program slot with help text, measurement and a
// fault. The second gives only identity and interface, so the rest falls back to defaults.
const char* kBus = R"({
  "bus": "rs485",
  "seed": 7,
  "instruments": [
    {
      "family": 6148, "serial": "58203", "firmware": 200901, "hardware": 17,
      "calibrationDate": "2024-03-15",
      "interface": {"connection": 1, "baud": 9600, "parity": "N", "address": 1},
      "program": 2,
      "common": {"language": 1, "units": "kNcm Nmm"},
      "programs": [
        {"slot": 2, "values": {"name": "Welle A", "zoom": "0 25 0 10",
                               "window01": "1 9 11 0 8 0 1 0", "statistics01": 1},
         "help": {"1": "Kraft|zu hoch"}}
      ],
      "measurement": {"partsPerMinute": 12, "points": 400, "nioRate": 0.1},
      "faults": [{"kind": "nak", "command": "id", "count": 1}]
    },
    {
      "family": 2875, "serial": "77001", "firmware": 200601,
      "interface": {"baud": 19200, "parity": "E", "address": 2, "blockCheck": false}
    }
  ]
})";

}  // namespace

// The text is parsed into a TBusConfig first and then built onto a bus created with the parsed bus
// kind. Each query below checks one configured value as the instrument answers it.
TEST(BusConfigTest, ConfigurationBuildsTheInstrumentsItDescribes) {
  TBusConfig config;
  std::string error;
  ASSERT_TRUE(ParseBusConfig(kBus, config, error)) << error;
  TSimBus bus(config.Kind);
  ASSERT_TRUE(BuildBus(config, bus, error)) << error;
  ASSERT_EQ(bus.Size(), 2U);
  TTestMaster master(bus);

  // The configured fault strikes the first "id" only.
  EXPECT_EQ(master.Exchange(RequestFrame(1, "id")), std::string(1, NAK));
  // The id reply rewrites the configured fields: "2024-03-15" becomes "15.03.2024", and hardware
  // 17 is shown as 0x0011.
  EXPECT_EQ(master.Ask(1, "id"),
            "OKTAVIS 6148 VERSION: 200901 SN: 58203 CAL.DAT.: 15.03.2024 HW: 0x0011");
  // Compared with the second instrument's "0 19200 1 0 2 0", the fields follow connection, baud,
  // parity, address and block check. Parity "N" reads as 0 and "E" as 1, and the default block
  // check reads 1 where the configured false reads 0.
  EXPECT_EQ(master.Ask(1, "gu"), "1 9600 0 0 1 1");
  // The program name "Welle A" is answered with its blank turned into an underscore.
  EXPECT_EQ(master.Ask(1, "rp"), "2 Welle_A");
  EXPECT_EQ(master.Ask(1, "rl"), "1");
  EXPECT_EQ(master.Ask(1, "uu"), "kNcm Nmm");
  // The zoom string "0 25 0 10" comes back as four numbers with six decimals.
  EXPECT_EQ(master.Ask(1, "gz"), "0.000000 25.000000 0.000000 10.000000");
  EXPECT_EQ(master.Ask(1, "gw 1"), "1 9.000000 11.000000 0.000000 8.000000 0 1 0");
  EXPECT_EQ(master.Ask(1, "df 1"), "1");
  // The help text "Kraft|zu hoch" of slot 2 is stored split at the bar, and this query answers
  // with the part after it.
  EXPECT_EQ(master.Ask(1, "hg 2 1 1"), "zu hoch");
  EXPECT_TRUE(master.Send(1, "ip"));  // configured programs are initialised

  // The second instrument runs at 19200 baud with even parity, so the master's line has to match
  // before it can reach it.
  master.Line = {19200, 'E'};
  // That instrument is configured with blockCheck false, and the query passes false as its third
  // argument.
  TQueryResult levantis = master.Query(2, "gu", false);
  ASSERT_TRUE(levantis.Ok) << levantis.Failure;
  EXPECT_EQ(levantis.Blocks[0], "0 19200 1 0 2 0");
}

// Each case fails in the parser itself. The error text only has to contain the given fragment, so
// the wording around it may change.
TEST(BusConfigTest, InvalidConfigurationsNameTheirFault) {
  struct TCase {
    const char* Json;
    const char* Message;
  };
  const TCase cases[] = {
      {"[]", "not a JSON object"},
      {R"({"instruments": []})", "no instruments"},
      {R"({"bus": "can", "instruments": [{}]})", "bus must be"},
      {R"({"instruments": [{"family": 1234}]})", "family"},
      {R"({"instruments": [{"interface": {"baud": 4800}}]})", "baud"},
      {R"({"instruments": [{"interface": {"parity": "X"}}]})", "parity"},
      {R"({"instruments": [{"calibrationDate": "15.03.2024"}]})", "calibrationDate"},
      {R"({"instruments": [{"programs": [{"slot": 32}]}]})", "slot"},
      {R"({"instruments": [{"faults": [{"kind": "boom"}]}]})", "boom"},
  };
  for (const auto& c : cases) {
    TBusConfig config;
    std::string error;
    EXPECT_FALSE(ParseBusConfig(c.Json, config, error)) << c.Json;
    EXPECT_NE(error.find(c.Message), std::string::npos) << c.Json << " -> " << error;
  }
  // These cases parse but fail in BuildBus. Some values need the whole instrument, such as the
  // four zoom numbers, a known common key, or unique addresses. Another limit is that RS-232
  // refuses a second instrument.
  const TCase buildCases[] = {
      {R"({"instruments": [{"programs": [{"slot": 1, "values": {"zoom": "1 2"}}]}]})", "zoom"},
      {R"({"instruments": [{"common": {"nonsense": 1}}]})", "nonsense"},
      {R"({"instruments": [{"interface": {"address": 3}}, {"interface": {"address": 3}}]})",
       "used twice"},
      {R"({"bus": "rs232", "instruments": [{}, {"interface": {"address": 2}}]})", "RS-232"},
  };
  for (const auto& c : buildCases) {
    TBusConfig config;
    std::string error;
    // ASSERT makes sure a case really gets past the parser, so its failure is charged to BuildBus.
    ASSERT_TRUE(ParseBusConfig(c.Json, config, error)) << c.Json << " " << error;
    TSimBus bus(config.Kind);
    EXPECT_FALSE(BuildBus(config, bus, error)) << c.Json;
    EXPECT_NE(error.find(c.Message), std::string::npos) << c.Json << " -> " << error;
  }
}

// The same two-instrument bus is driven through TControl while a master queries it over the
// simulated line.
TEST(ControlTest, CommandsChangeTheRunningBus) {
  TBusConfig config;
  std::string error;
  ASSERT_TRUE(ParseBusConfig(kBus, config, error)) << error;
  TSimBus bus(config.Kind);
  ASSERT_TRUE(BuildBus(config, bus, error)) << error;
  TControl control(bus);
  TTestMaster master(bus);
  ASSERT_TRUE(master.Send(1, "sr 1"));

  // The first trigger after this command yields an NIO result, which shows as the 1 in the fourth
  // field of the br reply.
  control.Execute("nio 1");
  EXPECT_EQ(control.Execute("trigger 1"), "measured\n");
  // program, name, piece, result (the forced NIO), batch, serial
  EXPECT_EQ(master.Ask(1, "br"), "2 Welle_A 1 1 1 S000001");
  // Once the forced NIO result has been read, the instrument is held, so a further trigger is
  // refused until it is released.
  EXPECT_EQ(control.Execute("trigger 1").substr(0, 9), "not ready");
  EXPECT_NE(control.Execute("state 1").find("(held)"), std::string::npos);

  // "*" stands for any command. The listing adds the defaults the text left out: probability
  // 1.000000 and parameter 0.
  EXPECT_EQ(control.Execute("fault 2 no-ack * 2"), "ok\n");
  EXPECT_EQ(control.Execute("faults 2"), "no-ack * 2 1.000000 0\n");
  EXPECT_EQ(control.Execute("faults 2 clear"), "ok\n");
  EXPECT_EQ(control.Execute("faults 2"), "no fault rules\n");

  // Address 9 is not on the bus, and an unknown verb is reported rather than ignored.
  EXPECT_NE(control.Execute("trigger 9").find("no instrument"), std::string::npos);
  EXPECT_NE(control.Execute("jump").find("unknown command"), std::string::npos);
  EXPECT_NE(control.Execute("help").find("trigger"), std::string::npos);
  EXPECT_FALSE(control.QuitRequested());
  control.Execute("quit");
  EXPECT_TRUE(control.QuitRequested());
}

// The bus files beside the demo bus: they must load, and each instrument must
// have the features of its family and firmware level, which is what the
// program's tests and demos take them for.
TEST(BusConfigTest, TheShippedBusFilesHoldWhatTheyPromise) {
  // IdStart is a prefix of the id reply and Program0 the whole rp reply. Answered queries must not
  // fail, and Refused queries must get a "<failed" reply.
  struct TExpect {
    int Address;
    std::string IdStart;
    std::string Program0;
    std::vector<std::string> Answered;
    std::vector<std::string> Refused;
  };
  struct TFile {
    std::string Path;
    std::vector<TExpect> Instruments;
  };
  // SIM_SOURCE_DIR is a build-time macro, so the files are read from the source tree whatever the
  // working directory.
  const std::string dir = SIM_SOURCE_DIR;
  // Each file lists its instruments by address, with the firmware level the id must show and the
  // queries that level must and must not support.
  const TFile files[] = {
      {dir + "/demo-bus.json",
       {{1, "OKTAVIS 6148 VERSION: 200901", "0 Lager_6204", {"mr", "pf"}, {"zr 1"}},
        {2, "OKTAVIS 6148 VERSION: 200301", "0 Buchse", {"xr"}, {"mr", "pf"}},
        {3, "LEVANTIS 2875 VERSION: 200601", "0 Taster_T1", {"zr 1", "xr"}, {"mr", "ry"}}}},
      {dir + "/test-buses/level0.json",
       {{1,
         "OKTAVIS 6148 VERSION: 200105",
         "0 Presse_alt",
         {"gd", "ir", "hg 0 1 1"},
         {"ig", "dl", "kl", "rg 1", "rn 1", "ry", "pr", "lr", "xr", "mr"}}}},
      {dir + "/test-buses/mixed.json",
       {{3, "OKTAVIS 6148 VERSION: 200901", "0 Lager_6205", {"mr", "xr", "ry", "pf"}, {"za"}},
        {7, "LEVANTIS 2875 VERSION: 200901", "0 Taster_T2", {"mr", "zr 1", "za"}, {"ry", "pf"}},
        {12, "OKTAVIS 6148 VERSION: 200250", "0 Buchse_alt", {"rn 1", "kl", "ry"}, {"xr", "mr"}}}},
  };
  for (const TFile& file : files) {
    SCOPED_TRACE(file.Path);
    TBusConfig config;
    std::string error;
    ASSERT_TRUE(LoadBusConfig(QString::fromStdString(file.Path), config, error)) << error;
    TSimBus bus(config.Kind);
    ASSERT_TRUE(BuildBus(config, bus, error)) << error;
    // A file that silently dropped an instrument would fail here, before any per-address check.
    ASSERT_EQ(bus.Size(), file.Instruments.size());
    TTestMaster master(bus);
    for (const TExpect& e : file.Instruments) {
      SCOPED_TRACE(e.Address);
      // rfind with position 0 only finds a match at the start, so this is a prefix test on the id
      // reply.
      EXPECT_EQ(master.Ask(e.Address, "id").rfind(e.IdStart, 0), 0U) << master.Ask(e.Address, "id");
      EXPECT_EQ(master.Ask(e.Address, "rp"), e.Program0);
      for (const std::string& query : e.Answered) {
        EXPECT_EQ(master.Ask(e.Address, query).find("<failed"), std::string::npos) << query;
      }
      for (const std::string& query : e.Refused) {
        EXPECT_NE(master.Ask(e.Address, query).find("<failed"), std::string::npos) << query;
      }
    }
  }
}
