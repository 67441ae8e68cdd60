/*
 * Tests saving and loading a window's placement through a TUserIni section. Page is stored only
 * for windows that use pages, and loading applies only while positions are active.
 */
#include "settings/window_placement.h"

#include <gtest/gtest.h>

#include "platform/registry_store.h"
#include "platform/user_prompts.h"
#include "settings/user_ini.h"
#include "support/temp_folder.h"
#include "support/test_folders.h"

namespace {

class WindowPlacementTest : public ::testing::Test {
 protected:
  WindowPlacementTest() : registry_(temp_.File("registry.ini"), "") {
    folders_ = TestFolders(temp_);
    environment_.ScreenWidth = 1280;
    environment_.ScreenHeight = 800;
  }

  TTempFolder temp_;
  TFolders folders_;
  TRegistryStore registry_;
  TScriptedPrompts prompts_;
  TUserIni::TEnvironment environment_;
};

TEST_F(WindowPlacementTest, PageIsKeptOnlyForWindowsWithPages) {
  TUserIni ini(folders_, registry_, prompts_, environment_);
  ini.Open();
  ini.SetPositionActive(true);
  ini.SetSavePositions(true);
  const TWindowPlacement browser{TWindowState::Maximised, 10, 20, 700, 800, 3};
  SaveWindowPlacement(ini, "Position.Browser", browser);
  SaveWindowPlacement(ini, "Position.Main", {TWindowState::Normal, 1, 2, 630, 584, -1});
  EXPECT_EQ(ini.ReadInteger("Position.Browser", "Page", -7), 3);
  // Main was saved with Page -1, so it has no Page key and the default -7 comes back.
  EXPECT_EQ(ini.ReadInteger("Position.Main", "Page", -7), -7);

  TWindowPlacement loaded;
  loaded.Page = 0;  // a window with pages
  ASSERT_TRUE(LoadWindowPlacement(ini, "Position.Browser", loaded));
  EXPECT_EQ(loaded, browser);
  TWindowPlacement plain;
  // Page 3 is stored, yet a default-constructed placement comes back with Page -1. Only a
  // placement whose Page starts at 0 or more takes the stored page.
  ASSERT_TRUE(LoadWindowPlacement(ini, "Position.Browser", plain));
  EXPECT_EQ(plain.Page, -1);

  // Not restored: the window takes its default place and first page.
  ini.SetPositionActive(false);
  TWindowPlacement unchanged;
  unchanged.Page = 0;
  // With positions inactive, the load reports false and leaves the given placement as it was.
  EXPECT_FALSE(LoadWindowPlacement(ini, "Position.Browser", unchanged));
  EXPECT_EQ(unchanged.Page, 0);
}

}  // namespace
