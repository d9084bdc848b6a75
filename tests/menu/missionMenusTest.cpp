// The mission status, mission failed and inventory screens on the real menu
// manager: the objective rows with their progress, the secrets row counted
// over the hub's level files, the frame alone outside single player, the
// inventory rows read from their definition file and lit by the item counts
// or the all-inventory cheat, OK and "menu_activate" going back, and the
// pointer mode the screens keep.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "menuFixture.h"
#include "core/blockArchive.h"
#include "game/gameModes/gameMode.h"
#include "game/levelData/mapWriter.h"
#include "game/levelData/regionFlags.h"
#include "game/menu/uiMainMenus.h"
#include "game/menu/uiMissionMenus.h"
#include "bracketTranslation.h"
#include "game/world/regionSet.h"
#include "map/mapFixtures.h"
#include "support/craftedPNG.h"

using namespace gltest;

namespace missionMenusTest {

using texts_t = std::vector<std::string>;

// A menu standing in for the in-game menu the screens return to.
class qelTestInGamePage : public qelUIMenuInstance {
    // The declare and define macros register the class under its name, so that Open can build this
    // page from the string "qelTestInGamePage" and GetClassName can give the string back.
    QEL_DECLARE_CLASS(qelTestInGamePage)
public:
    void Build() override { qelUIMenuInstance::Build(); }
};
QEL_DEFINE_CLASS(qelTestInGamePage, qelUIMenuInstance);

// Objective 1's texts begin with "$" and so come out of the translation as "[find_title]" and
// "[find_verb]", while objective 2's plain texts come out unchanged. The counts 5 and 1 are the
// right-hand numbers of the progress labels.
constexpr const char* MISSION_DEFS =
    "objective 1 { title \"$find_title\" verb \"$find_verb\" count 5 }\n"
    "objective 2 { title \"Plain\" verb \"Open\" count 1 }\n";

// SetUp binds this key, and the screens show it capitalised in their first hint, "Q -
// [word_exit]".
constexpr int32 ACTIVATE_KEY = 'q';

// Gives each test a single player game with two defined objectives, and helpers that write level
// files, push hubs and read a screen back as plain texts. The tests compare what the widgets show
// and not how the screens store it.
class MissionMenus : public MenuTest {
protected:
    // The base goes first because the lines after it use its key bindings, game and base
    // directory. The definitions are on disk before a test opens a screen or asks for the
    // objectives.
    void SetUp() override {
        MenuTest::SetUp();
        qelActions::Bind(ACTIVATE_KEY, "menu_activate");
        m_game->CreateSinglePlayerMode();
        m_mode = m_game->SinglePlayerMode();
        Write("defs/missionDefs.txt", MISSION_DEFS);
    }
    void TearDown() override {
        MenuTest::TearDown();
        // The pointer leads into m_hubInfoList, so it is cleared before the list drops its
        // entries.
        m_game->m_pCurrentHub = nullptr;
        m_game->m_hubInfoList.Resize(0);
    }

    void Write(const std::string& name, const std::string& text) { m_baseDir.Write(name, text); }
    // 2 x 2 RGBA icons under the names the inventory rows give.
    void WriteIcons() {
        // Per row the filter byte (none) and two texels.
        std::vector<uint8> raw(18, 200);
        // The 18 bytes are two rows of 9: one filter byte and two texels of four channels. The
        // filter bytes therefore stand at 0 and 9, and the other bytes keep the value 200.
        raw[0] = raw[9] = 0;
        // The 8 and the 6 are PNG's bit depth and colour type, eight bits a channel in RGBA.
        const std::vector<uint8> png = CraftedPNG(2, 2, 8, 6, false, raw);
        for (const char* name : {"gfx/a.png", "gfx/b.png", "gfx/c.png", "gfx/d.png", "gfx/e.png"}) {
            // Built from the iterator pair because PNG data contains zero bytes, where a string
            // made from a bare char pointer would end.
            Write(name, std::string(png.begin(), png.end()));
        }
    }
    // Writes a small level with one extra region set for each secret index, so {0, 1, 2} gives
    // three secrets and {4} gives one.
    void WriteMap(const std::string& name, std::initializer_list<int32> secrets) {
        qelMapData map = mapfixture::TinyMap();
        // A copy and not a reference: it serves as the template for the pushes below, which may
        // move the array it came from.
        mapRegionSet_t set = map.regionSets[0];
        for (int32 index : secrets) {
            set.flags3 = RSF3_SECRET;
            set.args[qelRegionSet::SECRET_ARG] = static_cast<int16>(index);
            map.regionSets.Push(set);
        }
        qelBlockArchive archive(qelBlockArchive::NEW);
        MapFile_Build(map, archive);
        void* data = nullptr;
        int32 size = 0;
        archive.GetData(&data, &size);
        // The size is passed along since the archive is binary, and the bytes are copied while the
        // archive still exists.
        Write(name, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
    }
    // Appends a hub and makes it the current one; hubs pushed earlier stay in the list. The
    // reference and m_pCurrentHub both lead into the list, so a test that pushes a further hub by
    // hand sets m_pCurrentHub again afterwards.
    hubInfo_t& Hub(const char* title, std::initializer_list<int32> objectives) {
        hubInfo_t& hub = *m_game->m_hubInfoList.PushNew();
        hub.title = title;
        for (int32 number : objectives) hub.objectives.Push(number);
        m_game->m_pCurrentHub = &hub;
        return hub;
    }
    // Opens the test page first so that the screen has a menu under it to go back to. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void Open(const char* screen) {
        g_pMenuManager->Open("qelTestInGamePage");
        g_pMenuManager->Open(screen);
        ASSERT_NE(Current(), nullptr);
        ASSERT_STREQ(Current()->GetClassName(), screen);
    }
    // Collects the label texts in the order of the widget walk, which the expected lists rely on.
    // The callback returns true throughout, since false would end the walk at that widget.
    static texts_t Labels(qelUIMenuInstance* menu) {
        texts_t texts;
        menu->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
            if (auto* label = dynamic_cast<QelLabel*>(&widget)) texts.push_back(label->m_text.c_str());
            return true;
        });
        return texts;
    }
    static std::vector<QelImage*> Images(qelUIMenuInstance* menu) {
        std::vector<QelImage*> images;
        menu->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
            if (auto* image = dynamic_cast<QelImage*>(&widget)) images.push_back(image);
            return true;
        });
        return images;
    }
    // The labels before the OK button and the hints.
    static texts_t Content(qelUIMenuInstance* menu) {
        texts_t texts = Labels(menu);
        for (size_t i = 0; i < texts.size(); i++) {
            // Cuts at the first OK label: {"[mission_failed]", "[word_ok]", "Q - [word_exit]"}
            // gives {"[mission_failed]"}. The comparison needs the bracketed form, so it depends
            // on m_translation being in place.
            if (texts[i] == "[word_ok]") return texts_t(texts.begin(), texts.begin() + static_cast<long>(i));
        }
        // The test fails here, but the full list is still returned so that the caller's comparison
        // prints what the screen did show.
        ADD_FAILURE() << "no OK button";
        return texts;
    }

    // Shows a looked-up "$key" as "[key]", which lets a test tell a text that was looked up from
    // one shown as written.
    BracketTranslation m_translation;
    // Borrowed from the game in SetUp; the fixture does not delete it.
    qelGameModeSP* m_mode = nullptr;
};
// A single parameter value, so each TEST_P of this suite runs once.
INSTANTIATE_TEST_SUITE_P(Emulated, MissionMenus, testing::Values(false), ModeName);

// ---------------------------------------------------------------------------
// Mission status and mission failed

TEST_P(MissionMenus, TheObjectiveRowsShowTitleAndProgressUnderTheHeading) {
    Hub("$hub_title", {1, 2});
    // The total comes from the files: three secrets in a.map, one in b.map and none for
    // missing.map, which is in the hub's list but never written. That makes the 4 in "3 / 4".
    WriteMap("levels/a.map", {0, 1, 2});
    WriteMap("levels/b.map", {4});
    const std::pair<const char*, uint16> maps[] = {{"levels/a.map", 20}, {"levels/missing.map", 21}, {"levels/b.map", 22}};
    for (const auto& [file, id] : maps) {
        mapInfo_t* map = m_game->m_pCurrentHub->maps.PushNew();
        map->levelFile = file;
        map->id = id;
    }
    // Mask 0x7 has three bits set, so map 20 counts three secrets found. Maps 21 and 22 get no
    // mask and add nothing to the 3 in "3 / 4".
    m_mode->m_secretMasks.Add(20, 0x7);
    (*m_mode->GetMissionObjectives())[0].progress = 2;

    Open("qelUIMissionStatusInstance");
    // Each row is three labels: title, dash and progress. Objective 1 was set to progress 2 of 5,
    // and objective 2 was left alone and reads 0 of 1.
    EXPECT_EQ(Content(Current()), (texts_t{"[hub_title]", "[find_title]", "-", "[find_verb] 2 [word_of] 5", "Plain", "-",
                                           "Open 0 [word_of] 1", "[mission_secrets]", "-", "3 / 4"}));
    const texts_t all = Labels(Current());
    // Stops the test before all.end() - 2 could reach in front of the vector.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(texts_t(all.end() - 2, all.end()), (texts_t{"Q - [word_exit]", "X - [word_select]"}));
    EXPECT_EQ(HighlightedRow(Current()), 0) << "the OK button has the focus";
    EXPECT_EQ(m_mode->m_secretMasks.Find(20)->value, 0x7) << "the screen changes nothing";

    Open("qelUIMissionFailedInstance");
    EXPECT_EQ(Content(Current()), (texts_t{"[mission_failed]", "[find_title]", "-", "[find_verb] 2 [word_of] 5", "Plain",
                                           "-", "Open 0 [word_of] 1"}))
        << "no secrets row";
}

TEST_P(MissionMenus, WithoutObjectivesOrOutsideSinglePlayerOnlyTheFrame) {
    // No hub has been pushed yet, so m_pCurrentHub leads nowhere and both secret counts come out
    // as 0.
    Open("qelUIMissionStatusInstance");
    EXPECT_EQ(Content(Current()), (texts_t{"[mission_secrets]", "-", "0 / 0"})) << "no hub: the secrets row alone";
    // The hub has a title, yet "[hub_title]" is not expected: the heading comes with the objective
    // rows and stays away when there are none.
    Hub("$hub_title", {});
    Open("qelUIMissionStatusInstance");
    EXPECT_EQ(Content(Current()), (texts_t{"[mission_secrets]", "-", "0 / 0"})) << "a hub without objectives";
    Open("qelUIMissionFailedInstance");
    EXPECT_EQ(Content(Current()), texts_t{});

    // This hub does have an objective, so the empty content below can only come from the change of
    // game mode.
    Hub("$hub_title", {1});
    // Replaces the game's mode object. m_mode still holds the pointer taken in SetUp, so the rest
    // of the test leaves it alone.
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeDM);
    for (const char* screen : {"qelUIMissionStatusInstance", "qelUIMissionFailedInstance"}) {
        Open(screen);
        EXPECT_EQ(Content(Current()), texts_t{}) << screen;
        EXPECT_NE(Labels(Current()).size(), 0u) << "the frame: OK and the hints";
    }
    Open("qelUIInventoryInstance");
    EXPECT_EQ(Content(Current()), texts_t{"[maingame_inventory]"});
}

// OK by the select key or a click, and the key bound to "menu_activate",
// all return to the menu the screen was opened from.
TEST_P(MissionMenus, OkAndActivateGoBackToTheMenuBefore) {
    Hub("$hub_title", {1});
    for (const char* screen : {"qelUIMissionStatusInstance", "qelUIMissionFailedInstance", "qelUIInventoryInstance"}) {
        // Way 0 presses the select key on the OK row, way 1 clicks it, and way 2 sends the
        // activate key to the whole window, with no row involved.
        for (int32 way = 0; way < 3; way++) {
            Open(screen);
            // Read while the screen is open, so going back must give one less. A fixed number
            // would not do, because pages opened in earlier rounds can still lie below.
            const int32 depth = g_pMenuManager->StackDepth();
            std::vector<QelHotBox*> rows = Rows(Current());
            ASSERT_EQ(rows.size(), 1u) << screen << ": one selectable row";
            if (way == 0) Key(rows[0], SELECT_KEY);
            // Posted straight to the row's event list, so no hit test of the pointer position
            // takes part.
            if (way == 1) rows[0]->Events().Post(nullptr, "mouse-button-down", "%i %i %i", 1, 4, 4);
            if (way == 2) Key(Current()->m_pWindow, ACTIVATE_KEY);
            // Runs the toolkit's queues so that whatever the key or click left pending is done
            // before the menu is looked at.
            qelTkProcessQueues();
            ASSERT_NE(Current(), nullptr) << screen << " " << way;
            EXPECT_STREQ(Current()->GetClassName(), "qelTestInGamePage") << screen << " " << way;
            EXPECT_EQ(g_pMenuManager->StackDepth(), depth - 1) << screen << " " << way;
        }
    }
}

// The menu base clears the pointer mode before the screen keeps it, so the
// screens keep "off", and write it back however they go.
TEST_P(MissionMenus, ThePointerModeIsWrittenBackWhenTheScreenGoes) {
    // Way 0 leaves the screen by going back, way 1 by opening another menu over it.
    for (int32 way = 0; way < 2; way++) {
        // On before the screen opens, so the kept value 0 shows that the mode was cleared before
        // the screen read it.
        UI_SetPadPointer(true);
        Open("qelUIMissionStatusInstance");
        EXPECT_FALSE(g_bPointerAlwaysShown);
        EXPECT_EQ(static_cast<qelUIMissionStatusBase*>(Current())->m_keptPointerMode, 0);
        // On once more while the screen is up, so the false expected at the end must have been
        // written after this point.
        UI_SetPadPointer(true);
        if (way == 0) g_pMenuManager->Back();
        if (way == 1) g_pMenuManager->Open("qelUIInventoryInstance");
        qelTkProcessQueues();
        EXPECT_FALSE(g_bPointerAlwaysShown) << (way == 0 ? "back" : "replaced by another menu");
    }
}

// ---------------------------------------------------------------------------
// Inventory

constexpr const char* INVENTORY =
    "row0 0 { label \"Keys\" hub 0 icon_1 \"gfx/a.png\" icon_2 \"gfx/b.png\" icon_3 \"gfx/c.png\""
    "    item_1 10 item_2 11 item_3 12 count_1 1 count_2 2 count_3 4 }\n"
    "row1 1 { label \"Long icons\" hub 0 icon_1 \"gfx/a.png\" icon_2 \"gfx/b.png\" item_1 10 count_1 1 }\n"
    "row2 2 { label \"No hub\" icon_1 \"gfx/a.png\" item_1 10 count_1 1 }\n"
    "row3 3 { label \"Minus\" hub -1 icon_1 \"gfx/a.png\" item_1 10 count_1 1 }\n"
    "row4 4 { label \"Hub one\" hub 1 icon_1 \"gfx/d.png\" item_1 10 count_1 1 }\n"
    "row6 6 { label \"After the gap\" hub 0 icon_1 \"gfx/e.png\" item_1 10 count_1 1 }\n";

// One inventory icon reduced to what the tests compare: the name of its texture and whether it is
// drawn bright.
struct shown_t {
    std::string icon;
    bool lit;
    bool operator==(const shown_t&) const = default;
};
// GoogleTest finds this by its name and namespace and uses it in failure messages, giving
// "gfx/a.png lit" where it would otherwise print raw bytes.
void PrintTo(const shown_t& shown, std::ostream* out) { *out << shown.icon << (shown.lit ? " lit" : " dim"); }

// Turns the images into records in walk order. Only two tints are accepted, full white for lit and
// grey 32 at full alpha for dim; another tint fails the test and is recorded as dim. Each icon
// must also be drawn at twice its size.
std::vector<shown_t> Shown(const std::vector<QelImage*>& images) {
    std::vector<shown_t> shown;
    for (QelImage* image : images) {
        const qelColor4b t = image->m_tint;
        const bool lit = t.r == 255 && t.g == 255 && t.b == 255 && t.a == 255;
        const bool dim = t.r == 32 && t.g == 32 && t.b == 32 && t.a == 255;
        EXPECT_TRUE(lit || dim) << "tint " << int(t.r) << " " << int(t.g) << " " << int(t.b) << " " << int(t.a);
        shown.push_back({image->m_pTexture.Get() ? image->m_pTexture->GetName() : "<none>", lit});
        EXPECT_FLOAT_EQ(image->m_scale, 2.0f);
    }
    return shown;
}

TEST_P(MissionMenus, InventoryRowsAreLitByTheItemCountsOfTheirHub) {
    // Of the rows in the file only row0 and row4 appear. Row1 has two icons for one item, row2
    // names no hub, row3 names hub -1, and row6 is not reached because there is no row5.
    Write("defs/inventoryInfo.txt", INVENTORY);
    WriteIcons();
    hubInfo_t& hub0 = Hub("$hub_title", {});
    hub0.maps.PushNew()->id = 7;
    hub0.maps.PushNew()->id = 8;
    hubInfo_t& hub1 = *m_game->m_hubInfoList.PushNew();
    hub1.maps.PushNew()->id = 9;
    // Set again because pushing the second hub may have moved the first. The hub0 reference is not
    // used after that push for the same reason.
    m_game->m_pCurrentHub = &m_game->m_hubInfoList[0];
    // Item 11 twice and item 12 three times in hub 0, item 10 only in hub 1.
    m_mode->m_itemCounts.Push({0, 11, 2});
    m_mode->m_itemCounts.Push({0, 12, 3});
    m_mode->m_itemCounts.Push({1, 10, 1});

    Open("qelUIInventoryInstance");
    EXPECT_EQ(Content(Current()), (texts_t{"[maingame_inventory]", "Keys", "Hub one"}))
        << "unequal arrays and rows without a hub are skipped; the gap ends the list";
    // By need and count: item 10 needs 1 and hub 0 has none, item 11 needs 2 and has 2, item 12
    // needs 4 and has 3. The last icon asks for item 10 in hub 1, where one is held.
    EXPECT_EQ(Shown(Images(Current())), (std::vector<shown_t>{{"gfx/a.png", false},
                                                              {"gfx/b.png", true},
                                                              {"gfx/c.png", false},
                                                              {"gfx/d.png", true}}));

    // The cheat lights what was never picked up when 3 are enough.
    m_game->m_cheatFlags |= CHEAT_ALLINVENTORY;
    Open("qelUIInventoryInstance");
    // Only a.png changes. Item 12 needs 4, and neither its count of 3 nor the cheat is enough.
    EXPECT_EQ(Shown(Images(Current())), (std::vector<shown_t>{{"gfx/a.png", true},
                                                              {"gfx/b.png", true},
                                                              {"gfx/c.png", false},
                                                              {"gfx/d.png", true}}));
    // Cleared by hand, as this fixture's TearDown resets only the hubs.
    m_game->m_cheatFlags = 0;
}

// No item counts are pushed, so without the cheat both icons are dim. With it a need of 3 is met,
// which together with the need of 4 in the test before pins the limit between the two.
TEST_P(MissionMenus, TheCheatLightsARowNeedingThreeBeforeAnyPickup) {
    Write("defs/inventoryInfo.txt",
          "row0 0 { label \"Three\" hub 0 icon_1 \"gfx/a.png\" icon_2 \"gfx/b.png\" item_1 1 item_2 2 count_1 3 count_2 1 }\n");
    WriteIcons();
    Hub("$hub_title", {});
    Open("qelUIInventoryInstance");
    EXPECT_EQ(Shown(Images(Current())), (std::vector<shown_t>{{"gfx/a.png", false}, {"gfx/b.png", false}}));
    m_game->m_cheatFlags |= CHEAT_ALLINVENTORY;
    Open("qelUIInventoryInstance");
    EXPECT_EQ(Shown(Images(Current())), (std::vector<shown_t>{{"gfx/a.png", true}, {"gfx/b.png", true}}));
    m_game->m_cheatFlags = 0;
}

// The inventory definitions are not written here, and the screen must still open with its heading,
// no rows and no icons.
TEST_P(MissionMenus, AMissingInventoryFileGivesTheHeadingAlone) {
    Hub("$hub_title", {});
    Open("qelUIInventoryInstance");
    EXPECT_EQ(Content(Current()), texts_t{"[maingame_inventory]"});
    EXPECT_TRUE(Images(Current()).empty());
}

}  // namespace missionMenusTest
