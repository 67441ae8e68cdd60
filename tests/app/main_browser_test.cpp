/*
 * Checks the path from the main window to the protocol browser: both protocol commands ask for
 * data files, and the chosen files are handed on as one list. Without a browser the commands are
 * disabled, and starting a measurement tells the browser to drop its shown status once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_form.h"
#include "main_form_helpers.h"
#include "platform/file_dialogs.h"

namespace {

using namespace maintest;

// Records every list of files it is shown and counts how often its status is cleared.
class TFakeBrowser : public IBrowserWindow {
 public:
  void ShowDataFiles(const std::vector<std::string>& files) override { shown.push_back(files); }
  void ShowDataFile(const std::string&) override {}
  void ClearShowStatus() override { ++clears; }
  std::vector<std::vector<std::string>> shown;
  int clears = 0;
};

class MainBrowserTest : public MainFormTest {
 protected:
  MainBrowserTest() {
    roles_.FileDialogs = &files_;
    roles_.Browser = &browser_;
  }
  TScriptedFileDialogs files_;
  TFakeBrowser browser_;
};

TEST_F(MainBrowserTest, OpenProtocolsHandsTheChosenFilesToTheBrowser) {
  EXPECT_FALSE(CommandPending(TCommand::OpenProtocols));
  TMainForm& form = Show();
  EXPECT_EQ(ControlInfo(C::MenuProtocols).Shortcut, std::string("F4"));

  // An empty answer is how the scripted dialog reports a cancel.
  files_.Answer("");  // cancelled: nothing is shown
  form.RunCommand(C::MenuProtocols);
  EXPECT_TRUE(browser_.shown.empty());
  ASSERT_EQ(files_.asked.size(), 1u);
  EXPECT_EQ(files_.asked[0].Title, QStringLiteral("Messprotokolle öffnen"));
  EXPECT_EQ(files_.asked[0].Folder, QString::fromStdString(folders_.DataFolder));
  EXPECT_TRUE(files_.asked[0].MustExist);

  const std::string a = temp_.File("a@1.txt");
  const std::string b = temp_.File("b@1.txt");
  // Two paths separated by a newline reach the browser as one list of two files.
  files_.Answer(QString::fromStdString(a + "\n" + b));
  form.RunCommand(C::ToolProtocols);
  EXPECT_EQ(browser_.shown, (std::vector<std::vector<std::string>>{{a, b}}));
  // Not the notice of a command still to come.
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(MainBrowserTest, WithoutTheBrowserTheCommandIsDisabled) {
  roles_.Browser = nullptr;
  TMainForm& form = Show();
  EXPECT_FALSE(form.ControlEnabled(C::MenuProtocols));
  EXPECT_FALSE(form.ControlEnabled(C::ToolProtocols));
}

TEST_F(MainBrowserTest, StartingMeasurementLetsTheBrowserShowProtocolsAgain) {
  TMainForm& form = Show();
  Add(form, "1", true);
  form.RunCommand(C::MenuStart);
  ASSERT_EQ(measurement_.starts, 1);
  // One start clears the browser's status exactly once.
  EXPECT_EQ(browser_.clears, 1);
}

}  // namespace
