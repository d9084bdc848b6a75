// "mp_testfrag" over a stand-in game running a deathmatch: its refusals
// (no -mptest, a client, ids out of range, a player not playing, a dead
// victim) change nothing, and one frag through a local split-screen game or
// on a host goes the whole way of a kill: the victim's death, the score
// rows, the obituary and the host's messages.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/hud/hud.h"
#include "game/mpAnnouncer/mpAnnouncer.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "network/mpGameSettings.h"
#include "network/netProtocol.h"
#include "support/hudStandIn.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace testFragTest {

constexpr float FULL_HEALTH = 100.0f;
constexpr int32 KILLER_WEAPON = 3;

class ObituaryHud : public HudStandIn {
public:
    ObituaryHud() : m_saved(g_pHud) { g_pHud = this; }
    ~ObituaryHud() override { g_pHud = m_saved; }
    void Notify(const qelStr& killer, const qelStr& victim, int32 means, const qelColor4b&) override {
        obituaries.push_back(std::string(killer.c_str()) + " " + victim.c_str() + " " + std::to_string(means));
    }
    void MessageToAll(const char* text, int32) override { messages.emplace_back(text); }
    std::vector<std::string> obituaries;
    std::vector<std::string> messages;

private:
    qelHud* m_saved;
};

// Public: the table of refusals prepares each case through a plain function.
class TestFragTest : public testing::Test {
public:
    TestFragTest() {
        m_game->m_gameState = GS_LEVEL;
        for (int32 id = 0; id < MAX_PLAYERS; id++) {
            Player(id).m_name = qelStr::Format("P%d", id);
            Player(id).m_state = PLAYER_FREE;
        }
        m_mode = new qelGameModeDM;
        m_mode->Init();
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(m_mode);
        qelMPGameSettings settings;
        settings.gameMode = 1;
        settings.nextMap = 1;
        settings.mapName = "levels/demo.map";
        g_pNetwork->SetCurrentSettings(settings);
        g_mpAnnouncer = qelMPAnnouncer();
        StartedWith({"sorvan2", "-mptest"});
    }
    ~TestFragTest() override {
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).AttachPuppet(nullptr, id);
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>();
        g_pNetwork->genericDeltas.Empty();
        m_game->RemoveAllGameObjects();
        g_mpAnnouncer = qelMPAnnouncer();
        m_system.SetArgs(0, nullptr);
    }

    void StartedWith(std::vector<std::string> args) {
        m_args = std::move(args);
        m_argv.clear();
        for (std::string& arg : m_args) m_argv.push_back(arg.data());
        m_system.SetArgs(static_cast<int>(m_argv.size()), m_argv.data());
    }
    qelPlayer& Player(int32 id) { return *m_game->GetPlayer(id); }
    // A playing player with a living puppet holding weapon KILLER_WEAPON.
    qelPuppet* Playing(int32 id) {
        auto* puppet = qelObject::ConstructObject<qelPuppet>();
        puppet->Health = FULL_HEALTH;
        Player(id).AttachPuppet(puppet, id);
        Player(id).m_state = PLAYER_INLEVEL;
        Player(id).m_currentWeapon = KILLER_WEAPON;
        // A host names its puppets to the clients by NETID, as a level's start does.
        if (g_pNetwork->IsServer()) g_pNetwork->NetObjAssignID(puppet);
        return puppet;
    }
    // Both players of a split-screen game at one machine.
    void SplitScreen() {
        for (int32 view = 0; view < 2; view++) {
            m_game->SetLocalPlayer(view, view);
            m_game->SetLocalPlayerActive(view, true);
        }
    }
    // What the command printed; the game's warnings (sounds this fixture
    // has no table for, the winner's line) are left out.
    std::string Run(const char* line) {
        m_system.Forget();
        Cmd_ExecuteString(line, 0);
        std::string printed;
        for (const RecordingSystem::Message& m : m_system.messages) {
            if (m.kind == RecordingSystem::PRINT) printed += m.text;
        }
        return printed;
    }
    int32 Frags(int32 id) const { return m_mode->m_scores[id][qelGameModeNetwork::SCORE_FRAGS]; }
    int32 Deaths(int32 id) const { return m_mode->m_scores[id][qelGameModeNetwork::SCORE_DEATHS]; }
    bool NoScores() const {
        for (const auto& row : m_mode->m_scores) {
            if (row[qelGameModeNetwork::SCORE_FRAGS] != 0 || row[qelGameModeNetwork::SCORE_DEATHS] != 0) return false;
        }
        return true;
    }

    ScopedGame<StandInGame> m_game;
    SessionInRole m_net{NETROLE_LOCAL};
    RecordingSystem m_system;
    ObituaryHud m_hud;
    qelGameModeDM* m_mode = nullptr;
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
};

TEST_F(TestFragTest, EveryRefusalSaysWhyAndHurtsNoOne) {
    const struct {
        const char* name;
        const char* line;
        const char* printed;
        void (*prepare)(TestFragTest&);
    } cases[] = {
        {"usage", "mp_testfrag", "mp_testfrag <killer id> <victim id>\n", nullptr},
        {"one argument", "mp_testfrag 1", "mp_testfrag <killer id> <victim id>\n", nullptr},
        {"without -mptest", "mp_testfrag 1 2", "mp_testfrag: only in a program started with -mptest\n",
         [](TestFragTest& t) { t.StartedWith({"sorvan2", "-window"}); }},
        {"on a client", "mp_testfrag 1 2", "mp_testfrag: only the host or a local game scores frags\n",
         [](TestFragTest& t) { t.m_net.SetRole(NETROLE_CLIENT); }},
        {"while connecting", "mp_testfrag 1 2", "mp_testfrag: only the host or a local game scores frags\n",
         [](TestFragTest& t) { t.m_net.SetRole(NETROLE_CONNECTING); }},
        {"victim id 16", "mp_testfrag 1 16", "mp_testfrag: player ids are 0 to 15\n", nullptr},
        {"killer id -1", "mp_testfrag -1 2", "mp_testfrag: player ids are 0 to 15\n", nullptr},
        {"not a number", "mp_testfrag 1 2x", "mp_testfrag: player ids are 0 to 15\n", nullptr},
        {"victim out of play", "mp_testfrag 1 2", "mp_testfrag: player 2 is not playing\n",
         [](TestFragTest& t) { t.Player(2).m_state = PLAYER_OUTOFPLAY; }},
        {"killer not in the game", "mp_testfrag 1 2", "mp_testfrag: player 1 is not playing\n",
         [](TestFragTest& t) { t.Player(1).m_state = PLAYER_FREE; }},
        {"dead victim", "mp_testfrag 1 2", "mp_testfrag: player 2 is dead (",
         [](TestFragTest& t) { t.Player(2).Puppet()->PlayerFlags |= PF_DEAD; }},
        {"victim without health", "mp_testfrag 1 2", "mp_testfrag: player 2 is dead (",
         [](TestFragTest& t) { t.Player(2).Puppet()->Health = 0.0f; }},
    };
    for (const auto& c : cases) {
        m_net.SetRole(NETROLE_HOST);
        StartedWith({"sorvan2", "-mptest"});
        Playing(1);
        qelPuppet* victim = Playing(2);
        if (c.prepare) c.prepare(*this);
        const float health = victim->Health;
        m_net.commands.clear();
        const std::string printed = Run(c.line);
        EXPECT_EQ(printed.substr(0, std::strlen(c.printed)), c.printed) << c.name << ": " << printed;
        EXPECT_EQ(victim->Health, health) << c.name;
        EXPECT_TRUE(NoScores()) << c.name;
        EXPECT_TRUE(m_hud.obituaries.empty()) << c.name;
        EXPECT_TRUE(m_net.commands.empty()) << c.name;
    }
}

// Player 1 at the second view kills player 0 at the first: the rows change
// as for any kill, and the victim, now dead, cannot be fragged again.
TEST_F(TestFragTest, AFragInASplitScreenGameScoresAsAKill) {
    SplitScreen();
    qelPuppet* killer = Playing(1);
    qelPuppet* victim = Playing(0);
    EXPECT_EQ(Run("mp_testfrag 1 0"), "mp_testfrag: player 1 fragged player 0\n");
    EXPECT_TRUE(victim->PlayerFlags & PF_DEAD);
    EXPECT_EQ(victim->state, PS_DEAD);
    EXPECT_FALSE(killer->PlayerFlags & PF_DEAD);
    EXPECT_EQ(Frags(1), 1);
    EXPECT_EQ(Deaths(0), 1);
    EXPECT_EQ(Frags(0), 0);
    EXPECT_EQ(Deaths(1), 0);
    EXPECT_EQ(m_hud.obituaries, std::vector<std::string>{"P1 P0 3"});

    EXPECT_EQ(Run("mp_testfrag 1 0").rfind("mp_testfrag: player 0 is dead (health ", 0), 0u);
    EXPECT_EQ(Deaths(0), 1);
}

// The blow goes the ordinary way: god mode keeps the victim alive, and the
// command says so rather than claiming a frag.
TEST_F(TestFragTest, AVictimInGodModeSurvivesAndScoresNothing) {
    SplitScreen();
    Playing(1);
    qelPuppet* victim = Playing(0);
    victim->PlayerFlags |= PF_GOD;
    EXPECT_EQ(Run("mp_testfrag 1 0"), "mp_testfrag: player 0 survived\n");
    EXPECT_EQ(victim->Health, FULL_HEALTH);
    EXPECT_TRUE(NoScores());
}

// On a host the clients hear of the hit, the death and the obituary in the
// order a kill in play sends them; the third frag reaches the frag limit.
TEST_F(TestFragTest, OnAHostTheFragsReachTheClientsAndTheFragLimit) {
    m_net.SetRole(NETROLE_HOST);
    m_mode->m_fragLimit = 3;
    Playing(0);
    Playing(1);
    for (int32 frag = 1; frag <= 3; frag++) {
        Playing(2);
        m_net.commands.clear();
        EXPECT_EQ(Run("mp_testfrag 1 2"), "mp_testfrag: player 1 fragged player 2\n") << frag;
        std::vector<uint8> types;
        for (const auto& command : m_net.commands) types.push_back(command.type);
        std::vector<uint8> expected = {NETCMD_SIMONDAMAGE, NETCMD_SIMONDEATH, NETCMD_OBITUARY};
        if (frag == 3) {
            expected.push_back(NETCMD_HUDMESSAGE);
            expected.push_back(NETCMD_BEGININTERMISSION);
        }
        EXPECT_EQ(types, expected) << frag;
        EXPECT_EQ(Frags(1), frag);
        EXPECT_EQ(Deaths(2), frag);
    }
    EXPECT_TRUE(m_mode->m_bIntermission);
    EXPECT_EQ(m_hud.messages, std::vector<std::string>{"P1 claims victory"});
}

}  // namespace testFragTest