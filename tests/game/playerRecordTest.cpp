// The player record's life cycle, its share of the window, its per-tick
// step (cinemas, players out of play, the flash-light, warp areas), the
// teleport to a tagged actor and the console commands.

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/particles/particle.h"
#include "game/playerTestSupport.h"
#include "game/world/region.h"
#include "support/idleCinemaPlayer.h"

using namespace playertest;

// Declared at global scope because an extern inside the namespace would name a different variable.
extern qelCvar g_autoswitchnewweapon;

namespace playerRecordTest {

// A window of a given size.
class WindowSystem : public RecordingSystem {
public:
    int32 VideoWidth() const override { return width; }
    int32 VideoHeight() const override { return height; }
    int32 width = 1280;
    int32 height = 720;
};

// Holds the players while enabled.
class EnabledCinema : public IdleCinemaPlayer {
public:
    // Installs itself as the global cinema player and keeps the one it displaced, which the
    // destructor puts back. The cinema therefore holds the players only for the scope of the
    // object.
    EnabledCinema() : m_pSaved(std::exchange(g_pCinemaPlayer, this)) { SetEnabled(true); }
    ~EnabledCinema() override { g_pCinemaPlayer = m_pSaved; }

private:
    qelCinemaPlayer* m_pSaved;
};

class PlayerRecordTest : public PlayerTest {
protected:
    // The loop covers every slot, not just the active ones, so a smaller count also switches off
    // slots that an earlier call left on. Slot n is mapped to player n, and the separate count has
    // to agree with the active flags.
    void ActivateLocalSlots(int32 count) {
        for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
            Game().SetLocalPlayerActive(slot, slot < count);
            Game().SetLocalPlayer(slot, slot);
        }
        Game().m_localPlayers = count;
    }

    WindowSystem m_window;
};

TEST_F(PlayerRecordTest, ANewRecordHasItsDefaults) {
    const qelPlayer& player = Player(7);
    EXPECT_STREQ(player.m_name.c_str(), "Unmanned Player");
    EXPECT_STREQ(player.m_skinName.c_str(), "Sorvan");
    EXPECT_EQ(player.m_state, PLAYER_FREE);
    EXPECT_EQ(player.m_netNode, -1);
    EXPECT_EQ(player.m_pendingWeapon, -1);
    EXPECT_EQ(player.m_previousWeapon, -1);
    EXPECT_EQ(player.m_health, 100.0f);
    // The list needs COUNT entries, since the loop indexes it up to that bound. The last id falls
    // outside the run from 15040 to 15043, so the ids cannot be derived from the index.
    const int32 voices[] = {15031, 15040, 15041, 15042, 15043, 15032};
    for (int32 i = 0; i < playerVoice_t::COUNT; i++) EXPECT_EQ(player.m_voice.sounds[i], voices[i]) << i;
}

// Taking the puppet counts it once; releasing never goes below 0.
TEST_F(PlayerRecordTest, ThePuppetIsCountedOnceAndReleasedByAReset) {
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    Player(3).AttachPuppet(puppet, 3);
    EXPECT_EQ(puppet->refCount, 1);
    EXPECT_EQ(puppet->m_pPlayer, &Player(3));
    EXPECT_EQ(Player(3).m_id, 3);
    Player(3).AttachPuppet(puppet, 3);
    EXPECT_EQ(puppet->refCount, 1) << "the same puppet again";
    // Dropping the last reference does not free the puppet on the spot: it is still read
    // afterwards, and a further release at 0 leaves the count at 0.
    Player(3).Reset();
    EXPECT_EQ(puppet->refCount, 0);
    EXPECT_FALSE(Player(3).m_puppet);
    puppet->ReleaseRef();
    EXPECT_EQ(puppet->refCount, 0);
}

// Three resets run in turn on one puppet, each from what the one before left. ResetActor hides it
// and makes it dead and non-solid. ResetLifeState empties the inventory and restores the voices,
// the jump scale and solidity. ResetForSpawn puts it on the ground with full health and no player
// flags.
TEST_F(PlayerRecordTest, TakingThePuppetOutOfPlay) {
    qelPuppet* puppet = GivePuppet();
    // Particles stuck to the puppet go with it; others stay.
    auto* stuck = new qelParticle;
    stuck->m_flags |= FXF_STICK_CHAR;
    stuck->SetTarget(puppet);
    auto* owned = new qelParticle;
    owned->SetOwner(puppet);
    // Live, as the manager's spawn leaves them.
    for (qelParticle* p : {stuck, owned}) p->LinkLiveBefore(qelParticle::LiveListHead());
    Player().ResetActor();
    EXPECT_EQ(puppet->PlayerFlags, static_cast<uint32>(PF_DEAD | PF_GOD));
    EXPECT_EQ(puppet->Flags & (AF_HIDDEN | AF_DEAD), AF_HIDDEN | AF_DEAD);
    EXPECT_TRUE(static_cast<qelWorldComponent*>(puppet->m_pWorldComponent)->m_flags & WCF_NONSOLID);
    // The stuck particle is marked for removal and lets go of its target, but is not deleted yet.
    // The other one has the puppet only as its owner, which is not enough to take it along.
    EXPECT_TRUE(stuck->m_bRemove);
    EXPECT_EQ(stuck->GetTarget(), nullptr);
    EXPECT_FALSE(owned->m_bRemove);
    // ResetActor left this reference to the puppet in place, so the test drops it itself.
    owned->m_owner.Release();

    Player().m_inventory.Give(5);
    Player().m_voice.sounds[0] = -1;
    puppet->jumpScale = 3.0f;
    Player().ResetLifeState();
    EXPECT_EQ(Player().m_inventory.GetCount(5), 0);
    EXPECT_EQ(Player().m_voice.sounds[0], 15031);
    EXPECT_EQ(puppet->jumpScale, 1.0f);
    EXPECT_FALSE(static_cast<qelWorldComponent*>(puppet->m_pWorldComponent)->m_flags & WCF_NONSOLID);

    // The record holds 3 before the reset, so a puppet health of 100 shows that a spawn restores
    // full health instead of handing on the old value.
    Player().m_health = 3.0f;
    puppet->state = PS_AIR;
    puppet->PlayerFlags = PF_CRAWLING;
    Player().ResetForSpawn();
    EXPECT_EQ(puppet->state, PS_GROUND);
    EXPECT_EQ(puppet->PlayerFlags, 0u);
    EXPECT_EQ(puppet->Health, 100.0f);
}

// y counts from the bottom of the window; halves round toward 0.
TEST_F(PlayerRecordTest, LocalPlayersShareTheWindow) {
    struct row_t {
        int32 players;
        int32 height;
        std::vector<playerViewport_t> viewports;
    };
    // Because y counts upward, slot 0 at y = 360 has the top half. With three players it keeps the
    // full width and the other two split the bottom. At 721 rows, half is 360.5 and becomes 360
    // both for the heights and for the upper y, so the topmost row belongs to no viewport.
    const row_t rows[] = {
        {1, 720, {{0, 0, 1280, 720}}},
        {2, 720, {{0, 360, 1280, 360}, {0, 0, 1280, 360}}},
        {3, 720, {{0, 360, 1280, 360}, {0, 0, 640, 360}, {640, 0, 640, 360}}},
        {4, 720, {{0, 360, 640, 360}, {640, 360, 640, 360}, {0, 0, 640, 360}, {640, 0, 640, 360}}},
        {2, 721, {{0, 360, 1280, 360}, {0, 0, 1280, 360}}},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(std::to_string(row.players) + " players, " + std::to_string(row.height) + " rows");
        m_window.height = row.height;
        ActivateLocalSlots(row.players);
        for (int32 slot = 0; slot < row.players; slot++) {
            Player(slot).UpdateViewport();
            const playerViewport_t& v = Player(slot).m_viewport;
            const playerViewport_t& e = row.viewports[static_cast<size_t>(slot)];
            EXPECT_EQ(std::vector<int32>({v.x, v.y, v.width, v.height}),
                      std::vector<int32>({e.x, e.y, e.width, e.height}))
                << "slot " << slot;
        }
    }
    m_window.height = 720;
    ActivateLocalSlots(2);
    Player(9).UpdateViewport();
    EXPECT_EQ(Player(9).m_viewport.height, 720) << "a remote player keeps the whole window";
    ActivateLocalSlots(1);
}

// Tick sets the viewport first, stops there if a cinema is enabled, and otherwise goes on to
// mirror the puppet's health and burn the light. Health therefore stays at the default 100 under
// the cinema and becomes 40 on the tick after the inner block has ended.
TEST_F(PlayerRecordTest, AnEnabledCinemaStopsTheTickAfterTheViewport) {
    ActivateLocalSlots(1);
    GivePuppet()->Health = 40.0f;
    Player().m_lightTime = 1.0f;
    {
        EnabledCinema cinema;
        Player().Tick();
    }
    EXPECT_EQ(Player().m_viewport.width, 1280);
    EXPECT_EQ(Player().m_lightTime, 1.0f);
    EXPECT_EQ(Player().m_health, 100.0f);
    Player().Tick();
    EXPECT_EQ(Player().m_health, 40.0f) << "the puppet's health mirrored";
    EXPECT_LT(Player().m_lightTime, 1.0f);
}

// Attack brings a local player out of play back in; a client asks the host.
TEST_F(PlayerRecordTest, AttackBringsALocalPlayerBackIntoPlay) {
    SessionInRole network;
    ActivateLocalSlots(1);
    Player().m_state = PLAYER_OUTOFPLAY;
    Player().Tick();
    EXPECT_TRUE(m_mode->calls.empty()) << "no attack";
    // The mode here only records the call, so the player remains out of play and a later tick can
    // ask again with the same button still set.
    Player().m_cmd.buttons = BC_ATTACK;
    Player().Tick();
    EXPECT_EQ(m_mode->calls, std::vector<std::string>({"in 0"}));
    network.SetRole(NETROLE_CLIENT);
    // The id is made to differ from the record's index 0, so the byte sent shows that the id is
    // what goes to the host.
    Player().m_id = 2;
    Player().Tick();
    ASSERT_EQ(network.commands.size(), 1u);
    EXPECT_EQ(network.commands[0].type, 33);
    EXPECT_EQ(network.Bytes(0), std::vector<uint8>({2}));
    Player(5).m_state = PLAYER_OUTOFPLAY;
    Player(5).m_cmd.buttons = BC_ATTACK;
    Player(5).Tick();
    EXPECT_EQ(network.commands.size(), 1u) << "a remote player";
}

// Single-precision steps of 1/60: a second of light lasts 61 ticks.
TEST_F(PlayerRecordTest, TheFlashLightRunsOutOnThe61stTick) {
    Player().m_lightTime = 1.0f;
    int32 ticks = 0;
    // A step of 1/60 is not exact in single precision: after 60 of them a small rest remains, and
    // the 61st tick takes it to exactly 0, not below. The limit of 100 ends the loop should the
    // light not run out.
    while (Player().m_lightTime > 0.0f && ticks < 100) {
        Player().Tick();
        ticks++;
    }
    EXPECT_EQ(ticks, 61);
    EXPECT_EQ(Player().m_lightTime, 0.0f);
}

TEST_F(PlayerRecordTest, TeleportingToATaggedActor) {
    qelPuppet* puppet = GivePuppet();
    const auto place = [](int32 type, int32 tag, bool withWorld, const qelVec3& at) {
        auto* actor = new qelActor;
        actor->Type = type;
        actor->TID = tag;
        actor->vOrigin = at;
        // Without a level the body keeps its place; the facing tells the
        // target apart.
        actor->yaw = at.x * 0.25f;
        if (withWorld) actor->AddComponent(&qelWorldComponent::s_runtimeClass);
        return actor;
    };
    // The search for tag 4 passes over this actor, which has no world component, and the next,
    // which has another tag, and stops at x = 3, where the yaw is 3 x 0.25 = 0.75. The last actor
    // is the start that tag -1 leads to, with yaw 4 x 0.25 = 1.
    place(20001, 4, false, qelVec3(1, 0, 0));
    place(20001, 3, true, qelVec3(2, 0, 0));
    place(20001, 4, true, qelVec3(3, 0, 0));
    place(100, 0, true, qelVec3(4, 0, 0));
    puppet->PlayerFlags = PF_INWARPAREA;
    EXPECT_TRUE(Player().TeleportToActor(4, false));
    EXPECT_EQ(puppet->yaw, 0.75f) << "the first with a world component";
    EXPECT_EQ(puppet->vOrigin, qelVec3()) << "no region anywhere: the body keeps its place";
    EXPECT_EQ(puppet->PlayerFlags, 0u);
    EXPECT_TRUE(Player().TeleportToActor(-1, true));
    EXPECT_EQ(puppet->yaw, 1.0f) << "the player start";
    // A tag that no actor has fails and leaves the facing alone; the player start is not used as a
    // substitute.
    EXPECT_FALSE(Player().TeleportToActor(9, true));
    EXPECT_EQ(puppet->yaw, 1.0f);
}

// A warp region teleports by its argument 3 with "Local Teleport", else
// tells the game mode; in the air only with "Teleport Air".
TEST_F(PlayerRecordTest, WarpRegionsTeleportOrTellTheMode) {
    qelPuppet* puppet = GivePuppet();
    auto* target = new qelActor;
    target->Type = 20001;
    target->TID = 6;
    target->vOrigin = qelVec3(50, 0, 0);
    target->yaw = 0.5f;
    target->AddComponent(&qelWorldComponent::s_runtimeClass);
    qelRegionSet set;
    // Argument 3 sits at index 2 and holds the target's tag.
    set.args[2] = 6;
    qelRegion region;
    region.m_pRegionSet = &set;
    auto* world = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
    world->m_pRegion = &region;
    // With the floor at 0, a row with z = 0 stands on the ground and one with z = 100 is in the
    // air.
    world->floorHeight = 0.0f;
    struct row_t {
        const char* name;
        uint32 flags1;
        uint16 flags3;
        float z;
        const char* call;
        bool teleported;
    };
    const row_t rows[] = {
        {"not a warp set", 0, 0, 0.0f, nullptr, false},
        {"level warp on the ground", RSF_TELEPORT, 0, 0.0f, "warp 0", false},
        {"level warp in the air", RSF_TELEPORT, 0, 100.0f, nullptr, false},
        {"air warp in the air", RSF_TELEPORT | RSF_TELEPORTAIR, 0, 100.0f, "warp 0", false},
        {"local teleport", RSF_TELEPORT, RSF3_LOCALTELEPORT, 0.0f, nullptr, true},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        m_mode->calls.clear();
        set.flags1 = row.flags1;
        set.flags3 = row.flags3;
        puppet->vOrigin = qelVec3(0, 0, row.z);
        // Each row starts again at yaw 0 with the warp flag set, so a turn to 0.5 or a cleared
        // flag can only come from this row's Tick.
        puppet->yaw = 0.0f;
        puppet->PlayerFlags = PF_INWARPAREA;
        Player().Tick();
        // Both ways of acting clear the flag. It stays set when the set is no warp, or when the
        // puppet is in the air and the set lacks the air flag.
        const bool acted = row.call || row.teleported;
        EXPECT_EQ(puppet->PlayerFlags & PF_INWARPAREA, acted ? 0u : static_cast<uint32>(PF_INWARPAREA));
        EXPECT_EQ(m_mode->calls, row.call ? std::vector<std::string>{row.call} : std::vector<std::string>{});
        EXPECT_EQ(puppet->yaw, row.teleported ? 0.5f : 0.0f) << "turned to the target";
    }
    // The region is a local of this test, so the component must let go of it before it goes out of
    // scope.
    world->m_pRegion = nullptr;
}

TEST_F(PlayerRecordTest, FloatCamTogglesInSinglePlayerOnly) {
    ActivateLocalSlots(1);
    qelPuppet* puppet = GivePuppet();
    Cmd_ExecuteString("floatcam", 0);
    EXPECT_EQ(puppet->PlayerFlags, 0u) << "not playing";
    Game().m_gameState = GS_LEVEL;
    Cmd_ExecuteString("floatcam", 0);
    EXPECT_EQ(puppet->PlayerFlags, static_cast<uint32>(PF_DEATHCAMERA));
    Cmd_ExecuteString("floatcam", 0);
    EXPECT_EQ(puppet->PlayerFlags, 0u);
    // The whole log is compared, so this also shows that the first command, refused outside a
    // level, printed nothing.
    EXPECT_EQ(m_window.All(), "float cam on\nfloat cam off\n");
    m_mode->m_flags = 0;
    Cmd_ExecuteString("floatcam", 0);
    EXPECT_EQ(puppet->PlayerFlags, 0u) << "a network mode";
    Game().m_gameState = GAMESTATE_NONE;
}

// Two active local slots give the message and no call to the mode. With one slot the command goes
// straight to the mode in a local game, while a client sends a network command instead.
TEST_F(PlayerRecordTest, SpectateTakesThePlayerOutOfPlayUnlessTheScreenIsSplit) {
    SessionInRole network;
    Game().m_gameState = GS_LEVEL;
    ActivateLocalSlots(2);
    Cmd_ExecuteString("spectate", 0);
    EXPECT_EQ(m_window.All(), "You cannot spectate in splitscreen mode\n");
    EXPECT_TRUE(m_mode->calls.empty());
    ActivateLocalSlots(1);
    Cmd_ExecuteString("spectate", 0);
    EXPECT_EQ(m_mode->calls, std::vector<std::string>({"out 0"}));
    network.SetRole(NETROLE_CLIENT);
    Cmd_ExecuteString("spectate", 0);
    ASSERT_EQ(network.commands.size(), 1u);
    EXPECT_EQ(network.commands[0].type, 32);
    Game().m_gameState = GAMESTATE_NONE;
}

// The setting reaches the active local players at once in a local game and
// on the host; in a network game each also tells the other side.
TEST_F(PlayerRecordTest, TheAutoSwitchSettingReachesTheLocalPlayers) {
    SessionInRole network;
    ActivateLocalSlots(2);
    Player(0).m_id = 0;
    Player(1).m_id = 1;
    // Setting the cvar is enough to reach the records; nothing else is called before they are
    // checked.
    g_autoswitchnewweapon.Set("0");
    EXPECT_EQ(Player(0).m_bAutoSwitch, 0);
    EXPECT_EQ(Player(1).m_bAutoSwitch, 0);
    EXPECT_EQ(Player(2).m_bAutoSwitch, 1) << "not a local player";
    EXPECT_TRUE(network.commands.empty());

    network.SetRole(NETROLE_CLIENT);
    g_autoswitchnewweapon.Set("1");
    EXPECT_EQ(Player(0).m_bAutoSwitch, 0) << "a client waits for the host";
    ASSERT_EQ(network.commands.size(), 2u);
    EXPECT_EQ(network.commands[1].type, 30);
    EXPECT_EQ(network.Bytes(1), std::vector<uint8>({1, 1}));

    // The setting is 1 by now, so this raises records 0 and 1, which the client role had left at
    // 0. It covers the remote players too and does not wait for the host.
    Player_CopyAutoSwitchToAll();
    for (const qelPlayer& player : Game().m_players) EXPECT_EQ(player.m_bAutoSwitch, 1);
    ActivateLocalSlots(1);
}

// The mode does not look at the player's state before ticking: a record that is still free is
// stepped exactly once for each tick of the mode.
TEST_F(PlayerRecordTest, TheSinglePlayerModeTicksPlayerZeroInAnyState) {
    ActivateLocalSlots(1);
    qelGameModeSP mode;
    Player().m_state = PLAYER_FREE;
    mode.Tick();
    mode.Tick();
    EXPECT_EQ(Player().m_tickCount, 2);
}

}  // namespace playerRecordTest
