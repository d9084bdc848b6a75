// The console: scroll-back, opening and closing, editing, history,
// completion, key repeat on a fake clock, paste and drawing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/console.h"
#include "core/consoleCanvas.h"
#include "core/cvar.h"
#include "core/session.h"
#include "core/sessionLocal.h"
#include "support/recordingSystem.h"
#include "system/input.h"
#include "system/timer.h"

namespace consoleTest {

// Arguments of every test_console run, in order. It is a global and outlives each test, so the
// fixture's constructor empties it.
std::vector<std::string> s_ran;

void Test_Console_f() { s_ran.push_back(Cmd_Argv(1)); }
qelCommand s_consoleCommand("test_console", Test_Console_f);

// Stands in for the live modifier state. The device argument is ignored, and a flag stays set
// until the test clears it, so it also affects later key events that carry no modifiers of their
// own.
class FakeInput : public qelInput {
public:
    bool IsShiftDown(int32) override { return shift; }
    bool IsCtrlDown(int32) override { return ctrl; }
    bool IsCapsLockOn() override { return caps; }
    bool shift = false;
    bool ctrl = false;
    bool caps = false;
};

// Time stands still until a test assigns now, which makes the repeat delay exact to the
// millisecond.
class FakeClock : public qelTimer {
public:
    int64 GetMS() override { return now; }
    int64 now = 1000;
};

// Hands out the test's own pointer. Null means that there is nothing to paste.
class ClipboardSystem : public RecordingSystem {
public:
    const char* GetClipboardText() override { return clipboard; }
    const char* clipboard = nullptr;
};

// Records what the console draws; every character is 8 pixels wide.
class RecordingCanvas : public qelConsoleCanvas {
public:
    // Quads and texts share one list, so their drawing order can be checked. The empty string is
    // the only mark of a quad, so an empty text would be counted as one.
    struct Item {
        std::string text;  // empty for a quad
        float x, y, width, height;
        qelColor4b color;
    };

    void Begin(float width, float height) override { begun++; }
    void Quad(float x, float y, float width, float height, const qelColor4b& color) override {
        items.push_back({"", x, y, width, height, color});
    }
    void Flush() override { flushes++; }
    void Text(qelFont*, const char* text, float x, float y, const qelColor4b& color) override {
        items.push_back({text, x, y, 0, 0, color});
    }
    // A limit from 1 to length - 1 measures only that many leading characters; 0, a negative or a
    // larger limit measures the whole text. For "abc", limit 2 gives 16 and limit 0 gives 24.
    float TextWidth(qelFont*, const char* text, int32 limit) override {
        const int32 length = static_cast<int32>(std::string(text).size());
        return 8.0f * static_cast<float>(limit > 0 && limit < length ? limit : length);
    }

    // Finds the first exact match in drawing order. The pointer leads into items, so clearing the
    // list or drawing again can invalidate it.
    const Item* FindText(const std::string& text) const {
        for (const Item& item : items) {
            if (item.text == text) return &item;
        }
        return nullptr;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Item& item : items) {
            if (!item.text.empty()) texts.push_back(item.text);
        }
        return texts;
    }
    int32 QuadCount() const {
        int32 count = 0;
        for (const Item& item : items) count += item.text.empty() ? 1 : 0;
        return count;
    }

    std::vector<Item> items;
    int32 begun = 0;
    int32 flushes = 0;
};

// Each test gets a fresh console driven through fake input, clock and canvas. Tests that go
// through g_console instead work on a global whose state lasts from one test to the next.
struct Console : testing::Test {
    // The member initialisers run before this body, so savedInput and savedTimer already hold the
    // previous pointers when the globals are replaced here.
    Console() {
        g_pInput = &input;
        g_pTimer = &clock;
        console->Init();
        console->SetCanvas(&canvas);
        s_ran.clear();
    }
    // This body runs before the members are destroyed, so the globals stop pointing at the fakes
    // while those still exist. Cvars are global too: the values set here are the ones that the
    // other tests start from, such as the 500 ms repeat delay.
    ~Console() override {
        g_pInput = savedInput;
        g_pTimer = savedTimer;
        Cmd_ExecuteString("con_stickySpeed 500; con_showfps 0; con_alwaysShowConsole 0", 0);
    }

    // The fifth value, the modifiers, is 0 and so lacks KEYMOD_CARRIED: the console then goes by
    // the flags in FakeInput. Without a matching Up the key counts as held and later Update calls
    // may repeat it.
    bool Down(int32 code) { return console->ProcessInput(qelInputEvent{IEV_KEYDOWN, code, 0, 0, 0, -1}); }
    bool Up(int32 code) { return console->ProcessInput(qelInputEvent{IEV_KEYUP, code, 0, 0, 0, -1}); }
    void Tap(int32 code) {
        Down(code);
        Up(code);
    }
    // Each character is sent as its own key code, so an underscore arrives as '_' and not as shift
    // with '-'. The cast keeps bytes above 127 from turning into negative codes where char is
    // signed.
    void Type(const std::string& text) {
        for (char c : text) Tap(static_cast<unsigned char>(c));
    }
    // The backquote key toggles the console, so pressing it without this check would close one
    // that is already open.
    void Open() {
        if (!console->IsShown()) Tap(KEY_BACKQUOTE);
    }
    void Submit(const std::string& text) {
        Type(text);
        Tap(KEY_ENTER);
    }
    // Counts back from 0, the newest line. The placeholder makes a missing line a plain failed
    // comparison, since a std::string must not be built from null.
    std::string Newest(int32 n) const { return console->NewestLine(n) ? console->NewestLine(n)->text : "<none>"; }

    qelInput* savedInput = g_pInput;
    qelTimer* savedTimer = g_pTimer;
    FakeInput input;
    FakeClock clock;
    ClipboardSystem system;
    RecordingCanvas canvas;
    // Declared last and therefore destroyed first, while the canvas whose address it was given is
    // still alive.
    std::unique_ptr<qelConsole> console = std::make_unique<qelConsole>();
};

TEST_F(Console, PrintMakesOneLinePerLineFeedPiece) {
    // The line feed at the end closes "three" and does not start an empty fourth line.
    console->Print(COLOR_PRINT, "one\ntwo\nthree\n");
    EXPECT_EQ(console->LineCount(), 3);
    EXPECT_EQ(Newest(0), "three");
    EXPECT_EQ(Newest(2), "one");
    // Leading and doubled line feeds do make empty lines: the pieces are "", "after", "" and
    // "end", which takes the count from 3 to 7.
    console->Print(COLOR_WARNING, "\nafter\n\nend");
    EXPECT_EQ(console->LineCount(), 7);
    EXPECT_EQ(Newest(3), "");
    EXPECT_EQ(Newest(2), "after");
    EXPECT_EQ(Newest(1), "");
    EXPECT_EQ(Newest(0), "end");
    EXPECT_EQ(console->NewestLine(0)->color.b, 0);

    // A line holds 511 characters. The 600 split into 511 kept, one lost at the break and 88 on
    // the next line.
    console->Print(COLOR_PRINT, std::string(600, 'x').c_str());
    EXPECT_EQ(Newest(1), std::string(511, 'x'));
    EXPECT_EQ(Newest(0), std::string(88, 'x'));  // the 512th character is dropped
}

TEST_F(Console, RingKeepsTheNewest1024LinesAndScrollingStopsAtTheOldest) {
    for (int i = 0; i < 1030; i++) console->Print(COLOR_PRINT, ("line " + std::to_string(i) + "\n").c_str());
    EXPECT_EQ(console->LineCount(), 1024);
    EXPECT_EQ(Newest(0), "line 1029");
    EXPECT_EQ(Newest(1023), "line 6");
    EXPECT_EQ(console->NewestLine(1024), nullptr);
    Open();
    for (int i = 0; i < 1100; i++) Down(KEY_PAGEUP);
    // The offset may equal the line count, one more than the largest valid index, and goes no
    // further.
    EXPECT_EQ(console->ScrollOffset(), 1024);
    console->ProcessInput(qelInputEvent{IEV_MOUSEDOWN, MOUSE_WHEEL_UP, 0, 0, 0, -1});
    EXPECT_EQ(console->ScrollOffset(), 1024);
    console->ProcessInput(qelInputEvent{IEV_MOUSEDOWN, MOUSE_WHEEL_DOWN, 0, 0, 0, -1});
    // Wheel and page keys both move by one line: one wheel step and this press take 1024 down to
    // 1022.
    Down(KEY_PAGEDOWN);
    EXPECT_EQ(console->ScrollOffset(), 1022);
    for (int i = 0; i < 1100; i++) Down(KEY_PAGEDOWN);
    EXPECT_EQ(console->ScrollOffset(), 0);
}

TEST_F(Console, BackquoteOpensAndShownConsoleTakesOnlyKeyPresses) {
    // Gamepad events carry device 0 and all others -1, as in the fixture's helpers.
    auto offer = [&](int32 type, int32 code) {
        const bool pad = type == IEV_GAMEPADDOWN || type == IEV_GAMEPADUP;
        return console->ProcessInput(qelInputEvent{type, code, 0, 0, 0, pad ? 0 : -1});
    };
    EXPECT_FALSE(offer(IEV_KEYDOWN, 'a'));
    EXPECT_FALSE(offer(IEV_MOUSEDOWN, MOUSE_WHEEL_UP));
    EXPECT_FALSE(offer(IEV_KEYUP, KEY_BACKQUOTE));
    EXPECT_TRUE(offer(IEV_KEYDOWN, KEY_BACKQUOTE));
    ASSERT_TRUE(console->IsShown());

    EXPECT_TRUE(offer(IEV_KEYDOWN, 'a'));
    EXPECT_TRUE(offer(IEV_KEYDOWN, KEY_F1));
    // Releases are refused even while the console is shown, so a caller that passes refused events
    // on still sees the key go up.
    EXPECT_FALSE(offer(IEV_KEYUP, 'a'));
    EXPECT_FALSE(offer(IEV_CHAR, 'a'));
    EXPECT_FALSE(offer(IEV_GAMEPADDOWN, 0));
    EXPECT_FALSE(offer(IEV_GAMEPADUP, 0));
    EXPECT_FALSE(offer(IEV_MOUSE, 3));
    EXPECT_FALSE(offer(IEV_MOUSEDOWN, MOUSE_LEFT));
    EXPECT_TRUE(offer(IEV_MOUSEDOWN, MOUSE_WHEEL_DOWN));
    // F1 was taken but typed nothing, and the IEV_CHAR event added no second 'a'.
    EXPECT_EQ(console->Input(), std::string("a"));

    EXPECT_TRUE(offer(IEV_KEYDOWN, KEY_BACKQUOTE));
    EXPECT_FALSE(console->IsShown());
}

TEST_F(Console, EditingKeysMoveTheCursorAndChangeTheLine) {
    Open();
    Type("hllo");
    Down(KEY_HOME);
    // Home and one step right put the cursor at 1, behind the 'h'. The 'e' goes in there and moves
    // the cursor to 2.
    Down(KEY_RIGHT);
    Type("e");
    EXPECT_EQ(console->Input(), std::string("hello"));
    EXPECT_EQ(console->Cursor(), 2);
    Down(KEY_END);
    EXPECT_EQ(console->Cursor(), 5);
    Down(KEY_RIGHT);
    EXPECT_EQ(console->Cursor(), 5);
    Down(KEY_DELETE);  // nothing at the cursor
    Down(KEY_BACKSPACE);
    EXPECT_EQ(console->Input(), std::string("hell"));
    // At position 0 both Left and Backspace have no effect, while Delete removes the character at
    // the cursor, here the 'h'.
    Down(KEY_HOME);
    Down(KEY_LEFT);
    Down(KEY_BACKSPACE);
    EXPECT_EQ(console->Cursor(), 0);
    Down(KEY_DELETE);
    EXPECT_EQ(console->Input(), std::string("ell"));
    Down(KEY_F1);   // codes above 122 never type
    Down(KEY_ESCAPE);
    Down(123);
    EXPECT_EQ(console->Input(), std::string("ell"));
}

TEST_F(Console, ShiftAndCapsLockChooseTheCharacter) {
    // Caps lock and shift cancel each other out on letters. Caps lock leaves digits alone, and
    // code 60 with shift gives a space.
    struct Case {
        bool caps;
        bool shift;
        int32 code;
        char typed;
    } cases[] = {{true, false, 'a', 'A'}, {true, true, 'a', 'a'},  {false, true, 'z', 'Z'},
                 {false, true, '5', '%'}, {false, true, '1', '!'},  {false, true, '0', ')'},
                 {true, false, '5', '5'}, {false, true, 60, ' '},   {false, true, '/', '?'},
                 {false, true, '\'', '"'}, {false, true, '[', '{'}, {false, false, '[', '['}};
    Open();
    for (const Case& c : cases) {
        input.caps = c.caps;
        input.shift = c.shift;
        Down(c.code);
        ASSERT_EQ(console->Input()[0], c.typed) << c.code << " caps " << c.caps << " shift " << c.shift;
        input.shift = false;
        // Empties the line again, so that Input()[0] is the character of the next case.
        Down(KEY_BACKSPACE);
    }
}

// An event that carries its modifiers is typed by them, whatever the input
// object reports by the time the event is handled.
TEST_F(Console, ModifiersCarriedByAKeyEventWinOverTheLiveState) {
    struct Case {
        int32 carried;
        bool liveShift, liveCaps;
        int32 code;
        char typed;
    } cases[] = {{KEYMOD_SHIFT, false, false, '-', '_'},
                 {0, true, true, '-', '-'},
                 {KEYMOD_CAPSLOCK, false, false, 'q', 'Q'},
                 {KEYMOD_CAPSLOCK | KEYMOD_SHIFT, false, true, 'q', 'q'},
                 {0, true, false, 'q', 'q'}};
    Open();
    for (const Case& c : cases) {
        input.shift = c.liveShift;
        input.caps = c.liveCaps;
        // KEYMOD_CARRIED alone says that the event's modifiers count, even if no other bit is set.
        // In the second case it carries none, so '-' stays '-' although live shift and caps lock
        // are both on.
        console->ProcessInput(qelInputEvent{IEV_KEYDOWN, c.code, 0, 0, KEYMOD_CARRIED | c.carried, -1});
        ASSERT_EQ(console->Input()[0], c.typed) << c.code << " carried " << c.carried;
        input.shift = input.caps = false;
        Down(KEY_BACKSPACE);
    }

    // Control held with v pastes, as the event says.
    system.clipboard = "pasted";
    console->ProcessInput(qelInputEvent{IEV_KEYDOWN, 'v', 0, 0, KEYMOD_CARRIED | KEYMOD_CTRL, -1});
    EXPECT_STREQ(console->Input(), "pasted");
    // The reverse case: control is down live but the event does not carry it, so 'v' is typed and
    // not pasted.
    input.ctrl = true;
    console->ProcessInput(qelInputEvent{IEV_KEYDOWN, 'v', 0, 0, KEYMOD_CARRIED, -1});
    input.ctrl = false;
    EXPECT_STREQ(console->Input(), "pastedv");
}

TEST_F(Console, TypingStopsAt511ButAPasteGoesInWhole) {
    Open();
    Type(std::string(600, 'x'));
    EXPECT_EQ(std::string(console->Input()).size(), 511u);

    system.clipboard = "pasted";
    input.ctrl = true;
    Down(KEY_HOME);
    Down('v');
    input.ctrl = false;
    // The paste goes in at the cursor, here the start, and ignores the typing limit: 6 + 511 = 517
    // characters. The cursor then jumps to the end of the line, not to the end of the pasted part.
    EXPECT_EQ(std::string(console->Input()), "pasted" + std::string(511, 'x'));
    EXPECT_EQ(console->Cursor(), 517);  // the end of the line

    system.clipboard = nullptr;  // nothing to paste
    input.ctrl = true;
    Down('v');
    input.ctrl = false;
    EXPECT_EQ(std::string(console->Input()).size(), 517u);
}

TEST_F(Console, EnterRunsTheLineAndKeepsItInHistoryAndScrollback) {
    Open();
    Submit("test_console hello");
    EXPECT_EQ(s_ran, std::vector<std::string>{"hello"});
    EXPECT_EQ(Newest(0), "test_console hello");
    EXPECT_EQ(console->NewestLine(0)->color.r, 192);
    EXPECT_EQ(console->HistoryCount(), 1);
    EXPECT_EQ(console->Input(), std::string(""));

    const int32 lines = console->LineCount();
    Tap(KEY_ENTER);  // empty line
    Type("test_console again");
    // With the cursor at 0, Enter neither runs, echoes nor stores the line, and the text stays in
    // place.
    Down(KEY_HOME);
    Tap(KEY_ENTER);  // cursor at the start
    EXPECT_EQ(s_ran.size(), 1u);
    EXPECT_EQ(console->LineCount(), lines);
    EXPECT_EQ(console->HistoryCount(), 1);
    EXPECT_EQ(console->Input(), std::string("test_console again"));
}

TEST_F(Console, HistoryRecallsNewestFirstBackAndWrapsForward) {
    Open();
    Down(KEY_UP);
    EXPECT_EQ(console->Input(), std::string(""));  // nothing kept yet
    for (const char* line : {"one", "two", "three"}) Submit(line);
    Down(KEY_UP);
    EXPECT_EQ(console->Input(), std::string("three"));
    EXPECT_EQ(console->Cursor(), 5);
    Down(KEY_UP);
    EXPECT_EQ(console->Input(), std::string("two"));
    Down(KEY_DOWN);
    EXPECT_EQ(console->Input(), std::string("three"));
    // "three" is the newest entry, so a further step forward wraps round to the oldest.
    Down(KEY_DOWN);
    EXPECT_EQ(console->Input(), std::string("one"));

    // Reopening starts over: the first forward step shows the second oldest.
    Tap(KEY_BACKQUOTE);
    Tap(KEY_BACKQUOTE);
    Down(KEY_DOWN);
    EXPECT_EQ(console->Input(), std::string("two"));
}

TEST_F(Console, HistoryKeepsTheNewest16Lines) {
    Open();
    // h0 to h16 are 17 lines, so h0 falls out and h1 becomes the oldest.
    for (int i = 0; i < 17; i++) Submit("h" + std::to_string(i));
    EXPECT_EQ(console->HistoryCount(), 16);
    Down(KEY_UP);
    EXPECT_EQ(console->Input(), std::string("h16"));
    Down(KEY_DOWN);  // past the last entry: the oldest kept
    EXPECT_EQ(console->Input(), std::string("h1"));
}

TEST_F(Console, TabCyclesCvarsThenCommandsAndRecomputesAfterAnEdit) {
    Open();
    Type("con_s");
    Tap(KEY_TAB);
    EXPECT_EQ(console->Input(), std::string("con_showfps"));
    EXPECT_EQ(console->Cursor(), 11);
    // The second Tab goes on through the matches for the typed "con_s"; it does not search again
    // for the completed name. Only an edit starts a new search.
    Tap(KEY_TAB);
    EXPECT_EQ(console->Input(), std::string("con_stickySpeed"));
    Tap(KEY_TAB);
    EXPECT_EQ(console->Input(), std::string("con_showfps"));

    for (int i = 0; i < 11; i++) Down(KEY_BACKSPACE);
    Type("listb");
    Tap(KEY_TAB);
    EXPECT_EQ(console->Input(), std::string("listbinds"));

    // "cl" names cvars (cl_maxfps, ...) and the command "clear": the cvars
    // come first, then the command, then the cycle starts over.
    for (int i = 0; i < 9; i++) Down(KEY_BACKSPACE);
    Type("cl");
    std::vector<std::string> cycle;
    // The bound ends the loop even if the cycle never comes back to its first match.
    for (int i = 0; i < 50; i++) {
        Tap(KEY_TAB);
        if (!cycle.empty() && console->Input() == cycle.front()) break;
        cycle.push_back(console->Input());
    }
    ASSERT_GE(cycle.size(), 3u);
    EXPECT_EQ(cycle.front(), "cl_maxfps");
    EXPECT_EQ(cycle.back(), "clear");
    for (size_t i = 0; i + 1 < cycle.size(); i++) EXPECT_EQ(cycle[i].rfind("cl_", 0), 0u) << cycle[i];

    // Backspace deletes to the left of the cursor, so starting from the end the line is empty once
    // the cursor reaches 0.
    Down(KEY_END);
    while (console->Cursor() > 0) Down(KEY_BACKSPACE);
    Type("zzz_nothing");
    Tap(KEY_TAB);
    Tap(KEY_TAB);
    EXPECT_EQ(console->Input(), std::string("zzz_nothing"));
    EXPECT_NE(system.All().find("con_stickySpeed\n"), std::string::npos);  // matches are printed
}

TEST_F(Console, HeldKeyRepeatsAtTheTickRateAfterTheStickyDelay) {
    Open();
    Type("abcdefgh");
    // With the delay at 500, a press at 2000 may repeat from 2500 on. The Update that notices this
    // only switches repeating on; each later Update deletes one character, with no further wait on
    // the clock.
    clock.now = 2000;
    Down(KEY_BACKSPACE);
    EXPECT_EQ(console->Input(), std::string("abcdefg"));
    clock.now = 2499;
    console->Update();
    EXPECT_EQ(console->Input(), std::string("abcdefg"));
    clock.now = 2500;
    console->Update();  // starts repeating
    EXPECT_EQ(console->Input(), std::string("abcdefg"));
    console->Update();
    console->Update();
    EXPECT_EQ(console->Input(), std::string("abcde"));
    Up(KEY_BACKSPACE);
    console->Update();
    EXPECT_EQ(console->Input(), std::string("abcde"));

    Cmd_ExecuteString("con_stickySpeed -5", 0);  // counts as 0
    // The press moves the cursor from 5 to 4, the first Update starts the repeat and the second
    // moves it to 3.
    Down(KEY_LEFT);
    console->Update();
    console->Update();
    EXPECT_EQ(console->Cursor(), 3);
    Up(KEY_LEFT);

    // Shift held: no repeat.
    input.shift = true;
    // The cursor is at 3, so the press removes 'c'. Shift is released before the updates and there
    // is still no repeat, so shift at the time of the press decides.
    Down(KEY_BACKSPACE);
    input.shift = false;
    console->Update();
    console->Update();
    EXPECT_EQ(console->Input(), std::string("abde"));
}

// A movement key held in the game, then the console key: neither repeats
// into the input line.
TEST_F(Console, KeysHeldBeforeOpeningDoNotRepeatInside) {
    Down('w');
    Down(KEY_BACKQUOTE);
    ASSERT_TRUE(console->IsShown());
    for (int i = 0; i < 5; i++) {
        // Each step is longer than the 500 ms delay, so a key wrongly counted as held would be
        // repeating from the second Update on.
        clock.now += 600;
        console->Update();
    }
    EXPECT_EQ(console->Input(), std::string(""));
    Up(KEY_BACKQUOTE);
    Up('w');
    Type("ls");
    EXPECT_EQ(console->Input(), std::string("ls"));
}

// A key let go while another window has the focus sends no release: the
// session lets go of the console's held key when the focus goes.
TEST_F(Console, LosingTheFocusStopsTheRepeat) {
    // The session acts on the global console, so this test drives g_console and not the fixture's
    // own.
    qelSessionLocal session;
    Cmd_ExecuteString("con_stickySpeed 0", 0);
    g_console.ProcessInput(qelInputEvent{IEV_KEYDOWN, KEY_BACKQUOTE, 0, 0, 0, -1});
    ASSERT_TRUE(g_console.IsShown());
    for (char c : std::string("abcd")) g_console.ProcessInput(qelInputEvent{IEV_KEYDOWN, c, 0, 0, 0, -1});
    g_console.ProcessInput(qelInputEvent{IEV_KEYDOWN, KEY_BACKSPACE, 0, 0, 0, -1});
    g_console.Update();  // starts repeating
    input.m_bFocusLost = true;
    session.ProcessEvents();
    EXPECT_FALSE(input.m_bFocusLost);
    // A repeat still running would take two more characters and leave "a".
    g_console.Update();
    g_console.Update();
    EXPECT_EQ(g_console.Input(), std::string("abc"));

    // g_console outlives the test, so it is emptied and closed for the tests that follow.
    g_console.ClearInput();
    g_console.ProcessInput(qelInputEvent{IEV_KEYDOWN, KEY_BACKQUOTE, 0, 0, 0, -1});
    EXPECT_FALSE(g_console.IsShown());
}

TEST_F(Console, HeldTabCompletesOnce) {
    Open();
    Type("con_s");
    Cmd_ExecuteString("con_stickySpeed 0", 0);
    Down(KEY_TAB);
    for (int i = 0; i < 5; i++) console->Update();
    EXPECT_EQ(console->Input(), std::string("con_showfps"));
}

TEST_F(Console, ShownConsoleDrawsBackgroundBannersInputAndCursor) {
    Open();
    Type("abc");
    // The console reaches down to 11/16 of the screen height: 640 gives 440, and the 128 used in
    // the scroll-back test gives 88.
    console->Draw(800, 640);  // bottom at 440
    EXPECT_EQ(canvas.begun, 1);
    ASSERT_EQ(canvas.QuadCount(), 3);
    // The quads come first in the list, so the text is drawn over them.
    const RecordingCanvas::Item& background = canvas.items[0];
    EXPECT_EQ(background.width, 800.0f);
    EXPECT_EQ(background.height, 440.0f);
    EXPECT_EQ(background.color.a, 192);
    EXPECT_EQ(canvas.items[1].y, 423.0f);
    EXPECT_EQ(canvas.items[2].y, 440.0f);
    EXPECT_EQ(canvas.flushes, 1);

    const RecordingCanvas::Item* engine = canvas.FindText("Qel Engine 3.4 (Mirel)");
    ASSERT_NE(engine, nullptr);
    // Banners end 8 pixels from the right edge: 22 characters take 176 pixels, so this one starts
    // at 616, and the 17 characters below start at 656.
    EXPECT_EQ(engine->x, 800.0f - 8.0f - 22 * 8.0f);
    EXPECT_EQ(engine->y, 391.0f);
    EXPECT_EQ(engine->color.r, 255);
    const RecordingCanvas::Item* game = canvas.FindText("Sorvan 2 ZT 1.5.2");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->x, 800.0f - 8.0f - 17 * 8.0f);
    EXPECT_EQ(game->y, 406.0f);
    ASSERT_NE(canvas.FindText("> "), nullptr);
    // The prompt "> " is two characters wide, so the input starts at 16 and the cursor after "abc"
    // stands at 40.
    EXPECT_EQ(canvas.FindText("abc")->x, 16.0f);
    EXPECT_EQ(canvas.FindText("abc")->y, 425.0f);
    EXPECT_EQ(canvas.FindText("_")->x, 16.0f + 3 * 8.0f);

    Down(KEY_LEFT);
    EXPECT_EQ(console->CursorX(), 16.0f + 2 * 8.0f);
    // TextWidth takes limit 0 as the whole text, so a cursor at 0 measured that way would land at
    // 40 and not at 16.
    Down(KEY_HOME);
    EXPECT_EQ(console->CursorX(), 16.0f);  // at the start of the line, not after its end

    // Without this the "_" of the earlier draw would still be found.
    canvas.items.clear();
    console->m_bBlinkOn = false;
    console->Draw(800, 640);
    EXPECT_EQ(canvas.FindText("_"), nullptr);
}

TEST_F(Console, ScrollbackIsDrawnUpwardsFromTheScrolledLineToTheTop) {
    for (int i = 0; i < 10; i++) console->Print(COLOR_PRINT, ("line " + std::to_string(i)).c_str());
    Open();
    Down(KEY_PAGEUP);
    Down(KEY_PAGEUP);
    // The first line sits 34 above the bottom and each next one 16 higher. After 6 the next would
    // be at -10, above the screen, so drawing stops with four lines.
    console->Draw(320, 128);  // bottom at 88: lines at 54, 38, 22, 6
    std::vector<std::string> lines;
    for (const RecordingCanvas::Item& item : canvas.items) {
        if (item.text.rfind("line ", 0) == 0) {
            lines.push_back(item.text);
            EXPECT_EQ(item.x, 0.0f);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"line 7", "line 6", "line 5", "line 4"}));
    EXPECT_EQ(canvas.FindText("line 7")->y, 54.0f);
    EXPECT_EQ(canvas.FindText("line 4")->y, 6.0f);
}

TEST_F(Console, HiddenConsoleDrawsOnlyWhatTheCvarsAsk) {
    console->Print(COLOR_PRINT, "kept");
    console->Draw(800, 600);
    EXPECT_TRUE(canvas.items.empty());

    Cmd_ExecuteString("con_showfps 1", 0);
    g_pSession->m_fps = 42;
    console->Draw(800, 600);
    // The whole list is compared, so this also shows that the fps counter does not bring the
    // printed line with it.
    ASSERT_EQ(canvas.Texts(), std::vector<std::string>{"fps: 42"});
    EXPECT_EQ(canvas.items[0].x, 736.0f);
    EXPECT_EQ(canvas.items[0].y, 32.0f);

    canvas.items.clear();
    Cmd_ExecuteString("con_showfps 0; con_alwaysShowConsole 1", 0);
    console->Draw(800, 600);
    EXPECT_EQ(canvas.Texts(), std::vector<std::string>{"kept"});
    // The scroll-back appears over the game without the background or the other quads of an open
    // console.
    EXPECT_EQ(canvas.QuadCount(), 0);
}

TEST_F(Console, ClearEmptiesTheScrollbackAndTheInputLine) {
    // The clear command works on g_console, so the line to be cleared has to go there.
    g_console.AddLine(COLOR_PRINT, "something");
    Cmd_ExecuteString("clear", 0);
    EXPECT_EQ(g_console.LineCount(), 0);
    EXPECT_EQ(g_console.NewestLine(0), nullptr);
    EXPECT_EQ(g_console.Input(), std::string(""));
}

}  // namespace consoleTest
