/*
 * Tests TProgramSettings: loading defaults from an empty or partial store, saving every value
 * back, and how single values are encoded. The loading rules covered are the language defaults
 * taken from the user's language ID, the history value folded into 0..9, and action sections
 * replaced as a group. The user record and default passwords are written scrambled and fall back
 * to defaults when they do not decode. LoadFrom fixes the default folders, so folder defaults can
 * be checked against known strings.
 */
#include "settings/program_settings.h"

#include <gtest/gtest.h>

#include "common/ini_store.h"
#include "common/scramble.h"

namespace {

constexpr int kGerman = 1031;
constexpr int kSwissGerman = 2055;
constexpr int kEnglish = 1033;

// Load needs the user's language ID and the three default folders. Keys that are missing take
// these values.
TProgramSettings LoadFrom(const TIniStore& ini, int languageId = kGerman) {
  TProgramSettings s;
  s.Load(ini, languageId, "/d/Data/", "/d/Param/", "/p/Plug-In/");
  return s;
}

}  // namespace

TEST(ProgramSettings, DefaultsSurviveASaveAndLoadRoundTrip) {
  const TProgramSettings defaults = LoadFrom(TIniStore());
  EXPECT_EQ(defaults.Language, 0);
  EXPECT_EQ(defaults.Decimal, 1);
  EXPECT_EQ(defaults.DataDirectory, "/d/Data/");
  // Slot2 defaults to the same number that appears in the installed folder names of the folder
  // tests.
  EXPECT_EQ(defaults.Slot2, 6148);
  EXPECT_EQ(defaults.User.SecurityLevel, 2);
  ASSERT_EQ(defaults.Actions.size(), 1u);
  // An empty store still yields exactly one action, the default one.
  EXPECT_EQ(defaults.Actions[0], (TActionRec{true, 0, 1, 0, 1, ""}));

  TIniStore ini;
  defaults.Save(ini);
  // Saving the defaults and loading them again must give an equal object, so every field has to be
  // written.
  EXPECT_EQ(LoadFrom(ini), defaults);
  EXPECT_EQ(ini.ReadString("COLOR", "Good2", ""), "8421504");
  EXPECT_EQ(ini.ReadString("DEVICE", "Fail", ""), "0");
  EXPECT_EQ(ini.ReadString("ACTION0", "Sequence", ""), "1");
  // The user record is never stored in the clear.
  EXPECT_EQ(ini.ReadString("LICENCE", "User", "").find(','), std::string::npos);
}

TEST(ProgramSettings, LanguageDefaultsFollowTheUsersLanguage) {
  struct Case {
    int languageId;
    const char* stored;
    int language;
    int decimal;
  };
  // With no stored Language, German and Swiss German IDs give language 0 and Decimal 1, and any
  // other ID gives language 1 and Decimal 0. A stored Language overrides the ID, and any value
  // above 1 acts like 1.
  const Case cases[] = {
      {kGerman, nullptr, 0, 1}, {kSwissGerman, nullptr, 0, 1}, {kEnglish, nullptr, 1, 0},
      {kGerman, "1", 1, 0},     {kGerman, "7", 1, 0},  // above 1 reads as English
  };
  for (const Case& c : cases) {
    TIniStore ini;
    if (c.stored != nullptr) {
      ini.WriteString("INTERNATIONAL", "Language", c.stored);
    }
    const TProgramSettings s = LoadFrom(ini, c.languageId);
    EXPECT_EQ(s.Language, c.language) << c.languageId << " " << (c.stored ? c.stored : "-");
    EXPECT_EQ(s.Decimal, c.decimal) << c.languageId << " " << (c.stored ? c.stored : "-");
  }
}

TEST(ProgramSettings, HistoryIsTheAbsoluteEntryModuloTen) {
  struct Case {
    int entry;
    int stored;
  };
  // Save stores the absolute value modulo ten, for example -7 → 7, 23 → 3 and 10 → 0.
  for (const Case& c : {Case{23, 3}, Case{-7, 7}, Case{9, 9}, Case{10, 0}}) {
    TProgramSettings s = LoadFrom(TIniStore());
    s.History = c.entry;
    TIniStore ini;
    s.Save(ini);
    EXPECT_EQ(ini.ReadInteger("DATA", "History", -1), c.stored) << c.entry;
  }
}

// The stale OLDACTIONS section only checks that Save clears action-like sections it does not own.
TEST(ProgramSettings, ActionSectionsAreReplacedAsAWhole) {
  TIniStore ini;
  ini.WriteBool("ACTION0", "Active", true);
  ini.WriteInteger("ACTION0", "Selection", 2);
  ini.WriteBool("ACTION1", "Active", false);
  ini.WriteString("ACTION1", "Execute", "/opt/plugins/export.sh");
  ini.WriteBool("OLDACTIONS", "Stale", true);
  TProgramSettings s = LoadFrom(ini);
  ASSERT_EQ(s.Actions.size(), 2u);
  EXPECT_EQ(s.Actions[0].Selection, 2);
  EXPECT_EQ(s.Actions[1].Execute, "/opt/plugins/export.sh");

  // After the first action is removed, the remaining one is saved as ACTION0. The old ACTION1
  // section and the unrelated OLDACTIONS section both disappear.
  s.Actions.erase(s.Actions.begin());
  s.Save(ini);
  EXPECT_FALSE(ini.SectionExists("OLDACTIONS"));
  EXPECT_FALSE(ini.SectionExists("ACTION1"));
  EXPECT_EQ(ini.ReadString("ACTION0", "Execute", ""), "/opt/plugins/export.sh");

  // An empty list leaves no action section, so the next start brings back
  // the default action.
  s.Actions.clear();
  s.Save(ini);
  EXPECT_FALSE(ini.SectionExists("ACTION0"));
  EXPECT_EQ(LoadFrom(ini).Actions, (std::vector<TActionRec>{{true, 0, 1, 0, 1, ""}}));
}

TEST(ProgramSettings, UserRecordRoundTripAndTamperedRecord) {
  // The name holds a comma, a non-ASCII byte and quotes, so encoding must survive separators and
  // 8-bit text.
  const TUserRecord user{"M\xFCller, Hans", "Presswerk \"Nord\"", "geheim", 1};
  EXPECT_EQ(DecodeUserRecord(EncodeUserRecord(user)), user);
  std::string tampered = EncodeUserRecord(user);
  // Changing one character must make DecodeUserRecord return the all-empty record, not a partly
  // altered one.
  tampered[6] = tampered[6] == 'a' ? 'b' : 'a';
  EXPECT_EQ(DecodeUserRecord(tampered), (TUserRecord{"", "", "", 0}));
}

TEST(ProgramSettings, DefaultPasswordsAreKeptScrambled) {
  EXPECT_EQ(LoadFrom(TIniStore()).DefaultPasswords, "7403 5816 6925");

  TProgramSettings s = LoadFrom(TIniStore());
  s.DefaultPasswords = "1111 2222 3333";
  TIniStore ini;
  s.Save(ini);
  // The stored text must not contain the plain digits but must unscramble back to them.
  const std::string stored = ini.ReadString("PARAM", "Passwords", "");
  EXPECT_EQ(stored.find("1111"), std::string::npos);
  EXPECT_EQ(UnscrambleText(stored), "1111 2222 3333");
  EXPECT_EQ(LoadFrom(ini).DefaultPasswords, "1111 2222 3333");

  // Typed in by hand, the value does not unscramble: the built-in default.
  ini.WriteString("PARAM", "Passwords", "1111 2222 3333");
  EXPECT_EQ(LoadFrom(ini).DefaultPasswords, "7403 5816 6925");
}
