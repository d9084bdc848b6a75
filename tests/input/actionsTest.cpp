// Key bindings: the bind commands, actions and their states, command
// bindings, the menu queries and the configuration's "bind" lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/actions.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/sessionLocal.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "game/sorvanGame.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/playerActions.h"
#include "system/input.h"
#include "system/sdl/systemSDL.h"

namespace actionsTest {

// Records messages; a failed assertion still asks the real message box,
// which answers from the environment.
struct BindingsSystem : RecordingSystem {
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override { return g_systemSDL.ShowMessageBox(desc); }
};

// Every run of the "test_record" command: its device set and its arguments
// after the name, joined with '|'.
std::vector<std::string> s_recorded;

void Test_Record_f() {
    // A run without arguments leaves just the set and the colon, such as "1:".
    std::string line = std::to_string(Cmd_GetDevice()) + ":";
    for (int32 i = 1; i < Cmd_Argc(); i++) line += (i > 1 ? "|" : "") + std::string(Cmd_Argv(i));
    s_recorded.push_back(line);
}
// Constructing this object is what makes the name known to the executor; the tests use
// "test_record" without adding it themselves.
qelCommand s_recordCommand("test_record", Test_Record_f);

// These are the places of the actions in the game's own list, starting from 0. They have to change
// together with that order, which the test of the thirteen actions checks.
enum : int32 {
    ATTACK = 0,
    JUMP = 1,
    CROUCH = 6,
    ALTATTACK = 7,
};

// Bindings, action states and the recorded lines are shared by the whole process, so they are
// emptied before each test and the first two again after it. Actions that a test adds are not
// removed and stay for the tests that follow. The recording system is a member, so it exists
// before the constructor's body runs and until the destructor's body is done.
struct Bindings : testing::Test {
    Bindings() {
        RegisterPlayerActionsOnce();
        qelActions::UnbindAll();
        qelActions::ClearStates();
        s_recorded.clear();
    }
    ~Bindings() override {
        qelActions::UnbindAll();
        qelActions::ClearStates();
    }

    // The kind decides how the number is read. For a keyboard event it is the key code itself; for
    // a mouse or gamepad event it is the button's number, which is mapped first: gamepad button 3
    // becomes joy_3, code 319.
    static void Press(int32 key, int32 kind = IEV_KEYDOWN, int32 device = 0) {
        qelActions::KeyEvent(key, false, kind, device);
    }
    static void Release(int32 key, int32 kind = IEV_KEYUP, int32 device = 0) {
        qelActions::KeyEvent(key, true, kind, device);
    }
    static int32 Key(const char* name) { return qelActions::GetKeyCode(name); }

    BindingsSystem system;
};

std::vector<std::string> Strings(const qelArray<qelStr>& list) {
    std::vector<std::string> strings;
    for (const qelStr& s : list) strings.emplace_back(s.c_str());
    return strings;
}

// A key let go while another window has the focus sends no release: the
// session lets go of every action when the focus goes.
TEST_F(Bindings, LosingTheFocusLetsGoOfEveryAction) {
    // The two actions are held in different device sets, so letting go of the first set alone
    // would not be enough.
    Cmd_ExecuteString("bind x attack; bind y jump", 0);
    Press(Key("x"));
    Press(Key("y"), IEV_KEYDOWN, 1);
    qelInput input;
    qelInput* saved = g_pInput;
    // The session is given an input object of the test's own, with the lost focus set by hand. The
    // global pointer has to be put back before that object goes out of scope.
    g_pInput = &input;
    qelSessionLocal session;
    input.m_bFocusLost = true;
    session.ProcessEvents();
    g_pInput = saved;
    EXPECT_EQ(qelActions::GetActionState(ATTACK, 0), 0);
    EXPECT_EQ(qelActions::GetActionState(JUMP, 1), 0);
}

TEST_F(Bindings, TheGameRegistersItsThirteenActions) {
    const char* names[] = {"attack",     "jump",        "forward",     "backward",     "strafeleft",
                           "straferight", "crouch",     "+altattack",  "scopezoomin",  "scopezoomout",
                           "scoreboard",  "mapzoomin",  "mapzoomout"};
    // At least thirteen, not exactly: other tests in the same process may have added actions
    // behind these.
    ASSERT_GE(qelActions::ActionCount(), 13);
    for (int32 i = 0; i < 13; i++) EXPECT_EQ(qelActions::FindAction(names[i]), i) << names[i];
    EXPECT_EQ(qelActions::FindAction("Attack"), -1);  // exact names only
    // The plus sign is part of the registered name, so the name without it finds nothing.
    EXPECT_EQ(qelActions::FindAction("altattack"), -1);
    // A run-time command may not take an action's name.
    EXPECT_FALSE(Cmd_AddCommand("jump", nullptr));
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"jump is already added as an action\n"});
}

TEST_F(Bindings, KeyNamesFollowTheTables) {
    struct Case {
        const char* name;
        int32 code;
    } cases[] = {{"enter", 13},      {"BACKSPACE", 8},       {"question mark", 63}, {"left brack", 91},
                 {"a", 97},          {"caps_lock", 256},     {"F12", 268},          {"kp_0", 297},
                 {"kp_1", 288},      {"ralt", 304},          {"quote", 39},         {"isokey2", 306},
                 {"mouse_left", 308}, {"Mouse_Misc3", 315},  {"joy_0", 316},        {"joy_31", 347},
                 {"Mouse Left", -1}, {"Left Bracket", -1},   {"`", -1},             {"joy_32", -1}};
    // Names match in any letter case, but a display name such as "Mouse Left" is not a key name.
    // kp_0 comes nine after kp_1, and the joystick keys run from 316 to 347, so joy_32 gives -1.
    for (const Case& c : cases) EXPECT_EQ(qelActions::GetKeyCode(c.name), c.code) << c.name;

    EXPECT_STREQ(qelActions::GetKeyDisplayName(91), "Left Bracket");
    EXPECT_STREQ(qelActions::GetKeyDisplayName(97), "a");
    EXPECT_STREQ(qelActions::GetKeyDisplayName(331), "Left Trigger");
    // Code 333 is joy_17, which has no display name of its own and falls back to its key name.
    EXPECT_STREQ(qelActions::GetKeyDisplayName(333), "joy_17");
    EXPECT_EQ(qelActions::GetKeyDisplayName(96), nullptr);  // the console key has no name
    // Mouse buttons count from 1 and joystick buttons from 0, so 0 is no mouse button, and 32 is
    // the first number past the joystick's keys.
    EXPECT_EQ(qelActions::MouseButtonToKey(1), 308);
    EXPECT_EQ(qelActions::MouseButtonToKey(8), 315);
    EXPECT_EQ(qelActions::MouseButtonToKey(9), -1);
    EXPECT_EQ(qelActions::MouseButtonToKey(0), -1);
    EXPECT_EQ(qelActions::JoyButtonToKey(20), 336);
    EXPECT_EQ(qelActions::JoyButtonToKey(32), -1);
}

TEST_F(Bindings, PlainActionIsHeldWhileItsKeyIsDown) {
    Cmd_ExecuteString("bind mouse_left attack", 0);
    Press(MOUSE_LEFT, IEV_MOUSEDOWN);
    EXPECT_EQ(qelActions::GetActionState(ATTACK, 0), 1);
    // Read twice on purpose: reading a plain action does not use the press up.
    EXPECT_EQ(qelActions::GetActionState(ATTACK, 0), 1);
    EXPECT_EQ(qelActions::GetActionState(ATTACK, 1), 0);  // another player's set
    Release(MOUSE_LEFT, IEV_MOUSEUP);
    EXPECT_EQ(qelActions::GetActionState(ATTACK, 0), 0);
}

TEST_F(Bindings, PlusActionReadsOncePerPress) {
    Cmd_ExecuteString("bind x +altattack", 0);
    Press('x');
    EXPECT_EQ(qelActions::GetActionState(ALTATTACK, 0), 1);
    // The first read uses the press up although the key is still down; only a release and a new
    // press make the action read 1 again.
    EXPECT_EQ(qelActions::GetActionState(ALTATTACK, 0), 0);
    EXPECT_EQ(qelActions::GetActionState(ALTATTACK, 0), 0);
    Release('x');
    Press('x');
    EXPECT_EQ(qelActions::GetActionState(ALTATTACK, 0), 1);
}

// A click whose press and release both come between two frames (a slow
// frame) still counts once, for both kinds; a press already read does not
// count again after its release.
TEST_F(Bindings, APressLetGoBeforeAnyReadStillCountsOnce) {
    Cmd_ExecuteString("bind mouse_left attack; bind z jump; bind x +altattack", 0);
    Press(MOUSE_LEFT, IEV_MOUSEDOWN);
    Release(MOUSE_LEFT, IEV_MOUSEUP);
    Press('z');
    Release('z');
    Press('x');
    Release('x');
    // With the keys already up, plain and plus actions behave alike: the first read gets the
    // waiting press and the second finds nothing.
    for (int32 action : {ATTACK, JUMP, ALTATTACK}) {
        EXPECT_EQ(qelActions::GetActionState(action, 0), 1) << "action " << action;
        EXPECT_EQ(qelActions::GetActionState(action, 0), 0) << "action " << action << ", once only";
    }
    // Here the press is read while held, so the release must leave nothing waiting. The state has
    // to remember whether a press was seen, not only whether the key is down.
    Press('z');
    EXPECT_EQ(qelActions::GetActionState(JUMP, 0), 1);
    Release('z');
    EXPECT_EQ(qelActions::GetActionState(JUMP, 0), 0) << "the press was seen while held";
    Press('z');
    Release('z');
    qelActions::ClearStates();
    EXPECT_EQ(qelActions::GetActionState(JUMP, 0), 0) << "a lost focus lets go of unread presses too";
}

TEST_F(Bindings, StarCommandHearsPressAndRelease) {
    // The inner quotes make the command and its arguments one binding. At each event the command
    // gets one more argument at the end: 0 for the press and 1 for the release.
    Cmd_ExecuteString("bind joy_3 \"*test_record a b\"", 0);
    Press(3, IEV_GAMEPADDOWN, 2);
    Release(3, IEV_GAMEPADUP, 2);
    EXPECT_EQ(s_recorded, (std::vector<std::string>{"2:a|b|0", "2:a|b|1"}));
}

TEST_F(Bindings, LongStarCommandIsBuiltWithoutOverflow) {
    // Beyond any fixed buffer: the executor refuses it whole, nothing overflows.
    qelActions::Bind(Key("k"), ("*test_record " + std::string(1500, 'y')).c_str());
    Press('k');
    // A shortened command would have left a recorded line, so an empty list shows that no part of
    // it ran.
    EXPECT_TRUE(s_recorded.empty());
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"Command string is too long (1024 limit)\n"});
}

TEST_F(Bindings, CommandBindingRunsOnPressOnlyForTheDeviceSet) {
    // The quotes keep the semicolon inside the binding; without them it would end the bind
    // command, and the second test_record would run at once. The release adds nothing to the list.
    Cmd_ExecuteString("bind f5 \"test_record one;test_record two\"", 0);
    Press(Key("f5"), IEV_KEYDOWN, 3);
    Release(Key("f5"), IEV_KEYUP, 3);
    EXPECT_EQ(s_recorded, (std::vector<std::string>{"3:one", "3:two"}));
}

TEST_F(Bindings, CommandUnbindingItsOwnKeyEndsTheWalk) {
    // The order matters: the unbind comes first, so it removes the second binding while the press
    // is still going through the key's list. The press must not go on to the removed entry.
    qelActions::Bind(Key("u"), "unbind u test_record");
    qelActions::Bind(Key("u"), "test_record");
    Press('u');
    EXPECT_TRUE(s_recorded.empty());
    EXPECT_FALSE(qelActions::IsBound(Key("u"), "test_record"));
}

TEST_F(Bindings, KeyHoldsSeveralBindingsAndRefusesDuplicates) {
    // The second bind is refused with a warning, while a different action on the same key is
    // accepted. One press then drives both actions.
    Cmd_ExecuteString("bind z jump; bind z jump; bind z crouch", 0);
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"\"z\" is already binded to jump\n"});
    Press('z');
    EXPECT_EQ(qelActions::GetActionState(JUMP, 0), 1);
    EXPECT_EQ(qelActions::GetActionState(CROUCH, 0), 1);
}

TEST_F(Bindings, UnbindIgnoresCaseAndKeyNamesIgnoreCase) {
    // "x" is no action here, yet it is accepted: a binding that names no action is kept as command
    // text.
    Cmd_ExecuteString("bind z jump; bind BACKSPACE x", 0);
    EXPECT_TRUE(qelActions::IsBound(8, "x"));
    Cmd_ExecuteString("unbind z JUMP", 0);
    EXPECT_FALSE(qelActions::IsBound('z', "jump"));
    Press('z');
    EXPECT_EQ(qelActions::GetActionState(JUMP, 0), 0);
}

TEST_F(Bindings, ControllerAndMouseButtonsMapToTheirKeys) {
    Cmd_ExecuteString("bind joy_20 test_record; bind mouse_misc1 test_record", 0);
    // Button 20 becomes key 336 and mouse button 6 becomes 313. The two presses between them match
    // no key and are dropped, so the list holds two runs in the order of the valid presses.
    Press(20, IEV_GAMEPADDOWN, 1);
    Press(9, IEV_MOUSEDOWN);   // no key
    Press(500);                // outside the key range
    Press(6, IEV_MOUSEDOWN);   // mouse_misc1
    EXPECT_EQ(s_recorded, (std::vector<std::string>{"1:", "0:"}));
}

TEST_F(Bindings, CommandsReportUsageAndUnknownKeys) {
    // Unbind takes exactly a key and one command, so a third word brings its usage line, whereas
    // bind would join the extra words. An unknown key is reported in the spelling that was typed.
    Cmd_ExecuteString("bind x; unbind x; unbind x jump now; bind nokey jump; unbind Nokey jump", 0);
    std::vector<std::string> expected = {"bind <key> <command>\n", "unbind <key> <command>\n",
                                         "unbind <key> <command>\n", "\"nokey\" isn't a valid key\n",
                                         "\"Nokey\" isn't a valid key\n"};
    std::vector<std::string> got;
    // Every message is compared, not just the warnings, so any additional output fails the test
    // too.
    for (const RecordingSystem::Message& m : system.messages) got.push_back(m.text);
    EXPECT_EQ(got, expected);
}

TEST_F(Bindings, BindJoinsArgumentsOfAnyLength) {
    // 62 arguments of 16 characters: longer joined than a 1024-byte buffer.
    std::string line = "bind k";
    std::string joined;
    // The words differ from their neighbours, so one lost or swapped shows up in the comparison.
    // Joined with single spaces they make 62 x 16 + 61 = 1053 characters.
    for (int i = 0; i < 62; i++) {
        std::string word(16, static_cast<char>('a' + i % 26));
        line += " " + word;
        joined += (i ? " " : "") + word;
    }
    ASSERT_GT(joined.size(), 1024u);
    Cmd_ExecuteString(line.c_str(), 0);
    EXPECT_TRUE(qelActions::IsBound(Key("k"), joined.c_str()));
}

TEST_F(Bindings, BindingStaysACommandWhenItsActionComesLater) {
    qelActions::Bind(Key("q"), "late_action");
    // The current count is the next free id, so the new action goes to the end of the list. What a
    // binding is was settled when it was made: the key is still found by command, not by action.
    qelActions::AddAction(qelActions::ActionCount(), "late_action");
    EXPECT_EQ(qelActions::FindKeyForAction(qelActions::FindAction("late_action"), false), nullptr);
    EXPECT_STREQ(qelActions::FindKeyForCommand("late_action", false), "q");
}

TEST_F(Bindings, ActionBindingsSurviveTheActionListGrowing) {
    Cmd_ExecuteString("bind mouse_left attack", 0);
    // Enough additions to make a growing list move its elements. A binding that held a pointer
    // into that list would be left pointing at freed memory.
    for (int i = 0; i < 200; i++) {
        qelActions::AddAction(qelActions::ActionCount(), ("grow" + std::to_string(i)).c_str());
    }
    Press(MOUSE_LEFT, IEV_MOUSEDOWN);
    EXPECT_EQ(qelActions::GetActionState(ATTACK, 0), 1);
    EXPECT_STREQ(qelActions::FindKeyForAction(ATTACK, false), "Mouse Left");
}

TEST_F(Bindings, MenuQueriesListShownNamesInKeyOrder) {
    // attack2 is not an action, so its binding is a command and must not bring Left Ctrl into the
    // list a second time.
    Cmd_ExecuteString("bind mouse_left attack; bind joy_16 attack; bind lctrl attack; bind lctrl attack2", 0);
    Cmd_ExecuteString("bind space Menu_Select; bind joy_0 menu_select; bind joy_0 MENU_SELECT", 0);
    qelArray<qelStr> keys;
    qelActions::GetKeysForAction(keys, ATTACK);
    EXPECT_EQ(Strings(keys), (std::vector<std::string>{"Left Ctrl", "Mouse Left", "Right Trigger"}));
    qelArray<qelStr> commands;
    qelActions::GetKeysForCommand(commands, "menu_select");
    // Gamepad A appears twice because joy_0 holds both spellings: the check for duplicates tells
    // letter cases apart, while this query does not.
    EXPECT_EQ(Strings(commands), (std::vector<std::string>{"space", "Gamepad A", "Gamepad A"}));
    EXPECT_STREQ(qelActions::FindKeyForAction(ATTACK, false), "Left Ctrl");
    // With true the search answers with a gamepad key, even though keys earlier in the order are
    // bound to the same action.
    EXPECT_STREQ(qelActions::FindKeyForAction(ATTACK, true), "Right Trigger");
    EXPECT_STREQ(qelActions::FindKeyForCommand("MENU_select", false), "space");
    EXPECT_STREQ(qelActions::FindKeyForCommand("menu_select", true), "Gamepad A");
    EXPECT_EQ(qelActions::FindKeyForCommand("nothing", false), nullptr);
    EXPECT_EQ(qelActions::FindKeyForAction(JUMP, false), nullptr);
}

TEST_F(Bindings, ListBindsPrintsEveryBindingInKeyOrder) {
    Cmd_ExecuteString("bind mouse_left attack; bind a \"test_record 1\"; bind a jump", 0);
    Cmd_ExecuteString("listbinds", 0);
    // One empty line and then one message for each binding. The two of key a come in the order
    // they were bound, and mouse_left follows because its code is higher. The names are those that
    // bind accepts, not the display names.
    ASSERT_EQ(system.messages.size(), 4u);
    EXPECT_EQ(system.messages[0].text, "\n");
    EXPECT_EQ(system.messages[1].text, "a : \"test_record 1\"\n");
    EXPECT_EQ(system.messages[2].text, "a : \"jump\"\n");
    EXPECT_EQ(system.messages[3].text, "mouse_left : \"attack\"\n");
    EXPECT_TRUE(SameColor(system.messages[3].color, COLOR_HEADER));
}

TEST_F(Bindings, WrittenConfigurationReproducesEveryBinding) {
    ScopedWorkDir work;
    // The base path is pointed at the temporary directory so that both configuration files are
    // written and read there.
    qf_basepath.Set(work.Dir().Path().c_str());
    Cmd_ExecuteString("bind a jump; bind a \"test_record x;test_record y\"; bind a crouch", 0);
    Cmd_ExecuteString("bind joy_15 +altattack; bind \"question mark\" \"test_record q\"; bind tab scoreboard", 0);
    // The quotes and the line break are dropped on writing, giving test_record quotedquit. Left
    // in, they would end the quoted text early and put quit on a line of its own when the file is
    // run.
    qelActions::Bind(Key("b"), "test_record \"quoted\"\nquit");  // cannot break out of its quotes
    system.WriteConfig("qelengine.cfg");
    const std::string written = work.Dir().Read("qelengine.cfg");
    const std::string expectedBinds =
        "bind tab \"scoreboard\"\n"
        "bind \"question mark\" \"test_record q\"\n"
        "bind a \"jump\"\n"
        "bind a \"test_record x;test_record y\"\n"
        "bind a \"crouch\"\n"
        "bind b \"test_record quotedquit\"\n"
        "bind joy_15 \"+altattack\"\n";
    // The lines follow the key codes, from tab at 9 to joy_15 at 331, and the bindings of one key
    // keep the order in which they were made.
    EXPECT_EQ(written.substr(0, written.find("seta ")), expectedBinds);
    EXPECT_NE(written.find("seta "), std::string::npos);  // the cvars follow the bindings

    qelActions::UnbindAll();
    // Forgets what was printed so far, so the warnings checked next can only come from running the
    // file.
    system.Forget();
    ASSERT_TRUE(system.ExecConfig("qelengine.cfg"));
    EXPECT_TRUE(system.Warnings().empty()) << system.All();
    EXPECT_TRUE(s_recorded.empty());  // binding runs nothing
    // Writing again after loading must give the same text, which covers every binding and the
    // cvars in one comparison.
    system.WriteConfig("again.cfg");
    EXPECT_EQ(work.Dir().Read("again.cfg"), written);
    // Gamepad events carry the button's number, so the key code is brought back to 15 here.
    Press(Key("joy_15") - qelActions::FIRST_JOY_KEY, IEV_GAMEPADDOWN);
    EXPECT_EQ(qelActions::GetActionState(ALTATTACK, 0), 1);
    // The cvar is global, so it is set back for the tests that follow.
    qf_basepath.Set(".");
}

TEST_F(Bindings, DeviceSetOutOfRangeAssertsAndIsDropped) {
    ScopedWorkDir work;  // assertion dumps land here
    Cmd_ExecuteString("bind z jump", 0);
    Press('z', IEV_KEYDOWN, 4);
    // Set 0 stays untouched: a press for a set out of range is dropped, not passed to the first
    // player.
    EXPECT_EQ(qelActions::GetActionState(JUMP, 0), 0);
    EXPECT_EQ(qelActions::GetActionState(JUMP, -1), 0);
    EXPECT_NE(work.Dir().Read("assert_0000.txt").find("device >= 0 && device < MAX_SETS"), std::string::npos);
    // The press with set 4 wrote the first dump, and the read with set -1 wrote this one.
    EXPECT_FALSE(work.Dir().Read("assert_0001.txt").empty());
}

TEST_F(Bindings, GameSendsPressesAndReleasesToTheBindingsOfTheController) {
    Cmd_ExecuteString("bind joy_0 jump; bind mouse_wheel_up test_record; bind a test_record", 0);
    qelGameLocal* game = qelGame::cLocal;
    // The last field is the controller, which selects the action set. The call returns false even
    // though the binding has acted on the press.
    EXPECT_FALSE(game->ProcessInput(qelInputEvent{IEV_GAMEPADDOWN, 0, 0, 0, 0, 2}));
    EXPECT_EQ(qelActions::GetActionState(JUMP, 2), 1);
    game->ProcessInput(qelInputEvent{IEV_GAMEPADUP, 0, 0, 0, 0, 2});
    EXPECT_EQ(qelActions::GetActionState(JUMP, 2), 0);
    game->ProcessInput(qelInputEvent{IEV_GAMEPADDOWN, 0, 0, 0, 0, 9});  // no such player: the first
    EXPECT_EQ(qelActions::GetActionState(JUMP, 0), 1);
    game->ProcessInput(qelInputEvent{IEV_MOUSEDOWN, MOUSE_WHEEL_UP, 5, 5, 0, -1});
    game->ProcessInput(qelInputEvent{IEV_CHAR, 'a', 0, 0, 0, -1});  // text drives no binding
    // Controller -1 counts as the first set, so the wheel records "0:". Key a is bound to the same
    // command, and a second entry would mean that the typed character had run it.
    EXPECT_EQ(s_recorded, std::vector<std::string>{"0:"});
}

}  // namespace actionsTest
