/*
 * Tests the dictionary translator and the source checker built on it. A tab-separated dictionary
 * text, with the source text, the German column and the English column, is loaded into a
 * TTranslator. Translate returns the column of the current language, or the text itself when there
 * is no entry for it. A translator registered with SetProgramTranslator serves the free Translate
 * and DisplayName functions until it is removed. FindTranslateCalls scans C++ source for literals
 * handed to Translate, and CheckTranslations turns those calls into report lines.
 */
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "platform/translation_check.h"

// Found by argument-dependent lookup, hence outside the anonymous namespace.
void PrintTo(const TTranslateCall& call, std::ostream* out) {
  *out << call.line << ":\"" << call.text << "\"" << (call.wellFormed ? "" : " (ill-formed)");
}

namespace {

// German source text, German column, English column.
const char kDictionary[] =
    "\xEF\xBB\xBF# comment line\r\n"
    "<P>\tTrivalon 6148\tTrivalon 6148\r\n"
    "Ger\xC3\xA4te suchen\tGer\xC3\xA4te suchen\tSearch devices\r\n"
    "Zeile 1\\nZeile 2\\tTab\\\\\tZeile 1\\nZeile 2\\tTab\\\\\tLine 1\\nLine 2\\tTab\\\\\n"
    "\n"
    "Nur deutsch\tNur deutsch\n"
    "Leer englisch\tLeer englisch\t\n"
    "Ja\tJa\tYes\n"
    "Ja\tJa\tDuplicate\n"
    "Unbekannt \\q\t\tUnknown \\q\n";

// Each test gets a fresh translator loaded from kDictionary. Its lines cover a byte-order mark, a
// comment, CRLF and LF endings, escaped \n, \t and \\, a missing English column, an empty English
// column, a repeated key and an empty German column.
class TranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override { translator_.LoadFromText(QByteArray(kDictionary)); }
  // The program-translator test registers translator_, which is destroyed with the fixture, so the
  // global pointer must be cleared afterwards.
  void TearDown() override { SetProgramTranslator(nullptr); }

  TTranslator translator_;
};

// Language 2 selects the English column and language 1 the German one; languages 0 and 3 fall back
// to the text. An empty column also falls back: "Unbekannt \q" in German gives the key itself. The
// unknown escape \q is kept as a backslash and q.
TEST_F(TranslatorTest, TranslatesByLanguageAndFallsBackToTheText) {
  const struct {
    const char* text;
    int language;
    const char* expected;
  } cases[] = {
      {"Ger\xC3\xA4te suchen", 2, "Search devices"},
      {"Ger\xC3\xA4te suchen", 1, "Ger\xC3\xA4te suchen"},
      {"Zeile 1\nZeile 2\tTab\\", 2, "Line 1\nLine 2\tTab\\"},
      {"Nur deutsch", 2, "Nur deutsch"},
      {"Leer englisch", 2, "Leer englisch"},
      {"Ja", 2, "Yes"},  // the first entry of a key counts
      {"Unbekannt \\q", 2, "Unknown \\q"},
      {"Unbekannt \\q", 1, "Unbekannt \\q"},  // empty German column
      {"Nicht im W\xC3\xB6rterbuch", 2, "Nicht im W\xC3\xB6rterbuch"},
      {"Ja", 3, "Ja"},
      {"Ja", 0, "Ja"},
      {"# comment line", 2, "# comment line"},
  };
  for (const auto& c : cases) {
    translator_.SetLanguage(c.language);
    // SetLanguage is called on the same translator before every lookup, so each case also shows
    // that a language switch takes effect on the next Translate.
    EXPECT_EQ(translator_.Translate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
        << c.text << " language " << c.language;
  }
  // Eight lines carry a key, but only seven entries are counted; the comment line and the blank
  // line give no entry.
  EXPECT_EQ(translator_.Count(), 7);
}

// Until a translator is registered, the free functions return the text and the application name.
// Afterwards DisplayName returns the English column of the <P> entry.
TEST_F(TranslatorTest, ProgramTranslatorServesTheFreeFunctionsAndCanBeRemoved) {
  EXPECT_EQ(Translate(QStringLiteral("Ja")), QStringLiteral("Ja"));
  EXPECT_EQ(DisplayName(), QCoreApplication::applicationName());

  translator_.SetLanguage(TTranslator::kEnglish);
  SetProgramTranslator(&translator_);
  EXPECT_EQ(Translate(QStringLiteral("Ja")), QStringLiteral("Yes"));
  EXPECT_EQ(DisplayName(), QStringLiteral("Trivalon 6148"));
  // The program translator is held by pointer, so a later SetLanguage on translator_ changes what
  // the free Translate returns.
  translator_.SetLanguage(TTranslator::kGerman);
  EXPECT_EQ(Translate(QStringLiteral("Ja")), QStringLiteral("Ja"));

  SetProgramTranslator(nullptr);
  translator_.SetLanguage(TTranslator::kEnglish);
  EXPECT_EQ(Translate(QStringLiteral("Ja")), QStringLiteral("Ja"));
}

// A failed LoadFromFile also discards entries loaded earlier, so both the text and the display
// name end up untranslated.
TEST(TranslatorFileTest, MissingDictionaryLeavesTextsAndNamesUntranslated) {
  TTranslator translator;
  translator.LoadFromText("Ja\tJa\tYes\n");
  translator.SetLanguage(TTranslator::kEnglish);
  EXPECT_FALSE(translator.LoadFromFile(QStringLiteral("/nonexistent/Trivalon.mld")));
  EXPECT_EQ(translator.Translate(QStringLiteral("Ja")), QStringLiteral("Ja"));
  EXPECT_EQ(translator.DisplayName(), QCoreApplication::applicationName());
}

// Only the extension of the file name is replaced or added; a dot in a folder name is left alone.
TEST(TranslatorFileTest, DictionaryFileIsTheProgramPathWithExtensionMld) {
  const struct {
    const char* program;
    const char* dictionary;
  } cases[] = {
      {"/opt/trivalon/Trivalon", "/opt/trivalon/Trivalon.mld"},
      {"/opt/trivalon.d/Trivalon", "/opt/trivalon.d/Trivalon.mld"},
      {"/opt/trivalon/Trivalon.bin", "/opt/trivalon/Trivalon.mld"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TTranslator::DictionaryFile(QString::fromUtf8(c.program)),
              QString::fromUtf8(c.dictionary));
  }
}

// Uses the dictionary file generated in the build tree next to the program. It must name the
// program the same way in both languages and hold both columns for <X>.
TEST(TranslatorFileTest, TheDictionaryBesideTheProgramNamesItInBothLanguages) {
  TTranslator translator;
  ASSERT_TRUE(translator.LoadFromFile(
      TTranslator::DictionaryFile(QStringLiteral(TRIVALON_BINARY_DIR "/src/app/Trivalon"))));
  for (int language : {TTranslator::kGerman, TTranslator::kEnglish}) {
    translator.SetLanguage(language);
    EXPECT_EQ(translator.DisplayName(), QStringLiteral("Trivalon 6148"));
  }
  EXPECT_EQ(translator.Translate(QStringLiteral("<X>")),
            QStringLiteral("Measurement operation has been ended."));
  EXPECT_FALSE(translator.Entry(QStringLiteral("<X>"), TTranslator::kGerman).isEmpty());
}

// Each case pairs a source text with the calls expected from it: the line of the call, the decoded
// literal text and whether the call has the QStringLiteral form.
struct TCallCase {
  const char* name;
  const char* source;
  std::vector<TTranslateCall> calls;
};

TEST(TranslationCheckTest, FindsLiteralsHandedToTranslate) {
  const TCallCase cases[] = {
      {"one form",
       "x = Translate(QStringLiteral(\"Ger\xC3\xA4te suchen\"));",
       {{1, "Ger\xC3\xA4te suchen", true}}},
      {"joined literals and escapes",
       "\nBox(Translate( QStringLiteral( \"a\\n\"\n  \"b\\t\\\"c\\\"\\\\\" ) ));",
       {{2, "a\nb\t\"c\"\\", true}}},
      {"code point escapes",
       "Translate(QStringLiteral(\"\\u00e4\\xF6\\374\"))",
       {{1, "\xC3\xA4\xC3\xB6\xC3\xBC", true}}},
      {"member call", "translator.Translate(QStringLiteral(\"Ja\"))", {{1, "Ja", true}}},
      {"bare literal", "Translate(\"Ja\")", {{1, "Ja", false}}},
      {"u literal", "Translate(u\"Ja\"_qs)", {{1, "Ja", false}}},
      {"concatenation", "Translate(QStringLiteral(\"Ja\") + name)", {{1, "Ja", false}}},
      {"variable", "Translate(name); Translate(QStringLiteral(name));", {}},
      {"declaration", "QString Translate(const QString& text);", {}},
      {"other function", "DoTranslate(QStringLiteral(\"x\")); Translated(\"y\");", {}},
      {"comments", "// Translate(QStringLiteral(\"a\"))\n/* Translate(\"b\")\n*/", {}},
      {"inside a literal", "s = \"Translate(QStringLiteral(\\\"a\\\"))\";", {}},
      {"raw literal", "s = R\"x(Translate(QStringLiteral(\"a\")) )\")x\";", {}},
      {"char literals",
       "c = '\"'; d = '\\''; Translate(QStringLiteral(\"after\"));",
       {{1, "after", true}}},
      {"digit separator", "n = 1'000; Translate(QStringLiteral(\"after\"));", {{1, "after", true}}},
  };
  for (const TCallCase& c : cases) {
    EXPECT_EQ(FindTranslateCalls(c.source), c.calls) << c.name;
  }
}

// Reports use the file:line form. "Nein" has an empty English column and the multi-line text has
// no entry, so both are reported as missing English. The bare literal gets the form to write
// instead. The report shows the text with its newline escaped again.
TEST(TranslationCheckTest, ReportsMissingEnglishAndWrongFormsWithTheirLines) {
  TTranslator translator;
  translator.LoadFromText("Ja\tJa\tYes\nNein\tNein\t\n");
  const char source[] =
      "a = Translate(QStringLiteral(\"Ja\"));\n"
      "b = Translate(QStringLiteral(\"Nein\"));\n"
      "c = Translate(QStringLiteral(\"Zeile\\nVielleicht\"));\n"
      "d = Translate(\"Ja\");\n";
  const std::vector<std::string> expected = {
      "form.cpp:2: no English text for \"Nein\"",
      "form.cpp:3: no English text for \"Zeile\\nVielleicht\"",
      "form.cpp:4: write Translate(QStringLiteral(\"Ja\"))",
  };
  EXPECT_EQ(CheckTranslations(translator, source, "form.cpp"), expected);
}

}  // namespace
