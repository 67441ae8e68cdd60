/*
 * Tests TActionEditor, which loads a TActionRec into dialog state. That state holds the condition,
 * sequence, printing, storage and plug-in rows parsed from the comma-separated Execute text. Rows
 * change through AddPlugin, RemovePlugin and Select, and Store writes everything back into a rule.
 * Each test runs against real files made in a temporary plug-in folder. Scripted prompts and file
 * dialogs record the questions, beeps and requests so the tests can check them.
 */
#include "measurement/action_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "action_test_files.h"
#include "measurement/action_list.h"
#include "platform/user_prompts.h"
#include "support/temp_folder.h"

namespace {

class ActionEditorTest : public ::testing::Test {
 protected:
  ActionEditorTest() : folder_((temp_.Path() / "plugins").string() + '/') {
    const std::filesystem::path plugins = temp_.Path() / "plugins";
    action_test::MakeScript(plugins / "csv.sh");
    action_test::MakeScript(plugins / "my plug,in.sh");
    action_test::MakeFile(plugins / "sub" / "setup_tool", action_test::ElfWithRecord(3, 2, 1, 0, 7),
                          0755);
    action_test::MakeFile(plugins / "tool.so", action_test::ElfWithRecord(1, 1, 0, 0, 0));
    action_test::MakeFile(plugins / "sub" / "broken.so", action_test::ElfWithRecord(0, 1, 0, 0, 0));
    action_test::MakeFile(plugins / "readme.txt", "not a plug-in\n");
    action_test::MakeScript(temp_.Path() / "outside.sh");
    std::filesystem::create_symlink(temp_.Path() / "outside.sh", plugins / "link.sh");
  }

  // Joins the text as given, without normalising, so tests can pass forms like "sub/../".
  QString Path(const std::string& relative) const {
    return QString::fromStdString(folder_ + relative);
  }

  std::vector<TActionPluginRow> Rows() const {
    std::vector<TActionPluginRow> rows;
    for (int i = 0; i < editor_.PluginCount(); ++i) {
      rows.push_back(editor_.PluginRow(i));
    }
    return rows;
  }

  TTempFolder temp_;
  std::string folder_;
  TScriptedPrompts prompts_;
  TScriptedFileDialogs files_;
  // Declared after prompts_, files_ and folder_, so those exist when the context is built.
  TActionEditor editor_{TActionEditor::TContext{prompts_, files_, folder_, nullptr}};
};

// The folder is relative to the plug-in folder ("" at top level), and scripts have an empty
// version.
TActionPluginRow Row(const char* name, const char* folder, const char* version) {
  return {QString::fromUtf8(name), QString::fromUtf8(folder), QString::fromUtf8(version)};
}

}  // namespace

TEST_F(ActionEditorTest, LoadShowsValidPluginsAndOkWritesTheirRelativePaths) {
  // "missing.sh", readme.txt and broken.so are dropped on load without a prompt. The backslash in
  // "sub\\setup_tool" is accepted, and Store writes it back with '/'.
  TActionRec rule{false, 1, 4, 2, 2, "csv.sh,missing.sh,sub\\setup_tool,readme.txt,sub/broken.so"};
  editor_.Load(rule);
  EXPECT_EQ(editor_.Condition(), 1);
  EXPECT_EQ(editor_.Sequence(), QStringLiteral("4"));
  EXPECT_EQ(editor_.Printing(), 2);
  EXPECT_EQ(editor_.Storage(), 2);
  EXPECT_EQ(Rows(), (std::vector<TActionPluginRow>{Row("csv.sh", "", ""),
                                                   Row("setup_tool", "sub/", "2.1.0.7")}));
  EXPECT_EQ(editor_.Selected(), 0);

  editor_.SetCondition(2);
  editor_.SetSequence(QStringLiteral("12"));
  editor_.Store(rule);
  EXPECT_EQ(rule, (TActionRec{false, 2, 12, 2, 2, "csv.sh,sub/setup_tool"}));
  EXPECT_TRUE(prompts_.asked.empty());

  editor_.Close();
  // Close empties the list and clears the selection to -1.
  EXPECT_EQ(editor_.PluginCount(), 0);
  EXPECT_EQ(editor_.Selected(), -1);
}

TEST_F(ActionEditorTest, ListAndFamilyPrintingNeedTheStoredFile) {
  struct TCase {
    const char* What;
    int Printing;  // loaded
    int Storage;   // loaded
    bool ChoosePrinting;
    int Choice;
    int WantPrinting;
    int WantStorage;
    int Beeps;
  };
  // Printing runs 0 off, 1 list, 2 page, 3 family; storage runs 0 off, 1 store, 2 store and open.
  // List or family printing needs storage on. Choosing either while storage is off sets storage to
  // 1 with one beep, and switching storage off under them is refused with a beep. Page printing
  // allows storage off, and out-of-range values load as 0.
  const TCase cases[] = {
      {"list while off", 0, 0, true, 1, 1, 1, 1},
      {"family while off", 0, 0, true, 3, 3, 1, 1},
      {"page while off", 0, 0, true, 2, 2, 0, 0},
      {"family while kept and shown", 2, 2, true, 3, 3, 2, 0},
      {"list while kept", 0, 1, true, 1, 1, 1, 0},
      {"storage off while family", 3, 1, false, 0, 3, 1, 1},
      {"storage off while list and shown", 1, 2, false, 0, 1, 2, 1},
      {"storage off while page", 2, 1, false, 0, 2, 0, 0},
      {"storage shown while family", 3, 1, false, 2, 3, 2, 0},
      {"loaded family without storage", 3, 0, false, 1, 3, 1, 0},
      {"printing out of range", 7, 0, false, 0, 0, 0, 0},
      {"storage out of range", 2, 9, false, 0, 2, 0, 0},
  };
  for (const TCase& c : cases) {
    // A fresh prompt recorder and editor for each case keeps the beep counts from adding up.
    TScriptedPrompts prompts;
    TActionEditor editor(TActionEditor::TContext{prompts, files_, folder_, nullptr});
    TActionRec rule{true, 0, 1, c.Printing, c.Storage, {}};
    editor.Load(rule);
    if (c.ChoosePrinting) {
      editor.SetPrinting(c.Choice);
    } else {
      editor.SetStorage(c.Choice);
    }
    EXPECT_EQ(editor.Printing(), c.WantPrinting) << c.What;
    EXPECT_EQ(editor.Storage(), c.WantStorage) << c.What;
    EXPECT_EQ(prompts.beeps, c.Beeps) << c.What;
    EXPECT_TRUE(prompts.asked.empty()) << c.What;
    editor.Store(rule);
    EXPECT_EQ(rule.Printing, c.WantPrinting) << c.What;
    EXPECT_EQ(rule.Storage, c.WantStorage) << c.What;
  }
}

TEST_F(ActionEditorTest, OddFieldsAreStoredAsTheyAct) {
  struct TCase {
    const char* What;
    int Selection;
    QString Sequence;
    int WantSelection;
    int WantSequence;
  };
  // Leading blanks are skipped. Empty, negative or non-numeric sequence text stores 0. A condition
  // beyond 2 shows -1 but is stored unchanged.
  const TCase cases[] = {
      {"digits", 0, QStringLiteral("7"), 0, 7},
      {"leading blanks", 1, QStringLiteral("  25"), 1, 25},
      {"empty: never", 2, QString(), 2, 0},
      {"negative: never", 0, QStringLiteral("-3"), 0, 0},
      {"not a number: never", 0, QStringLiteral("abc"), 0, 0},
      {"condition out of range kept", 5, QStringLiteral("1"), 5, 1},
  };
  for (const TCase& c : cases) {
    TActionRec rule{true, c.Selection, 1, 0, 1, {}};
    editor_.Load(rule);
    EXPECT_EQ(editor_.Condition(), c.Selection <= 2 ? c.Selection : -1) << c.What;
    editor_.SetCondition(9);  // no such item: nothing changes
    editor_.SetSequence(c.Sequence);
    editor_.Store(rule);
    EXPECT_EQ(rule.Selection, c.WantSelection) << c.What;
    EXPECT_EQ(rule.Sequence, c.WantSequence) << c.What;
    EXPECT_TRUE(rule.Active) << c.What;
  }
}

TEST_F(ActionEditorTest, AddingRefusesFilesOutsideTheFolderAndNonPlugins) {
  editor_.Load(TActionRec{true, 0, 1, 0, 1, {}});
  struct TCase {
    const char* What;
    QString File;
    TPromptIcon Icon;
    QString Text;
  };
  const QString outside =
      QStringLiteral("Bitte wählen Sie Plug-Ins nur innerhalb des Plug-In Verzeichnisses.");
  // Paths that leave the folder, whether directly, through a symlink or through "..", get an
  // information box with a warning beep. Files that are not plug-ins get an error box with no beep
  // and a path relative to the folder.
  const TCase cases[] = {
      {"outside", QString::fromStdString((temp_.Path() / "outside.sh").string()),
       TPromptIcon::Information, outside},
      {"link leading outside", Path("link.sh"), TPromptIcon::Information, outside},
      {"way up and back out", Path("sub/../../outside.sh"), TPromptIcon::Information, outside},
      {"text file", Path("readme.txt"), TPromptIcon::Error,
       QStringLiteral("Die Datei \"readme.txt\" ist kein Trivalon-Plugin")},
      {"library that is not usable", Path("sub/broken.so"), TPromptIcon::Error,
       QStringLiteral("Die Datei \"sub/broken.so\" ist kein Trivalon-Plugin")},
  };
  for (const TCase& c : cases) {
    prompts_.asked.clear();
    prompts_.beepKinds.clear();
    EXPECT_FALSE(editor_.AddPlugin(c.File)) << c.What;
    ASSERT_EQ(prompts_.asked.size(), 1u) << c.What;
    EXPECT_EQ(prompts_.asked[0].text, c.Text) << c.What;
    EXPECT_EQ(prompts_.asked[0].icon, c.Icon) << c.What;
    EXPECT_EQ(prompts_.asked[0].buttons, TPromptButtons::Ok) << c.What;
    // The information box comes with the warning sound.
    EXPECT_EQ(prompts_.beepKinds, c.Icon == TPromptIcon::Information
                                      ? std::vector<TBeep>{TBeep::Warning}
                                      : std::vector<TBeep>{})
        << c.What;
  }
  EXPECT_EQ(editor_.PluginCount(), 0);

  prompts_.asked.clear();
  EXPECT_TRUE(editor_.AddPlugin(Path("sub/setup_tool")));
  EXPECT_TRUE(editor_.AddPlugin(Path("csv.sh")));
  EXPECT_EQ(editor_.Selected(), 1);
  // The same file again is not listed twice, only chosen.
  EXPECT_FALSE(editor_.AddPlugin(Path("sub/./setup_tool")));
  EXPECT_EQ(editor_.Selected(), 0);
  EXPECT_EQ(editor_.PluginCount(), 2);
  EXPECT_TRUE(prompts_.asked.empty());
  // ExecuteText joins the relative paths with commas, in list order.
  EXPECT_EQ(editor_.ExecuteText(), "sub/setup_tool,csv.sh");
}

TEST_F(ActionEditorTest, TheFileDialogStartsInThePluginFolder) {
  editor_.Load(TActionRec{true, 0, 1, 0, 1, "csv.sh"});
  // Answers are used in order, and the empty answer means cancelled, so AddPluginClick returns
  // false.
  files_.Answer(QString());  // cancelled
  files_.Answer(Path("tool.so"));
  EXPECT_FALSE(editor_.AddPluginClick());
  EXPECT_TRUE(editor_.AddPluginClick());
  ASSERT_EQ(files_.asked.size(), 2u);
  const TFileDialogRequest& request = files_.asked[0];
  EXPECT_EQ(request.Title, QStringLiteral("Plug-In auswählen"));
  EXPECT_EQ(request.Folder, QString::fromStdString(folder_));
  EXPECT_TRUE(request.MustExist);
  const QStringList parts = request.Filter.split(QLatin1Char('|'));
  // The parts alternate description and patterns. The descriptions keep their extension text,
  // while the pattern parts also carry "*.so", "*" and "*.sh".
  ASSERT_EQ(parts.size(), 10);
  EXPECT_EQ(parts[0], QStringLiteral("Bibliotheken (*.dll, *.dcp)"));
  EXPECT_EQ(parts[6], QStringLiteral("Alle Plug-Ins (*.dll, *.dcp, *.exe. *.bat, *.cmd)"));
  EXPECT_EQ(parts[8], QStringLiteral("Alle Dateien (*.*)"));
  EXPECT_TRUE(parts[1].split(QLatin1Char(';')).contains(QStringLiteral("*.so")));
  EXPECT_TRUE(parts[3].split(QLatin1Char(';')).contains(QStringLiteral("*")));  // no extension
  EXPECT_TRUE(parts[5].split(QLatin1Char(';')).contains(QStringLiteral("*.sh")));
  for (const char* pattern : {"*.so", "*.sh", "*.dll", "*.exe", "*.cmd"}) {
    EXPECT_TRUE(parts[7].split(QLatin1Char(';')).contains(QString::fromUtf8(pattern))) << pattern;
  }
  EXPECT_EQ(Rows(),
            (std::vector<TActionPluginRow>{Row("csv.sh", "", ""), Row("tool.so", "", "1.0.0.0")}));
}

TEST_F(ActionEditorTest, RemoveSelectsTheNextInPlaceOrTheLast) {
  editor_.Load(TActionRec{true, 0, 1, 0, 1, "csv.sh,tool.so,sub/setup_tool"});
  editor_.Select(1);
  // Removing a row selects the row that moves into its place, or the new last row. With nothing
  // left, the selection is -1 and Remove is disabled.
  editor_.RemovePlugin();
  EXPECT_EQ(editor_.Selected(), 1);
  EXPECT_EQ(editor_.PluginRow(1).Name, QStringLiteral("setup_tool"));
  editor_.RemovePlugin();
  EXPECT_EQ(editor_.Selected(), 0);
  EXPECT_EQ(editor_.PluginRow(0).Name, QStringLiteral("csv.sh"));
  EXPECT_TRUE(editor_.RemoveEnabled());
  editor_.RemovePlugin();
  EXPECT_EQ(editor_.Selected(), -1);
  EXPECT_FALSE(editor_.RemoveEnabled());
  editor_.RemovePlugin();  // nothing left: nothing happens
  EXPECT_EQ(editor_.ExecuteText(), "");
}

TEST_F(ActionEditorTest, SetupOnlyForPluginsThatHaveOne) {
  editor_.Load(TActionRec{true, 0, 1, 0, 1, "csv.sh,tool.so,sub/setup_tool"});
  std::vector<bool> enabled;
  for (int i = 0; i < editor_.PluginCount(); ++i) {
    editor_.Select(i);
    enabled.push_back(editor_.SetupEnabled());
  }
  // Only setup_tool offers a setup, and Select(-1) leaves no row to set up.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, true}));
  editor_.Select(0);
  EXPECT_FALSE(editor_.SetupPlugin());
  editor_.Select(-1);
  EXPECT_FALSE(editor_.SetupEnabled());
}

TEST_F(ActionEditorTest, ExecuteTextRoundTripsThroughTheActionList) {
  editor_.Load(TActionRec{true, 0, 1, 0, 1, {}});
  ASSERT_TRUE(editor_.AddPlugin(Path("my plug,in.sh")));
  ASSERT_TRUE(editor_.AddPlugin(Path("sub/setup_tool")));
  TActionRec rule;
  editor_.Store(rule);
  // A name holding a comma is quoted, and Load reads the quotes back.
  EXPECT_EQ(rule.Execute, "\"my plug,in.sh\",sub/setup_tool");

  editor_.Load(rule);
  EXPECT_EQ(Rows(), (std::vector<TActionPluginRow>{Row("my plug,in.sh", "", ""),
                                                   Row("setup_tool", "sub/", "2.1.0.7")}));
  rule.Active = true;
  rule.Storage = 0;
  TActionList list;
  // With the rule active, Setup yields one call and one caption per plug-in.
  list.Setup({rule}, folder_, nullptr);
  ASSERT_EQ(list.Calls().size(), 2u);
  EXPECT_EQ(list.Rules()[0].Caption, QStringLiteral("Plug-In \"my plug,in.sh\""));
  EXPECT_EQ(list.Rules()[1].Caption, QStringLiteral("Plug-In \"setup_tool\""));
}

TEST(ActionRowTextsTest, TextsNotNumbers) {
  struct TCase {
    TActionRec Rule;
    QStringList Texts;
  };
  // The columns are condition, sequence, printing, storage and Execute. Execute bytes read as
  // Windows-1252, so "\xE4" shows "ä". Out-of-range values give an empty condition and "Aus".
  const TCase cases[] = {
      {{true, 0, 1, 0, 1, {}},
       {QStringLiteral("IO + NIO"), QStringLiteral("1"), QStringLiteral("Aus"),
        QStringLiteral("Speichern"), QString()}},
      {{true, 1, 5, 1, 2, "a.sh,sub/b.so"},
       {QStringLiteral("NIO"), QStringLiteral("5"), QStringLiteral("Liste"),
        QStringLiteral("Speichern + Öffnen"), QStringLiteral("a.sh,sub/b.so")}},
      {{false, 2, 0, 2, 0, {}},
       {QStringLiteral("IO"), QStringLiteral("0"), QStringLiteral("Seite"), QStringLiteral("Aus"),
        QString()}},
      {{true, 0, 3, 3, 1, "\xE4.sh"},
       {QStringLiteral("IO + NIO"), QStringLiteral("3"), QStringLiteral("Schar"),
        QStringLiteral("Speichern"), QStringLiteral("ä.sh")}},
      // Out of range: no condition, printing and storage off.
      {{true, 4, 1, 7, 9, {}},
       {QString(), QStringLiteral("1"), QStringLiteral("Aus"), QStringLiteral("Aus"), QString()}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ActionRowTexts(c.Rule), c.Texts) << c.Rule.Execute;
  }
}
