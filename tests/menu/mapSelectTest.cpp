// The level chooser "ui_mapselect": its refusals, the list it builds from
// the mounted package, and what "Load" asks of the game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/memHeap.h"
#include "game/cheats/cheatManager.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/mapSelect.h"
#include "support/gameRecorders.h"
#include "social/socialManager.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"
#include "text/textTestUtil.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"

namespace mapSelectTest {

// Notes the map file asked for and loads nothing, so a test can compare the exact path the chooser
// hands to the game.
class ChooserGame : public StandInGame {
public:
    void ChangeMap(const char* mapFile) override { asked.push_back(mapFile); }
    std::vector<std::string> asked;
};

class MapSelect : public testing::Test {
protected:
    void SetUp() override {
        // The chooser centres itself in this window, so the expected positions in the tests are
        // worked out from 1280 by 720.
        m_system.windowWidth = 1280;
        m_system.windowHeight = 720;
        ASSERT_TRUE(UI_Init());
        // The shared pointer in the game owns the mode. The raw pointer is kept beside it so that
        // a test can change the flags, and it is valid as long as the game holds this mode.
        m_mode = new qelGameModeSP;
        m_mode->m_flags = GMF_CHEATS_ALLOWED;
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(m_mode);
        // The social manager is global and one test marks cheats as used in it, so its flags are
        // cleared both before and after a test. A mark left over would silence the cheat warning.
        g_pSocialManager->m_flags = 0;
        UI_SetPadPointer(false);
    }
    void TearDown() override {
        UI_Shutdown();
        g_pSocialManager->m_flags = 0;
        UI_SetPadPointer(true);
    }

    // Reads the list as text, one string a line, with two spaces in front of entries below the
    // root. Deeper levels get the same two spaces. A window without a list gives an empty vector.
    std::vector<std::string> Rows(qelTkWindow* window) {
        std::vector<std::string> rows;
        qelTkTlist* list = List(window);
        for (int32 i = 0; list && i < list->Count(); i++) {
            rows.push_back(std::string(list->ItemAt(i)->depth ? "  " : "") + list->ItemAt(i)->text);
        }
        return rows;
    }
    // Looks through the window's direct children and takes the first list; null when there is
    // none.
    static qelTkTlist* List(qelTkWindow* window) {
        for (qelTkWidget* w = window->FirstChildWidget(); w; w = w->NextSiblingWidget()) {
            if (auto* list = dynamic_cast<qelTkTlist*>(w)) return list;
        }
        return nullptr;
    }
    // Takes the first button among the direct children, so it finds "Load" as long as no other
    // button stands before it in the window.
    static qelTkButton* LoadButton(qelTkWindow* window) {
        for (qelTkWidget* w = window->FirstChildWidget(); w; w = w->NextSiblingWidget()) {
            if (auto* button = dynamic_cast<qelTkButton*>(w)) return button;
        }
        return nullptr;
    }
    // Presses and releases "Load" the way the mouse would.
    static void PressLoad(qelTkButton* button) {
        button->GetWindow()->Update();
        // The values are the button number, then x and y: the left button, one pixel inside the
        // widget's corner.
        button->Events().Post(nullptr, "mouse-button-down", "%i %i %i", 1, 1, 1);
        button->Events().Post(nullptr, "mouse-button-up", "%i %i %i", 1, 1, 1);
    }

    RecordingSystem m_system;
    recorders::Log m_netLog;
    SessionInRole m_network{m_netLog};
    ScopedGame<ChooserGame> m_game;
    qelGameModeSP* m_mode = nullptr;
};

TEST_F(MapSelect, RefusedWithoutCheatsOrInANetworkGame) {
    // A level is mounted so that a refusal cannot come from an empty list. The cheat flag is then
    // tested alone, and turned back on before the network roles, so that each refusal has a single
    // cause.
    MountedPackage package(MountedPackage::FileList{{"levels/demo.map", "x"}});
    m_mode->m_flags = 0;
    EXPECT_EQ(MapSelect_Open(), nullptr);
    EXPECT_EQ(m_system.Warnings().back(), "Cannot bring up the map selector at this time!\n");
    m_mode->m_flags = GMF_CHEATS_ALLOWED;
    for (netRole_t role : {NETROLE_HOST, NETROLE_CLIENT}) {
        m_network.SetRole(role);
        EXPECT_EQ(MapSelect_Open(), nullptr);
        EXPECT_EQ(m_system.Warnings().back(), "Cannot change the map with debug commands while in a netgame!\n");
    }
    // A refusal must leave nothing behind: no half-built window and no pointer forced on.
    EXPECT_FALSE(UI_HasWindows());
    EXPECT_FALSE(g_bPointerAlwaysShown);
}

TEST_F(MapSelect, ListsTheLevelsUnderTheirFolder) {
    // Besides a plain level there is one in a subfolder, one whose name holds "%s" and must be
    // shown as text and not read as a format, and one with "levels/" in the middle of its path,
    // which must not be listed.
    MountedPackage package(MountedPackage::FileList{{"levels/demo.map", "x"}, {"levels/sub/x.map", "y"}, {"levels/100%s.map", "z"},
                            {"textures/levels/no.map", "n"}});
    qelTkWindow* window = MapSelect_Open();
    ASSERT_NE(window, nullptr);
    UI_Update();
    EXPECT_TRUE(g_bPointerAlwaysShown);
    EXPECT_STREQ(window->GetCaption(), "Choose level to load");
    // Masked and compared with the whole mask, since a test for non-zero would pass with just one
    // of the two bits set.
    EXPECT_EQ(window->GetWindowFlags() & 0x1800u, 0x1800u);
    const qelTkRect r = window->DisplayRect();
    // A 450 by 600 window centred in the screen: (1280 - 450) / 2 gives 415 and (720 - 600) / 2
    // gives 60.
    EXPECT_EQ(r.x, (1280 - 450) / 2);
    EXPECT_EQ(r.y, (720 - 600) / 2);
    EXPECT_EQ(r.w, 450);
    EXPECT_EQ(r.h, 600);
    std::vector<std::string> rows = Rows(window);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "levels/");
    // The folder must come first, so it is left out of the sort. The levels are sorted to make the
    // comparison independent of the order they were listed in; digits sort before letters, which
    // puts "100%s.map" ahead of "demo.map".
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"levels/", "  100%s.map", "  demo.map", "  sub/x.map"}));
    EXPECT_TRUE(List(window)->IsFocused());
}

TEST_F(MapSelect, WithNoLevelsOnlyTheFolderIsListed) {
    MountedPackage package(MountedPackage::FileList{{"textures/a.png", "x"}});
    qelTkWindow* window = MapSelect_Open();
    ASSERT_NE(window, nullptr);
    // The folder row does not depend on there being levels, so the chooser opens with it even when
    // the package holds none.
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"levels/"}));
}

TEST_F(MapSelect, LoadStartsTheChosenLevelAsACheat) {
    MountedPackage package(MountedPackage::FileList{{"levels/demo.map", "x"}});
    qelTkWindow* window = MapSelect_Open();
    ASSERT_NE(window, nullptr);
    qelTkButton* load = LoadButton(window);
    ASSERT_NE(load, nullptr);
    PressLoad(load);
    EXPECT_TRUE(m_game->asked.empty()) << "no selection: nothing happens";
    EXPECT_FALSE(window->IsClosing());

    // Both fields get values other than the ones expected after loading, so the checks below prove
    // that Load wrote them.
    m_game->m_gameMode = 2;
    m_game->m_bNewGamePending = 0;
    List(window)->Select(List(window)->FindText("demo.map"));
    // Counted after the setup, so the check is for one more warning whatever was recorded before.
    const size_t warnings = m_system.Warnings().size();
    PressLoad(load);
    // The list shows "demo.map" under its folder, and the path handed over joins the two again.
    EXPECT_EQ(m_game->asked, (std::vector<std::string>{"levels/demo.map"}));
    EXPECT_EQ(m_game->m_gameMode, 0);
    EXPECT_EQ(m_game->m_bNewGamePending, 1);
    ASSERT_EQ(m_system.Warnings().size(), warnings + 1);
    EXPECT_EQ(m_system.Warnings().back(), "Cheats have been enabled. All achievements will be disabled.\n");
    EXPECT_TRUE(g_pSocialManager->CheatsUsed());
    // The window goes when the interface is next updated, so its absence is checked after that and
    // not straight after the press.
    UI_Update();
    EXPECT_FALSE(UI_HasWindows()) << "the window closed";

    // Once cheats are used the chooser warns no more; the root asks for the
    // folder twice, which loads nothing.
    window = MapSelect_Open();
    List(window)->Select(List(window)->FindText("levels/"));
    PressLoad(LoadButton(window));
    EXPECT_EQ(m_game->asked.back(), "levels/levels/");
    EXPECT_EQ(m_system.Warnings().size(), warnings + 1);
}

}  // namespace mapSelectTest
