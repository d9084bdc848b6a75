// The game's input routing: which engine events reach the key bindings, the
// input records and the current loop, and the tick's steps that turn the
// records into the local players' commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "game/hud/hud.h"
#include "game/player/playerNetInput.h"
#include "game/sorvanGame.h"
#include "network/packetbuff/packetBuffer.h"
#include "support/gameRecorders.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "support/playerActions.h"
#include "system/input.h"

namespace inputRoutingTest {

// The loop that records the events it is offered and takes none.
class EventLoop : public qelGameLoop {
public:
    // True means the event was not taken; the tests get the same value back from the game's
    // ProcessInput.
    bool ProcessInput(const qelInputEvent& event) override {
        types.push_back(event.type);
        return true;
    }
    std::vector<int32> types;
};

// The real game with the focus test under the test's control; the jobs and
// sounds around its tick are left out.
class RoutingGame : public qelSorvanGame {
public:
    RoutingGame() { m_pCurrentLoop = &loop; }
    // Members are destroyed after this body, so the base class would be left with a pointer to a
    // dead loop if it were not moved to the null loop here.
    ~RoutingGame() override { m_pCurrentLoop = &m_nullLoop; }

    bool windowFocused = false;
    EventLoop loop;

protected:
    bool InterfaceHasFocus() override { return windowFocused; }
    void WaitForJobs() override {}
    void SubmitJobs() override {}
    void UpdateSoundsAndVoice() override {}
};

// The meaning of the fields depends on the type. Mouse motion carries its horizontal part in code
// and its vertical part in x. A controller axes event carries pitch in code, yaw in x, forward in
// y and side in extra. A controller of -1 lands in set 0.
qelInputEvent Event(int32 type, int32 code, int32 controller = -1, int32 x = 0, int32 y = 0, int32 extra = 0) {
    qelInputEvent event;
    event.type = type;
    event.code = code;
    event.x = x;
    event.y = y;
    event.extra = extra;
    event.controller = controller;
    return event;
}

int32 Key(const char* name) { return qelActions::GetKeyCode(name); }

// Action numbers, which also index buttonHeldTime.
constexpr int32 FORWARD = 2;
constexpr int32 CROUCH = 6;

// Bindings, action states, chat flag and input records are globals, so they are reset on the way
// in as well as on the way out. The member order matters: m_log is declared before m_network,
// which is built from it.
class InputRoutingTest : public testing::Test {
protected:
    InputRoutingTest() : m_network(m_log), m_basePath(qf_basepath, QEL_DATA_DIR) {
        RegisterPlayerActionsOnce();
        qelActions::UnbindAll();
        qelActions::ClearStates();
        EXPECT_TRUE(g_pSystem->ExecConfig("default.cfg"));
        for (qelPlayerInput& input : g_playerInputs) input = qelPlayerInput();
    }
    ~InputRoutingTest() override {
        qelActions::UnbindAll();
        qelActions::ClearStates();
        *g_pHud->GetChatActive() = 0;
        for (qelPlayerInput& input : g_playerInputs) input = qelPlayerInput();
    }

    RoutingGame& Game() { return m_game.Game(); }
    // Passes on the game's answer: false when a focused window took the event, true when it went
    // on to the loop.
    bool Offer(const qelInputEvent& event) { return Game().ProcessInput(event); }
    // The device picks the set of action states, 0 for the keyboard and mouse and otherwise the
    // controller's number.
    int32 State(int32 action, int32 device = 0) { return qelActions::GetActionState(action, device); }

    RecordingSystem m_system;
    ScopedGame<RoutingGame> m_game;
    recorders::Log m_log;
    SessionInRole m_network;
    ScopedCvar m_basePath;
};

TEST_F(InputRoutingTest, AFocusedWindowReleasesEveryActionAndTakesTheEvent) {
    Offer(Event(IEV_KEYDOWN, Key("w")));
    // Controller and mouse button events count from the first key of their kind, so the base is
    // subtracted from the bound key code.
    Offer(Event(IEV_GAMEPADDOWN, Key("joy_0") - qelActions::FIRST_JOY_KEY, 2));
    ASSERT_EQ(State(FORWARD), 1);
    Game().windowFocused = true;
    Game().loop.types.clear();
    EXPECT_FALSE(Offer(Event(IEV_KEYDOWN, Key("s"))));
    EXPECT_EQ(State(FORWARD), 0);
    EXPECT_EQ(State(3), 0) << "the key pressed under the window never counts";
    // Controller 2 held a button before the window took focus. Checking the whole range on its set
    // shows that the release reaches beyond the keyboard's set.
    for (int32 action = 0; action < 13; action++) EXPECT_EQ(State(action, 2), 0);
    EXPECT_TRUE(Game().loop.types.empty());
    // The release under the window is dropped; the action already reads released.
    Offer(Event(IEV_KEYUP, Key("w")));
    Game().windowFocused = false;
    EXPECT_EQ(State(FORWARD), 0);
}

TEST_F(InputRoutingTest, TheChatEntryReleasesActionsButTheLoopStillSeesTheKeys) {
    Offer(Event(IEV_KEYDOWN, Key("w")));
    *g_pHud->GetChatActive() = 1;
    // One key press shows both effects: the forward action held since before the chat opened is
    // let go, and the new key starts no action of its own.
    EXPECT_TRUE(Offer(Event(IEV_KEYDOWN, Key("space"))));
    EXPECT_EQ(State(FORWARD), 0);
    EXPECT_EQ(State(1), 0) << "typing fires no action";
    EXPECT_EQ(Game().loop.types, (std::vector<int32>{IEV_KEYDOWN, IEV_KEYDOWN}));
}

// One event and where it must land. The empty braces in the table stand for zeros, so an event
// that spills into a record it should not touch fails its row.
struct RouteCase {
    const char* name;
    qelInputEvent event;
    int32 action;
    int32 device;     // the set whose action reads 1, or -1 for none
    int32 mouse[2];   // mouseX, mouseY of set 0
    int32 axes[4];    // joyYaw, joyPitch, joyForward, joySide of the device's record
};

TEST_F(InputRoutingTest, EventsGoToTheBindingsOrRecordsOfTheirDeviceSet) {
    // The default configuration binds "up" to forward and controller button 7 to crouch.
    const int32 joyCrouch = Key("joy_7") - qelActions::FIRST_JOY_KEY;
    const RouteCase cases[] = {
        {"keyboard, controller -1", Event(IEV_KEYDOWN, Key("w")), FORWARD, 0, {}, {}},
        {"controller 7 counts as 0", Event(IEV_KEYDOWN, Key("up"), 7), FORWARD, 0, {}, {}},
        {"controller button down", Event(IEV_GAMEPADDOWN, joyCrouch, 3), CROUCH, 3, {}, {}},
        {"mouse motion", Event(IEV_MOUSE, 12, -1, -7), FORWARD, -1, {12, -7}, {}},
        {"controller axes", Event(IEV_GAMEPADAXIS, 300, 1, 100, -200, 400), FORWARD, -1, {}, {100, 300, -200, 400}},
        {"text input", Event(IEV_CHAR, 'w'), FORWARD, -1, {}, {}},
    };
    for (const RouteCase& c : cases) {
        // Each row starts from nothing held and blank records; otherwise the forward press of one
        // row would still read 1 in the next.
        qelActions::ClearStates();
        for (qelPlayerInput& input : g_playerInputs) input = qelPlayerInput();
        Game().loop.types.clear();
        EXPECT_TRUE(Offer(c.event)) << c.name;
        EXPECT_EQ(Game().loop.types, std::vector<int32>{c.event.type}) << c.name;
        // Each set is compared, not just the expected one. A device of -1 equals no set, so such a
        // row demands 0 everywhere.
        for (int32 set = 0; set < MAX_SETS; set++) EXPECT_EQ(State(c.action, set), set == c.device) << c.name;
        EXPECT_EQ(g_playerInputs[0].mouseX, c.mouse[0]) << c.name;
        EXPECT_EQ(g_playerInputs[0].mouseY, c.mouse[1]) << c.name;
        // Only the axes row uses controller 1. The other rows look at record 0 and expect its axes
        // to be untouched.
        const qelPlayerInput& axes = g_playerInputs[c.event.controller == 1 ? 1 : 0];
        EXPECT_EQ(axes.joyYaw, c.axes[0]) << c.name;
        EXPECT_EQ(axes.joyPitch, c.axes[1]) << c.name;
        EXPECT_EQ(axes.joyForward, c.axes[2]) << c.name;
        EXPECT_EQ(axes.joySide, c.axes[3]) << c.name;
    }
}

TEST_F(InputRoutingTest, ReleasesOfEveryKindLetGo) {
    const int32 mouseLeft = Key("mouse_left") - qelActions::FIRST_MOUSE_KEY;
    const int32 joyCrouch = Key("joy_7") - qelActions::FIRST_JOY_KEY;
    const struct {
        int32 down;
        int32 up;
        int32 code;
        int32 action;
    } cases[] = {
        {IEV_KEYDOWN, IEV_KEYUP, Key("w"), FORWARD},
        {IEV_MOUSEDOWN, IEV_MOUSEUP, mouseLeft, 0},
        {IEV_GAMEPADDOWN, IEV_GAMEPADUP, joyCrouch, CROUCH},
    };
    for (const auto& c : cases) {
        // No controller is given, so even the controller button acts on set 0, which is the set
        // State reads by default.
        Offer(Event(c.down, c.code));
        EXPECT_EQ(State(c.action), 1) << c.down;
        Offer(Event(c.up, c.code));
        EXPECT_EQ(State(c.action), 0) << c.up;
    }
}

TEST_F(InputRoutingTest, AControllerAxesEventRampsTheLook) {
    Offer(Event(IEV_GAMEPADAXIS, -5, 1, 9, 0, 0));
    Offer(Event(IEV_GAMEPADAXIS, -5, 1, 9, 0, 0));
    // Each event with a deflected stick adds a step of 1/4000, so two events give 0.0005. Yaw at 9
    // and pitch at -5 reach the same ramp, which shows that neither size nor sign counts here.
    EXPECT_FLOAT_EQ(g_playerInputs[1].joyYawRamp, 2.0f / 4000.0f);
    EXPECT_FLOAT_EQ(g_playerInputs[1].joyPitchRamp, 2.0f / 4000.0f);
    // A yaw of 0 drops the yaw ramp to zero at once instead of stepping it down.
    Offer(Event(IEV_GAMEPADAXIS, -5, 1, 0, 0, 0));
    EXPECT_EQ(g_playerInputs[1].joyYawRamp, 0.0f);
}

// "w" held through the real game's routing and tick.
TEST_F(InputRoutingTest, HoldingForwardBuildsLocalPlayerZerosCommandTickByTick) {
    qelPlayer& player = *Game().GetLocalPlayer(0);
    Offer(Event(IEV_KEYDOWN, Key("w")));
    for (uint16 tick = 1; tick <= 5; tick++) {
        // No further key event is offered inside the loop, so the held time grows from the action
        // state alone: 1 after the first tick, 5 after the last.
        Game().Tick();
        EXPECT_EQ(player.m_cmd.buttons, BC_FORWARD) << tick;
        EXPECT_EQ(player.m_cmd.buttonHeldTime[FORWARD], tick);
        EXPECT_EQ(player.m_prevCmd.buttonHeldTime[FORWARD], tick) << "copied at the tick's end";
        EXPECT_EQ(player.m_cmd.tick, tick - 1u) << "stamped before the tick counts";
    }
    Offer(Event(IEV_KEYUP, Key("w")));
    Game().Tick();
    EXPECT_EQ(player.m_cmd.buttons, 0);
    EXPECT_EQ(player.m_cmd.buttonHeldTime[FORWARD], 0);

    // At the default smoothing of 4 the first motion is averaged with the
    // still ticks before it: 2 x 0.244140625 / 4.
    Offer(Event(IEV_MOUSE, 100, -1, -100));
    Game().Tick();
    EXPECT_FLOAT_EQ(player.m_cmd.yawDelta, 0.1220703125f);
    // With smoothing at 1 only the current tick's motion counts, so the still ticks and the
    // previous motion no longer affect the result.
    ScopedCvar smoothing(*qelCvar::Find("cl_mousesmooth"), "1");
    Offer(Event(IEV_MOUSE, 100, -1, -100));
    // The full forward deflection of 32767 in y must become a forwardMove of exactly 1.
    Offer(Event(IEV_GAMEPADAXIS, 0, -1, 0, 32767, 0));
    Game().Tick();
    EXPECT_FLOAT_EQ(player.m_cmd.yawDelta, 0.244140625f) << "100 x 5 / 2048";
    EXPECT_FLOAT_EQ(player.m_cmd.pitchDelta, -0.244140625f);
    EXPECT_EQ(player.m_cmd.forwardMove, 1.0f);
    EXPECT_EQ(player.m_cmd.mouseX, 100);
    // The tick's end cleared the record, not the command.
    EXPECT_EQ(g_playerInputs[0].mouseX, 0);
    EXPECT_EQ(g_playerInputs[0].yawDelta, 0.0f);

    // As a client's section the host queues it byte for byte.
    Offer(Event(IEV_KEYDOWN, Key("w")));
    Offer(Event(IEV_MOUSE, 100, -1, -100));
    Game().Tick();
    // The tick's end has already cleared record 0, so the command is copied back into it before
    // the section is written.
    qelPlayerCmd::CopyInput(g_playerInputs[0], player.m_cmd);
    qelPacketBuffer section(qelPacketBuffer::DEFAULT_SIZE);
    netInput::WriteLocalSection(section, 0, 1);
    section.Rewind();
    // Player 9 stands for the host's side. It is not the sending player 0, so what turns up in its
    // queue must have come through the packet.
    qelPlayer* host[] = {Game().GetPlayer(9)};
    int32 last = 0;
    ASSERT_EQ(netInput::ReceiveSections(section, 1, host, 1, last), nullptr);
    ASSERT_EQ(host[0]->m_cmdBuffers.Length(), 1u);
    qelPacketBuffer queued(qelPacketBuffer::DEFAULT_SIZE);
    host[0]->m_cmdBuffers[0].Write(queued);
    // The section holds the command followed by a flags byte, so the queued command is written out
    // in the same layout before the bytes are compared.
    queued.WriteByte(host[0]->m_cmdBuffers[0].flags);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(queued.GetData()), queued.GetLength()),
              std::string(reinterpret_cast<const char*>(section.GetData()), section.GetLength()));
    EXPECT_EQ(host[0]->m_cmdBuffers[0].buttons, BC_FORWARD);
    Game().m_players[9].m_cmdBuffers.Empty();
}

TEST_F(InputRoutingTest, TheTickBuildsActiveSlotsOnlyAndNothingOnAClient) {
    // Slot 1 is mapped to player 1 but never activated. Its key is held on set 1 all the same, so
    // an unbuilt record there is due to the slot and not to missing input.
    Game().SetLocalPlayer(1, 1);
    Offer(Event(IEV_KEYDOWN, Key("w")));
    Offer(Event(IEV_KEYDOWN, Key("w"), 1));
    Game().Tick();
    EXPECT_EQ(Game().m_players[0].m_cmd.buttons, BC_FORWARD);
    EXPECT_EQ(Game().m_players[1].m_cmd.buttons, 0) << "slot 1 is not active";
    EXPECT_EQ(g_playerInputs[1].buttonHeldTime[FORWARD], 0);

    m_network.SetRole(NETROLE_CLIENT);
    // Wipes the command left by the first tick; without this the old forward button would still be
    // there after the client's tick.
    Game().m_players[0].m_cmd = qelPlayerInput();
    Game().Tick();
    EXPECT_EQ(Game().m_players[0].m_cmd.buttons, 0) << "a client's commands go with its input";
    // One count from the tick before the role change and one from the tick as a client.
    EXPECT_EQ(g_playerInputs[0].buttonHeldTime[FORWARD], 2) << "but the record is built";
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "net:SendInput"), m_log.end());
}

TEST_F(InputRoutingTest, TheTicksEndCopiesEveryCommandAndClearsTheRecords) {
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        // Each player gets a different value, and the added 1 keeps player 0 from being zero, so a
        // skipped or misplaced copy shows up.
        Game().m_players[id].m_cmd.buttons = static_cast<uint16>(id + 1);
        Game().m_players[id].m_cmd.joySide = id;
    }
    // With the slot inactive, the tick does not build a new command over the one just set for
    // player 0.
    Game().SetLocalPlayerActive(0, false);
    // These fields fall into two groups at the tick's end: buttons, motion and move values go back
    // to zero, while the held times and the tick number carry over to the next tick.
    g_playerInputs[2].buttons = BC_JUMP;
    g_playerInputs[2].buttonHeldTime[1] = 3;
    g_playerInputs[2].mouseX = 4;
    g_playerInputs[2].joyForward = 5;
    g_playerInputs[2].forwardMove = 0.5f;
    g_playerInputs[2].tick = 8;
    Game().m_menuCommands = 0x3;
    Game().Tick();
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        EXPECT_EQ(Game().m_players[id].m_prevCmd.buttons, id + 1);
        EXPECT_EQ(Game().m_players[id].m_prevCmd.joySide, id);
    }
    const qelPlayerInput& input = g_playerInputs[2];
    // The combined value is 0 only if all three fields are 0.
    EXPECT_EQ(input.buttons | input.mouseX | input.joyForward, 0);
    EXPECT_EQ(input.forwardMove, 0.0f);
    EXPECT_EQ(input.buttonHeldTime[1], 3);
    EXPECT_EQ(input.tick, 8u);
    EXPECT_EQ(Game().m_menuCommands, 0u);
}

}  // namespace inputRoutingTest
