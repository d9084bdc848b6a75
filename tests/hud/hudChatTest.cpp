// The chat line's keys, its cursor and its command, and the scoreboard's
// lines: who is listed, their colours, their order and their ping.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/actions.h"
#include "core/cmd.h"
#include "core/console.h"
#include "game/gameModes/gameMode.h"
#include "game/player/puppet.h"
#include "hud/hudTestSupport.h"
#include "network/network.h"
#include "support/sessionInRole.h"
#include "system/input.h"

namespace hudChatTest {

// Printable keys use their character code as key code, so the same 't' can serve for the key event
// and for the text event.
qelInputEvent KeyDown(int32 key) { return qelInputEvent{IEV_KEYDOWN, key}; }
qelInputEvent KeyUp(int32 key) { return qelInputEvent{IEV_KEYUP, key}; }
qelInputEvent Char(char c) { return qelInputEvent{IEV_CHAR, c}; }

class HudChatTest : public HudTest {
protected:
    // The line open with the opening key's events already past.
    void OpenWith(const char* text) {
        // The steps follow a real opening: the key goes down while the line is closed, the line
        // opens, and the key's text arrives afterwards and is dropped. The line is therefore still
        // empty when the given text is typed.
        m_hud.ProcessInput(KeyDown('t'));
        m_hud.m_bChatActive = 1;
        m_hud.ProcessInput(Char('t'));
        for (const char* c = text; *c; c++) m_hud.ProcessInput(Char(*c));
    }
    // The text ends at the first terminator, so characters left behind it in the buffer do not
    // show here.
    std::string Text() const { return m_hud.m_chatText; }
};

TEST_F(HudChatTest, TheOpeningKeyIsNotTypedAndTheRestIs) {
    // The key bound to "chat" arrives while the line is closed; its text
    // event follows once the line is open.
    EXPECT_FALSE(m_hud.ProcessInput(KeyDown('t')));
    m_hud.m_bChatActive = 1;
    // The swallowed text event is reported as not consumed, so the return value alone does not
    // tell whether a character was typed.
    EXPECT_FALSE(m_hud.ProcessInput(Char('t')));
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(m_hud.ProcessInput(Char('h')));
    EXPECT_TRUE(m_hud.ProcessInput(Char('i')));
    EXPECT_EQ(Text(), "hi");
    // Other events are not the line's.
    EXPECT_FALSE(m_hud.ProcessInput(KeyUp('i')));
    // Letters enter the line through their text event, so their key-down is left to others even
    // while the line is open.
    EXPECT_FALSE(m_hud.ProcessInput(KeyDown('x')));
    EXPECT_EQ(Text(), "hi");
}

TEST_F(HudChatTest, TheLineHolds139CharactersAndKeepsItsTerminator) {
    // With 138 characters in, 'b' takes the last free place, index 138, and index 139 must remain
    // the terminator.
    OpenWith(std::string(138, 'a').c_str());
    ASSERT_EQ(Text().size(), 138u);
    EXPECT_TRUE(m_hud.ProcessInput(Char('b')));
    EXPECT_EQ(Text(), std::string(138, 'a') + "b");
    // One more is taken and dropped.
    EXPECT_TRUE(m_hud.ProcessInput(Char('c')));
    EXPECT_EQ(Text().size(), 139u);
    EXPECT_EQ(m_hud.m_chatText[139], '\0');
}

TEST_F(HudChatTest, KeysOfTheOpenLine) {
    struct row_t {
        const char* name;
        const char* typed;
        int32 key;
        bool consumed;
        const char* textAfter;
        bool openAfter;
        bool sent;
    };
    // Whether a key is consumed can depend on the text: Return and BackSpace go through on an
    // empty line, while Escape is taken either way because it still has a line to close.
    const row_t rows[] = {
        {"Return sends and closes", "hello", KEY_ENTER, true, "", false, true},
        {"keypad Enter sends and closes", "hello", KEY_KP_ENTER, true, "", false, true},
        {"Return on an empty line goes through", "", KEY_ENTER, false, "", true, false},
        {"Escape closes", "hello", KEY_ESCAPE, true, "", false, false},
        {"Escape on an empty line closes", "", KEY_ESCAPE, true, "", false, false},
        {"BackSpace takes the last one", "hello", KEY_BACKSPACE, true, "hell", true, false},
        {"Delete takes the last one", "hello", KEY_DELETE, true, "hell", true, false},
        {"BackSpace on an empty line goes through", "", KEY_BACKSPACE, false, "", true, false},
        {"another key goes through", "hello", KEY_TAB, false, "hello", true, false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        m_hud.m_bChatActive = 0;
        // Some rows leave text in an open line, so flag and buffer are reset by hand before the
        // next row types its own.
        std::memset(m_hud.m_chatText, 0, sizeof(m_hud.m_chatText));
        OpenWith(row.typed);
        // A client's line goes to its host as local player 0's chat message.
        SessionInRole client(NETROLE_CLIENT);
        EXPECT_EQ(m_hud.ProcessInput(KeyDown(row.key)), row.consumed);
        EXPECT_EQ(Text(), row.textAfter);
        EXPECT_EQ(m_hud.m_bChatActive != 0, row.openAfter);
        ASSERT_EQ(client.commands.size(), row.sent ? 1u : 0u);
        if (!row.sent) continue;
        EXPECT_EQ(client.commands[0].type, 5);
        // The message is the player number, the length and the characters without a terminator:
        // "hello" gives 0, 5 and five letters, 7 bytes in all.
        std::vector<uint8> expected = {0, uint8(std::strlen(row.typed))};
        expected.insert(expected.end(), row.typed, row.typed + std::strlen(row.typed));
        EXPECT_EQ(client.Bytes(0), expected);
    }
}

TEST_F(HudChatTest, EscapeZeroesTheWholeLine) {
    OpenWith("abc");
    // With 'z' beyond the end of "abc", an Escape that cleared just the first character would look
    // right through Text(), so the loop checks the buffer itself.
    m_hud.m_chatText[100] = 'z';  // a leftover past the terminator
    m_hud.ProcessInput(KeyDown(KEY_ESCAPE));
    for (int32 i = 0; i < qelSorvanHud::CHAT_SIZE; i++) EXPECT_EQ(m_hud.m_chatText[i], '\0') << i;
}

TEST_F(HudChatTest, TheCursorIsHidden31FramesAndShown30) {
    std::vector<bool> shown;
    // 122 frames are two full periods of 61: frames 0 to 30 are hidden, 31 to 60 shown, and frame
    // 61 starts the hidden part again.
    for (int32 i = 0; i < 122; i++) shown.push_back(m_hud.StepChatCursor());
    for (int32 i = 0; i < 122; i++) {
        const int32 phase = i % 61;
        EXPECT_EQ(shown[static_cast<size_t>(i)], phase >= 31) << "frame " << i;
    }
}

TEST_F(HudChatTest, ChatOpensOnlyInALevel) {
    uint8* active = g_pHud->GetChatActive();
    ASSERT_NE(active, nullptr);
    *active = 0;
    m_game->m_gameState = GAMESTATE_TITLE;
    Cmd_ExecuteString("chat", 0);
    EXPECT_EQ(*active, 0);
    m_game->m_gameState = GS_LEVEL;
    Cmd_ExecuteString("chat", 0);
    EXPECT_EQ(*active, 1);
    // A second "chat" leaves the line open; the command opens and does not toggle.
    Cmd_ExecuteString("chat", 0);
    EXPECT_EQ(*active, 1);
    *active = 0;
}

// "chat" typed at the console opens the line; the console keeps the
// keyboard while it is down, and the console key that puts it away (its
// key-down the console's, its text after it) types nothing into the line,
// nor does a console opened over the line and closed again.
TEST_F(HudChatTest, NothingOfTheConsoleIsTypedIntoTheLine) {
    // The console command works on the global HUD, so the test's own HUD takes its place until the
    // end, where the saved pointer goes back.
    qelHud* saved = std::exchange(g_pHud, &m_hud);
    m_game->m_gameState = GS_LEVEL;
    // Each event as the session hands it on: the console first.
    const auto route = [&](const qelInputEvent& event) {
        // The HUD sees an event just when the console has not consumed it, so the console's return
        // value decides who gets each key.
        if (!g_console.ProcessInput(event)) m_hud.ProcessInput(event);
    };
    const auto press = [&](int32 key, char text) {
        route(KeyDown(key));
        // A text of 0 stands for keys pressed without a text event, such as Enter and BackSpace
        // here.
        if (text) route(Char(text));
        route(KeyUp(key));
    };
    const auto type = [&](const char* text) {
        for (const char* c = text; *c; c++) press(*c, *c);
    };
    press(KEY_BACKQUOTE, '`');
    ASSERT_TRUE(g_console.IsShown());
    type("chat");
    press(KEY_ENTER, 0);
    ASSERT_EQ(m_hud.m_bChatActive, 1);
    type("x");
    press(KEY_BACKSPACE, 0);
    EXPECT_EQ(Text(), "") << "typed at the console";
    // The key-down closes the console, so the text event of the same key arrives with the console
    // already up and must still not be typed.
    press(KEY_BACKQUOTE, '`');
    ASSERT_FALSE(g_console.IsShown());
    // The very next letter has to be accepted: dropping the console key's text must not cost the
    // 't'.
    type("this is");
    EXPECT_EQ(Text(), "this is");
    press(KEY_BACKQUOTE, '`');
    type("y");
    // If this BackSpace reached the line it would take the 's' of "this is", which the final
    // comparison would show.
    press(KEY_BACKSPACE, 0);
    press(KEY_BACKQUOTE, '`');
    ASSERT_FALSE(g_console.IsShown());
    type(" it");
    EXPECT_EQ(Text(), "this is it");
    m_hud.ProcessInput(KeyDown(KEY_ESCAPE));
    g_pHud = saved;
}

// Player ids with their state, team, frags, deaths and points.
struct listed_t {
    int32 id;
    int32 state;
    int32 team;
    int32 frags;
    int32 deaths;
    int32 points;
};

class HudScoreboardTest : public HudTest {
protected:
    template <class Mode>
    Mode* Install(const std::vector<listed_t>& players) {
        // The game's shared pointer owns the mode, so the returned raw pointer is valid until
        // another mode is installed or the fixture is destroyed.
        auto* mode = new Mode;
        // Init runs before the scores are written, so it cannot undo them.
        mode->Init();
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
        // All players are freed first, so the listed ones are the only candidates for the board.
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id)->m_state = PLAYER_FREE;
        for (const listed_t& p : players) {
            Player(p.id)->m_state = p.state;
            Player(p.id)->m_team = p.team;
            // The score columns are frags, deaths and points, in this order.
            mode->m_scores[p.id][0] = p.frags;
            mode->m_scores[p.id][1] = p.deaths;
            mode->m_scores[p.id][2] = p.points;
        }
        return mode;
    }
    // The mode is dropped while the base fixture and its game still exist, since a derived
    // destructor runs before that of its base.
    ~HudScoreboardTest() override { m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(); }

    std::vector<int32> Order() {
        std::vector<int32> ids;
        for (const qelHudScoreRow& row : m_hud.ScoreRows(Player(0))) ids.push_back(row.player->m_id);
        return ids;
    }
};

TEST_F(HudScoreboardTest, OnlyPlayersInPlayOrSpectatingAreListed) {
    Install<qelGameModeDM>({{1, PLAYER_INLEVEL, -1, 3, 0, 0},
                            {2, PLAYER_OUTOFPLAY, -1, 0, 0, 0},
                            {3, PLAYER_PRESENT, -1, 9, 0, 0},
                            {4, PLAYER_FREE, -1, 9, 0, 0}});
    // Player 3 has the most frags of those present but has not entered the level, so he is left
    // out.
    EXPECT_EQ(Order(), (std::vector<int32>{1, 2}));
}

TEST_F(HudScoreboardTest, NothingWithoutANetworkMode) {
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>();
    // One player is in the level in both halves, so an empty board comes from the mode and not
    // from a lack of players.
    Player(1)->m_state = PLAYER_INLEVEL;
    EXPECT_TRUE(Order().empty());
    auto* single = new qelGameModeSP;
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(single);
    EXPECT_TRUE(Order().empty());
}

TEST_F(HudScoreboardTest, PlayersByPointsThenFragsSpectatorsLast) {
    Install<qelGameModeLMS>({{0, PLAYER_INLEVEL, -1, 1, 0, 5},
                             {1, PLAYER_OUTOFPLAY, -1, 50, 0, 50},
                             {2, PLAYER_INLEVEL, -1, 9, 0, 5},
                             {3, PLAYER_INLEVEL, -1, 0, 0, 7}});
    // Player 3 leads with 7 points; 0 and 2 tie on 5, and 2 goes first with 9 frags against 1.
    // Player 1 is last despite 50 points, because spectating outweighs any score.
    EXPECT_EQ(Order(), (std::vector<int32>{3, 2, 0, 1}));
}

TEST_F(HudScoreboardTest, TeamOneAboveTeamZeroSpectatorsLast) {
    Install<qelGameModeTDM>({{0, PLAYER_INLEVEL, 0, 20, 0, 0},
                             {1, PLAYER_INLEVEL, 1, 1, 0, 0},
                             {2, PLAYER_OUTOFPLAY, 1, 30, 0, 0},
                             {3, PLAYER_INLEVEL, 1, 5, 0, 0},
                             {4, PLAYER_INLEVEL, 0, 2, 0, 0}});
    // Team 1 comes first although its players in the level have 6 frags against team 0's 22; frags
    // sort just within a team. Player 2 spectates and is last, whatever his team and his 30 frags.
    EXPECT_EQ(Order(), (std::vector<int32>{3, 1, 0, 4, 2}));
}

TEST_F(HudScoreboardTest, RowColours) {
    const qelColor4b own{128, 255, 128, 255}, grey{128, 128, 128, 255}, red{255, 40, 40, 255},
        blue{40, 40, 255, 255}, white{255, 255, 255, 255};
    struct row_t {
        bool team;
        int32 id;
        int32 state;
        int32 teamNumber;
        qelColor4b expected;
    };
    // The colours have a precedence: the viewer's own row wins over everything, then grey for
    // spectators, then the team colour. A team number other than 0 or 1 falls back to white, and
    // without a team mode the number is ignored.
    const row_t rows[] = {
        {true, 0, PLAYER_INLEVEL, 0, own},     {true, 0, PLAYER_OUTOFPLAY, 1, own},
        {true, 5, PLAYER_OUTOFPLAY, 0, grey},  {true, 5, PLAYER_INLEVEL, 0, red},
        {true, 5, PLAYER_INLEVEL, 1, blue},    {true, 5, PLAYER_INLEVEL, 2, white},
        {false, 5, PLAYER_INLEVEL, 0, white},  {false, 5, PLAYER_OUTOFPLAY, 0, grey},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + (row.team ? " team" : " free") + " state " + std::to_string(row.state) +
                     " team " + std::to_string(row.teamNumber));
        const std::vector<listed_t> players{{row.id, row.state, row.teamNumber, 0, 0, 0}};
        if (row.team) {
            Install<qelGameModeTDM>(players);
        } else {
            Install<qelGameModeDM>(players);
        }
        const qelArray<qelHudScoreRow> rowsShown = m_hud.ScoreRows(Player(0));
        ASSERT_EQ(rowsShown.Length(), 1u);
        const qelColor4b c = rowsShown[0].color;
        // The components are compared as int vectors so that a failure prints readable numbers.
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}),
                  (std::vector<int>{row.expected.r, row.expected.g, row.expected.b, row.expected.a}));
    }
}

TEST_F(HudScoreboardTest, TheScoreboardShowsWhileItsKeyIsHeldInThatPlayersView) {
    const int32 tab = qelActions::GetKeyCode("tab");
    ASSERT_GE(tab, 0);
    qelActions::Bind(tab, "scoreboard");
    m_game->SetLocalPlayerActive(1, true);
    // The second player's key: only the second view shows the board.
    qelActions::KeyEvent(tab, false, IEV_KEYDOWN, 1);
    // The unrelated key-up gives the HUD an event to process, after which each view's flag matches
    // the scoreboard action of its own player.
    m_hud.ProcessInput(KeyUp('x'));
    EXPECT_EQ(View(0).scoreboardKey, 0);
    EXPECT_EQ(View(1).scoreboardKey, 1);
    qelActions::KeyEvent(tab, true, IEV_KEYUP, 1);
    m_hud.ProcessInput(KeyUp('x'));
    EXPECT_EQ(View(1).scoreboardKey, 0);
    // Bindings and action states are global, so both are cleared to keep them out of later tests.
    qelActions::Unbind(tab, "scoreboard");
    qelActions::ClearStates();
}

TEST_F(HudScoreboardTest, PingIsTheNodesLatencyAndZeroWithoutANode) {
    SessionInRole network(NETROLE_HOST);
    // Each node gets its own latency, 100 plus its index, so a ping read from the wrong node would
    // show: node 15 must give 115. The indices -1 and 16 lie outside the nodes and give 0.
    for (int32 n = 0; n < MAX_NETNODES; n++) network.session.NetNodes[n].latency = static_cast<uint16>(100 + n);
    const int32 nodes[] = {-1, 0, 15, 16};
    const int32 expected[] = {0, 100, 115, 0};
    for (int32 i = 0; i < 4; i++) {
        Player(2)->m_netNode = nodes[i];
        EXPECT_EQ(qelSorvanHud::Ping(*Player(2)), expected[i]) << "node " << nodes[i];
    }
    Player(2)->m_netNode = -1;
}

}  // namespace hudChatTest
