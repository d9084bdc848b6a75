// The menu framework: window keys turned into the bound actions, list rows
// that select on the bound key or a click after hovering, the menu fonts,
// the navigator over its grid, the manager's back stack on test classes,
// and the three prompts.

#include <cmath>

#include "menuFixture.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/session.h"
#include "system/input.h"
#include "ui/uiWidgetScrollBox.h"

using namespace gltest;

namespace menuFrameworkTest {

// Counts the Build runs of the test classes, which tells a rebuilt menu from one that was kept.
// Being static it outlives a test, so the fixture resets it, like the two below.
int32 s_builds = 0;
// What the test list answers from HandleKey: true means that the menu keeps the key for itself.
bool s_consumeKeys = false;
std::vector<std::string> s_calls;

// Writes down the chosen label and the class of the menu open at that moment, for instance "Second
// over qelTestOtherList", so a test can see whether the target was opened before the callback ran.
void RecordCallback(qelUIMenuInstance* menu) {
    // The menu that built the row is still alive here, and the target (when
    // the row has one) is already open.
    s_calls.push_back(std::string(menu->m_pSelectedItem->label) + " over " +
                      (g_pMenuManager->GetActiveMenu() ? g_pMenuManager->GetActiveMenu()->GetClassName() : "none"));
}

// The record is made first: it reads the selected item through the menu, and the menu is gone
// after CloseAll.
void CloseEverything(qelUIMenuInstance* menu) {
    RecordCallback(menu);
    g_pMenuManager->CloseAll();
}

// One row for each way an item can act: a target alone, a target with a callback, and a callback
// alone. The two numbers in an entry are its column and row.
const qelUIMenuItem LIST_ITEMS[] = {
    {"First", "qelTestPageA", 0, 0, nullptr},
    {"Second", "qelTestOtherList", 0, 1, RecordCallback},
    {"Third", nullptr, 0, 2, CloseEverything},
};
const qelUIMenuItem OTHER_ITEMS[] = {{"Only", nullptr, 0, 0, nullptr}};
const char* const HINTS[][2] = {{"*menu_select", "$word_select"}};

class qelTestListMenu : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelTestListMenu)
public:
    void Build() override {
        s_builds++;
        // The 3 is the length of LIST_ITEMS and the 1 that of HINTS. They are written out by hand,
        // so they must change along with the tables.
        UIList_Build(this, {"Test list", 1.3f, LIST_ITEMS, 3, HINTS, 1, 0.5f, 0});
    }
    bool HandleKey(int32 symbol, int32 key) override { return s_consumeKeys; }
};
QEL_DEFINE_CLASS(qelTestListMenu, qelUIMenuInstance);

class qelTestOtherList : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelTestOtherList)
public:
    void Build() override {
        s_builds++;
        UIList_Build(this, {"Other", 1.3f, OTHER_ITEMS, 1, HINTS, 1, 0.5f, 0});
    }
};
QEL_DEFINE_CLASS(qelTestOtherList, qelUIMenuInstance);

// Pages without an item table.
class qelTestPageA : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelTestPageA)
public:
    void Build() override {
        s_builds++;
        qelUIMenuInstance::Build();
    }
};
QEL_DEFINE_CLASS(qelTestPageA, qelUIMenuInstance);

// Inherits Build, so opening it counts in s_builds as well. Its own class name is what makes it a
// different page to the manager.
class qelTestPageB : public qelTestPageA {
    QEL_DECLARE_CLASS(qelTestPageB)
};
QEL_DEFINE_CLASS(qelTestPageB, qelTestPageA);

class Menus : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        s_builds = 0;
        s_consumeKeys = false;
        s_calls.clear();
    }
    // Returns the list now open. The pointer is good until the manager closes or replaces that
    // menu; going back to the list builds a new one.
    qelUIMenuInstance* OpenList() {
        g_pMenuManager->Open("qelTestListMenu");
        return Current();
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, Menus, testing::Values(false), ModeName);

// ---------------------------------------------------------------------------
// Window keys

TEST_P(Menus, WindowKeysGoBackBeforeTheyMoveWhateverTheOrderOfTheBinds) {
    constexpr int32 KEY = 'k';
    struct Case {
        const char* name;
        std::vector<const char*> binds;
        bool consume;
        bool closed;
        int32 row;
    };
    // Each case starts on row 1, so a move up gives 0 and a move down gives 2. For cases that
    // close the menu the row is not looked at.
    const Case cases[] = {
        {"back then left", {"*menu_back", "menu_left"}, false, true, 1},
        {"left then back", {"menu_left", "*menu_back"}, false, true, 1},
        {"activate goes back", {"menu_activate"}, false, true, 1},
        {"the menu keeps the key", {"menu_down"}, true, false, 1},
        {"down", {"menu_down"}, false, false, 2},
        {"up", {"menu_up"}, false, false, 0},
        {"right without a column", {"menu_right"}, false, false, 1},
        {"unbound", {}, false, false, 1},
    };
    for (const Case& c : cases) {
        // The list of the last case may still be open, and opening the current class again would
        // keep it with its old highlight.
        g_pMenuManager->CloseAll();
        qelActions::UnbindAll();
        for (const char* bind : c.binds) qelActions::Bind(KEY, bind);
        qelUIMenuInstance* menu = OpenList();
        ASSERT_NE(menu, nullptr);
        menu->m_pNavigator->Focus(0, 1);
        s_consumeKeys = c.consume;
        // Sent to the window and not to a row, since going back and moving are handled there.
        Key(menu->m_pWindow, KEY);
        EXPECT_EQ(!g_pMenuManager->IsActive(), c.closed) << c.name;
        // Once closed, the menu behind this pointer is gone, so its rows may be read just in the
        // cases that keep it open.
        if (!c.closed) {
            EXPECT_EQ(HighlightedRow(menu), c.row) << c.name;
        }
        s_consumeKeys = false;
    }
}

// ---------------------------------------------------------------------------
// Rows

TEST_P(Menus, ARowSelectsOnTheBoundKeyOrALeftClickOnceHighlighted) {
    // The size must be known before the list is built, and the list laid out by the Update below,
    // since the pointer is later aimed with the row's rectangle.
    m_system.windowWidth = W;
    m_system.windowHeight = H;
    qelUIMenuInstance* menu = OpenList();
    menu->m_pWindow->Update();
    std::vector<QelHotBox*> rows = Rows(menu);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(HighlightedRow(menu), 0);
    auto click = [&](QelHotBox* row, int32 button) {
        row->Events().Post(nullptr, "mouse-button-down", "%i %i %i", button, 2, 2);
    };
    click(rows[2], 1);
    EXPECT_TRUE(s_calls.empty()) << "the third row is not highlighted";
    // The pointer over the second row highlights it without moving the cell.
    const qelTkRect r = rows[1]->DisplayRect();
    // Both halves of a hover are given: the driver gets the pointer's place on the screen, here
    // the middle of the row, and the row gets the motion event.
    UI_GetDriver()->Mouse().MotionUpdate(r.x + r.w / 2, r.y + r.h / 2);
    rows[1]->Events().Post(nullptr, "mouse-motion", "%i %i %i %i %i", 2, 2, 0, 0, 0);
    EXPECT_EQ(HighlightedRow(menu), 1);
    click(rows[1], 3);
    click(rows[1], 2);
    EXPECT_TRUE(s_calls.empty()) << "only the left button selects";
    // Leaves the click as the one possible source of the sound counted below.
    m_sound.played.clear();
    click(rows[1], 1);
    ASSERT_EQ(m_sound.played.size(), 1u);
    EXPECT_EQ(m_sound.played[0].name, "sounds/waves/MENUDST10FLT.WAV");
    // The two factors multiply to a volume of 0.425.
    EXPECT_FLOAT_EQ(m_sound.played[0].volume, 0.85f * 0.5f);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"Second over qelTestOtherList"}));
    // The stack counts the menus behind the current one: the list waits there while the other list
    // is open.
    EXPECT_EQ(g_pMenuManager->StackDepth(), 1);
}

TEST_P(Menus, ACallbackThatClosesEveryMenuLeavesNothingOpen) {
    qelUIMenuInstance* menu = OpenList();
    menu->m_pNavigator->Focus(0, 2);
    // This row has no target, so the list itself is still the current menu when the callback runs,
    // and the callback then closes the very menu whose row is handling the key.
    Key(Rows(menu)[2], SELECT_KEY);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"Third over qelTestListMenu"}));
    EXPECT_FALSE(g_pMenuManager->IsActive());
    EXPECT_EQ(g_pMenuManager->StackDepth(), 0);
}

// ---------------------------------------------------------------------------
// Fonts

TEST_P(Menus, MenuFontsFollowTheScreen) {
    struct Case {
        int32 w, h;
        float fontSize;
    };
    // The two screens 1280 wide differ in height and still share the size 17.
    for (const Case& c : {Case{1920, 1080, 22.0f}, Case{1280, 1024, 17.0f}, Case{1280, 800, 17.0f}}) {
        m_system.windowWidth = c.w;
        m_system.windowHeight = c.h;
        EXPECT_FLOAT_EQ(UI_MenuFontSpec(1.0f).size, c.fontSize) << c.w << "x" << c.h;
        // The scale is applied to the size already made whole and the product is not rounded
        // again: 17 at 0.8 gives 13.6.
        EXPECT_FLOAT_EQ(UI_MenuFontSpec(0.8f).size, c.fontSize * 0.8f) << c.w << "x" << c.h;
        EXPECT_STREQ(UI_MenuFontSpec(1.0f).file, "ui/zerothre.ttf");
    }
    m_system.windowWidth = 1920;
    m_system.windowHeight = 1080;
    // Step by step: 1920 * 0.00048828125 is 0.9375, times 34.133 is just under 32, divided by 16:9
    // just under 18, times 1.3333334 about 23.9998. The size expected below is 23, so the fraction
    // is cut off and not rounded up to 24.
    const float exact = 1920.0f * 0.00048828125f * 34.133f / (1920.0f / 1080.0f) * 1.3333334f;
    EXPECT_NEAR(exact, 23.9998f, 1e-3f);
    EXPECT_EQ(UI_MenuWindowFontSize(), 23);
}

// ---------------------------------------------------------------------------
// Navigator

struct Cell {
    int32 column, row;
};

// A page whose rows sit on the given cells, in a scroll box inside a plain
// box.
class Grid {
public:
    // Opens a page without an item table, so the navigator holds no rows but the ones added here.
    // The braces may be empty, in which case the test adds its own rows to the list.
    Grid(std::initializer_list<Cell> cells) {
        g_pMenuManager->Open("qelTestPageA");
        menu = g_pMenuManager->GetActiveMenu();
        menu->m_pWindow->SetGeometry(0, 0, W, H);
        qelTkBox* outer = qelTkBox::New(menu->m_pWindow, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
        list = QelScrollBoxNew(outer, 0, QEL_SCROLLBOX_HFILL);
        list->m_spacing = 4;
        for (const Cell& c : cells) {
            QelHotBox* row = QelHotBoxNew(list, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW);
            menu->m_pNavigator->AddControl(row, c.column, c.row, nullptr);
        }
        // Cleared once the rows are in place, and the handlers are added after that, so just the
        // updates caused by the test are counted. The handlers hold the address of this object, so
        // it must stay where it is.
        plainUpdates = scrollUpdates = 0;
        outer->Events().Add("qel-scrollbox-update", CountPlain, "%p", this);
        list->Events().Add("qel-scrollbox-update", CountScroll, "%p", this);
    }
    qelUIMenuNavigatorPimpl& Nav() { return *menu->m_pNavigator; }
    Cell At() const {
        Cell c{};
        menu->m_pNavigator->GetFocus(&c.column, &c.row);
        return c;
    }
    // Asks the widgets which one is lit, while At asks the navigator for its cell. Hovering makes
    // the two differ, so tests need both. The cast relies on the list having nothing but hot boxes
    // as children.
    qelTkWidget* Lit() const {
        for (qelTkWidget* w = list->FirstChildWidget(); w; w = w->NextSiblingWidget()) {
            if (static_cast<QelHotBox*>(w)->IsHighlighted()) return w;
        }
        return nullptr;
    }
    static void CountPlain(const qelTkEvent& event) { static_cast<Grid*>(event.Ptr(1))->plainUpdates++; }
    // Value 1 is the pointer given when the handler was added. Value 3 comes with the event and is
    // the step moved, -1 for one row up.
    static void CountScroll(const qelTkEvent& event) {
        auto* grid = static_cast<Grid*>(event.Ptr(1));
        grid->scrollUpdates++;
        grid->lastStep = event.Int(3);
    }

    // Belongs to the menu manager, which may release it while this object still exists.
    qelUIMenuInstance* menu = nullptr;
    QelScrollBox* list = nullptr;
    int32 plainUpdates = 0;
    int32 scrollUpdates = 0;
    int32 lastStep = 0;
};

TEST_P(Menus, TheNavigatorMovesOverItsGridWithoutWrapping) {
    struct Move {
        const char* name;
        std::vector<Cell> cells;
        Cell from;
        int32 dx, dy;
        Cell to;
        bool sound;
    };
    // A sideways move lands on row 0 of the next column: from row 4 to the single cell of column
    // 1, and back to row 0, not 4. If that column has no row 0 the move is refused. A vertical
    // move does not jump a gap: with row 2 missing, going down from row 1 stays at 1.
    const Move moves[] = {
        {"down at the last row", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {0, 3}, 0, 1, {0, 3}, false},
        {"up at the first row", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {0, 0}, 0, -1, {0, 0}, false},
        {"down one", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {0, 1}, 0, 1, {0, 2}, true},
        {"right onto a short column", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}}, {0, 4}, 1, 0, {1, 0}, true},
        {"left back to the top", {{0, 0}, {0, 4}, {1, 0}}, {1, 0}, -1, 0, {0, 0}, true},
        {"left without a top cell", {{0, 1}, {0, 4}, {1, 0}}, {1, 0}, -1, 0, {1, 0}, false},
        {"into a hole", {{0, 0}, {0, 1}, {0, 3}}, {0, 1}, 0, 1, {0, 1}, false},
    };
    for (const Move& m : moves) {
        g_pMenuManager->CloseAll();
        Grid grid({});
        for (const Cell& c : m.cells) {
            QelHotBox* row = QelHotBoxNew(grid.list, QEL_HOTBOX_HFILL);
            grid.Nav().AddControl(row, c.column, c.row, nullptr);
        }
        grid.Nav().Focus(m.from.column, m.from.row);
        m_sound.played.clear();
        // The navigator plays one move sound for each clock value, so time has to go on between
        // cases or a later move would be silent.
        g_pSession->m_time += 16;
        grid.Nav().Move(m.dx, m.dy);
        EXPECT_EQ(grid.At().column, m.to.column) << m.name;
        EXPECT_EQ(grid.At().row, m.to.row) << m.name;
        // The lit widget must be the one on the cell, also when the move was refused.
        EXPECT_EQ(grid.Lit(), grid.Nav().At(m.to.column, m.to.row)) << m.name;
        EXPECT_EQ(m_sound.played.size(), m.sound ? 1u : 0u) << m.name;
        if (m.sound) {
            EXPECT_EQ(m_sound.played[0].name, "sounds/waves/MENU04.WAV") << m.name;
        }
    }
}

TEST_P(Menus, CaptureHoverClockAndScrollingRulesOfTheNavigator) {
    Grid grid({{0, 0}, {0, 1}, {0, 2}, {0, 3}});
    grid.Nav().Focus(0, 1);
    // A capturing row keeps the highlight where it is.
    auto* current = static_cast<QelHotBox*>(grid.Nav().At(0, 1));
    // Set on the row that has the focus, so the move below is refused although row 2 exists.
    current->m_boxFlags |= QEL_HOTBOX_CAPTURING;
    grid.Nav().Move(0, 1);
    EXPECT_EQ(grid.At().row, 1);
    current->m_boxFlags &= ~QEL_HOTBOX_CAPTURING;
    // Hovering highlights another row; the next key move starts from the cell.
    grid.menu->m_pWindow->Update();
    qelTkWidget* hovered = grid.Nav().At(0, 3);
    const qelTkRect r = hovered->DisplayRect();
    UI_GetDriver()->Mouse().MotionUpdate(r.x + r.w / 2, r.y + r.h / 2);
    hovered->Events().Post(nullptr, "mouse-motion", "%i %i %i %i %i", 1, 1, 0, 0, 0);
    EXPECT_EQ(grid.Lit(), hovered);
    // Two moves in one clock value: one sound; the scroll box hears each.
    m_sound.played.clear();
    g_pSession->m_time += 16;
    // The lit row is 3 but the cell is still 1, so one step down gives 2. Counted from the hovered
    // row, there would be nowhere to go.
    grid.Nav().Move(0, 1);
    EXPECT_EQ(grid.At().row, 2);
    grid.Nav().Move(0, -1);
    EXPECT_EQ(grid.At().row, 1);
    EXPECT_EQ(m_sound.played.size(), 1u);
    // The scroll box needs each step to keep the row in view, so it is told of both moves,
    // although the second one made no sound.
    EXPECT_EQ(grid.scrollUpdates, 2);
    EXPECT_EQ(grid.lastStep, -1);
    EXPECT_EQ(grid.plainUpdates, 0) << "only scroll boxes are told";
}

TEST_P(Menus, RemovedRowsAndAReleasedMenuLeaveHoveringHarmless) {
    Grid grid({{0, 0}, {0, 1}});
    qelTkWidget* second = grid.Nav().At(0, 1);
    grid.Nav().RemoveControl(0, 1);
    EXPECT_EQ(grid.Nav().At(0, 1), nullptr);
    grid.Nav().Focus(0, 0);
    // With row 1 taken out of the grid there is no cell below row 0, so the move is refused.
    grid.Nav().Move(0, 1);
    EXPECT_EQ(grid.At().row, 0);
    (void)second;
    // The menu goes while the toolkit delivers an event (a key that closes
    // every menu); the rows live on until the delivery ends, and hovering
    // one must not reach the navigator that went with the menu.
    qelTkWidget* first = grid.Nav().At(0, 0);
    // The handler captures nothing, so the row reaches it as the value bound with "%p".
    grid.menu->m_pWindow->Events().Add("test-close", [](const qelTkEvent& event) {
        g_pMenuManager->CloseAll();
        auto* row = static_cast<qelTkWidget*>(event.Ptr(1));
        row->Events().Post(nullptr, "mouse-motion", "%i %i %i %i %i", 1, 1, 0, 0, 0);
    }, "%p", first);
    grid.menu->m_pWindow->Events().Post(nullptr, "test-close");
    EXPECT_FALSE(g_pMenuManager->IsActive());
    // Lets the deferred deletion of the widgets happen inside the test, so that a fault in it
    // shows up here.
    qelTkProcessQueues();
}

// ---------------------------------------------------------------------------
// Manager

TEST_P(Menus, TheManagerKeepsABackStackOfClassesWithDifferentTables) {
    qelUIMenuInstance* list = OpenList();
    EXPECT_EQ(s_builds, 1);
    // Asking for the class that is already current does nothing: the same object stays, and the
    // build count stays at 1.
    g_pMenuManager->Open("qelTestListMenu");
    EXPECT_EQ(Current(), list) << "the current class stays";
    EXPECT_EQ(s_builds, 1);
    g_pMenuManager->Open("qelTestOtherList");
    EXPECT_EQ(g_pMenuManager->StackDepth(), 1);
    Current()->m_pNavigator->Focus(0, 0);
    // Back builds the list anew from its class, so the pointer taken at the start is no longer
    // good and Current is asked again.
    g_pMenuManager->Back();
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->GetClassName(), "qelTestListMenu");
    EXPECT_EQ(HighlightedRow(Current()), 0) << "a fresh list starts at row 0";
    EXPECT_EQ(g_pMenuManager->StackDepth(), 0);
    // Pages without tables replace each other: Back skips the first.
    g_pMenuManager->Open("qelTestPageA");
    g_pMenuManager->Open("qelTestPageB");
    // Still 1 and not 2: the list was put on the stack when the first page opened, but that page
    // has no item table and so is not kept when the second replaces it.
    EXPECT_EQ(g_pMenuManager->StackDepth(), 1);
    g_pMenuManager->Back();
    EXPECT_STREQ(Current()->GetClassName(), "qelTestListMenu");
    // With nothing left on the stack, going back from the list closes the menus altogether.
    g_pMenuManager->Back();
    EXPECT_FALSE(g_pMenuManager->IsActive());
    EXPECT_EQ(Current(), nullptr);
}

TEST_P(Menus, AnUnknownClassWarnsAndKeepsTheCurrentMenu) {
    qelUIMenuInstance* list = OpenList();
    // Leaves just the warning from the Open below, so the count can be compared with 1.
    m_system.Forget();
    g_pMenuManager->Open("qelNoSuchMenu");
    EXPECT_EQ(Current(), list);
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    EXPECT_EQ(m_system.Warnings()[0], "qelUIMenuManager::Open: no menu class \"qelNoSuchMenu\"\n");
}

int32 s_yes = 0;
int32 s_no = 0;
void Yes() { s_yes++; }
void No() { s_no++; }
// An answer that closes the menus from inside the prompt, so there must be no return to the list
// that asked.
void YesAndCloseAll() {
    s_yes++;
    g_pMenuManager->CloseAll();
}

TEST_P(Menus, CloseAllOverAConfirmationRunsNeitherAnswerAndUnpauses) {
    s_yes = s_no = 0;
    OpenList();
    // Set by hand after the list is open, so that the zero at the end is the work of CloseAll.
    m_game->m_bPaused = 1;
    g_pMenuManager->ConfirmCallbacks("Sure?", Yes, No);
    EXPECT_STREQ(Current()->GetClassName(), "qelUIConfirmMenuInstance");
    EXPECT_EQ(g_pMenuManager->StackDepth(), 1);
    g_pMenuManager->CloseAll();
    EXPECT_EQ(s_yes + s_no, 0);
    EXPECT_EQ(m_game->m_bPaused, 0);
    EXPECT_EQ(g_pMenuManager->StackDepth(), 0);
}

TEST_P(Menus, AnswersRunTheirFunctionAndRebuildTheMenuThatAsked) {
    struct Case {
        const char* name;
        void (*yes)();
        int32 row;
        int32 yesCount, noCount;
        bool rebuilt;
    };
    // Row 0 is yes and row 1 is no. A prompt given no function for yes calls nothing and still
    // returns to the list.
    const Case cases[] = {
        {"yes", Yes, 0, 1, 0, true},
        {"no", Yes, 1, 0, 1, true},
        {"a yes that closes all", YesAndCloseAll, 0, 1, 0, false},
        {"no function", nullptr, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Ends the list left by the previous case, so that each case starts from a newly built
        // one.
        g_pMenuManager->CloseAll();
        s_yes = s_no = 0;
        OpenList();
        g_pMenuManager->ConfirmCallbacks("Sure?", c.yes, No);
        qelUIMenuInstance* prompt = Current();
        prompt->m_pNavigator->Focus(0, c.row);
        // Once the key is handled the prompt has been replaced, so from here on the current menu
        // is looked up again and the pointer above is not used.
        Key(Rows(prompt)[static_cast<size_t>(c.row)], SELECT_KEY);
        EXPECT_EQ(s_yes, c.yesCount) << c.name;
        EXPECT_EQ(s_no, c.noCount) << c.name;
        EXPECT_EQ(g_pMenuManager->IsActive(), c.rebuilt) << c.name;
        if (c.rebuilt) {
            EXPECT_STREQ(Current()->GetClassName(), "qelTestListMenu") << c.name;
        }
    }
}

TEST_P(Menus, AConfirmationIsNeverNarrowerThanItsMessage) {
    m_system.windowWidth = W;
    m_system.windowHeight = H;
    const char* message = "A question long enough to be wider than half of this screen";
    g_pMenuManager->ConfirmCallbacks(message, Yes, No);
    qelUIMenuInstance* prompt = Current();
    // A label without a parent, made just to measure the message in the font size the expected
    // width is based on. The 32 added below leaves room for the margins, and as no window owns the
    // label it is destroyed by hand.
    QelLabel* probe = QelLabelNewFont(nullptr, 0, message, UI_MenuFontSpec(1.3f));
    const int32 needed = QelLabelTextWidth(probe) + 32;
    probe->Destroy();
    // Guards the test itself: a message that fits into half the screen would prove nothing about
    // the prompt growing with it.
    ASSERT_GT(needed, W / 2);
    EXPECT_GE(prompt->m_pWindow->DisplayRect().w, needed);
}

TEST_P(Menus, ACancelNotificationShowsOnlyCancelAndNeverCallsBack) {
    s_yes = 0;
    OpenList();
    g_pMenuManager->Notify("Lost connection", "The server went away", 1, Yes);
    qelUIMenuInstance* box = Current();
    ASSERT_STREQ(box->GetClassName(), "qelUINotifyMenuInstance");
    std::vector<QelHotBox*> rows = Rows(box);
    ASSERT_EQ(rows.size(), 1u);
    // The variable holds the row plus one, so Cancel sits on grid row 1 even though it is the
    // first and sole entry in Rows.
    EXPECT_EQ(rows[0]->Vars().GetInt("qelUIMenuRowAt"), 2);
    Key(rows[0], SELECT_KEY);
    EXPECT_EQ(s_yes, 0);
    EXPECT_STREQ(Current()->GetClassName(), "qelTestListMenu");
    // With 0 in place of 1 the first row does call the function. A null text is accepted, so a
    // notification may have a title alone.
    g_pMenuManager->Notify("Saved", nullptr, 0, Yes);
    Key(Rows(Current())[0], SELECT_KEY);
    EXPECT_EQ(s_yes, 1);
}

// ---------------------------------------------------------------------------
// Bind prompt

const qelUIBindingRecord JUMP = {0, "+jump"};

// Fills in the two fields these tests need, the kind of event and its key or button code; the rest
// stay as the event's constructor leaves them.
qelInputEvent Event(int32 type, int32 code) {
    qelInputEvent event;
    event.type = type;
    event.code = code;
    return event;
}

TEST_P(Menus, TheBindPromptDisarmsEarlyPressesAndBindsTheNextOne) {
    OpenList();
    g_pMenuManager->BindPrompt("Jump", &JUMP);
    ASSERT_STREQ(Current()->GetClassName(), "qelUIBindPromptMenuInstance");
    ASSERT_NE(g_pUIMenuHooks, nullptr);
    EXPECT_TRUE(g_pUIMenuHooks->BindPromptWaiting());
    // Two command bits, 0x1 and 0x4, already waiting in the game. They must be gone when the
    // prompt has bound its key, or the menu behind it would act on them.
    m_game->m_menuCommands = 0x5;
    // A press 50 after opening comes too early: the event is consumed but disarms the prompt. The
    // next press, 150 after opening, is still refused, because no release came in between.
    m_clock.now += 50;
    EXPECT_TRUE(UI_ProcessEvent(Event(IEV_KEYDOWN, 'j')));
    m_clock.now += 100;
    UI_ProcessEvent(Event(IEV_KEYDOWN, 'j'));
    EXPECT_FALSE(qelActions::IsBound('j', "+jump")) << "disarmed until a release";
    UI_ProcessEvent(Event(IEV_KEYUP, 'j'));
    UI_ProcessEvent(Event(IEV_KEYDOWN, 'j'));
    EXPECT_TRUE(qelActions::IsBound('j', "+jump"));
    EXPECT_EQ(m_game->m_menuCommands, 0u);
    EXPECT_FALSE(g_pUIMenuHooks->BindPromptWaiting());
    EXPECT_STREQ(Current()->GetClassName(), "qelTestListMenu");
}

TEST_P(Menus, TheBindPromptTogglesTheBindingOfAnyNamedKey) {
    struct Case {
        const char* name;
        qelInputEvent press;
        // Kept apart from the event because the two numbers can differ: a mouse button has its own
        // code in the event, which MouseButtonToKey turns into a key number.
        int32 key;
        bool before, after, closes;
    };
    // A key that holds the binding loses it and one that lacks it gains it, and in both cases the
    // prompt closes. A key without a name is consumed but changes nothing, and the prompt goes on
    // waiting.
    const Case cases[] = {
        {"a key holding the binding is unbound", Event(IEV_KEYDOWN, 'j'), 'j', true, false, true},
        {"escape is bound like any key", Event(IEV_KEYDOWN, 27), 27, false, true, true},
        {"a mouse button", Event(IEV_MOUSEDOWN, 3), qelActions::MouseButtonToKey(3), false, true, true},
        {"a key without a name", Event(IEV_KEYDOWN, 250), 250, false, false, false},
    };
    for (const Case& c : cases) {
        g_pMenuManager->CloseAll();
        qelActions::UnbindAll();
        if (c.before) qelActions::Bind(c.key, "+jump");
        OpenList();
        g_pMenuManager->BindPrompt("Jump", &JUMP);
        // Moves past the early period after opening, in which a press would disarm the prompt and
        // not bind.
        m_clock.now += 200;
        EXPECT_TRUE(UI_ProcessEvent(c.press)) << c.name;
        EXPECT_EQ(qelActions::IsBound(c.key, "+jump"), c.after) << c.name;
        EXPECT_EQ(Current()->GetClassName() == std::string("qelTestListMenu"), c.closes) << c.name;
    }
}

TEST_P(Menus, TheBindPromptGivesUpAfterFiveSecondsUnchanged) {
    OpenList();
    g_pMenuManager->BindPrompt("Jump", &JUMP);
    const uint32 start = m_clock.now;
    // One tick before the limit the prompt is still there, and at 5100 it is gone. No input is
    // sent in between: the update alone looks at the clock.
    m_clock.now = start + 5099;
    UI_Update();
    EXPECT_STREQ(Current()->GetClassName(), "qelUIBindPromptMenuInstance");
    m_clock.now = start + 5100;
    UI_Update();
    EXPECT_STREQ(Current()->GetClassName(), "qelTestListMenu");
    EXPECT_FALSE(g_pUIMenuHooks->BindPromptWaiting());
    EXPECT_FALSE(qelActions::IsBound('j', "+jump"));
}

// ---------------------------------------------------------------------------
// A confirmation on screen, answered through the engine's event road

TEST_P(Menus, AConfirmationOverAListIsDrawnAndAnsweredByEngineEvents) {
    m_system.windowWidth = W;
    m_system.windowHeight = H;
    s_yes = s_no = 0;
    OpenList();
    g_pMenuManager->ConfirmCallbacks("Quit the game?", Yes, No);
    Clear(0.2f, 0.3f, 0.45f);
    UI_Draw();
    const std::vector<uint8> pixels = ReadViewport();
    rendertest::SaveReadback(pixels, W, H, "menu_confirm");
    // The prompt's panel darkens the middle of the screen.
    const uint8* middle = &pixels[static_cast<size_t>(((H / 2) * W + W / 2) * 4)];
    // The screen was cleared with 0.45 blue, about 115 of 255, and the third byte of the pixel is
    // blue. Falling below about 95 shows that something darker was drawn over it.
    EXPECT_LT(middle[2], 0.45f * 255.0f - 20.0f);
    // The select key on "$word_yes", pressed and released as the input layer
    // reports it.
    qelInputEvent press;
    press.type = IEV_KEYDOWN;
    press.code = SELECT_KEY;
    // Goes in where the input layer hands its events over and not straight to a row, so the test
    // also needs the prompt to hold the keyboard focus with yes highlighted from the start.
    UI_ProcessEvent(press);
    qelInputEvent release = press;
    release.type = IEV_KEYUP;
    UI_ProcessEvent(release);
    UI_Update();
    EXPECT_EQ(s_yes, 1);
    EXPECT_EQ(s_no, 0);
    ASSERT_TRUE(g_pMenuManager->IsActive());
    EXPECT_STREQ(Current()->GetClassName(), "qelTestListMenu");
    EXPECT_EQ(HighlightedRow(Current()), 0);
    // One build when the list was opened and one when the answer returned to it.
    EXPECT_EQ(s_builds, 2) << "the list was built again";
}

#ifdef QEL_GAME_PACKAGE
// A plain test without the menu fixture, so it brings the package system up and shuts it down by
// itself. It exists just in builds that name a game package.
TEST(MenuData, TheGamePackageHoldsTheMenuSoundsAndTexts) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    for (const char* name : {UI_MENU_SELECT_SOUND, UI_MENU_MOVE_SOUND}) EXPECT_TRUE(g_pPakFile->FileExists(name)) << name;
    void* data = nullptr;
    // The file is read into a buffer the caller has to free. The text is copied out first, and a
    // missing or empty file becomes an empty string, which the assertion below reports.
    const int32 length = g_pPakFile->OpenFile("localization/loc_english.txt", &data, g_tagFile);
    const std::string text = length > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(length)) : "";
    if (data) QEL_FREE(data);
    // Shut down before the first assertion that can end the test, so a failure does not leave the
    // package open for later tests.
    g_pPakFile->Shutdown();
    ASSERT_FALSE(text.empty());
    for (const char* key : {"word_yes", "word_no", "word_ok", "word_cancel", "word_exit", "word_select",
                            "binding_prompt", "binding_wait5", "binding_unbind"}) {
        // The newline in front and the equals sign behind make this match a whole key at the start
        // of a line, so a longer key that contains the name, or the name inside some text, does
        // not count.
        EXPECT_NE(text.find(std::string("\n") + key + " = \""), std::string::npos) << key;
    }
}
#endif

}  // namespace menuFrameworkTest
