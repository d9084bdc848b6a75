// Veyla's menu at the save hub and the quick-warp list on the real menu
// manager, game object and single-player mode, with a cinema recorder: the
// rows the mode allows and the focus among them, the aid and its cinema,
// leaving to the checkpoint, and the list built from the pictures of a
// package made here, travelling after a yes.

#include <string>
#include <utility>
#include <vector>

#include "menuFixture.h"
#include "bracketTranslation.h"
#include "core/cmd.h"
#include "core/pakFile.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiSaveHubMenus.h"
#include "support/craftedPNG.h"
#include "support/gameRecorders.h"
#include "support/tempDir.h"
#include "zipWriter.h"

using namespace gltest;

namespace saveHubMenusTest {

using rows_t = std::vector<int32>;

// The menu the save hub is opened over.
class qelTestSaveHubParentPage : public qelUIMenuInstance {
    // The class macros let the menu manager open this page by its name. It adds no rows of its own
    // and serves as something to return to when the save hub closes.
    QEL_DECLARE_CLASS(qelTestSaveHubParentPage)
public:
    void Build() override { qelUIMenuInstance::Build(); }
};
QEL_DEFINE_CLASS(qelTestSaveHubParentPage, qelUIMenuInstance);

// The two checkpoints lie on different maps, so a warp to the wrong place shows in the map name as
// well as in the number. The picture names in the tests start with these checkpoint numbers.
constexpr int32 CHECKPOINT = 5;
constexpr int32 CHECKPOINT_MAP = 12;
constexpr int32 OTHER_CHECKPOINT = 7;
constexpr int32 OTHER_MAP = 13;

class SaveHubMenus : public MenuTest {
protected:
    // The base fixture comes first, as the mode is created on its game object. The hub list lets a
    // map number be turned into a file, so 12 leads to "levels/check.map". The pending state is
    // cleared so that a warp asked for by a test can be seen.
    void SetUp() override {
        MenuTest::SetUp();
        m_game->CreateSinglePlayerMode();
        m_mode = m_game->SinglePlayerMode();
        ASSERT_NE(m_mode, nullptr);
        m_mode->m_checkpointID = CHECKPOINT;
        m_mode->m_checkpointLevelID = CHECKPOINT_MAP;
        hubInfo_t* hub = m_game->m_hubInfoList.PushNew();
        const std::pair<int32, const char*> maps[] = {{CHECKPOINT_MAP, "levels/check.map"},
                                                      {OTHER_MAP, "levels/other.map"}};
        for (const auto& [id, file] : maps) {
            mapInfo_t* map = hub->maps.PushNew();
            map->id = static_cast<uint16>(id);
            map->levelFile = file;
        }
        m_game->m_pendingGameState = GAMESTATE_NONE;
    }
    // The menus are taken down before the hub list and the package their rows were built from. The
    // package is shut down only if the test loaded one.
    void TearDown() override {
        MenuTest::TearDown();
        m_game->m_hubInfoList.Resize(0);
        if (m_packageLoaded) g_pPakFile->Shutdown();
    }

    void OpenSaveHub() {
        g_pMenuManager->Open("qelTestSaveHubParentPage");
        g_pMenuManager->Open("qelUISaveHubInstance");
        ASSERT_NE(Current(), nullptr);
    }
    // Rows record their number plus one, so one is taken off to get the numbers the navigator
    // uses.
    static rows_t RowNumbers() {
        rows_t rows;
        for (QelHotBox* row : Rows(Current())) rows.push_back(row->Vars().GetInt("qelUIMenuRowAt") - 1);
        return rows;
    }
    // Moves the focus and then sends the select key to the box that records this row. If the row
    // was not built, no key is sent and the menu stays as it is.
    void SelectRow(int32 row) {
        Current()->m_pNavigator->Focus(0, row);
        for (QelHotBox* box : Rows(Current())) {
            if (box->Vars().GetInt("qelUIMenuRowAt") - 1 == row) Key(box, SELECT_KEY);
        }
    }
    // In the prompt, row 0 is yes and row 1 is no. A failed check leaves only this helper, not the
    // test that called it.
    void Answer(bool yes) {
        ASSERT_NE(dynamic_cast<qelUIConfirmMenuInstance*>(Current()), nullptr);
        SelectRow(yes ? 0 : 1);
    }
    std::string CurrentClass() { return Current() ? Current()->GetClassName() : "(none)"; }

    // A package holding 2 x 2 pictures under the names.
    void LoadPictures(std::initializer_list<const char*> names) {
        // Each of the two picture lines takes 9 bytes: one filter byte and two pixels of four
        // channels with 8 bits each. Bytes 0 and 9 are the filter bytes and must be 0, meaning no
        // filter, for the 200s to be read as plain pixel values.
        std::vector<uint8> raw(18, 200);
        raw[0] = raw[9] = 0;
        const std::vector<uint8> png = CraftedPNG(2, 2, 8, 6, false, raw);
        ZipWriter zip;
        for (const char* name : names) zip.Add(name, std::string(png.begin(), png.end()));
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(zip.WriteTo(m_packageDir.File("pictures.qpf")).c_str(), false);
        m_packageLoaded = true;
    }
    // Gives null when another menu is on top, so the tests also use it to ask whether the list is
    // showing.
    qelUIQuickWarpInstance* QuickWarp() { return dynamic_cast<qelUIQuickWarpInstance*>(Current()); }

    BracketTranslation m_translation;
    // The log must be declared before the recorder, which is given a reference to it when it is
    // built.
    recorders::Log m_log;
    recorders::CinemaRecorder m_cinemas{m_log};
    TempDir m_packageDir;
    bool m_packageLoaded = false;
    qelGameModeSP* m_mode = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Emulated, SaveHubMenus, testing::Values(false), ModeName);

TEST_P(SaveHubMenus, RowsFollowWhatTheModeAllowsAndTheFirstBuiltHasTheFocus) {
    struct Case {
        const char* name;
        bool ammoGiven, healthGiven, warpPoint, multiplayer;
        rows_t rows;
        int32 focus;
    };
    // Rows 0 to 3 are ammunition, health, travel and back. A row left out keeps its number free,
    // so with only health remaining the rows are 1 and 3 and the focus starts on 1. In multiplayer
    // only back remains, although nothing was given and a warp point exists.
    const Case cases[] = {
        {"everything", false, false, true, false, {0, 1, 2, 3}, 0},
        {"ammunition given", true, false, true, false, {1, 2, 3}, 1},
        {"only health", true, false, false, false, {1, 3}, 1},
        {"only travel", true, true, true, false, {2, 3}, 2},
        {"nothing left", true, true, false, false, {3}, 3},
        {"multiplayer", false, false, true, true, {3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three lists are emptied for each case, or what an earlier case gave would hide rows
        // in the next one.
        m_mode->m_ammoOptions.Clear();
        m_mode->m_healthOptions.Clear();
        m_mode->m_warpPoints.Empty();
        if (c.ammoGiven) m_mode->m_ammoOptions.Add(CHECKPOINT, 1);
        if (c.healthGiven) m_mode->m_healthOptions.Add(CHECKPOINT, 1);
        if (c.warpPoint) m_mode->m_warpPoints.Push({0, OTHER_MAP, OTHER_CHECKPOINT});
        m_game->m_gameMode = c.multiplayer ? GM_DEATHMATCH : GM_SINGLEPLAYER;
        OpenSaveHub();
        EXPECT_EQ(RowNumbers(), c.rows);
        EXPECT_EQ(HighlightedRow(Current()), c.focus);
        g_pMenuManager->CloseAll();
    }
}

TEST_P(SaveHubMenus, AmmunitionAndHealthStartTheirCinemaGiveTheAidOnceAndGoBack) {
    struct Case {
        int32 row;
        const char* cinema;
        qelHashMap<int32, uint8>* given;
    };
    // The two maps are static members of the mode, so plain pointers to them are enough. They are
    // keyed by checkpoint, and the value 1 marks the aid as given there.
    const Case cases[] = {{0, "StartCinema cinemas/save-ammo.txt", &qelGameModeSP::m_ammoOptions},
                          {1, "StartCinema cinemas/save-health.txt", &qelGameModeSP::m_healthOptions}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cinema);
        m_log.clear();
        OpenSaveHub();
        SelectRow(c.row);
        EXPECT_EQ(m_log, recorders::Log{c.cinema});
        const auto* given = c.given->Find(CHECKPOINT);
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(given->value, 1);
        EXPECT_EQ(CurrentClass(), "qelTestSaveHubParentPage");
        g_pMenuManager->CloseAll();
    }
    // Both aids are now marked for checkpoint 5 and no warp point was added, so only the back row
    // is left.
    OpenSaveHub();
    EXPECT_EQ(RowNumbers(), rows_t{3}) << "each aid once per checkpoint";
}

TEST_P(SaveHubMenus, BackStopsTheCinemaAndWarpsToTheCheckpointWithTheWarpScreen) {
    OpenSaveHub();
    SelectRow(3);
    EXPECT_EQ(m_log, recorders::Log{"StopCinema"});
    EXPECT_EQ(CurrentClass(), "qelTestSaveHubParentPage");
    EXPECT_STREQ(m_game->m_mapName.c_str(), "levels/check.map");
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_WARP);
    EXPECT_EQ(m_mode->m_warpID, CHECKPOINT);

    // In a multiplayer game back leaves everything as it is.
    g_pMenuManager->CloseAll();
    // The log and the map name still hold the results of the first half. They are cleared so that
    // an unwanted cinema stop or warp would be noticed.
    m_log.clear();
    m_game->m_mapName = "";
    m_game->m_gameMode = GM_DEATHMATCH;
    OpenSaveHub();
    SelectRow(3);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(CurrentClass(), "qelUISaveHubInstance");
    EXPECT_STREQ(m_game->m_mapName.c_str(), "");
}

TEST_P(SaveHubMenus, TheQuickWarpListHasOneEntryPerPictureOfAReachedCheckpoint) {
    // The number before the sign must match a reached checkpoint exactly: "05" is not 5, 9 was not
    // reached, and a name without the sign or in another folder is ignored. The rest, up to the
    // first dot, is the label, so "North Gate.v2.png" gives "North Gate".
    LoadPictures({"quickwarps/5@Harbour.png", "quickwarps/05@Zero.png", "quickwarps/7@north.png",
                  "quickwarps/nomark.png", "quickwarps/9@Unreached.png", "quickwarps/7@North Gate.v2.png",
                  "other/5@Elsewhere.png"});
    m_mode->m_warpPoints.Push({0, OTHER_MAP, OTHER_CHECKPOINT});
    m_mode->m_warpPoints.Push({0, CHECKPOINT_MAP, CHECKPOINT});
    m_system.windowWidth = W;
    m_system.windowHeight = H;
    OpenSaveHub();
    SelectRow(2);
    qelUIQuickWarpInstance* menu = QuickWarp();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> names;
    rows_t warpIndexes;
    rows_t rows;
    for (const qelUIQuickWarpEntry& entry : menu->m_entries) {
        names.push_back(entry.item.label);
        warpIndexes.push_back(entry.warpIndex);
        rows.push_back(entry.item.row);
    }
    // The entries follow the order of the warp points, not of the files, so both pictures of
    // checkpoint 7 come before Harbour. They share warp index 0, and the rows are still numbered
    // one by one.
    EXPECT_EQ(names, (std::vector<std::string>{"north", "North Gate", "Harbour"}));
    EXPECT_EQ(warpIndexes, (rows_t{0, 0, 1}));
    EXPECT_EQ(rows, (rows_t{0, 1, 2}));
    EXPECT_EQ(RowNumbers(), (rows_t{0, 1, 2}));
    EXPECT_EQ(HighlightedRow(menu), 0);
    // The list takes 80 percent of the screen and is centred. A screen 1000 wide gives a window of
    // 800 that starts at 100.
    const int32 w = static_cast<int32>(W * 0.8f);
    const int32 h = static_cast<int32>(H * 0.8f);
    EXPECT_EQ(menu->m_pWindow->Width(), w);
    EXPECT_EQ(menu->m_pWindow->Height(), h);
    EXPECT_EQ(menu->m_pWindow->GetX(), (W - w) / 2);
    EXPECT_EQ(menu->m_pWindow->GetY(), (H - h) / 2);

    // Back rebuilds the save hub under it.
    g_pMenuManager->Back();
    EXPECT_EQ(CurrentClass(), "qelUISaveHubInstance");
}

TEST_P(SaveHubMenus, TravelAsksThenStopsTheCinemaClosesTheMenusAndWarpsSettingTheCheckpoint) {
    LoadPictures({"quickwarps/7@North.png"});
    m_mode->m_warpPoints.Push({0, OTHER_MAP, OTHER_CHECKPOINT});
    OpenSaveHub();
    SelectRow(2);
    ASSERT_NE(QuickWarp(), nullptr);
    SelectRow(0);
    auto* prompt = dynamic_cast<qelUIConfirmMenuInstance*>(Current());
    ASSERT_NE(prompt, nullptr);
    EXPECT_STREQ(prompt->m_message.c_str(), "[veyla_travel]");
    // Answering no returns to the list and stops no cinema, so the same entry can be chosen again.
    Answer(false);
    EXPECT_NE(QuickWarp(), nullptr);
    EXPECT_TRUE(m_log.empty());

    SelectRow(0);
    Answer(true);
    EXPECT_EQ(m_log, recorders::Log{"StopCinema"});
    EXPECT_FALSE(g_pMenuManager->IsActive());
    // Unlike leaving by the back row, which returns to the parent page, travel empties the whole
    // menu stack.
    EXPECT_EQ(g_pMenuManager->StackDepth(), 0);
    EXPECT_STREQ(m_game->m_mapName.c_str(), "levels/other.map");
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_WARP);
    EXPECT_EQ(m_mode->m_warpID, OTHER_CHECKPOINT);
    EXPECT_EQ(m_mode->m_checkpointID, OTHER_CHECKPOINT) << "travel sets the checkpoint";
}

TEST_P(SaveHubMenus, TravelToAWarpPointNoLongerThereDoesNothing) {
    LoadPictures({"quickwarps/7@North.png"});
    m_mode->m_warpPoints.Push({0, OTHER_MAP, OTHER_CHECKPOINT});
    OpenSaveHub();
    SelectRow(2);
    SelectRow(0);
    // The warp point goes while the prompt is open, so index 0 kept by the entry no longer leads
    // anywhere. The answer must check it again: no cinema stops, no map is set and the checkpoint
    // stays 5.
    m_mode->m_warpPoints.Empty();
    Answer(true);
    EXPECT_TRUE(m_log.empty());
    EXPECT_NE(QuickWarp(), nullptr) << "the prompt returns to the list";
    EXPECT_STREQ(m_game->m_mapName.c_str(), "");
    EXPECT_EQ(m_mode->m_checkpointID, CHECKPOINT);
}

TEST_P(SaveHubMenus, TestQuickWarpOutsideSinglePlayerListsNothing) {
    LoadPictures({"quickwarps/7@North.png"});
    m_mode->m_warpPoints.Push({0, OTHER_MAP, OTHER_CHECKPOINT});
    // The console command opens the list without the save hub under it, and in single player it
    // finds the one picture.
    Cmd_ExecuteString("testquickwarp", 0);
    ASSERT_NE(QuickWarp(), nullptr);
    EXPECT_EQ(QuickWarp()->m_entries.Length(), 1u);
    g_pMenuManager->CloseAll();

    // The warp point and the picture are both still there, so the empty list comes from the game
    // mode alone.
    m_game->m_gameMode = GM_DEATHMATCH;
    Cmd_ExecuteString("testquickwarp", 0);
    ASSERT_NE(QuickWarp(), nullptr);
    EXPECT_EQ(QuickWarp()->m_entries.Length(), 0u);
    EXPECT_TRUE(Rows(Current()).empty());
}

}  // namespace saveHubMenusTest
