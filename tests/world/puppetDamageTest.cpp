// The puppet's damage and death on the tile level: difficulty, god mode and
// the refused death, the death modes, the orbiting death camera, burning,
// the bore, drowning, the world's limit and the respawn wait.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/components/worldComponent.h"
#include "game/particles/particle.h"
#include "game/player/playerWeapon.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"
#include "world/puppetSupport.h"

using namespace worldtest;

namespace puppetDamageTest {

// Length of a tick in seconds, at 60 ticks a second.
constexpr float TICK = 1.0f / 60.0f;

class PuppetDamageTest : public PuppetLevel {
protected:
    // A particle of that type identifier, owned by the actor.
    qelParticle* Particle(int32 id, qelActor* owner) {
        // The particle keeps a bare pointer to its file. Each file is allocated on its own, so
        // that pointer stays valid when the vector grows.
        m_files.push_back(std::make_unique<prtFile_s>());
        m_files.back()->typeID = id;
        auto* particle = new qelParticle;
        particle->m_pFile = m_files.back().get();
        // A fixed source id, which the burning tests look for again in the burn and in the hits it
        // deals.
        particle->m_sourceID = 77;
        particle->SetOwner(owner);
        return particle;
    }
    // Owns the files for as long as the fixture lives, since the particles only point at them.
    std::vector<std::unique_ptr<prtFile_s>> m_files;
};

// ---------------------------------------------------------------------------
// Damage

TEST_F(PuppetDamageTest, DamageFollowsFlagsDifficultyAndMount) {
    // Each row is one hit of 10 on a fresh puppet. Difficulty scales it to 5, 10, 20 or 40, and -1
    // counts as normal. Mounted, a fifth of the scaled hit remains: 10 becomes 2, and on hardcore
    // 40 becomes 8, leaving 92. The first row also shows that a fall takes the god and refusal
    // flags away, as no flags are left after it.
    const struct {
        const char* name;
        uint32 playerFlags;
        uint32 damageFlags;
        int8 difficulty;
        bool lavaWard;
        bool pathTrack;
        float health;  // after a hit of 10 from 100
        uint32 flagsAfter;
    } cases[] = {
        {"a fall goes through god mode and the refusal", PF_GOD | PF_REFUSEDEATH, 0x80, 1, false, false, 90.0f, 0},
        {"a fall while flying only tells", PF_FLY, 0x80, 1, false, false, 100.0f, PF_FLY},
        {"dead", PF_DEAD, DF_NORMAL, 1, false, false, 100.0f, PF_DEAD},
        {"god", PF_GOD, DF_NORMAL, 1, false, false, 100.0f, PF_GOD},
        {"a path track plays", 0, DF_NORMAL, 1, false, true, 100.0f, 0},
        {"lava with the ward", 0, DF_LAVA, 1, true, false, 100.0f, 0},
        {"lava without it", 0, DF_LAVA, 1, false, false, 90.0f, 0},
        {"easy halves", 0, DF_NORMAL, 0, false, false, 95.0f, 0},
        {"normal", 0, DF_NORMAL, 1, false, false, 90.0f, 0},
        {"hard doubles", 0, DF_NORMAL, 2, false, false, 80.0f, 0},
        {"hardcore quadruples", 0, DF_NORMAL, 3, false, false, 60.0f, 0},
        {"no difficulty", 0, DF_NORMAL, -1, false, false, 90.0f, 0},
        {"mounted takes a fifth", PF_MOUNTED, DF_NORMAL, 1, false, false, 98.0f, PF_MOUNTED},
        {"mounted on hardcore", PF_MOUNTED, DF_NORMAL, 3, false, false, 92.0f, PF_MOUNTED},
    };
    PathTrackCinema cinema;
    for (const auto& c : cases) {
        m_mode->m_difficulty = c.difficulty;
        cinema.pathTrack = c.pathTrack;
        qelPuppet* puppet = Spawn(T_FLOOR);
        // The player's record outlives the puppet of a single row, so a ward given in one row
        // would otherwise still protect in the next.
        Player().m_inventory.Reset();
        if (c.lavaWard) Player().m_inventory.Give(4384);
        puppet->PlayerFlags = c.playerFlags;
        PuppetEvents events;
        events.Listen(*puppet);
        qelDamageInfo hit = Hit(*puppet, 10.0f, c.damageFlags);
        puppet->InflictDamage(hit);
        EXPECT_FLOAT_EQ(puppet->Health, c.health) << c.name;
        EXPECT_EQ(puppet->PlayerFlags, c.flagsAfter) << c.name;
        // Listeners hear of a hit even when it costs no health, as with god mode, flying or a dead
        // puppet. Only the lava ward swallows the hit before anyone is told.
        EXPECT_EQ(events.Count("OnDamage"), c.lavaWard ? 0 : 1) << c.name;
    }
}

TEST_F(PuppetDamageTest, AHitFlashesTheLocalViewAndPlaysItsSound) {
    HurtLog hud;
    qelPuppet* puppet = Spawn(T_FLOOR);
    qelDamageInfo normal = Hit(*puppet, 1.0f, DF_NORMAL);
    puppet->InflictDamage(normal);
    ASSERT_EQ(hud.fades.size(), 1u);
    // The whole argument list of the fade is compared, so a change to its colour or timing shows
    // here.
    EXPECT_EQ(hud.fades[0], (std::vector<int32>{0, 0xff, 0x28, 0x28, 0x80, 0, 0, 4}));
    qelDamageInfo drown = Hit(*puppet, 1.0f, DF_DROWN);
    puppet->InflictDamage(drown);
    EXPECT_EQ(m_sounds.played, (std::vector<int32>{15040, 31013})) << "the pain voice, then the drowning hit";

    // A puppet of no local player flashes nothing; a pain voice of -1 is silent.
    qelPuppet* other = Spawn(T_FLOOR, 0.0f, 5);
    Player(5).m_voice.sounds[playerVoice_t::PAIN] = -1;
    m_sounds.played.clear();
    qelDamageInfo quiet = Hit(*other, 1.0f, DF_NORMAL);
    other->InflictDamage(quiet);
    EXPECT_EQ(hud.fades.size(), 2u);
    EXPECT_TRUE(m_sounds.played.empty());
}

TEST_F(PuppetDamageTest, ALocalAttackerHearsItsHitInANetworkGame) {
    SessionInRole network;
    network.SetRole(NETROLE_HOST);
    // Player 1 becomes a second active local player, so the attacker's hit sound has someone on
    // this machine to hear it.
    m_game->SetLocalPlayer(1, 1);
    m_game->SetLocalPlayerActive(1, true);
    qelPuppet* attacker = Spawn(T_FLOOR, 0.0f, 1);
    qelPuppet* target = Spawn(T_SLOPE, 0.0f, 2);
    // With the target's pain voice silent, the hit sound is the only one that can be in the list.
    Player(2).m_voice.sounds[playerVoice_t::PAIN] = -1;
    qelDamageInfo hit = Hit(*target, 1.0f, DF_NORMAL, attacker);
    target->InflictDamage(hit);
    EXPECT_EQ(m_sounds.played, std::vector<int32>{31012});

    // Not in a local game, nor from the target itself.
    m_sounds.played.clear();
    // Without an attacker given, the target counts as the source of its own hit, and nobody is to
    // be told of a success.
    qelDamageInfo self = Hit(*target, 1.0f, DF_NORMAL);
    target->InflictDamage(self);
    // The attacker and target are the same as in the first hit, so only the changed role can
    // account for the silence.
    network.SetRole(NETROLE_LOCAL);
    qelDamageInfo local = Hit(*target, 1.0f, DF_NORMAL, attacker);
    target->InflictDamage(local);
    EXPECT_TRUE(m_sounds.played.empty());
}

// ---------------------------------------------------------------------------
// Death

TEST_F(PuppetDamageTest, ARefusedDeathLeavesOneHealth) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    puppet->PlayerFlags |= PF_REFUSEDEATH;
    PuppetEvents events;
    events.Listen(*puppet);
    // The hit is five times the health a puppet starts with, so without the refusal it would
    // surely kill.
    qelDamageInfo hit = Hit(*puppet, 500.0f, DF_NORMAL);
    puppet->InflictDamage(hit);
    EXPECT_EQ(puppet->Health, 1.0f);
    EXPECT_FALSE(puppet->Flags & AF_DEAD);
    // Refusing sets health to 1 and raises this flag. The refusal comes before any part of dying
    // is announced, so neither the death event nor the game mode's kill is seen.
    EXPECT_TRUE(puppet->Flags & AF_NOINFLICTDAMAGE);
    EXPECT_FALSE(puppet->PlayerFlags & PF_DEAD);
    EXPECT_EQ(events.Count("OnDeath"), 0);
    EXPECT_TRUE(m_mode->kills.empty());
}

TEST_F(PuppetDamageTest, DeathChoosesItsModeAndSound) {
    // The mode depends on the damage, the puppet's state and the kind of game. Falls and lava have
    // modes of their own only in single player, and in multiplayer they end in the plain mode 10.
    // Explosives are the reverse, with mode 11 in multiplayer alone. Being in the water, at the
    // surface or below, gives mode 12.
    const struct {
        const char* name;
        uint32 damageFlags;
        bool multiplayer;
        uint8 state;
        int32 mode;
        int32 sound;  // -1: none
    } cases[] = {
        {"a fall", 0x80, false, PS_GROUND, 20, 15034},
        {"lava", DF_LAVA, false, PS_GROUND, 15, -1},
        {"a hazard", 0x100, false, PS_GROUND, 16, -1},
        {"swimming", DF_NORMAL, false, PS_SWIMSURFACE, 12, 15032},
        {"diving", DF_NORMAL, false, PS_UNDERWATER, 12, 15032},
        {"explosive in multiplayer", DF_EXPLOSIVE, true, PS_GROUND, 11, 15032},
        {"explosive in single player", DF_EXPLOSIVE, false, PS_GROUND, 10, 15032},
        {"a fall in multiplayer", 0x80, true, PS_GROUND, 10, 15032},
        {"lava in multiplayer", DF_LAVA, true, PS_GROUND, 10, 15032},
        {"plain", DF_NORMAL, false, PS_GROUND, 10, 15032},
    };
    for (const auto& c : cases) {
        m_game->m_gameMode = c.multiplayer ? GM_DEATHMATCH : GM_SINGLEPLAYER;
        qelPuppet* puppet = Spawn(T_FLOOR);
        puppet->state = c.state;
        // The death modes are the puppet's own, wherever the lava came from.
        qelDamageInfo hit = Hit(*puppet, 500.0f, c.damageFlags);
        m_sounds.played.clear();
        // Death is called directly, without going through the damage code, so no pain or hit sound
        // mixes with the death sound.
        puppet->OnDeath(hit);
        EXPECT_EQ(puppet->Mode(), c.mode) << c.name;
        // The table's -1 becomes an empty list, which checks that nothing at all was played.
        const std::vector<int32> sounds = c.sound < 0 ? std::vector<int32>{} : std::vector<int32>{c.sound};
        EXPECT_EQ(m_sounds.played, sounds) << c.name;
    }
    m_game->m_gameMode = GM_SINGLEPLAYER;
}

TEST_F(PuppetDamageTest, DeathHolstersTellsTheModeAndStartsTheCamera) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
    Player().SetWeaponActor(weapon);
    puppet->PlayerFlags |= PF_MOUNTED;
    // The tick and the yaw are odd values on purpose: death copies both, and the checks on them
    // below could not pass on defaults.
    puppet->gameTicks = 321;
    puppet->yaw = 1.25f;
    PuppetEvents events;
    events.Listen(*puppet);
    // A mounted puppet takes only a fifth, so at normal difficulty 200 of these 1000 arrive, still
    // twice the starting health.
    qelDamageInfo hit = Hit(*puppet, 1000.0f, DF_NORMAL);
    puppet->InflictDamage(hit);
    // The flags are compared as a whole, so this also proves that the mounted flag is gone.
    EXPECT_EQ(puppet->PlayerFlags, static_cast<uint32>(PF_DEAD | PF_DEATHCAMERA)) << "dismounted";
    EXPECT_EQ(puppet->state, PS_DEAD);
    EXPECT_EQ(weapon->state, WEAPONSTATE_HOLSTERING);
    EXPECT_EQ(puppet->deathTick, 321);
    EXPECT_EQ(puppet->deathYaw, 1.25f);
    ASSERT_EQ(m_mode->kills.size(), 1u);
    EXPECT_EQ(m_mode->kills[0].first, 0);
    // The game mode is handed the very same hit object, not a copy of it.
    EXPECT_EQ(m_mode->kills[0].second, &hit);
    EXPECT_TRUE(puppet->Flags & AF_DEAD);
    // Death happens inside the handling of the damage, so its event comes before the one for the
    // hit that caused it.
    EXPECT_EQ(events.names, (std::vector<std::string>{"OnDeath", "OnDamage"}));
    EXPECT_LE(puppet->Health, 0.0f);

    // Dead, further hits only tell.
    qelDamageInfo again = Hit(*puppet, 10.0f, DF_NORMAL);
    // Health may be below zero by now, so the check is against the value found here and not
    // against zero.
    const float health = puppet->Health;
    puppet->InflictDamage(again);
    EXPECT_EQ(puppet->Health, health);
    EXPECT_EQ(m_mode->kills.size(), 1u);
}

TEST_F(PuppetDamageTest, BeyondTheWorldsLimitThePuppetIsPulledBackAlive) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    puppet->vOrigin = qelVec3(30000.0f, 0.0f, 0.0f);
    // The result tells whether the origin had to be moved: 30000 is cut back to 20480. A puppet
    // standing exactly on the limit counts as inside, so the second call returns false.
    EXPECT_TRUE(puppet->ClampOrigin());
    EXPECT_FLOAT_EQ(puppet->vOrigin.x, 20480.0f);
    EXPECT_FALSE(puppet->ClampOrigin()) << "already inside";
    puppet->vOrigin = qelVec3(0.0f, 30000.0f, 0.0f);
    // For a puppet, Kill pulls the origin back as ClampOrigin does, and neither removes the actor
    // nor marks it dead.
    puppet->Kill();
    EXPECT_FLOAT_EQ(puppet->vOrigin.y, 20480.0f);
    EXPECT_FALSE(puppet->IsStale());
    EXPECT_FALSE(puppet->Flags & AF_DEAD);
}

// ---------------------------------------------------------------------------
// The death camera

TEST_F(PuppetDamageTest, TheDeathCameraOrbitsBehindAndAbove) {
    qelRenderView view;
    // The death camera writes its place and angles into this view through the player's record.
    Player().m_pView = &view;
    qelPuppet* puppet = Spawn(T_FLOOR);
    qelDamageInfo hit = Hit(*puppet, 150.0f, DF_NORMAL);
    puppet->InflictDamage(hit);
    const qelVec3 body = puppet->vOrigin;
    // The view starts at the body itself, so the distances checked below are exactly what the
    // camera has moved.
    view.m_origin = body;
    view.m_yaw = 0.0f;
    view.m_pitch = 0.0f;

    // The mouse turns the orbit a quarter turn: behind is now -x.
    Player().m_cmd = qelPlayerInput();
    Player().m_cmd.yawDelta = 3.14159265f / 2.0f;
    puppet->Tick();
    // The camera aims for 204.8 behind and 204.8 above the body and covers a quarter of the way in
    // a tick, so the first step is 51.2 on each axis.
    const float step = 204.8f * 0.25f;
    EXPECT_NEAR(view.m_origin.x, body.x - step, 1e-3f);
    EXPECT_NEAR(view.m_origin.y, body.y, 1e-3f);
    EXPECT_NEAR(view.m_origin.z, body.z + step, 1e-3f);
    // Looking back at the body: yaw toward +x (pi/2) by 0.8, pitch down 45
    // degrees by 0.25 (the pitch through the engine's approximate root).
    EXPECT_NEAR(view.m_yaw, 0.8f * 3.14159265f / 2.0f, 1e-4f);
    // After the first step the camera is as far above the body as behind it, so the full pitch is
    // 45 degrees and a quarter of it is about 0.196.
    EXPECT_NEAR(view.m_pitch, 0.25f * std::atan2(step, qelMath::Sqrt(step * step)), 1e-5f);

    // Each tick a quarter of what is left.
    Player().m_cmd.yawDelta = 0.0f;
    puppet->Tick();
    // After the first step 153.6 is left. A quarter of that is 38.4, which puts the camera 89.6
    // behind the body.
    EXPECT_NEAR(view.m_origin.x, body.x - step - 0.25f * (204.8f - step), 1e-3f);
    EXPECT_TRUE(puppet->PlayerFlags & PF_DEATHCAMERA);
}

TEST_F(PuppetDamageTest, AFallLeavesTheCameraAndACinematicLeavesTheView) {
    qelRenderView view;
    Player().m_pView = &view;
    qelPuppet* puppet = Spawn(T_FLOOR);
    qelDamageInfo fall = Hit(*puppet, 150.0f, 0x80);
    puppet->InflictDamage(fall);
    ASSERT_EQ(puppet->Mode(), 20);
    // The offset has both a sideways and an upward part, so a camera drifting toward the usual
    // orbit would show on either axis.
    const qelVec3 camera = puppet->vOrigin + qelVec3(0.0f, 20.0f, 40.0f);
    view.m_origin = camera;
    Player().m_cmd = qelPlayerInput();
    puppet->Tick();
    EXPECT_NEAR(view.m_origin.y, camera.y, 1e-4f);
    EXPECT_NEAR(view.m_origin.z, camera.z, 1e-4f);
    // Death by falling holds only the position still. The angles go on turning toward the body.
    EXPECT_NE(view.m_pitch, 0.0f) << "it still turns to the body";

    // A cinematic owns the view; the body still moves.
    puppet->PlayerFlags |= PF_DEATHCINEMATIC;
    // The view is put back to known values, since the tick before has already turned it.
    view.m_origin = camera;
    view.m_yaw = view.m_pitch = 0.0f;
    const float yaw = puppet->yaw;
    // A turn is asked for as well, to show that during the cinematic the mouse changes neither the
    // view nor the body's yaw.
    Player().m_cmd.yawDelta = 1.0f;
    Body(*puppet).velocity = qelVec3(2.0f, 0.0f, 0.0f);
    const float x = puppet->vOrigin.x;
    puppet->Tick();
    EXPECT_EQ(view.m_origin, camera);
    EXPECT_EQ(view.m_yaw, 0.0f);
    EXPECT_EQ(puppet->yaw, yaw);
    // Velocity is in units per tick, so a single tick moves the body by the full 2.
    EXPECT_NEAR(puppet->vOrigin.x, x + 2.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Burning and the bore

TEST_F(PuppetDamageTest, ParticlesSetThePuppetBurning) {
    // The flames from 460 to 466 burn (id - 459) / 3 seconds, and fire burns 3. A puppet already
    // burning gets half of the new time: 462 gives 1 and fire then adds 1.5, while three fires
    // make 3, 4.5 and then 5 instead of 6. The value for water fits the same rule, as (4 - 459) /
    // 3 halved is -455 / 6, so the time goes below zero and is not cut off there. The id 467 is
    // one past the last flame.
    const struct {
        const char* name;
        std::vector<int32> ids;
        float seconds;
    } cases[] = {
        {"fire", {296}, 3.0f},
        {"the first flame", {460}, 1.0f / 3.0f},
        {"the last flame", {466}, 7.0f / 3.0f},
        {"water puts it out", {296, 4}, 3.0f - 455.0f / 6.0f},
        {"a new burn adds half", {460 + 2, 296}, 1.0f + 1.5f},
        {"never beyond five", {296, 296, 296}, 5.0f},
        {"another particle does nothing", {465 + 2}, 0.0f},
    };
    for (const auto& c : cases) {
        qelPuppet* puppet = Spawn(T_FLOOR);
        qelActor* owner = Place(InLower(T_SLOPE, 0.0f), Lower(T_SLOPE));
        for (int32 id : c.ids) puppet->OnParticleImpact(Particle(id, owner));
        EXPECT_NEAR(puppet->burning.seconds, c.seconds, 1e-5f) << c.name;
        // The source is checked only where the puppet is left burning.
        if (c.seconds > 0.0f) {
            EXPECT_EQ(puppet->burning.source.Get(), owner) << c.name;
            EXPECT_EQ(puppet->burning.sourceID, 77) << c.name;
        }
    }
}

TEST_F(PuppetDamageTest, NoBurningForTeamMatesClientsOrTheDead) {
    // Keeps the kill log's behaviour and changes only the answer to whether teams are played.
    struct TeamMode : KillLog {
        bool IsTeamGame() override { return true; }
    };
    qelPuppet* puppet = Spawn(T_FLOOR);
    qelPuppet* mate = Spawn(T_SLOPE, 0.0f, 3);
    Player(0).m_team = Player(3).m_team = 1;
    auto* team = new TeamMode;
    // The game's shared pointer takes ownership of the new mode, so the test must not delete it.
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(team);
    puppet->OnParticleImpact(Particle(296, mate));
    EXPECT_EQ(puppet->burning.seconds, 0.0f) << "a team mate's fire";
    // Changing only the team number turns the same owner into an enemy, whose fire must then take
    // hold.
    Player(3).m_team = 2;
    puppet->OnParticleImpact(Particle(296, mate));
    EXPECT_EQ(puppet->burning.seconds, 3.0f) << "the other team's";

    SessionInRole network;
    network.SetRole(NETROLE_CLIENT);
    // The burn from the check before has to go first, or the zero expected below could not be told
    // from time left over.
    puppet->burning.Clear();
    puppet->OnParticleImpact(Particle(296, mate));
    EXPECT_EQ(puppet->burning.seconds, 0.0f) << "a client waits for its host";
    // With the local role back, being dead is the only thing left that can stop the fire.
    network.SetRole(NETROLE_LOCAL);
    puppet->Flags |= AF_DEAD;
    puppet->OnParticleImpact(Particle(296, mate));
    EXPECT_EQ(puppet->burning.seconds, 0.0f) << "the dead";
}

TEST_F(PuppetDamageTest, BurningHurtsEveryFourthTickAndShakes) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    qelActor* owner = Place(InLower(T_SLOPE, 0.0f), Lower(T_SLOPE));
    puppet->OnParticleImpact(Particle(296, owner));
    PuppetEvents events;
    events.Listen(*puppet);
    std::vector<int32> hitTicks;
    for (int32 tick = 0; tick < 12; tick++) {
        // BurnTick is called directly, so the puppet's tick count is set by hand. The hits fall on
        // counts divisible by four, here 0, 4 and 8.
        puppet->gameTicks = tick;
        const size_t before = events.inflicted.size();
        puppet->BurnTick();
        if (events.inflicted.size() > before) hitTicks.push_back(tick);
    }
    EXPECT_EQ(hitTicks, (std::vector<int32>{0, 4, 8}));
    const qelDamageInfo& hit = events.inflicted.front();
    EXPECT_EQ(hit.hits, 1.0f);
    EXPECT_EQ(hit.radius, 25.6f);
    EXPECT_EQ(hit.flags, static_cast<uint32>(DF_NORMAL));
    EXPECT_EQ(hit.source, owner);
    // The source id of the particle travels through the burn into each hit.
    EXPECT_EQ(hit.extra, 77);
    // Each hit also plays the pain voice.
    EXPECT_EQ(std::count(m_sounds.played.begin(), m_sounds.played.end(), 551), 12);
    // The burning sound 551 comes on each of the 12 ticks, but the pain voice only with the three
    // hits.
    EXPECT_EQ(std::count(m_sounds.played.begin(), m_sounds.played.end(), 15040), 3);
    // Twelve ticks are 0.2 seconds, which leaves 2.8 of the 3.
    EXPECT_NEAR(puppet->burning.seconds, 3.0f - 12.0f * TICK, 1e-4f);
    EXPECT_NE(Body(*puppet).velocity, qelVec3()) << "the flames push";
}

TEST_F(PuppetDamageTest, TheBoreEndsInItsBlowOnThe211thTick) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    // Enough health to outlive the final blow of 666, so death does not mix into the events.
    puppet->Health = 10000.0f;
    qelActor* owner = Place(InLower(T_SLOPE, 0.0f), Lower(T_SLOPE));
    puppet->state = PS_CLIMB;
    qelParticle* first = Particle(500, owner);
    puppet->OnBored(first);
    EXPECT_NE(puppet->state, PS_CLIMB) << "a climber lets go";
    EXPECT_EQ(puppet->bore.seconds, 3.5f);
    EXPECT_EQ(puppet->bore.source.Get(), owner);
    qelParticle* second = Particle(500, owner);
    puppet->OnBored(second);
    // The second particle is discarded and the first stays. The time is not extended either, so
    // the bore still has its 3.5 seconds.
    EXPECT_TRUE(second->IsStale()) << "one bore at a time";
    EXPECT_FALSE(first->IsStale());
    EXPECT_EQ(puppet->bore.seconds, 3.5f);

    PuppetEvents events;
    events.Listen(*puppet);
    int32 ticks = 0;
    // The limit of 400 keeps the test from hanging should the blow never come.
    while (events.inflicted.empty() && ticks < 400) {
        ticks++;
        puppet->BoreTick();
    }
    // 3.5 seconds are 210 ticks, but taking off a rounded 1/60 each time leaves a tiny rest above
    // zero after the 210th, which costs one more tick.
    EXPECT_EQ(ticks, 211) << "single precision counts one more tick than 3.5 * 60";
    ASSERT_EQ(events.inflicted.size(), 1u);
    EXPECT_EQ(events.inflicted[0].hits, 666.0f);
    EXPECT_EQ(events.inflicted[0].source, owner);
    EXPECT_LE(puppet->bore.seconds, 0.0f);
}

// ---------------------------------------------------------------------------
// Drowning

TEST_F(PuppetDamageTest, ADiverIsWarnedTwiceThenDrownsFasterAsHealthFalls) {
    qelPuppet* puppet = Spawn(T_DEEP, -120.0f);
    puppet->state = PS_UNDERWATER;
    puppet->voiceWarning = 7;
    // The tick numbers below are worked out from these two defaults, so the test stops here if
    // they change.
    ASSERT_EQ(puppet->airSupply, 40.0f);
    ASSERT_EQ(puppet->drownInterval, 2.5f);
    PuppetEvents events;
    events.Listen(*puppet);
    std::vector<std::pair<int32, int32>> voices;  // tick, voice
    std::vector<std::pair<int32, float>> hits;    // tick, hits
    // 2600 ticks are a little over 43 seconds: the 40 seconds of air, then room for two drowning
    // hits but not for a third.
    for (int32 tick = 1; tick <= 2600; tick++) {
        const size_t heard = m_game->voices.size();
        const size_t hurt = events.inflicted.size();
        puppet->UpdateDrowning();
        if (m_game->voices.size() > heard) voices.push_back({tick, m_game->voices.back()});
        if (events.inflicted.size() > hurt) hits.push_back({tick, events.inflicted.back().hits});
    }
    // The first warning comes just after 20 seconds, with half the air used, and the second just
    // after 33.3 seconds, at five sixths. The second uses the voice number after the puppet's own,
    // 8 after 7.
    EXPECT_EQ(voices, (std::vector<std::pair<int32, int32>>{{1201, 7}, {2001, 8}}));
    ASSERT_EQ(hits.size(), 2u);
    // The air lasts 2400 ticks, and the first hit follows on tick 2402. The next comes 150 ticks
    // later, which is the interval of 2.5 seconds.
    EXPECT_EQ(hits[0].first, 2402);
    EXPECT_FLOAT_EQ(hits[0].second, 2.0f);
    EXPECT_EQ(hits[1].first, 2552);
    // A hit is (150 - health) / 25. At 100 health that is 2, and at the remaining 98 it is 2.08,
    // so each hit makes the next one harder.
    EXPECT_FLOAT_EQ(hits[1].second, (150.0f - 98.0f) / 25.0f);
    EXPECT_EQ(events.inflicted[0].flags, static_cast<uint32>(DF_DROWN));

    puppet->state = PS_SWIMSURFACE;
    // A single update out of the water clears all the air used, with no gradual recovery.
    puppet->UpdateDrowning();
    EXPECT_EQ(puppet->airUsed, 0.0f) << "surfacing gives the air back";
}

TEST_F(PuppetDamageTest, ADrownIntervalThatIsNoTimeCountsAsTwoAndAHalfSeconds) {
    // NaN is tried as well because every ordered comparison with it is false, so a test for zero
    // or less would let it through.
    for (float interval : {0.0f, -1.0f, std::nanf("")}) {
        qelPuppet* puppet = Spawn(T_DEEP, -120.0f);
        puppet->state = PS_UNDERWATER;
        puppet->drownInterval = interval;
        // The air is already used up by one tick, so drowning starts at once and the loop measures
        // only the interval.
        puppet->airUsed = puppet->airSupply + TICK;
        PuppetEvents events;
        events.Listen(*puppet);
        // A hundred ticks are about 1.7 seconds, less than the 2.5 that should apply, so there is
        // room for exactly one hit. An interval of zero taken as it stands would hit far more
        // often.
        for (int32 tick = 0; tick < 100; tick++) puppet->UpdateDrowning();
        EXPECT_EQ(events.inflicted.size(), 1u) << interval;
    }
}

// ---------------------------------------------------------------------------
// Respawn

TEST_F(PuppetDamageTest, RespawningWaitsOutOfPlayThenComesBack) {
    qelPuppet* puppet = Spawn(T_FLOOR);
    qelDamageInfo hit = Hit(*puppet, 150.0f, DF_NORMAL);
    puppet->InflictDamage(hit);
    // The body is given a speed to lose. Only the two horizontal parts are checked for being
    // cleared.
    Body(*puppet).velocity = qelVec3(3.0f, 4.0f, -5.0f);
    PuppetEvents events;
    events.Listen(*puppet);
    // With true the puppet is made whole at once, with full health and the ground state, but stays
    // hidden and not solid until it is called back.
    puppet->Respawn(true);
    EXPECT_TRUE(WorldOf(*puppet)->m_flags & WCF_NONSOLID);
    EXPECT_EQ(puppet->Health, 100.0f);
    EXPECT_EQ(puppet->state, PS_GROUND);
    EXPECT_EQ(events.names, std::vector<std::string>{"OnRespawn"});
    EXPECT_FALSE(puppet->PlayerFlags & PF_DEATHCAMERA);
    EXPECT_TRUE(puppet->PlayerFlags & PF_RESPAWNWAIT);
    EXPECT_EQ(Body(*puppet).velocity.x, 0.0f);
    EXPECT_EQ(Body(*puppet).velocity.y, 0.0f);
    EXPECT_TRUE(puppet->Flags & AF_HIDDEN) << "out of play";

    // Moved while waiting, it comes back into the region where it is.
    puppet->vOrigin = InLower(T_SLOPE, 10.0f);
    puppet->Respawn(false);
    EXPECT_FALSE(puppet->PlayerFlags & PF_RESPAWNWAIT);
    EXPECT_EQ(WorldOf(*puppet)->m_pRegion, Region(Lower(T_SLOPE)));
}

}  // namespace puppetDamageTest
