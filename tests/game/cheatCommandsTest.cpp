// The cheat commands: their common precondition, which states refuse
// silently and which warn, the toggles with their labels and announcer,
// the puppet's flags, the gifts, the suicide, the game speed and the
// credits.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/cmd.h"
#include "framework/delegate.h"
#include "game/cheats/cheatCommands.h"
#include "game/cheatTestSupport.h"
#include "game/components/component.h"
#include "math/random.h"
#include "social/socialManager.h"
#include "game/player/puppet.h"
#include "game/playerTestSupport.h"
#include "support/gameRecorders.h"
#include "support/playRecorders.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"

namespace cheatCommandsTest {

// Runs console commands against a game whose HUD and cheat manager are replaced by recorders. Both
// recorders write into one shared log, so a test can compare the order of their calls as well as
// the calls themselves. Console messages go to the recording system instead, which lets a test
// tell a warning apart from a HUD text.
class CheatCommandsTest : public playertest::PlayerTest {
protected:
    // Members are built in order of declaration, so the log has to stay above the two recorders
    // that are given it.
    recorders::Log m_log;
    recorders::HudRecorder m_hud{m_log};
    recorders::CheatRecorder m_cheats{m_log};
    RecordingSystem m_system;
};

// Each row breaks one condition and meets the others, so the outcome can be put down to that
// condition. A mode that is missing or forbids cheats gives the warning, while the wrong game
// state or a missing puppet is refused without a word.
TEST_F(CheatCommandsTest, GodNeedsAModeThatAllowsCheatsALevelAndAPuppet) {
    struct row_t {
        const char* name;
        int mode;  // 0 none, 1 forbids cheats, 2 allows them
        uint8 state;
        bool puppet;
        bool warned;
    };
    const row_t rows[] = {
        {"no mode yet (a configuration file at start)", 0, GS_LEVEL, true, true},
        {"a mode without cheats", 1, GS_LEVEL, true, true},
        {"at the title", 2, GAMESTATE_TITLE, true, false},
        {"no puppet", 2, GS_LEVEL, false, false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        m_log.clear();
        m_system.messages.clear();
        // An empty pointer stands for the time before a game has been started, when a
        // configuration file may already run commands.
        if (row.mode == 0) Game().m_pGameModeObject = qelSharedPtr<qelGameMode>();
        if (row.mode >= 1) {
            auto* mode = new playertest::RecordingMode;
            mode->Init();
            // Clearing the flags after Init() takes the permission away. Row mode 2 keeps what
            // Init() left, and its rows expect no warning.
            if (row.mode == 1) mode->m_flags = 0;
            Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
        }
        Game().m_gameState = row.state;
        // The puppet of the row before has to go first, otherwise the "no puppet" row would still
        // find one and switch god mode on.
        Player().m_puppet.Release();
        qelPuppet* puppet = row.puppet ? GivePuppet() : nullptr;
        Cmd_ExecuteString("god", 0);
        // The streamed part is evaluated only when the check fails, so front() is not reached on
        // an empty log.
        EXPECT_TRUE(m_log.empty()) << m_log.front();
        EXPECT_EQ(m_system.Warnings(),
                  row.warned ? std::vector<std::string>{"Cheating has been disabled!\n"} : std::vector<std::string>{});
        // The last row has no puppet, so there is no flag to look at.
        if (puppet) EXPECT_EQ(puppet->PlayerFlags & PF_GOD, 0u);
        EXPECT_EQ(Game().m_cheatFlags & CHEAT_USED, 0u);
    }
}

TEST_F(CheatCommandsTest, GodTogglesThePuppetFlagAndSaysSo) {
    Game().m_gameState = GS_LEVEL;
    qelPuppet* puppet = GivePuppet();
    Cmd_ExecuteString("god", 0);
    EXPECT_NE(puppet->PlayerFlags & PF_GOD, 0u);
    EXPECT_NE(Game().m_cheatFlags & CHEAT_USED, 0u);
    Cmd_ExecuteString("god", 0);
    EXPECT_EQ(puppet->PlayerFlags & PF_GOD, 0u);
    // The whole log is compared, which fixes the order: the cheat manager is told before the HUD
    // text appears, and this happens for switching off as well as for switching on.
    EXPECT_EQ(m_log, (recorders::Log{"NotifyCheatsEnabled", "hud:MessageToAll GOD MODE ON 120", "NotifyCheatsEnabled",
                                     "hud:MessageToAll GOD MODE OFF 120"}));
    Game().m_gameState = GAMESTATE_NONE;
}

// The cheat commands on the game object with the real cheat manager: the
// HUD, the sound and the messages recorded, names translated as
// "[identifier]".

using cheattest::ACHIEVEMENTS_WARNING;
using cheattest::CheatToggleTest;

// One toggle command with what it is expected to change. A row with marksUsed set also expects
// CHEAT_USED beside its own bit and the achievements warning; a row without it expects neither.
struct toggle_t {
    const char* command;
    uint32 bit;
    const char* name;  // the label's name identifier
    bool marksUsed;
};

// The bits are all different single bits, so a command that flips a neighbour's bit fails its row.
// The six rows that do not mark cheats used are penandink, gouraudmode, oxlemode, plinattack,
// darkcity and frootystripes.
const toggle_t TOGGLES[] = {
    {"invincibility", 0x8, "cheat_invincibility", true},  {"infinitelives", 0x20, "cheat_infinitelives", true},
    {"infiniteammo", 0x4, "cheat_infiniteammo", true},    {"allinventory", 0x40000, "cheat_inventory", true},
    {"bigheads", 0x1, "cheat_bigheads", true},            {"tinyenemies", 0x2, "cheat_tinymode", true},
    {"stickmode", 0x800, "cheat_stickmode", true},        {"biglimbs", 0x400, "cheat_biglimbs", true},
    {"penandink", 0x200, "cheat_penandink", false},       {"gouraudmode", 0x8000, "cheat_gouraud", false},
    {"oxlemode", 0x1000, "cheatmsg_oxle", false},         {"plinattack", 0x2000, "cheatmsg_plin", false},
    {"mapall", 0x40, "cheat_allmap", true},               {"darkcity", 0x10000, "cheat_darkcity", false},
    {"frootystripes", 0x4000, "cheat_frootystripes", false}, {"supersor", 0x100, "cheat_supersor", true},
    {"ghost", 0x20000, "cheat_2spooky", true},            {"fly", 0x10, "cheat_flight", true},
};

// At the title screen, without a puppet: each toggle flips its own bit,
// says so, announces only when switched on and warns of the achievements
// once when it marks cheats used.
TEST_F(CheatToggleTest, EachToggleFlipsItsBitWithItsLabel) {
    Game().m_gameState = GAMESTATE_TITLE;
    for (const toggle_t& row : TOGGLES) {
        SCOPED_TRACE(row.command);
        Game().m_cheatFlags = 0;
        // The warning is held back once cheats count as used, so this record is cleared for each
        // row. Without that, only the first marking row would see a warning.
        g_pSocialManager->m_flags = 0;
        Forget();
        Cmd_ExecuteString(row.command, 0);
        // The comparison is exact, so no further bit may change: "invincibility" must give 0x8
        // with CHEAT_USED, and "penandink" 0x200 alone.
        EXPECT_EQ(Game().m_cheatFlags, row.bit | (row.marksUsed ? CHEAT_USED : 0u));
        // The line break belongs to the label, which is why it stands before the recorder's 120.
        EXPECT_EQ(HudLines(), std::vector<std::string>{"hud:MessageToAll [" + std::string(row.name) + "] [word_on]\n 120"});
        EXPECT_EQ(Announcements(), 1);
        EXPECT_EQ(m_system.Warnings(), row.marksUsed ? std::vector<std::string>{ACHIEVEMENTS_WARNING}
                                                     : std::vector<std::string>{});
        Forget();
        Cmd_ExecuteString(row.command, 0);
        // Switching off takes back the cheat's own bit but leaves CHEAT_USED set, so the mark
        // outlives the cheat.
        EXPECT_EQ(Game().m_cheatFlags, row.marksUsed ? CHEAT_USED : 0u);
        EXPECT_EQ(HudLines(), std::vector<std::string>{"hud:MessageToAll [" + std::string(row.name) + "] [word_off]\n 120"});
        EXPECT_EQ(Announcements(), 0) << "switching off is silent";
        EXPECT_TRUE(m_system.Warnings().empty()) << "the warning comes once";
    }
}

// "gamespeed" needs its argument here: it checks the argument count before the mode, and without
// one it would print its usage line instead of the warning.
const char* const ALL_COMMANDS[] = {
    "noclip",        "god",           "demigod",         "invincibility", "fly",        "suicide",
    "ghost",         "gamespeed 0.5", "giveweapons",     "givempweapons", "giveammo",   "allinventory",
    "giveinventory 3000", "infiniteammo", "infinitelives", "supersor",   "penandink",  "gouraudmode",
    "frootystripes", "darkcity",      "bigheads",        "biglimbs",      "tinyenemies", "stickmode",
    "oxlemode",      "plinattack",    "warpcredits",     "mapall",
};

TEST_F(CheatToggleTest, AModeWithoutCheatsRefusesEveryCommand) {
    Game().m_gameState = GS_LEVEL;
    // A level and a puppet are supplied so that the missing permission is the one reason left for
    // a refusal.
    qelPuppet* puppet = GivePuppet();
    m_mode->m_flags = 0;
    // Writes into the same log, so a "warpcredits" that got through would leave an entry there.
    recorders::CinemaRecorder cinema(m_log);
    for (const char* line : ALL_COMMANDS) {
        Forget();
        Cmd_ExecuteString(line, 0);
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"Cheating has been disabled!\n"}) << line;
        EXPECT_TRUE(m_log.empty()) << line << ": " << m_log.front();
    }
    EXPECT_EQ(Game().m_cheatFlags, 0u);
    EXPECT_EQ(puppet->PlayerFlags, 0u);
    // Untouched health shows that "suicide" was refused along with the rest.
    EXPECT_FLOAT_EQ(puppet->Health, 100.0f);
    EXPECT_FALSE(g_pSocialManager->CheatsUsed());
}

// Requirement 2 without a puppet: silent, and cheats are not marked used.
TEST_F(CheatToggleTest, PuppetCommandsWithoutAPuppetDoNothing) {
    Game().m_gameState = GS_LEVEL;
    // "invincibility", "ghost" and "fly" are left out because they also work without a puppet,
    // flipping their bits in the game's flags.
    for (const char* line : {"noclip", "god", "demigod", "suicide", "giveweapons", "givempweapons", "giveammo",
                             "giveinventory 3000"}) {
        Forget();
        Cmd_ExecuteString(line, 0);
        EXPECT_TRUE(m_log.empty()) << line;
        EXPECT_TRUE(m_system.messages.empty()) << line;
    }
    EXPECT_EQ(Game().m_cheatFlags, 0u);
}

TEST_F(CheatToggleTest, InvincibilityGhostAndFlyReachThePuppetOnlyInALevel) {
    qelPuppet* puppet = GivePuppet();
    const std::pair<const char*, uint32> rows[] = {{"invincibility", PF_GOD}, {"ghost", PF_GHOST}, {"fly", PF_FLY}};
    Game().m_gameState = GAMESTATE_TITLE;
    for (const auto& [command, flag] : rows) {
        Cmd_ExecuteString(command, 0);
        EXPECT_EQ(puppet->PlayerFlags & flag, 0u) << command << " at the title";
        // The second run clears the cheat's bit again. Left on, the first run in the level below
        // would switch the cheat off instead of on.
        Cmd_ExecuteString(command, 0);
    }
    Game().m_gameState = GS_LEVEL;
    for (const auto& [command, flag] : rows) {
        Cmd_ExecuteString(command, 0);
        EXPECT_EQ(puppet->PlayerFlags & flag, flag) << command << " in a level";
        Cmd_ExecuteString(command, 0);
        EXPECT_EQ(puppet->PlayerFlags & flag, 0u) << command << " off again";
    }
}

TEST_F(CheatToggleTest, NoclipTwiceRestoresTheWorldComponentAndEndsFlight) {
    qelPuppet* puppet = GivePuppet();
    auto* world = static_cast<qelComponent*>(puppet->m_pWorldComponent);
    // Checked first, because the later checks mean something only if the component starts out
    // active.
    ASSERT_TRUE(world->m_bActive);
    Game().m_gameState = GS_LEVEL;
    Cmd_ExecuteString("noclip", 0);
    // In a level, noclip brings flight with it and stops the world component; the second run has
    // to undo all three changes.
    EXPECT_EQ(puppet->PlayerFlags & (PF_NOCLIP | PF_FLY), PF_NOCLIP | PF_FLY);
    EXPECT_FALSE(world->m_bActive);
    Cmd_ExecuteString("noclip", 0);
    EXPECT_EQ(puppet->PlayerFlags & (PF_NOCLIP | PF_FLY), 0u);
    EXPECT_TRUE(world->m_bActive);
    EXPECT_TRUE(HudLines().empty()) << "no text";
    EXPECT_EQ(Announcements(), 0) << "no sound";

    Game().m_gameState = GAMESTATE_TITLE;
    Cmd_ExecuteString("noclip", 0);
    EXPECT_EQ(puppet->PlayerFlags & (PF_NOCLIP | PF_FLY), PF_NOCLIP) << "no flight outside a level";
    EXPECT_FALSE(world->m_bActive);
}

// These two commands work on the puppet's flags and say a fixed English text, unlike the toggles
// above, which flip a game bit and build a translated label.
TEST_F(CheatToggleTest, GodAndDemigodSayTheirStateAndAnnounceOnlyOn) {
    qelPuppet* puppet = GivePuppet();
    Game().m_gameState = GS_LEVEL;
    const std::tuple<const char*, uint32, const char*> rows[] = {{"god", PF_GOD, "GOD MODE"},
                                                                 {"demigod", 0x400000, "DEMIGOD MODE"}};
    for (const auto& [command, flag, text] : rows) {
        Forget();
        Cmd_ExecuteString(command, 0);
        EXPECT_EQ(puppet->PlayerFlags & flag, flag);
        EXPECT_EQ(HudLines(), std::vector<std::string>{"hud:MessageToAll " + std::string(text) + " ON 120"});
        EXPECT_EQ(Announcements(), 1);
        Forget();
        Cmd_ExecuteString(command, 0);
        EXPECT_EQ(puppet->PlayerFlags & flag, 0u);
        EXPECT_EQ(HudLines(), std::vector<std::string>{"hud:MessageToAll " + std::string(text) + " OFF 120"});
        EXPECT_EQ(Announcements(), 0);
    }
    EXPECT_EQ(Game().m_cheatFlags, CHEAT_USED) << "the cheat bits are left alone";
}

TEST_F(CheatToggleTest, SupersorOffPutsTheSpeedBackAtOnce) {
    // A starting speed other than 1.0 makes the reset visible. Switching on must leave 0.3 alone,
    // and switching off must set 1.0.
    Game().SetGameSpeed(0.3f, 10.0f);
    Cmd_ExecuteString("supersor", 0);
    EXPECT_FLOAT_EQ(Game().m_gameSpeedTarget, 0.3f) << "switching on leaves the speed";
    Cmd_ExecuteString("supersor", 0);
    EXPECT_FLOAT_EQ(Game().m_gameSpeedTarget, 1.0f);
    EXPECT_FLOAT_EQ(Game().m_gameSpeedRate, 1.0f);
}

TEST_F(CheatToggleTest, GameSpeedWantsOneArgumentBeforeAnyCheck) {
    // With cheats forbidden, the usage line can appear without a warning only if the argument
    // count is checked before the mode. No argument and two arguments are both refused this way.
    m_mode->m_flags = 0;
    Cmd_ExecuteString("gamespeed", 0);
    Cmd_ExecuteString("gamespeed 0.5 2", 0);
    EXPECT_EQ(m_system.All(), "gamespeed <speed (0.0 - 1.0)>\ngamespeed <speed (0.0 - 1.0)>\n");
    EXPECT_TRUE(m_system.Warnings().empty());

    m_mode->m_flags = GMF_CHEATS_ALLOWED;
    Forget();
    Cmd_ExecuteString("gamespeed 0.25", 0);
    EXPECT_FLOAT_EQ(Game().m_gameSpeedTarget, 0.25f);
    EXPECT_FLOAT_EQ(Game().m_gameSpeedRate, 4.0f);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{ACHIEVEMENTS_WARNING});
    // The speed has no cheat bit of its own, so the flags hold the used mark and nothing else.
    EXPECT_EQ(Game().m_cheatFlags, CHEAT_USED);
}

TEST_F(CheatToggleTest, WarpCreditsClosesTheMenusAndRollsTheCredits) {
    recorders::CinemaRecorder cinema(m_log);
    RecordingMenuManager menus;
    g_pMenuManager->Open("qelUIOptionsMenu");
    // Set by hand so that the check below proves that the command itself ends the pause.
    Game().m_bPaused = 1;
    Cmd_ExecuteString("warpcredits", 0);
    EXPECT_FALSE(g_pMenuManager->IsActive());
    EXPECT_EQ(Game().m_bPaused, 0);
    // The whole log is compared, so the cinema must be its single entry.
    EXPECT_EQ(m_log, recorders::Log{"StartCinema cinemas/End Credits.txt"});
    EXPECT_EQ(Game().m_cheatFlags, 0u) << "not marked used";
    EXPECT_TRUE(m_system.Warnings().empty());
}

// Damage a listener sees before the puppet takes it.
class DamageListener : public qelBindable {
public:
    void Listen(qelActor& actor) { actor.m_events.Add(qelMakeDelegate("OnPreDamage", this, &DamageListener::OnPreDamage)); }
    // Records are kept by value, so a test can read them after the event has returned.
    std::vector<qelDamageInfo> inflicted;

private:
    // The event passes an untyped pointer, so the cast is right only as long as "OnPreDamage"
    // carries a qelDamageInfo.
    void OnPreDamage(void* info) { inflicted.push_back(*static_cast<qelDamageInfo*>(info)); }
};

TEST_F(CheatToggleTest, SuicideDealsTheLethalRecord) {
    qelPuppet* puppet = GivePuppet();
    DamageListener listener;
    listener.Listen(*puppet);
    Cmd_ExecuteString("suicide", 0);
    // An assertion, because the next line reads element 0.
    ASSERT_EQ(listener.inflicted.size(), 1u);
    const qelDamageInfo& info = listener.inflicted[0];
    EXPECT_EQ(info.inflictor, puppet);
    EXPECT_EQ(info.target, puppet);
    EXPECT_EQ(info.particle, nullptr);
    EXPECT_EQ(info.source, nullptr);
    // Far above the 100 health a new puppet has. The listener merely copies the record, so the
    // damage still lands and the health check below can hold.
    EXPECT_FLOAT_EQ(info.hits, 999999.0f);
    EXPECT_FLOAT_EQ(info.radius, 25.6f);
    EXPECT_EQ(info.flags, 1u);
    const float values[8] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; i++) EXPECT_EQ(info.hitValues[i], values[i]) << i;
    EXPECT_EQ(info.boneID, -1);
    EXPECT_EQ(info.boneFlags, 0u);
    EXPECT_EQ(info.extra, -1);
    EXPECT_LE(puppet->Health, 0.0f);
    EXPECT_EQ(Game().m_cheatFlags, 0u) << "not marked used";
}

// The threshold is the twister's fraction of 240 cut toward zero, the
// first line taking 0 to 80: of the 240 thresholds 81, 100 and 59.
TEST_F(CheatToggleTest, TheAnnouncerPicksByWeight) {
    // A fixed seed gives the same picks on each run, so the statistical check cannot fail now and
    // then by chance.
    qelMath::SeedTwister(20261214);
    std::map<std::string, int> picks;
    constexpr int PICKS = 24000;
    for (int i = 0; i < PICKS; i++) {
        m_log.clear();
        Cmd_PlayCheatSound();
        ASSERT_EQ(m_log.size(), 1u);
        picks[m_log[0]]++;
    }
    // The shares follow from the cuts: 0 to 80 is 81 thresholds, 81 to 180 is 100 and 181 to 239
    // is 59, together 240.
    const std::pair<const char*, int> expected[] = {{"sound:StartSound sounds/mp/VEYLAA002.WAV 0.500000", 81},
                                                    {"sound:StartSound sounds/mp/VEYLAA048.WAV 0.500000", 100},
                                                    {"sound:StartSound sounds/mp/VEYLAD003.WAV 0.500000", 59}};
    int total = 0;
    for (const auto& [line, share] : expected) {
        // For the first line this is 24000 * 81 / 240 = 8100 picks, with an allowed distance of
        // about 293 either way.
        const double mean = PICKS * share / 240.0;
        // Four standard deviations of a binomial count.
        const double spread = 4.0 * std::sqrt(mean * (1.0 - share / 240.0));
        EXPECT_NEAR(picks[line], mean, spread) << line;
        total += picks[line];
    }
    // Picks under any other log line would be missing from this sum, so equality rules out a
    // fourth sound.
    EXPECT_EQ(total, PICKS) << "no other file";
}

}  // namespace cheatCommandsTest
