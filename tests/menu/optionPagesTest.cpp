// The options screen on the real menu manager: each page's rows and focus,
// the category column in a network game, the description line, the page the
// options entry reopens, Back from a linked page, the video page's lists on
// a fake system, the cheats pages on a recording cheat manager, and the GPU
// line on a fake context.

#include <string>
#include <utility>
#include <vector>

#include "menuFixture.h"
#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/cheats/cheatManager.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMainMenus.h"
#include "game/menu/uiOptionMenus.h"
#include "game/menu/uiOptionTables.h"
#include "rhi/rhiContext.h"
#include "system/al/soundOAL.h"
#include "system/input.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "text/textTestUtil.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetButton.h"
#include "zipWriter.h"

using namespace gltest;

namespace optionPagesTest {

// These values count columns from one, while the navigator's Focus, GetFocus and At count from
// zero. The same two columns are therefore 0 for the categories and 1 for the controls in the
// calls below, and mixing the two schemes would test the wrong column.
constexpr int32 CATEGORY_COLUMN = 1;  // as the rows record it: column + 1
constexpr int32 CONTROL_COLUMN = 2;

// Walks the whole window and counts the widgets whose recorded column matches. Exists is asked
// before GetInt, so a widget that records no column is passed over rather than read. The callback
// returns true on each widget so that the walk goes on to the end.
int32 RowsInColumn(qelUIMenuInstance* menu, int32 recordedColumn) {
    int32 count = 0;
    menu->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
        if (widget.Vars().Exists("qelUIMenuColAt") && widget.Vars().GetInt("qelUIMenuColAt") == recordedColumn) count++;
        return true;
    });
    return count;
}

std::string Text(const QelLabel* label) { return label ? std::string(label->m_text.c_str()) : "<none>"; }

// A system with displays and modes of the test's choosing.
class DisplaySystem : public GLTestSystem {
public:
    // Appends the modes in the order the test gave them. That order matters, because
    // menu_videoResolution holds an index into it.
    void GetDisplayModes(qelArray<qelDisplayMode>& list) override {
        for (const qelDisplayMode& mode : modes) list.Push(mode);
    }
    // An index outside the names gives null. The pointer returned leads into the string held in
    // names, so it lasts only while that vector is left unchanged.
    const char* GetDisplayName(int32 index) override {
        return index >= 0 && index < static_cast<int32>(names.size()) ? names[index].c_str() : nullptr;
    }
    int32 GetDisplayCount() override { return static_cast<int32>(names.size()); }

    std::vector<qelDisplayMode> modes;
    std::vector<std::string> names;
};

// A cheat manager that answers with one code of its own.
class RecordingCheats : public qelCheatManager {
public:
    // The constructor puts this object in the global pointer and keeps the one that was there, and
    // the destructor puts the old one back. Nested instances must therefore end in the reverse
    // order of their making, or the global is left pointing at a dead object.
    RecordingCheats() : m_pSaved(std::exchange(g_pCheatManager, this)) {}
    ~RecordingCheats() override { g_pCheatManager = m_pSaved; }
    // The text is recorded before it is judged, so refused codes can be checked too. The match is
    // exact and in capitals: "ABC" is accepted, "abc" would not be. The message "refused" differs
    // from the "$cheat_failed" the page is expected to show, which tells the two sources apart.
    bool EnterCode(const char* text, qelStr* message) override {
        entered.push_back(text);
        const bool match = std::string(text) == "ABC";
        *message = match ? "accepted" : "refused";
        return match;
    }
    // This is the length at which typing stops in the EnterCheat tests: seven letters typed leave
    // five in the code.
    size_t GetMaxCodeLength() const override { return 5; }
    std::vector<std::string> entered;

private:
    qelCheatManager* m_pSaved;
};

class FakeContext : public qelRHIContext {
public:
    void Init() override {}
    void NoOp() override {}
    void GetFreeVideoMemory(qelRHIVideoMemory& out) override { out = memory; }
    // The "%s" belongs to the name. If the GPU line were built by using the name as a format
    // string, it would not come out unchanged.
    const char* GetRendererName() override { return "Fake GPU %s"; }
    qelRHIVideoMemory memory;
};

class OptionPages : public MenuTest {
protected:
    // The last page is global state which opening an options page writes. If it were left set,
    // TheOptionsEntryReopensThePageSeenLast would start on the page of an earlier test instead of
    // on the Input page. The game mode goes back to single player because some tests change it.
    void TearDown() override {
        MenuTest::TearDown();
        g_optionsPageSet.lastPage = "";
        m_game->m_gameMode = GM_SINGLEPLAYER;
    }
    // Returns whatever menu is on top after the call, which need not be the one asked for. Tests
    // that depend on the page compare its class name.
    qelUIMenuInstance* Open(const char* name) {
        g_pMenuManager->Open(name);
        return Current();
    }
    // Both values start at -1, which no expected focus uses, so a navigator that reports nothing
    // cannot match by chance.
    static std::pair<int32, int32> Focus(qelUIMenuInstance* menu) {
        int32 column = -1;
        int32 row = -1;
        menu->m_pNavigator->GetFocus(&column, &row);
        return {column, row};
    }
    // As a member of the fixture it is installed before SetUp runs and removed after TearDown, so
    // it covers the whole life of the pages a test opens.
    RecordingCheats m_cheats;
};

INSTANTIATE_TEST_SUITE_P(Emulated, OptionPages, testing::Values(false), ModeName);

// Opens each page from an empty menu stack and checks it against its table line. The expected
// focus is in column 0, the categories, so opening a page puts the player on its category and not
// on its first control.
TEST_P(OptionPages, EachPageShowsItsRowsAndFocusesItsCategory) {
    struct Case {
        const char* page;
        int32 rows;
        int32 focus;
    };
    // A sum keeps apart rows of different origin: the Graphics page has 20 controls and then one
    // link, the Multiplayer page four skin links and then three controls. The last number is the
    // zero-based category row, so the Cheats page, with 8, is the last of the nine categories.
    const Case cases[] = {
        {"qelUIOptionInputMenuInstance", 9, 0},
        {"qelUIOptionBindingMenuInstance", 41, 1},
        {"qelUIOptionGameplayMenuInstance", 17, 2},
        {"qelUIOptionGraphicsMenuInstance", 20 + 1, 3},
        {"qelUIOptionVideoMenuInstance", 6 + 1, 4},
        {"qelUIOptionAudioMenuInstance", 8, 5},
        {"qelUIOptionMultiplayerMenuInstance", 4 + 3, 6},
        {"qelUIOptionCheatsMenuInstance", 1, 8},
        // Opened from the Graphics page: its category is highlighted.
        {"qelUIOptionTechnicalGraphicsMenuInstance", 5, 3},
    };
    for (const Case& c : cases) {
        g_pMenuManager->CloseAll();
        qelUIMenuInstance* menu = Open(c.page);
        ASSERT_NE(menu, nullptr) << c.page;
        EXPECT_STREQ(menu->GetClassName(), c.page);
        EXPECT_EQ(RowsInColumn(menu, CONTROL_COLUMN), c.rows) << c.page;
        EXPECT_EQ(RowsInColumn(menu, CATEGORY_COLUMN), 9) << c.page;
        EXPECT_EQ(Focus(menu), std::make_pair(0, c.focus)) << c.page;
        EXPECT_EQ(HighlightedRow(menu), c.focus) << c.page;
        // These pages describe their rows with control tables, so the item table must stay unset.
        EXPECT_EQ(menu->m_pItemTable, nullptr) << c.page;
        EXPECT_EQ(g_optionsPageSet.lastPage, qelStr(c.page));
    }
}

TEST_P(OptionPages, ANetworkGameLeavesTheCheatPagesOut) {
    // Stands for a mode other than single player. Two of the nine categories go, which leaves rows
    // 0 to 6, and the null at row 7 shows that the column ends there.
    m_game->m_gameMode = GM_SINGLEPLAYER + 1;
    qelUIMenuInstance* menu = Open("qelUIOptionAudioMenuInstance");
    EXPECT_EQ(RowsInColumn(menu, CATEGORY_COLUMN), 7);
    EXPECT_EQ(menu->m_pNavigator->At(0, 7), nullptr);
}

// The Soundtrack row offers the alternative only where a music definition
// names its "alt" file.
TEST_P(OptionPages, TheSoundtrackRowOffersTheSoundtracksThatExist) {
    // Opens the Audio page and counts the choices in its Soundtrack box. A missing box gives -1,
    // so it cannot be taken for an empty one.
    auto soundtracks = [&] {
        qelUIMenuInstance* menu = Open("qelUIOptionAudioMenuInstance");
        auto* cycle = qelUIControlMap::FindTyped<ag_qel_cycleBox, QelCycleBox>(menu->m_pControlMap, "cb3");
        return cycle ? cycle->Count() : -1;
    };
    {
        ScopedLexer music("demo 1 { file \"music/demo.wav\" }\ntitle 255 { file \"music/title.wav\" }\n");
        m_game->m_musicDefs.Parse(music.Get());
    }
    EXPECT_EQ(soundtracks(), 1) << "one music set";
    // The page is closed before the definitions change, so the second count comes from a page
    // opened after them. The new definition names an "alt" file, which raises the count from 1 to
    // 2.
    g_pMenuManager->CloseAll();
    {
        ScopedLexer music("other 2 { file \"music/b.wav\" alt \"music/b_alt.wav\" }\n");
        m_game->m_musicDefs.Parse(music.Get());
    }
    EXPECT_EQ(soundtracks(), 2) << "an alternative file";
}

// The Voice Language row offers German only where a package holds a voice
// in its folder: a sound elsewhere under "localized/" is no German voice.
TEST_P(OptionPages, TheVoiceLanguageRowOffersTheLanguagesWhoseVoicesArePacked) {
    // Each call packs the given names, opens the page, counts the choices and takes everything
    // down again, so one list of files cannot affect the next. The contents are only four bytes
    // long, because the names alone decide the result.
    auto languages = [&](const std::vector<const char*>& files) {
        TempDir packageDir;
        ZipWriter zip;
        for (const char* file : files) zip.Add(file, "RIFF", ZipEntrySpec::STORED);
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(zip.WriteTo(packageDir.File("voices.qpf")).c_str(), false);
        qelUIMenuInstance* menu = Open("qelUIOptionAudioMenuInstance");
        auto* cycle = qelUIControlMap::FindTyped<ag_qel_cycleBox, QelCycleBox>(menu->m_pControlMap, "cb4");
        // The count is read before CloseAll, since the box belongs to the page. The package is
        // shut down before the function returns, while the temporary folder that holds its file
        // still exists.
        const int32 count = cycle ? cycle->Count() : -1;
        g_pMenuManager->CloseAll();
        g_pPakFile->Shutdown();
        return count;
    };
    // The French voice adds no choice, so the count stays at 1. With the German folder in its
    // place the count is 2.
    EXPECT_EQ(languages({"sounds/voice/hello.wav", "localized/fr/sounds/voice/hello.wav"}), 1) << "English alone";
    EXPECT_EQ(languages({"sounds/voice/hello.wav", "localized/de/sounds/voice/hello.wav"}), 2) << "and German";
}

// The pointer clicks the Voice Language row, which offers one language
// here; the keys that follow act from that row: Right has nowhere to go and
// changes nothing, and the select key takes that row, not Hardware Reverb.
TEST_P(OptionPages, RightOnAClickedOneChoiceRowLeavesTheFocusAndEverySettingAsTheyWere) {
    constexpr int32 RIGHT_KEY = 'l';
    // Row numbers start at zero, so this is the last of the Audio page's eight rows.
    constexpr int32 VOICE_LANGUAGE_ROW = 7;
    qelActions::Bind(RIGHT_KEY, "menu_right");
    // Both settings start from known values, so a key that acted on the wrong row would show up in
    // the checks at the end.
    ScopedCvar reverb(snd_hardwarereverb, "1");
    ScopedCvar language(snd_voicelanguage, "0");
    // A screen the page's rows have room on.
    m_system.windowWidth = 1280;
    m_system.windowHeight = 720;
    UI_GetDriver()->SetDisplaySize(1280, 720);
    qelUIMenuInstance* menu = Open("qelUIOptionAudioMenuInstance");
    // The update comes before the row's rectangle is read, so that the click is aimed at the row's
    // place in the laid-out page.
    menu->m_pWindow->Update();
    auto* cycle = qelUIControlMap::FindTyped<ag_qel_cycleBox, QelCycleBox>(menu->m_pControlMap, "cb4");
    ASSERT_NE(cycle, nullptr);
    ASSERT_EQ(cycle->Count(), 1) << "no German voices packed";
    auto* row = static_cast<QelHotBox*>(menu->m_pNavigator->At(1, VOICE_LANGUAGE_ROW));
    ASSERT_NE(row, nullptr);
    const qelTkRect r = row->DisplayRect();
    // As the input layer reports them: a motion carries its position in y
    // and extra, a button in x and y.
    auto send = [](int32 type, int32 code, int32 x, int32 y) {
        qelInputEvent event{};
        event.type = type;
        event.code = code;
        if (type == IEV_MOUSE) {
            event.y = x;
            event.extra = y;
        } else {
            event.x = x;
            event.y = y;
        }
        UI_ProcessEvent(event);
    };
    // Takes a point inside the row, left of its middle. A row at 100, 200 that is 400 wide and 20
    // high gives 200, 210.
    const int32 x = r.x + r.w / 4;
    const int32 y = r.y + r.h / 2;
    // The motion is sent first, so the pointer is already over the row when the button goes down.
    // Press and release are sent at the same point to make a full click.
    send(IEV_MOUSE, 0, x, y);
    send(IEV_MOUSEDOWN, 1, x, y);
    send(IEV_MOUSEUP, 1, x, y);
    send(IEV_KEYDOWN, RIGHT_KEY, 0, 0);
    send(IEV_KEYUP, RIGHT_KEY, 0, 0);
    EXPECT_EQ(Focus(menu), std::make_pair(1, VOICE_LANGUAGE_ROW));
    EXPECT_EQ(HighlightedRow(menu), VOICE_LANGUAGE_ROW);
    send(IEV_KEYDOWN, SELECT_KEY, 0, 0);
    send(IEV_KEYUP, SELECT_KEY, 0, 0);
    EXPECT_STREQ(snd_hardwarereverb.GetValue(), "1");
    EXPECT_STREQ(snd_voicelanguage.GetValue(), "0");
    // The unchanged settings alone would also be seen if the select key had been lost. The
    // capturing flag proves that the key arrived, and at which row.
    EXPECT_TRUE(row->m_boxFlags & QEL_HOTBOX_CAPTURING) << "the select key took the clicked row";
}

TEST_P(OptionPages, TheDescriptorShowsTheFocusedControlsDescription) {
    qelUIMenuInstance* menu = Open("qelUIOptionAudioMenuInstance");
    auto* descriptor = qelUIControlMap::FindTyped<ag_qel_label, QelLabel>(menu->m_pControlMap, "descriptor");
    ASSERT_NE(descriptor, nullptr);
    // The expected text is read from the setting itself, so rewording a description does not break
    // the test. A second row is focused afterwards to show that the line follows the focus and is
    // not merely filled once.
    menu->m_pNavigator->Focus(1, 1);
    EXPECT_EQ(Text(descriptor), qelCvar::Find("snd_musicvolume")->description);
    menu->m_pNavigator->Focus(1, 3);
    EXPECT_EQ(Text(descriptor), qelCvar::Find("snd_lowpassfilter")->description);
}

TEST_P(OptionPages, ALongTableScrollsAndLeavesTheDescriptionInTheWindow) {
    qelUIMenuInstance* menu = Open("qelUIOptionBindingMenuInstance");
    qelTkWindow* window = menu->m_pWindow;
    // The update must come before the rectangles are read, as they are compared as laid out.
    window->Update();
    auto* descriptor = qelUIControlMap::FindTyped<ag_qel_label, QelLabel>(menu->m_pControlMap, "descriptor");
    ASSERT_NE(descriptor, nullptr);
    const qelTkRect shown = descriptor->DisplayRect();
    const qelTkRect frame = window->DisplayRect();
    // The height is checked first because a label squeezed to nothing could pass the bottom-edge
    // check below without being visible. The bottom edge may touch the window's edge but not pass
    // it, although the page has 41 rows.
    EXPECT_GT(shown.h, 0);
    EXPECT_LE(shown.y + shown.h, frame.y + frame.h);
}

TEST_P(OptionPages, APageBuiltAgainNumbersItsRowsFromZero) {
    Open("qelUIOptionGameplayMenuInstance");
    // The control table is global and keeps the row numbers written into it when a page is built.
    // Filling it with 40 makes any number left over from the first build visible, and the Input
    // page opened in between makes the second opening a new build.
    for (qelUIMenuControl& control : g_gameplayControls) control.row = 40;
    Open("qelUIOptionInputMenuInstance");
    qelUIMenuInstance* menu = Open("qelUIOptionGameplayMenuInstance");
    for (int32 i = 0; i < UI_GAMEPLAY_CONTROL_COUNT; i++) {
        EXPECT_EQ(g_gameplayControls[i].row, i);
        EXPECT_NE(menu->m_pNavigator->At(1, i), nullptr) << i;
    }
}

TEST_P(OptionPages, TheOptionsEntryReopensThePageSeenLast) {
    Open("qelUIMainMenuInstance");
    MenuItem_Options(Current());
    EXPECT_STREQ(Current()->GetClassName(), "qelUIOptionInputMenuInstance");
    // The depth of 1 is the main menu waiting under the options page. It must still be 1 after a
    // change of category, because pages stacked on each other would make Back step through every
    // category visited.
    EXPECT_EQ(g_pMenuManager->StackDepth(), 1);
    // Moving between categories keeps the one entry of the main menu.
    Current()->m_pNavigator->Focus(0, 5);
    Key(Current()->m_pNavigator->At(0, 5), SELECT_KEY);
    EXPECT_STREQ(Current()->GetClassName(), "qelUIOptionAudioMenuInstance");
    EXPECT_EQ(g_pMenuManager->StackDepth(), 1);
    // Closing all menus does not forget the page: its name is kept in g_optionsPageSet, outside
    // the menus, so the entry opens the Audio page next time.
    g_pMenuManager->CloseAll();
    Open("qelUIMainMenuInstance");
    MenuItem_Options(Current());
    EXPECT_STREQ(Current()->GetClassName(), "qelUIOptionAudioMenuInstance");
}

TEST_P(OptionPages, BackFromALinkedPageSkipsThePageThatOpenedIt) {
    Open("qelUIMainMenuInstance");
    qelUIMenuInstance* graphics = Open("qelUIOptionGraphicsMenuInstance");
    // The link comes right after the controls. With 20 controls in rows 0 to 19, it is in row 20,
    // the count itself.
    QelHotBox* link = static_cast<QelHotBox*>(graphics->m_pNavigator->At(1, UI_GRAPHICS_CONTROL_COUNT));
    ASSERT_NE(link, nullptr);
    graphics->m_pNavigator->Focus(1, UI_GRAPHICS_CONTROL_COUNT);
    Key(link, SELECT_KEY);
    ASSERT_STREQ(Current()->GetClassName(), "qelUIOptionTechnicalGraphicsMenuInstance");
    g_pMenuManager->Back();
    // The technical page takes the place of the Graphics page instead of lying over it, so Back
    // goes straight to the main menu.
    EXPECT_STREQ(Current()->GetClassName(), "qelUIMainMenuInstance");
}

TEST_P(OptionPages, TheMultiplayerSkinLinksOpenTheSkinPageOfTheirPlayer) {
    qelUIMenuInstance* menu = Open("qelUIOptionMultiplayerMenuInstance");
    // The three controls keep their own rows below the links.
    for (int32 row = 4; row <= 6; row++) EXPECT_NE(menu->m_pNavigator->At(1, row), nullptr) << row;
    // Row 2 is the third of the four links in rows 0 to 3. The edited player is counted from zero,
    // so it becomes 2, while the control name "db3" counts from one.
    menu->m_pNavigator->Focus(1, 2);
    Key(menu->m_pNavigator->At(1, 2), SELECT_KEY);
    EXPECT_EQ(qelUIOptionMultiplayerMenuInstance::s_editedPlayer, 2);
    ASSERT_STREQ(Current()->GetClassName(), "qelUIOptionSkinSelectionMenuInstance");
    EXPECT_NE((qelUIControlMap::FindTyped<ag_qel_cycleBox, QelCycleBox>(Current()->m_pControlMap, "db3")), nullptr)
        << "the third player's skin";
}

TEST_P(OptionPages, TheCheatsPageListsTheUnlockedCheatsInOrder) {
    // The cheats are unlocked out of numerical order. The page must put them in its own order and
    // number the rows 0 to 2 without gaps, whatever the numbers of the cheats.
    m_cheats.UnlockCheat(13, false);
    m_cheats.UnlockCheat(2, false);
    m_cheats.UnlockCheat(29, false);
    qelUIMenuInstance* menu = Open("qelUIOptionCheatsMenuInstance");
    ASSERT_EQ(RowsInColumn(menu, CONTROL_COLUMN), 3);
    ASSERT_EQ(menu->m_controlCount, 3);
    EXPECT_STREQ(menu->m_pControlTable[0].name, "cb_allw");
    EXPECT_STREQ(menu->m_pControlTable[1].name, "cb_allm");
    EXPECT_STREQ(menu->m_pControlTable[2].name, "cb_wrpB");
    EXPECT_EQ(menu->m_pControlTable[2].row, 2);
    m_cheats.LockCheats(qelCheatManager::ALL_UNLOCKS);
    // Another page is opened in between, so that the cheats page is built again after the lock.
    // With nothing unlocked it shows one row that says so instead of an empty column.
    menu = Open("qelUIOptionInputMenuInstance");
    menu = Open("qelUIOptionCheatsMenuInstance");
    ASSERT_EQ(menu->m_controlCount, 1);
    EXPECT_STREQ(menu->m_pControlTable[0].label, "$cheat_none");
}

// ---------------------------------------------------------------------------
// Video

class VideoPage : public OptionPages {
protected:
    // The first two modes differ only in refresh rate and the third in size, so a test can tell
    // which of the values was matched. The settings below start at 1920 by 1080 and 144 Hz, which
    // is mode 1. The first display name holds format signs that must survive unchanged.
    void SetUp() override {
        OptionPages::SetUp();
        m_display.names = {"Left %s%n", "Right"};
        m_display.modes = {{1920, 1080, 60, 0}, {1920, 1080, 144, 0}, {1280, 720, 60, 0}};
    }
    DisplaySystem m_display;
    ScopedCvar m_width{*qelCvar::Find("v_width"), "1920"};
    ScopedCvar m_height{*qelCvar::Find("v_height"), "1080"};
    ScopedCvar m_refresh{*qelCvar::Find("v_refresh"), "144"};
    ScopedCvar m_windowed{*qelCvar::Find("v_windowed"), "0"};
    // Holds the mode index chosen for the next video start, with -1 for none. The scoped settings
    // are declared after the display, so they are destroyed first, while the fake system still
    // exists.
    ScopedCvar m_restart{*qelCvar::Find("v_displayrestart"), "-1"};
};

INSTANTIATE_TEST_SUITE_P(Emulated, VideoPage, testing::Values(false), ModeName);

TEST_P(VideoPage, TheResolutionRowHoldsTheMatchingMode) {
    struct Case {
        const char* name;
        const char* windowed;
        const char* width;
        const char* refresh;
        bool noModes;
        const char* expected;
    };
    // With 144 Hz, full screen finds mode 1, while a window stops at mode 0, the first of the same
    // size. A width of 800 matches no mode and falls back to 0, and so does an empty list.
    const Case cases[] = {
        {"full screen matches the refresh rate too", "0", "1920", "144", false, "1"},
        {"windowed matches the size only", "1", "1920", "144", false, "0"},
        {"an unknown size takes the first", "0", "800", "60", false, "0"},
        {"no modes at all", "0", "1920", "144", true, "0"},
    };
    for (const Case& c : cases) {
        g_pMenuManager->CloseAll();
        qelCvar::Find("v_windowed")->Set(c.windowed);
        qelCvar::Find("v_width")->Set(c.width);
        qelCvar::Find("v_height")->Set("1080");
        qelCvar::Find("v_refresh")->Set(c.refresh);
        // The page reads the modes while it opens, so the list can be emptied just for that call.
        // It is restored right after, or the later cases would run without modes.
        std::vector<qelDisplayMode> saved = m_display.modes;
        if (c.noModes) m_display.modes.clear();
        qelUIMenuInstance* menu = Open("qelUIOptionVideoMenuInstance");
        m_display.modes = saved;
        EXPECT_STREQ(qelCvar::Find("menu_videoResolution")->GetValue(), c.expected) << c.name;
        const auto* box = static_cast<QelCycleBox*>(g_videoControls[UI_VIDEO_RESOLUTION_ROW].widget);
        ASSERT_NE(box, nullptr) << c.name;
        ASSERT_EQ(box->Count(), c.noModes ? 0 : 3) << c.name;
        // Without modes the setting still reads 0 but the box holds no items, so item 1 may be
        // read only in the other cases.
        if (!c.noModes) {
            EXPECT_EQ(Text(box->m_items[1]), "1920x1080 144Hz") << c.name;
            EXPECT_EQ(box->m_index, std::stoi(c.expected)) << c.name;
        }
        EXPECT_EQ(RowsInColumn(menu, CONTROL_COLUMN), 7) << c.name;
    }
}

// Opening the page and leaving it is no choice of the player's: a window
// size or a refresh rate the display's list does not hold stays, running and
// as the configuration saves it, and no mode waits for the next video start.
TEST_P(VideoPage, OpeningAndLeavingThePageChangesNoSetting) {
    struct Case {
        const char* name;
        const char* windowed;
        const char* width;
        const char* height;
        const char* refresh;
    };
    // Neither combination is among the three modes, so the row falls back to mode 0, 1920 by 1080
    // at 60 Hz. If opening or leaving the page applied that row, the window of 1000 by 600 or the
    // rate of 50 would be overwritten.
    const Case cases[] = {
        {"a window size the list does not hold", "1", "1000", "600", "60"},
        {"a refresh rate the list does not hold", "0", "1920", "1080", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pMenuManager->CloseAll();
        const std::pair<const char*, const char*> settings[] = {
            {"v_windowed", c.windowed}, {"v_width", c.width}, {"v_height", c.height}, {"v_refresh", c.refresh}};
        for (const auto& [name, value] : settings) qelCvar::Find(name)->Set(value);
        Open("qelUIOptionVideoMenuInstance");
        g_pMenuManager->Back();
        for (const auto& [name, value] : settings) {
            EXPECT_STREQ(qelCvar::Find(name)->GetValue(), value) << name;
            EXPECT_STREQ(qelCvar::Find(name)->SavedValue(), value) << name;
        }
        EXPECT_STREQ(qelCvar::Find("v_displayrestart")->GetValue(), "-1");
    }
}

TEST_P(VideoPage, DisplayNamesAreShownAsTheSystemGivesThem) {
    Open("qelUIOptionVideoMenuInstance");
    const auto* box = static_cast<QelCycleBox*>(g_videoControls[UI_VIDEO_DISPLAY_ROW].widget);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Count(), 2);
    // Used as a format string, this name would ask for arguments nobody passed. It must reach the
    // box as plain text.
    EXPECT_EQ(Text(box->m_items[0]), "Left %s%n");
    EXPECT_EQ(Text(box->m_items[1]), "Right");
}

TEST_P(VideoPage, ChoosingAResolutionSetsTheVideoSize) {
    qelCvar* resolution = qelCvar::Find("menu_videoResolution");
    // No page is open here: setting the variable is enough to carry the mode over. Index 2 is the
    // 1280 by 720 mode at 60 Hz.
    resolution->Set("2");
    EXPECT_STREQ(qelCvar::Find("v_width")->GetValue(), "1280");
    EXPECT_STREQ(qelCvar::Find("v_height")->GetValue(), "720");
    EXPECT_STREQ(qelCvar::Find("v_refresh")->GetValue(), "60");
    EXPECT_STREQ(qelCvar::Find("v_displayrestart")->GetValue(), "2");
    // There are only three modes, so 7 finds none and the size stays as it was, while the restart
    // setting takes the index as given.
    resolution->Set("7");
    EXPECT_STREQ(qelCvar::Find("v_width")->GetValue(), "1280") << "an index past the modes changes no size";
    EXPECT_STREQ(qelCvar::Find("v_displayrestart")->GetValue(), "7");
    // The fixture does not restore this variable, unlike the video settings, so the test puts it
    // back to the first mode itself.
    resolution->Set("0");
}

// ---------------------------------------------------------------------------
// Entering codes

class EnterCheat : public OptionPages {
protected:
    qelUIOptionEnterCheatMenuInstance* Page() {
        return static_cast<qelUIOptionEnterCheatMenuInstance*>(Open("qelUIOptionEnterCheatMenuInstance"));
    }
};

INSTANTIATE_TEST_SUITE_P(Emulated, EnterCheat, testing::Values(false), ModeName);

TEST_P(EnterCheat, LettersGoUpToTheLongestCodeAndMoveTheFocusToEnter) {
    qelUIOptionEnterCheatMenuInstance* page = Page();
    EXPECT_EQ(Focus(page), std::make_pair(0, 0));
    // Seven letters are typed at the window. The first five are kept, in capitals, and the other
    // two are dropped. The underscore in the label marks the place of the next letter and is not
    // part of the code.
    for (char c : std::string("abcdefg")) Key(page->m_pWindow, c);
    EXPECT_EQ(std::string(page->m_code.c_str()), "ABCDE");
    EXPECT_EQ(Text(page->m_pCodeLabel), "ABCDE_");
    EXPECT_EQ(Focus(page), std::make_pair(6, 3));
    EXPECT_EQ(HighlightedRow(page), 3);
    // Key 8 is backspace. It takes off the last letter although the focus has moved to the enter
    // button.
    Key(page->m_pWindow, 8);
    EXPECT_EQ(Text(page->m_pCodeLabel), "ABCD_");
}

TEST_P(EnterCheat, ARefusedCodeSoundsAndStaysForCorrection) {
    qelUIOptionEnterCheatMenuInstance* page = Page();
    for (char c : std::string("abd")) Key(page->m_pWindow, c);
    Key(page->m_pNavigator->At(6, 3), SELECT_KEY);
    ASSERT_EQ(m_cheats.entered, std::vector<std::string>{"ABD"});
    EXPECT_EQ(Text(page->m_pResultLabel), "$cheat_failed");
    EXPECT_EQ(Text(page->m_pCodeLabel), "ABD_");
    ASSERT_FALSE(m_sound.played.empty());
    EXPECT_EQ(m_sound.played.back().name, qelUIOptionEnterCheatMenuInstance::FAILURE_SOUND);

    // Key 127 deletes as well, so "ABD" becomes "AB". The button in column 2 of the top row then
    // adds the C, which shows that the letter buttons and the keyboard edit the same code.
    Key(page->m_pWindow, 127);
    page->m_pNavigator->Focus(2, 0);
    Key(page->m_pNavigator->At(2, 0), SELECT_KEY);
    EXPECT_EQ(Text(page->m_pCodeLabel), "ABC_");
    page->m_pNavigator->Focus(6, 3);
    Key(page->m_pNavigator->At(6, 3), SELECT_KEY);
    EXPECT_EQ(Text(page->m_pResultLabel), "accepted");
    // An accepted code is cleared, while the refused one above stayed for correction.
    EXPECT_EQ(Text(page->m_pCodeLabel), "_");
}

// ---------------------------------------------------------------------------
// GPU line

TEST(OptionGpuLine, ShowsAsMuchMemoryAsTheContextKnows) {
    struct Case {
        uint64 dedicated;
        uint64 available;
        const char* expected;
    };
    // The sizes are in bytes, and a shift by 20 turns megabytes into bytes. The five extra bytes
    // in the second case are dropped, so it still reads 300MB. An unknown total leaves out the
    // "of" part, and with both values zero only the name remains.
    const Case cases[] = {
        {1024ull << 20, 512ull << 20, "GPU: Fake GPU %s    (512MB $word_of 1024MB $options_gfx_memoryavailable)"},
        {0, (300ull << 20) + 5, "GPU: Fake GPU %s    (300MB $options_gfx_memoryavailable)"},
        {0, 0, "GPU: Fake GPU %s"},
    };
    for (const Case& c : cases) {
        FakeContext context;
        context.memory.dedicated = c.dedicated;
        context.memory.currentAvailable = c.available;
        EXPECT_EQ(std::string(UI_GpuLine(&context).c_str()), c.expected);
    }
}

#ifdef QEL_GAME_PACKAGE

// Collects the labels that name a translated text, without their dollar sign: "$cheat_none" gives
// "cheat_none". Labels that are null or plain text are passed over.
void AddKeys(std::vector<std::string>& keys, const qelUIMenuControl* table, int32 count) {
    for (int32 i = 0; i < count; i++) {
        if (table[i].label && table[i].label[0] == '$') keys.push_back(table[i].label + 1);
    }
}

TEST(OptionData, TheGamePackageHoldsThePicturesSoundsAndEveryTextOfThePages) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    EXPECT_TRUE(g_pPakFile->FileExists(qelUIOptionBrightnessMenuInstance::PICTURE));
    EXPECT_TRUE(g_pPakFile->FileExists(qelUIOptionEnterCheatMenuInstance::FAILURE_SOUND));
    void* data = nullptr;
    const int32 length = g_pPakFile->OpenFile("localization/loc_english.txt", &data, g_tagFile);
    const std::string text = length > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(length)) : "";
    // The text has been copied by its length, so the buffer can go. The package is closed before
    // the assertion too, because a failed assertion leaves the test at once and would keep it
    // open.
    if (data) QEL_FREE(data);
    g_pPakFile->Shutdown();
    ASSERT_FALSE(text.empty());
    std::vector<std::string> keys = {"options_title", "options_input_title", "options_bindings_title",
                                     "options_sound_title", "options_gameplay_title", "options_graphics_title",
                                     "options_graphics_technical_title", "options_video_title", "options_mp_title",
                                     "cheat_title", "cheat_none", "cheat_failed", "enter_cheat_title", "word_go",
                                     "word_of", "options_gfx_memoryavailable", "phrase_deletechar", "word_back",
                                     "options_mp_skin1", "options_mp_skin4", "options_nav_cheat2"};
    AddKeys(keys, g_inputControls, UI_INPUT_CONTROL_COUNT);
    AddKeys(keys, g_bindingControls, UI_BINDING_CONTROL_COUNT);
    AddKeys(keys, g_audioControls, UI_AUDIO_CONTROL_COUNT);
    AddKeys(keys, g_gameplayControls, UI_GAMEPLAY_CONTROL_COUNT);
    AddKeys(keys, g_graphicsControls, UI_GRAPHICS_CONTROL_COUNT);
    AddKeys(keys, g_technicalControls, UI_TECHNICAL_CONTROL_COUNT);
    AddKeys(keys, g_multiplayerControls, UI_MULTIPLAYER_CONTROL_COUNT);
    AddKeys(keys, g_cheatTemplates, UI_CHEAT_TEMPLATE_COUNT);
    // The line break in front and the equals sign behind make the whole key match. A key that is
    // only part of a longer one, such as "word_go" within "word_gone", does not count as found.
    for (const std::string& key : keys) EXPECT_NE(text.find("\n" + key + " = \""), std::string::npos) << key;
}
#endif

}  // namespace optionPagesTest
