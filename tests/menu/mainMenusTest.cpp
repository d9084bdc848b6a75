// The main and in-game menus on the real menu manager: their rows, the
// in-game rows and title by game kind and network role, the exit prompt's wording,
// resuming a paused game however the menu is left, and the option and
// extras items reopening the page seen last.

#include <string>
#include <utility>

#include "menuFixture.h"
#include "countingMusic.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMainMenus.h"
#include "support/sessionInRole.h"
#include "system/music.h"

using namespace gltest;

namespace mainMenusTest {

// A page standing in for an option page.
class qelTestOptionPage : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelTestOptionPage)
public:
    void Build() override { qelUIMenuInstance::Build(); }
};
// The menu manager opens pages by class name, so the name registered here is the text a test can
// put into lastPage to have the Options row lead to this page.
QEL_DEFINE_CLASS(qelTestOptionPage, qelUIMenuInstance);

// Fixture for the main and in-game menus. Its own members are built after the menu fixture's and
// destroyed before them, so the music player and the network role are back to what they were
// before the base goes.
class MainMenus : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // Tests start in single player. One that wants a network game calls Multiplayer, and
        // nothing turns the game back within that test, so tables that mix both kinds list the
        // single-player case first.
        UseMode(new qelGameModeSP);
    }
    void TearDown() override {
        MenuTest::TearDown();
        // lastPage is global and outlives the test. A page name left in it would change where the
        // Options row leads in the next test, for example in the one that expects the input page.
        g_optionsPageSet.lastPage = "";
    }
    // The game as a multiplayer one whose mode does not pause.
    void Multiplayer(netRole_t role) {
        // Game kind, mode object and network role are three separate pieces of state, so all three
        // are set together. The number is one above GM_SINGLEPLAYER, so it no longer equals it.
        m_game->m_gameMode = GM_SINGLEPLAYER + 1;
        UseMode(new qelGameModeDM);
        m_network.SetRole(role);
    }
    // Takes over a freshly made mode: it is initialised first and then owned by the shared
    // pointer, so the caller must not delete it. The mode set before is replaced.
    void UseMode(qelGameMode* mode) {
        mode->Init();
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    }
    // The menu's title: the first label of its window.
    static std::string FirstLabel(qelUIMenuInstance* menu) {
        // The callback returns true while nothing has been found, which keeps the walk going, and
        // false once a text is held. A label with an empty text is passed over, and an empty
        // string comes back when there is no label with text.
        std::string text;
        menu->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
            if (auto* label = dynamic_cast<QelLabel*>(&widget); label && text.empty()) text = label->m_text.c_str();
            return text.empty();
        });
        return text;
    }
    // Chooses a row as a player with keys would. Focus comes first because a row takes the select
    // key only while it is highlighted. The number serves both as the grid row in column 0 and as
    // the index into Rows, so it fits menus whose rows fill that column from 0 without gaps.
    void Select(int32 row) {
        Current()->m_pNavigator->Focus(0, row);
        Key(Rows(Current())[static_cast<size_t>(row)], SELECT_KEY);
    }

    SessionInRole m_network;
    CountingMusic m_music;
};
// One parameter value, so each test of the suite runs once. The tests here do not read it.
INSTANTIATE_TEST_SUITE_P(Emulated, MainMenus, testing::Values(false), ModeName);

TEST_P(MainMenus, TheMainMenuShowsNineRowsWithTheFirstHighlighted) {
    g_pMenuManager->Open("qelUIMainMenuInstance");
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Rows(Current()).size(), 9u);
    EXPECT_EQ(HighlightedRow(Current()), 0);
    // This label is the text itself and not a "$" key like the in-game menu's labels, so it is
    // compared word for word.
    EXPECT_STREQ(Current()->m_pItemTable[6].label, "What's New");
}

TEST_P(MainMenus, MultiplayerOpensTheLobbyPageAndAnUnknownClassWarns) {
    g_pMenuManager->Open("qelUIMainMenuInstance");
    // Drops the warnings recorded so far, so that the emptiness check below speaks for opening the
    // lobby page alone.
    m_system.Forget();
    Select(1);
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->GetClassName(), "qelUIMultiplayerLobbySearchMenuInstance");
    EXPECT_TRUE(m_system.Warnings().empty());

    // The pointer is kept and not just the class name: a failed Open must leave the very same page
    // standing, not a rebuilt one of the same class.
    qelUIMenuInstance* page = Current();
    g_pMenuManager->Open("qelUINoSuchMenuInstance");
    EXPECT_EQ(Current(), page);
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    EXPECT_EQ(m_system.Warnings()[0], "qelUIMenuManager::Open: no menu class \"qelUINoSuchMenuInstance\"\n");
}

TEST_P(MainMenus, OptionsOpenThePageBuiltLastElseTheInputPage) {
    g_pMenuManager->Open("qelUIMainMenuInstance");
    m_system.Forget();
    Select(3);
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->GetClassName(), "qelUIOptionInputMenuInstance");

    // Select acts on the current menu, which is the input page by now, so the main menu has to be
    // opened afresh before its fourth row can be chosen again.
    g_pMenuManager->CloseAll();
    g_pMenuManager->Open("qelUIMainMenuInstance");
    // Written after the main menu is already open: the page is looked up when the row is chosen,
    // not when the menu is built.
    g_optionsPageSet.lastPage = "qelTestOptionPage";
    Select(3);
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->GetClassName(), "qelTestOptionPage");
}

// Back from a page or a prompt puts the highlight on the row it was opened
// from; the mouse's row counts as the keys' row does.
TEST_P(MainMenus, BackReturnsToTheRowThatWasLeft) {
    g_pMenuManager->Open("qelUIMainMenuInstance");
    Select(3);  // Options
    ASSERT_STREQ(Current()->GetClassName(), "qelUIOptionInputMenuInstance");
    g_pMenuManager->Back();
    ASSERT_STREQ(Current()->GetClassName(), "qelUIMainMenuInstance");
    EXPECT_EQ(HighlightedRow(Current()), 3);

    Select(8);  // Quit, and No to its question
    ASSERT_NE(dynamic_cast<qelUIConfirmMenuInstance*>(Current()), nullptr);
    g_pMenuManager->Back();
    ASSERT_STREQ(Current()->GetClassName(), "qelUIMainMenuInstance");
    EXPECT_EQ(HighlightedRow(Current()), 8);
    // Shows that the keys' cell came back along with the highlight. A move starts from the cell,
    // so 8 - 1 gives 7; with the highlight alone restored, the move would start somewhere else.
    Current()->m_pNavigator->Move(0, -1);
    EXPECT_EQ(HighlightedRow(Current()), 7) << "the keys go on from there";

    // The pointer's highlight (hovering leaves the keys' cell where it was).
    QelHotBox* load = Rows(Current())[2];
    // Sets the two positions apart by hand: the keys' cell stays on row 7 while the highlight goes
    // to row 2. After the click and Back the menu must show 2.
    Current()->m_pNavigator->ClearHighlight();
    QelHotBoxSetHighlight(load, true);
    load->Events().Post(nullptr, "mouse-button-down", "%i %i %i", 1, 2, 2);
    ASSERT_STREQ(Current()->GetClassName(), "qelUILoadMenuInstance");
    g_pMenuManager->Back();
    EXPECT_EQ(HighlightedRow(Current()), 2) << "clicked, not where the keys were";
}

// The title claims a pause only where the menu pauses: a network match goes on.
TEST_P(MainMenus, TheInGameRowsAndTitleFollowTheGameKindAndNetworkRole) {
    struct Case {
        bool multiplayer;
        netRole_t role;
        size_t rows;
        const char* secondLabel;
        const char* title;
    };
    // The single-player case carries a client role on purpose: ten rows and the load entry show
    // that the role does not count there. In multiplayer, local and host share one set of nine
    // rows, client and lobby another of seven.
    const Case cases[] = {
        {false, NETROLE_CLIENT, 10, "$mainmenu_loadgame", "$maingame_title"},
        {true, NETROLE_LOCAL, 9, "$maingame_mpsettings", "$maingame_mptitle"},
        {true, NETROLE_HOST, 9, "$maingame_mpsettings", "$maingame_mptitle"},
        {true, NETROLE_CLIENT, 7, "$maingame_mpchangeteam", "$maingame_mptitle"},
        {true, NETROLE_LOBBY, 7, "$maingame_mpchangeteam", "$maingame_mptitle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.multiplayer << " role " << c.role);
        if (c.multiplayer) Multiplayer(c.role);
        // Needed for the single-player case, which skips Multiplayer and would otherwise run
        // without the role its table row names.
        m_network.SetRole(c.role);
        g_pMenuManager->Open("qelUIInGameMenuInstance");
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Rows(Current()).size(), c.rows);
        EXPECT_STREQ(Current()->m_pItemTable[1].label, c.secondLabel);
        EXPECT_EQ(FirstLabel(Current()), UI_Localized(c.title).c_str());
        // Opening the class that is already current leaves the old menu in place, so without this
        // the next case would look at the rows of the previous one.
        g_pMenuManager->CloseAll();
    }
}

TEST_P(MainMenus, ExitAsksTheHostAboutThePeersAndEveryoneElsePlainly) {
    struct Case {
        bool multiplayer;
        netRole_t role;
        const char* prompt;
    };
    const Case cases[] = {
        {false, NETROLE_LOCAL, "$maingame_promptsp"},
        {true, NETROLE_HOST, "$maingame_promptmp"},
        {true, NETROLE_CLIENT, "$maingame_promptsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        // The role is applied to the multiplayer cases alone; the first case runs with the role
        // the fixture starts with.
        if (c.multiplayer) Multiplayer(c.role);
        g_pMenuManager->Open("qelUIInGameMenuInstance");
        int32 count = 0;
        const qelUIMenuItem* items = UI_InGameItems(&count);
        // The exit row sits at a different place depending on game kind and role, so it is found
        // by its label in the same item table the menu uses. The index in that table is then used
        // as the row.
        int32 exitRow = -1;
        for (int32 i = 0; i < count; i++) {
            if (qelStr::Compare(items[i].label, "$maingame_exit") == 0) exitRow = i;
        }
        // Ends the test when the label is missing: -1 handed to Select would become a huge index
        // into the row list.
        ASSERT_GE(exitRow, 0);
        Select(exitRow);
        auto* prompt = dynamic_cast<qelUIConfirmMenuInstance*>(Current());
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(std::string(prompt->m_message.c_str()), UI_Localized(c.prompt).c_str());
        g_pMenuManager->CloseAll();
    }
}

TEST_P(MainMenus, LeavingTheInGameMenuResumesOnlyASinglePlayerGame) {
    enum Way { RESUME_ROW, BACK, CLOSE_ALL };
    // Single player goes first because Multiplayer is not undone inside the test. With three ways
    // of leaving for both kinds, the body runs six times.
    for (bool multiplayer : {false, true}) {
        if (multiplayer) Multiplayer(NETROLE_HOST);
        for (Way way : {RESUME_ROW, BACK, CLOSE_ALL}) {
            SCOPED_TRACE(testing::Message() << "multiplayer " << multiplayer << " way " << way);
            // The counter lives as long as the fixture, so it is cleared on each pass to count one
            // leaving at a time.
            m_music.resumes = 0;
            g_pMenuManager->Open("qelUIInGameMenuInstance");
            // The pause is set by hand once the menu is open, so the zero checked at the end comes
            // from leaving the menu and not from the flag having been clear all along.
            m_game->m_bPaused = multiplayer ? 0 : 1;
            if (way == RESUME_ROW) Select(0);
            if (way == BACK) g_pMenuManager->Back();
            if (way == CLOSE_ALL) g_pMenuManager->CloseAll();
            EXPECT_FALSE(g_pMenuManager->IsActive());
            // Exactly one in single player: closing by any of the three ways must neither skip the
            // resume nor ask for it twice. A network match was not paused, so its music is left
            // alone.
            EXPECT_EQ(m_music.resumes, multiplayer ? 0 : 1);
            EXPECT_EQ(m_game->m_bPaused, 0);
        }
    }
}

TEST_P(MainMenus, InviteAsksTheNetworkSession) {
    Multiplayer(NETROLE_CLIENT);
    g_pMenuManager->Open("qelUIInGameMenuInstance");
    // For a client row 1 is the team change, and row 2 below it is the invitation.
    Select(2);
    EXPECT_EQ(m_network.Count("InvitePlayer"), 1);
}

}  // namespace mainMenusTest
