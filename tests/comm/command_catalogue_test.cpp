/*
 * Checks the command catalogue: its size, that codes are two lowercase letters in strictly rising
 * order, how a command string maps to a description, and that the shipped dictionary translates
 * every description to English. TTranslatorScope swaps the program-wide translator for one test
 * and puts the previous one back when it goes out of scope, so no test leaks a language into the
 * next.
 */
#include "comm/command_catalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <string>

#include "platform/translation.h"

namespace {

class TTranslatorScope {
 public:
  explicit TTranslatorScope(const TTranslator* translator) : previous_(ProgramTranslator()) {
    SetProgramTranslator(translator);
  }
  ~TTranslatorScope() { SetProgramTranslator(previous_); }

 private:
  const TTranslator* previous_;
};

TEST(CommandCatalogueTest, HoldsEveryCommandOnceSortedByCode) {
  const auto catalogue = CommandCatalogue();
  // A changed count means a command was added or dropped.
  EXPECT_EQ(catalogue.size(), 142u);
  std::string previous;
  for (const TCommandEntry& entry : catalogue) {
    const std::string code = entry.Code;
    ASSERT_EQ(code.size(), 2u);
    EXPECT_TRUE(islower(code[0]) && islower(code[1])) << code;
    // Strictly less, so this also rejects duplicate codes; the first code is compared with an
    // empty string.
    EXPECT_LT(previous, code);
    previous = code;
  }
}

TEST(CommandCatalogueTest, LookupTable) {
  // No translator, so descriptions come back in German as stored.
  TTranslatorScope untranslated(nullptr);
  const struct {
    const char* Command;
    const char* Description;
  } cases[] = {
      {"ae", "Maßeinheiten der Displayanzeige als Einheitennummer"},
      {"gv", "Meßwertkurve auslesen"},
      {"gv 1", "Meßwertkurve auslesen"},
      {"sp 12", "Meßprogrammnummer auswählen"},
      {"wu 0 9600 0 0 5 1", "Schnittstelle einstellen"},
      {"rn", "Numerische Darstellung von Meßwerten im Meßmenü \"Numerisch 4\" lesen"},
      {"zz", "Im Meßmenü \"Numerisch 4\" dargestellte Meßergebnisse lesen"},
      {"GV", "Unbekannter Befehl"},
      {"Gv", "Unbekannter Befehl"},
      {"g", "Unbekannter Befehl"},
      {"", "Unbekannter Befehl"},
      {"qq", "Unbekannter Befehl"},
      {" gv", "Unbekannter Befehl"},
  };
  // Only the first two characters count and case matters: "gv 1" finds "gv", while "GV", "g", an
  // empty string and " gv" with a leading space are unknown.
  for (const auto& c : cases) {
    EXPECT_EQ(CommandDescription(c.Command), QString::fromUtf8(c.Description)) << c.Command;
  }
}

TEST(CommandCatalogueTest, DescriptionsAreTranslated) {
  TTranslator translator;
  // The dictionary the program ships, from the source tree.
  const QString dictionary =
      QDir::cleanPath(QStringLiteral(TRIVALON_TEST_DATA "/../../../resources/Trivalon.mld"));
  ASSERT_TRUE(translator.LoadFromFile(dictionary));
  translator.SetLanguage(TTranslator::kEnglish);
  TTranslatorScope english(&translator);
  for (const TCommandEntry& entry : CommandCatalogue()) {
    const QString german = QString::fromUtf8(entry.Description);
    // Looked up by the German text, so a changed German description needs a new dictionary entry
    // too.
    EXPECT_FALSE(translator.Entry(german, TTranslator::kEnglish).isEmpty())
        << "no English text for " << entry.Code;
  }
  // The unknown-command text is translated like any description.
  EXPECT_EQ(CommandDescription("??"), QStringLiteral("Unknown command"));
  EXPECT_EQ(CommandDescription("id"), QStringLiteral("Query device identification"));
}

}  // namespace
