// The GUI's event routing: engine input events become toolkit driver
// events, and the grab, motion-report and user-interface-active flags follow
// whether any toolkit window exists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/actions.h"
#include "core/memHeap.h"
#include "core/session.h"
#include "system/input.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiDriver.h"

namespace uiRoutingTest {

class NumLockInput : public qelInput {
public:
    bool IsNumLockOff() override { return numLockOff; }
    bool numLockOff = true;
};

class PromptHooks : public qelUIMenuHooks {
public:
    void UpdateCurrentMenu() override { updates++; }
    bool BindPromptWaiting() override { return waiting; }
    void BindPromptInput(const qelInputEvent& event) override { raw.push_back(event.type); }
    bool waiting = false;
    int updates = 0;
    std::vector<int32> raw;
};

struct KeySeen {
    int32 symbol;
    int32 character;
};

class UIRouting : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qelHeap::BlockCount(g_tagUI), 0);
        m_savedInput = g_pInput;
        m_savedHooks = g_pUIMenuHooks;
        g_pUIMenuHooks = nullptr;
        g_pInput = &m_input;
        ASSERT_TRUE(UI_Init());
        UI_GetDriver()->SetDisplaySize(1280, 720);
    }
    void TearDown() override {
        g_pUIMenuHooks = m_savedHooks;
        qelActions::UnbindAll();
        UI_SetPadPointer(true);
        UI_Shutdown();
        g_pInput = m_savedInput;
        EXPECT_EQ(qelHeap::BlockCount(g_tagUI), 0) << "GUI blocks left behind";
    }

    qelTkWindow* OpenWindow() {
        qelTkWindow* window = qelTkWindow::New(UI_GetDriver(), 0);
        window->SetGeometry(100, 100, 200, 150);
        window->ShowWindow();
        window->Events().Add("key-down", [](const qelTkEvent& event) {
            static_cast<std::vector<KeySeen>*>(event.Ptr(1))->push_back({event.Int(2), event.Int(4)});
        }, "%p", &m_keys);
        window->Events().Add("mouse-button-down", [](const qelTkEvent& event) {
            static_cast<std::vector<KeySeen>*>(event.Ptr(1))->push_back({-event.Int(2), 0});
        }, "%p", &m_clicks);
        return window;
    }

    static bool Send(int32 type, int32 code, int32 x = 0, int32 y = 0, int32 extra = 0) {
        qelInputEvent event;
        event.type = type;
        event.code = code;
        event.x = x;
        event.y = y;
        event.extra = extra;
        return UI_ProcessEvent(event);
    }

    NumLockInput m_input;
    qelInput* m_savedInput = nullptr;
    qelUIMenuHooks* m_savedHooks = nullptr;
    std::vector<KeySeen> m_keys;
    std::vector<KeySeen> m_clicks;
};

TEST_F(UIRouting, TheFlagsFollowWhetherAWindowExists) {
    m_input.m_bGrabMouse = false;
    m_input.m_bUICursor = true;
    g_pSession->m_bUIActive = true;
    EXPECT_FALSE(Send(IEV_MOUSEDOWN, 1, 150, 150));
    EXPECT_TRUE(m_input.m_bGrabMouse);
    EXPECT_FALSE(m_input.m_bUICursor);
    EXPECT_FALSE(g_pSession->m_bUIActive);

    qelTkWindow* window = OpenWindow();
    EXPECT_TRUE(Send(IEV_MOUSEDOWN, 1, 150, 150)) << "a press inside a window is the GUI's";
    EXPECT_FALSE(m_input.m_bGrabMouse);
    EXPECT_TRUE(m_input.m_bUICursor);
    EXPECT_TRUE(g_pSession->m_bUIActive);
    EXPECT_FALSE(Send(IEV_MOUSEDOWN, 1, 10, 10)) << "a press outside every window goes on to the game";
    EXPECT_FALSE(Send(IEV_KEYDOWN, 'x')) << "a key is posted, but only a global binding takes it";
    ASSERT_EQ(m_keys.size(), 1u);
    EXPECT_EQ(m_keys[0].symbol, 'x');

    // A window closed by its own key handler is detached at the next
    // update: until then the game's keys stay away.
    window->Events().Add("key-down", [](const qelTkEvent& event) {
        if (event.Int(1) == 27) static_cast<qelTkWindow*>(event.GetSelf())->Close();
    });
    Send(IEV_KEYDOWN, 27);
    EXPECT_TRUE(UI_HasOpenWindow());
    UI_Update();
    EXPECT_FALSE(UI_HasOpenWindow());
}

TEST_F(UIRouting, EventsTheToolkitNeverSees) {
    OpenWindow();
    EXPECT_FALSE(Send(IEV_CHAR, 'a')) << "text input";
    EXPECT_FALSE(Send(IEV_MOUSEDOWN, 8, 150, 150)) << "button 8";
    EXPECT_FALSE(Send(IEV_GAMEPADAXIS, 0)) << "controller axes";
    EXPECT_FALSE(Send(IEV_KEYDOWN, 'A'));
    EXPECT_TRUE(m_clicks.empty());
    EXPECT_TRUE(m_keys.empty()) << "the key \"A\" (65) posts nothing";
}

TEST_F(UIRouting, TheBindPromptTakesEveryEventRaw) {
    OpenWindow();
    PromptHooks hooks;
    hooks.waiting = true;
    g_pUIMenuHooks = &hooks;
    EXPECT_TRUE(Send(IEV_KEYDOWN, 'q'));
    EXPECT_TRUE(Send(IEV_CHAR, 'q'));
    EXPECT_TRUE(Send(IEV_MOUSEDOWN, 1, 5, 5));
    EXPECT_EQ(hooks.raw, (std::vector<int32>{IEV_KEYDOWN, IEV_CHAR, IEV_MOUSEDOWN}));
    EXPECT_TRUE(m_keys.empty() && m_clicks.empty()) << "the toolkit sees none of them";
    UI_Update();
    EXPECT_EQ(hooks.updates, 1);
}

TEST_F(UIRouting, KeysReachTheWindowTranslated) {
    OpenWindow();
    struct Case {
        const char* name;
        bool numLockOff;
        int32 key;
        KeySeen expected;
    } cases[] = {
        {"keypad 5, num lock off", true, 292, {'5', '5'}},
        {"keypad 5, num lock on", false, 292, {261, 0}},
        {"keypad enter, num lock off", true, 287, {13, 13}},
        {"keypad period, num lock on", false, 298, {266, 0}},
        {"shift+a is a", true, 'a', {'a', 'a'}},
        {"f1", true, 257, {282, 0}},
        {"delete", true, 275, {127, 127}},
        {"up", true, 281, {273, 0}},
    };
    for (const Case& c : cases) {
        m_keys.clear();
        m_input.numLockOff = c.numLockOff;
        Send(IEV_KEYDOWN, c.key);
        Send(IEV_KEYUP, c.key);
        ASSERT_EQ(m_keys.size(), 1u) << c.name;
        EXPECT_EQ(m_keys[0].symbol, c.expected.symbol) << c.name;
        EXPECT_EQ(m_keys[0].character, c.expected.character) << c.name;
    }
}

// A key types its unshifted character; the system's text for the same
// press (Shift applied) replaces it, while the text event still goes on to
// the game.
TEST_F(UIRouting, TheTextEnteredForAKeyReplacesItsCharacterInATextBox) {
    struct Step {
        int32 type;
        int32 code;
    };
    struct Case {
        const char* name;
        bool readOnly;
        std::vector<Step> steps;
        const char* expected;
    } cases[] = {
        {"shift+minus", false, {{IEV_KEYDOWN, '-'}, {IEV_CHAR, '_'}, {IEV_KEYUP, '-'}}, "_"},
        {"shift+a", false, {{IEV_KEYDOWN, 'a'}, {IEV_CHAR, 'A'}, {IEV_KEYDOWN, 'b'}, {IEV_CHAR, 'b'}}, "Ab"},
        {"a key alone keeps its character", false, {{IEV_KEYDOWN, 'a'}, {IEV_KEYDOWN, '1'}}, "a1"},
        {"text without a key types nothing", false, {{IEV_CHAR, 'Z'}}, ""},
        {"one text per key", false, {{IEV_KEYDOWN, 'a'}, {IEV_CHAR, 'A'}, {IEV_CHAR, 'B'}}, "A"},
        {"a key in between", false, {{IEV_KEYDOWN, 'a'}, {IEV_KEYDOWN, 279}, {IEV_CHAR, 'A'}}, "a"},
        {"the lead byte of a longer character", false, {{IEV_KEYDOWN, '1'}, {IEV_CHAR, -61}}, "1"},
        {"a control character", false, {{IEV_KEYDOWN, 'x'}, {IEV_CHAR, 9}}, "x"},
        {"read only", true, {{IEV_KEYDOWN, 'a'}, {IEV_CHAR, 'A'}}, ""},
    };
    qelTkWindow* window = OpenWindow();
    UI_Update();
    ASSERT_EQ(qelTkFocusedWindow(), window);
    for (const Case& c : cases) {
        qelTkTextbox* box = qelTkTextbox::New(window, c.readOnly ? QEL_TK_TEXTBOX_READONLY : 0, nullptr);
        ASSERT_TRUE(box->Focus()) << c.name;
        for (const Step& step : c.steps) {
            const bool taken = Send(step.type, step.code);
            if (step.type == IEV_CHAR) EXPECT_FALSE(taken) << c.name << ": text input goes on to the game";
        }
        EXPECT_STREQ(box->GetText(), c.expected) << c.name;
        box->Destroy();
    }
}

TEST_F(UIRouting, AControllerButtonClicksOnlyWhenBoundToSelectWithThePadPointer) {
    OpenWindow();
    qelActions::Bind(316 + 2, "*menu_select");
    m_input.m_mouseX = 150;
    m_input.m_mouseY = 160;
    UI_SetPadPointer(true);
    EXPECT_TRUE(Send(IEV_GAMEPADDOWN, 2)) << "a left click at the pointer, inside the window";
    Send(IEV_GAMEPADUP, 2);
    EXPECT_EQ(m_clicks.size(), 1u);
    EXPECT_TRUE(m_keys.empty());

    UI_SetPadPointer(false);
    EXPECT_FALSE(m_input.m_bControllerCursor) << "the input layer keeps a copy";
    EXPECT_FALSE(Send(IEV_GAMEPADDOWN, 2));
    EXPECT_FALSE(Send(IEV_GAMEPADDOWN, 5)) << "an unbound button";
    ASSERT_EQ(m_keys.size(), 2u);
    EXPECT_EQ(m_keys[0].symbol, 369 + 2);
    EXPECT_EQ(m_keys[1].symbol, 369 + 5);
    EXPECT_EQ(m_keys[1].character, 0);
    EXPECT_EQ(m_clicks.size(), 1u);
}

TEST_F(UIRouting, ADelayHoldsTheServiceBackUntilItsDeadline) {
    OpenWindow();
    UI_Delay(60000);
    EXPECT_TRUE(UI_DelayPending());
    EXPECT_FALSE(Send(IEV_MOUSEDOWN, 1, 150, 150));
    EXPECT_TRUE(m_clicks.empty());
    UI_Delay(0);
    EXPECT_TRUE(Send(IEV_MOUSEDOWN, 1, 150, 150));
    EXPECT_FALSE(UI_DelayPending());
}

// Both tables row by row, each row's numbers as the tables list them.
TEST(UIKeyTables, EngineKeysToToolkitSymbolsAndBack) {
    NumLockInput input;
    input.numLockOff = false;
    qelInput* saved = g_pInput;
    g_pInput = &input;
    struct Row {
        int32 key, symbol, character;
    };
    std::vector<Row> rows = {
        {8, 8, 8},       {9, 9, 9},       {13, 13, 13},    {27, 27, 27},    {256, 301, 0},   {269, 355, 0},
        {270, 302, 0},   {271, 19, 19},   {272, 277, 0},   {273, 278, 0},   {274, 280, 0},   {275, 127, 127},
        {276, 279, 0},   {277, 281, 0},   {278, 275, 0},   {279, 276, 0},   {280, 274, 0},   {281, 273, 0},
        {282, 300, 0},   {283, 267, 0},   {287, 271, 0},   {288, 257, 0},   {296, 265, 0},   {297, 256, 0},
        {298, 266, 0},   {299, 306, 0},   {300, 304, 0},   {301, 308, 0},   {302, 305, 0},   {303, 303, 0},
        {304, 307, 0},   {257, 282, 0},   {268, 293, 0},
    };
    for (int32 k = 32; k <= 64; k++) rows.push_back({k, k, k});
    for (int32 k = 91; k <= 122; k++) rows.push_back({k, k, k});
    for (const Row& row : rows) {
        int32 symbol = -1;
        int32 character = -1;
        UI_KeyToToolkit(row.key, &symbol, &character);
        EXPECT_EQ(symbol, row.symbol) << "key " << row.key;
        EXPECT_EQ(character, row.character) << "key " << row.key;
        EXPECT_EQ(UI_KeyFromToolkit(row.symbol), row.key) << "symbol " << row.symbol;
    }
    for (int32 key : {10, 12, 14, 26, 28, 31, 65, 90, 123, 255, 305, 306, 307, 320}) {
        int32 symbol = -1;
        int32 character = -1;
        UI_KeyToToolkit(key, &symbol, &character);
        EXPECT_EQ(symbol, 0) << "key " << key;
        EXPECT_EQ(character, 0) << "key " << key;
    }
    for (int32 button = 0; button <= 16; button++) EXPECT_EQ(UI_KeyFromToolkit(369 + button), 316 + button);
    EXPECT_EQ(UI_KeyFromToolkit(272), 0);
    EXPECT_EQ(UI_KeyFromToolkit(386), 0);
    EXPECT_EQ(UI_KeyFromToolkit(65), 0);
    g_pInput = saved;
}

}  // namespace uiRoutingTest
