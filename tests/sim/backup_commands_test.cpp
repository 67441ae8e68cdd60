// The commands of an instrument backup and its restore, written down from
// the backup's own key table rather than from the simulator's: every query
// answers where family, firmware level and board have it and is refused with
// NAK elsewhere (the backup asks all of them of every instrument), and every
// reply, sent back unchanged with its set command in the restore's order,
// gives a second instrument of the same kind the same backup.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bus.h"
#include "sim/parameter_table.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

enum class TRowKind {
  Plain,        // query, then the set command with the reply as it stands
  Name,         // "rp" after selecting the slot; restored with "sp slot name"
  Calibration,  // "ir"; restored with "iw" and the interval only, then "dc"
  Help,         // "hg slot n piece" for ten pieces; restored with "hs ... text NUL"
  Statistics,   // "df n"; restored with "dk n" only for "0" and "1"
};

struct TRow {
  std::string_view Key;
  std::string_view Query;  // "%n": the entry number
  std::string_view Set;
  int Entries = 0;
  unsigned Families = kForBoth;
  int MinLevel = 0;
  bool Profibus = false;
  TRowKind Kind = TRowKind::Plain;
};

// clang-format off
const TRow kCommonRows[] = {
    {"language",  "rl", "sl"},
    {"reset",     "rr", "wr"},
    {"contrast",  "rc", "sc"},
    {"inverse",   "dl", "dw", 0, kForBoth, 1},
    {"display",   "gd", "wd"},
    {"units",     "uu", "du"},
    {"passwords", "gk", "wk"},
    {"access",    "ga", "wa"},
    {"profibus",  "pf", "ps", 0, kForBoth, 0, true},
};

// In the restore's order (the download reads help after the windows as well).
const TRow kProgramRows[] = {
    {"name",            "rp",      "sp",    0, kForBoth, 0, false, TRowKind::Name},
    {"input-x",         "ri 0",    "si 0"},
    {"input-y",         "ri 1",    "si 1"},
    {"reference-x",     "sz 0",    "rz 0"},
    {"reference-y",     "sz 1",    "rz 1"},
    {"tolerance-x",     "lz 0",    "vz 0"},
    {"tolerance-y",     "lz 1",    "vz 1"},
    {"units",           "ru",      "su"},
    {"shunt",           "rs",      "ss"},
    {"incremental",     "ig",      "is",    0, kForBoth, 1},
    {"tara-x",          "tq 0",    "vq 0"},
    {"tara-y",          "tq 1",    "vq 1"},
    {"calibration-x",   "gc 0",    "wc 0"},
    {"calibration-y",   "gc 1",    "wc 1"},
    {"calibration",     "ir",      "iw",    0, kForBoth, 0, false, TRowKind::Calibration},
    {"mode",            "gp",      "wp"},
    {"sample",          "gm",      "sm"},
    {"return",          "fk",      "sk"},
    {"timeout",         "tr",      "tw"},
    {"zoom",            "gz",      "wz"},
    {"window",          "gw %n",   "ww %n", 10},
    {"help",            "hg",      "hs",    10, kForBoth, 0, false, TRowKind::Help},
    {"statistics",      "df %n",   "dk %n", 10, kForBoth, 0, false, TRowKind::Statistics},
    {"switch",          "gs",      "ws"},
    {"output",          "go",      "wo"},
    {"page",            "pr",      "pw",    0, kForBoth, 1},
    {"lines",           "lr",      "lw",    0, kForBoth, 1},
    {"values-g",        "rg %n",   "wg %n", 3, kForBoth, 1},
    {"values-n",        "rn %n",   "wn %n", 10, kForBoth, 1},
    {"limit",           "xr",      "xw",    0, kForBoth, 2},
    {"limit2",          "mr",      "es",    0, kForBoth, 4},
    {"numeric4",        "ry",      "wy",    0, kForOktavis, 1},
    {"values-5",        "zr %n",   "zw %n", 10, kForLevantis},
    {"switch-window",   "za",      "zb",    0, kForLevantis},
    {"switch-electric", "mq",      "nq",    0, kForLevantis},
    {"switch-minmax",   "kr",      "kd",    0, kForLevantis},
    {"switch-test1",    "zc",      "zd",    0, kForLevantis},
    {"switch-test2",    "ze",      "zf",    0, kForLevantis},
    {"switch-test3",    "zg",      "zh",    0, kForLevantis},
    {"switch-test4",    "lq",      "sq",    0, kForLevantis},
};
// clang-format on

struct TVariant {
  int Family;
  int Firmware;
  int Level;
  bool Profibus;
};

// The fully equipped instrument of each family first: its values serve as
// samples for the set commands the others must refuse.
const TVariant kVariants[] = {
    {kFamilyOktavis, 200901, 4, true},  {kFamilyLevantis, 200901, 4, true},
    {kFamilyOktavis, 200105, 0, false}, {kFamilyOktavis, 200250, 1, true},
    {kFamilyOktavis, 200350, 2, false}, {kFamilyOktavis, 200450, 3, true},
    {kFamilyOktavis, 200901, 4, false}, {kFamilyLevantis, 200601, 3, false},
};

const int kSlots[] = {0, 7, 31};
constexpr int kActiveProgram = 7;
constexpr int64_t kToday = 1710504000;  // 2024-03-15 12:00 UTC

bool Has(const TRow& row, const TVariant& v) {
  const unsigned family = v.Family == kFamilyLevantis ? kForLevantis : kForOktavis;
  return (row.Families & family) != 0 && v.Level >= row.MinLevel && (!row.Profibus || v.Profibus);
}

std::string WithEntry(std::string_view text, int entry) {
  std::string out(text);
  const std::size_t at = out.find("%n");
  if (at != std::string::npos) {
    out.replace(at, 2, std::to_string(entry));
  }
  return out;
}

std::string KeyOf(const TRow& row, int entry) {
  return row.Entries > 0 ? EntryKey(row.Key, entry) : std::string(row.Key);
}

std::string Section(int slot) {
  return slot < 10 ? "PROGRAM 0" + std::to_string(slot) : "PROGRAM " + std::to_string(slot);
}

bool Refused(const std::string& reply) {
  return reply.rfind("<failed: request answered with", 0) == 0;
}

// Section/key -> value text as the instrument gave it.
using TBackup = std::map<std::string, std::string>;

// A value different from the defaults for every field of a layout.
std::string SeedValue(std::string_view layout, int seed) {
  std::string text;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const int n = seed + static_cast<int>(i);
    std::string field;
    switch (layout[i]) {
      case 'i':
        field = std::to_string(n % 5 + 2);  // analog sensor types
        break;
      case 'b':
        field = n % 2 == 0 ? "1" : "0";
        break;
      case 'f':
        field = std::to_string(n) + ".250000";
        break;
      case 'u':
        field = i == 0 ? "kNcm" : "mm";
        break;
      default:
        field = "T" + std::to_string(n);
        break;
    }
    text += (i == 0 ? "" : " ") + field;
  }
  return text;
}

class BackupCommandsTest : public ::testing::Test {
 protected:
  TSimInstrument& AddInstrument(const TVariant& v, int address) {
    TInstrumentConfig config = TestInstrument(v.Family, v.Firmware, address);
    config.Identity.Hardware = v.Profibus ? 0x11 : 0;
    auto instrument = std::make_unique<TSimInstrument>(config);
    instrument->SetWallClock([] { return kToday; });
    TSimInstrument& ref = *instrument;
    EXPECT_TRUE(Bus.Add(std::move(instrument)));
    return ref;
  }

  // Every stored value of the source differs from its default; one program
  // has an incremental X sensor, whose calibration has a layout of its own.
  static void Seed(TSimInstrument& instrument) {
    TParameterStore& store = instrument.Parameters();
    int seed = 3;
    for (const TParameterDef& def : ParameterTable()) {
      if (def.Query.empty()) {
        continue;
      }
      const int entries = def.Entries > 0 ? def.Entries : 1;
      for (int entry = 1; entry <= entries; ++entry) {
        const std::string key = def.Entries > 0 ? EntryKey(def.Key, entry) : std::string(def.Key);
        if (def.Scope == TScope::Common) {
          store.Set(key, kCommonSlot, SeedValue(def.Layout, seed++));
          continue;
        }
        for (int slot : kSlots) {
          store.Set(key, slot, SeedValue(def.Layout, seed++));
        }
      }
    }
    for (int slot : kSlots) {
      // Thirteen characters, all a name may have.
      store.Put("name", slot,
                std::string(slot < 10 ? "Welle_0" : "Welle_") + std::to_string(slot) + "_link");
      store.Set("calibration", slot, "6 1 2 2020");
      TProgramData& program = store.Program(slot);
      program.Initialised = true;
      program.Help[2][0] = "Kraft zu hoch:";
      program.Help[2][1] = " eingerueckt ";  // blanks at both ends are the text's
      program.Help[9][9] = std::string(40, 'x');
    }
    ASSERT_TRUE(store.Set("input-x", 31, "8 0 0"));
    ASSERT_TRUE(store.Set("calibration-x", 31, "0.02 1 1 12.5"));
    ASSERT_TRUE(instrument.SelectProgram(kActiveProgram));
  }

  // What a backup reads: COMMON, the slots, SECURITY/Info. A refused query
  // leaves its key out; any other failure fails the test.
  TBackup Backup(int address) {
    TBackup backup;
    auto read = [&](const std::string& key, const std::string& query) {
      const std::string reply = Master.Ask(address, query);
      if (Refused(reply)) {
        return;
      }
      EXPECT_EQ(reply.find("<failed"), std::string::npos) << key << ": " << query << " " << reply;
      backup[key] = reply;
    };
    EXPECT_TRUE(Master.Send(address, "em 0"));
    const std::vector<std::string> gu = Tokens(Master.Ask(address, "gu"));
    EXPECT_EQ(gu.size(), 6U);
    if (gu.size() > 4) {
      backup["COMMON/address"] = gu[4];
    }
    for (const TRow& row : kCommonRows) {
      read("COMMON/" + std::string(row.Key), std::string(row.Query));
    }
    const std::vector<std::string> active = Tokens(Master.Ask(address, "rp"));
    backup["COMMON/program"] = active.empty() ? "" : active[0];
    for (int slot : kSlots) {
      const std::string section = Section(slot) + "/";
      EXPECT_TRUE(Master.Send(address, "sp " + std::to_string(slot)));
      for (const TRow& row : kProgramRows) {
        const int entries = row.Entries > 0 ? row.Entries : 1;
        for (int entry = 1; entry <= entries; ++entry) {
          const std::string key = section + KeyOf(row, entry);
          switch (row.Kind) {
            case TRowKind::Name: {
              const std::string reply = Master.Ask(address, "rp");
              EXPECT_EQ(reply.rfind(std::to_string(slot) + " ", 0), 0U) << reply;
              backup[key] = reply.substr(reply.find(' ') + 1);
              break;
            }
            case TRowKind::Help:
              for (int piece = 0; piece < 10; ++piece) {
                read(key + "/" + std::to_string(piece), "hg " + std::to_string(slot) + " " +
                                                            std::to_string(entry) + " " +
                                                            std::to_string(piece));
              }
              break;
            default:
              read(key, WithEntry(row.Query, entry));
              break;
          }
        }
      }
    }
    EXPECT_TRUE(Master.Send(address, "sp " + backup["COMMON/program"]));
    EXPECT_TRUE(Master.Send(address, "em 1"));
    read("SECURITY/Info", "id");
    return backup;
  }

  // Writes a backup back as the restore does, every set command acknowledged.
  void Restore(int address, const TBackup& backup) {
    auto send = [&](const std::string& command) {
      EXPECT_TRUE(Master.Send(address, command)) << command;
    };
    send("em 0");
    for (const TRow& row : kCommonRows) {
      auto it = backup.find("COMMON/" + std::string(row.Key));
      if (it != backup.end()) {
        send(std::string(row.Set) + " " + it->second);
      }
    }
    for (int slot : kSlots) {
      const std::string section = Section(slot) + "/";
      send("sp " + std::to_string(slot));
      if (!Master.Send(address, "ip")) {
        for (int n = 1; n <= 10; ++n) {
          send("ww " + std::to_string(n) + " 1 0.000000 1.000000 0.000000 1.000000 0 1 0");
        }
      }
      for (const TRow& row : kProgramRows) {
        const int entries = row.Entries > 0 ? row.Entries : 1;
        for (int entry = 1; entry <= entries; ++entry) {
          const std::string key = section + KeyOf(row, entry);
          if (row.Kind == TRowKind::Help) {
            for (int piece = 0; piece < 10; ++piece) {
              auto it = backup.find(key + "/" + std::to_string(piece));
              ASSERT_NE(it, backup.end()) << key;
              send("hs " + std::to_string(slot) + " " + std::to_string(entry) + " " +
                   std::to_string(piece) + " " + it->second + '\0');
            }
            continue;
          }
          auto it = backup.find(key);
          if (it == backup.end()) {
            continue;
          }
          const std::string& value = it->second;
          switch (row.Kind) {
            case TRowKind::Name:
              send("sp " + std::to_string(slot) + " " + value);
              break;
            case TRowKind::Calibration:
              send("iw " + Tokens(value).at(0));
              send("dc");
              break;
            case TRowKind::Statistics:
              if (value == "0" || value == "1") {
                send(WithEntry(row.Set, entry) + " " + value);
              }
              break;
            default:
              send(WithEntry(row.Set, entry) + " " + value);
              break;
          }
        }
      }
    }
    send("sp " + backup.at("COMMON/program"));
    send("em 1");
  }

  TSimBus Bus;
  TTestMaster Master{Bus};
};

}  // namespace

TEST_F(BackupCommandsTest, EveryQueryAnswersByFamilyLevelAndBoardAndARestoreGivesTheSameBackup) {
  std::map<int, TBackup> samples;  // family -> backup of the fully equipped instrument
  int address = 0;
  for (const TVariant& v : kVariants) {
    ++address;
    SCOPED_TRACE(std::to_string(v.Family) + " level " + std::to_string(v.Level) +
                 (v.Profibus ? " with PROFIBUS" : ""));
    ASSERT_EQ(FirmwareLevel(v.Firmware), v.Level);
    TSimInstrument& source = AddInstrument(v, address);
    Seed(source);
    AddInstrument(v, address + 50);
    const TBackup a = Backup(address);

    EXPECT_EQ(a.at("COMMON/address"), std::to_string(address));
    EXPECT_EQ(a.at("COMMON/program"), std::to_string(kActiveProgram));
    EXPECT_EQ(a.at("SECURITY/Info")
                  .rfind(v.Family == kFamilyLevantis ? "LEVANTIS 2875 VERSION: "
                                                     : "OKTAVIS 6148 VERSION: ",
                         0),
              0U)
        << a.at("SECURITY/Info");
    EXPECT_EQ(a.at("PROGRAM 07/name"), "Welle_07_link");
    EXPECT_EQ(a.at("PROGRAM 31/help03/1"), " eingerueckt ");
    EXPECT_EQ(a.at("PROGRAM 31/calibration-x"), "0.020000 1 1 12.500000");
    EXPECT_EQ(a.at("PROGRAM 00/calibration"), "6 1 2 2020");

    // Present exactly where the instrument has the feature; elsewhere the
    // set command is refused as well.
    const TBackup& sample = samples.count(v.Family) != 0 ? samples[v.Family] : a;
    auto check = [&](const TRow& row, const std::string& key, const std::string& setText) {
      const bool has = Has(row, v);
      EXPECT_EQ(a.count(key), has ? 1U : 0U) << key;
      if (!has && row.Kind == TRowKind::Plain && sample.count(key) != 0) {
        EXPECT_FALSE(Master.Send(address, setText + " " + sample.at(key))) << key;
      }
    };
    for (const TRow& row : kCommonRows) {
      check(row, "COMMON/" + std::string(row.Key), std::string(row.Set));
    }
    for (int slot : kSlots) {
      for (const TRow& row : kProgramRows) {
        if (row.Kind == TRowKind::Help) {
          continue;
        }
        const int entries = row.Entries > 0 ? row.Entries : 1;
        for (int entry = 1; entry <= entries; ++entry) {
          check(row, Section(slot) + "/" + KeyOf(row, entry), WithEntry(row.Set, entry));
        }
      }
    }
    if (samples.count(v.Family) == 0) {
      samples[v.Family] = a;
    }

    // Another instrument of the same kind takes the values back unchanged.
    Restore(address + 50, a);
    TBackup b = Backup(address + 50);
    EXPECT_EQ(b["COMMON/address"], std::to_string(address + 50));
    b["COMMON/address"] = a.at("COMMON/address");
    for (int slot : kSlots) {
      // "dc" dates the calibration today; the interval travels.
      EXPECT_EQ(b[Section(slot) + "/calibration"], "6 15 3 2024");
      b[Section(slot) + "/calibration"] = a.at(Section(slot) + "/calibration");
    }
    for (const auto& [key, value] : a) {
      auto it = b.find(key);
      EXPECT_TRUE(it != b.end() && it->second == value)
          << key << ": \"" << value << "\" came back as "
          << (it == b.end() ? std::string("nothing") : "\"" + it->second + "\"");
    }
    EXPECT_EQ(b.size(), a.size());
  }
}
