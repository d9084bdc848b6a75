// The player's weapon over real scripts, animations and particle files: a
// test package of weapon definitions and actors spawned as the game spawns
// them, a script class that logs every call, and the state machine stepped
// tick by tick as the game steps it (the record's weapon step, then the
// weapons' own ticks). Scope, shots, flags and the save form as well.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "core/session.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorSounds.h"
#include "game/components/movementComponent.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/events/event.h"
#include "game/extras/gallery.h"
#include "game/gameDefs.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "modes/modesTestSupport.h"
#include "support/playRecorders.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

// Drives weapon actors through their life as the game does, with a script class whose logged calls
// serve as the trace the tests compare. The fixture writes scripts, definitions, animations and
// particle files into a test package, loads them in dependency order, and spawns six weapons for
// player 0 behind a puppet. A test then usually calls Ready to get a raised weapon, sets buttons
// through Step, and compares the log, state, animation and ammo after that tick. TakeLog empties
// the shared script log, so each look covers just the calls since the last one. The save tests
// build on the same fixture but work on a weapon without components, and the sway tests recompute
// the expected motion in plain arithmetic beside the weapon.
extern qelCvar g_weaponbobbing;

using namespace modestest;

namespace playerWeaponTest {

// Each callback appends one word and a space to g_log, so a test can compare a whole tick's calls
// as one string. The two flags let a test make OnBeginFire shoot or OnRaise call through a null
// handle. Partial defines just OnFire and OnHoldster, which tells apart the methods a weapon finds
// in its class from those it lacks.
constexpr const char* WEAPON_SCRIPT = R"script(
qStr g_log;
bool g_shootOnBegin = false;
bool g_throwOnRaise = false;

class Logger : ScriptObject
{
    qWeapon@ self;
    Logger(qWeapon@ weapon) { @self = weapon; }
    void OnBeginFire(void)
    {
        g_log += "begin ";
        if (g_shootOnBegin) self.FireProjectile("particles/w2.particle", qVec3(0.0f, 0.0f, 0.0f));
    }
    void OnFire(void) { g_log += "fire "; }
    void OnEndFire(void) { g_log += "end "; }
    void OnLower(void) { g_log += "lower "; }
    void OnRaise(void)
    {
        g_log += "raise ";
        qWeapon@ nobody;
        if (g_throwOnRaise) nobody.LockControls(true);
    }
    void OnHoldster(void) { g_log += "holster "; }
    void OnFiredParticleFromAnim(qParticle@ particle) { g_log += "particle "; g_log = g_log + particle.ParticleType(); g_log += " "; }
    // The rows a weapon script reaches.
    int Rows(void)
    {
        self.LockControls(true);
        int ammo = self.Owner().GetAmmo(0);
        return ammo * 10 + (self.ScopeReady() ? 1 : 0);
    }
}

class Partial : ScriptObject
{
    Partial(qWeapon@ weapon) {}
    void OnFire(void) { g_log += "fire "; }
    void OnHoldster(void) { g_log += "holster "; }
}

void main(void) {}
)script";

// Six actor types that differ in one thing at a time: Looper has the looping animation set, Bare
// names no animation, Partial uses the smaller script class, Trackless has no anim track
// component, and Classless has a script component without a scriptClass. The last two log their
// warnings while SetUp spawns them.
constexpr const char* WEAPON_ACTORS = R"defs(
Logger 3000
{
    className "qelPlayerWeapon"
    Begin_Component "qelScriptComponent"
        scriptClass "Logger"
    End_Component
    Begin_Component "qelAnimTrackComponent"
    End_Component
    Begin_Component "qelRenderMeshComponent"
        anim "anims/single.anim"
    End_Component
}
Looper 3001
{
    className "qelPlayerWeapon"
    Begin_Component "qelScriptComponent"
        scriptClass "Logger"
    End_Component
    Begin_Component "qelAnimTrackComponent"
    End_Component
    Begin_Component "qelRenderMeshComponent"
        anim "anims/looping.anim"
    End_Component
}
Bare 3002
{
    className "qelPlayerWeapon"
    Begin_Component "qelScriptComponent"
        scriptClass "Logger"
    End_Component
    Begin_Component "qelAnimTrackComponent"
    End_Component
    Begin_Component "qelRenderMeshComponent"
    End_Component
}
Partial 3003
{
    className "qelPlayerWeapon"
    Begin_Component "qelScriptComponent"
        scriptClass "Partial"
    End_Component
    Begin_Component "qelAnimTrackComponent"
    End_Component
    Begin_Component "qelRenderMeshComponent"
        anim "anims/single.anim"
    End_Component
}
Trackless 3004
{
    className "qelPlayerWeapon"
    Begin_Component "qelScriptComponent"
        scriptClass "Logger"
    End_Component
    Begin_Component "qelRenderMeshComponent"
        anim "anims/single.anim"
    End_Component
}
Classless 3005
{
    className "qelPlayerWeapon"
    Begin_Component "qelScriptComponent"
    End_Component
    Begin_Component "qelAnimTrackComponent"
    End_Component
    Begin_Component "qelRenderMeshComponent"
        anim "anims/single.anim"
    End_Component
}
)defs";

// The number after each name is the weapon's place in the player's list. Weapon 0 carries the
// values the tests read back: consumption 2, the four particle types 2 to 5, a 90 degree cone, and
// one posture that exists in POSTURES beside one that does not. The other entries leave these out,
// which shows the defaults.
constexpr const char* WEAPON_DEFS = R"defs(
single 0
{
    actor 3000
    owned 1
    defaultWeapon 1
    projectileParticle 2
    altProjectileParticle 3
    projectileSnipe 4
    altProjectileSnipe 5
    ammoConsumption 2
    readySound "sounds/ready.qsnd"
    maxTrackingDegrees 90
    posture.crouchingDef "heavy"
    posture.standingDef "nothing"
}
looping 1 { actor 3001 owned 1 }
bare 2 { actor 3002 owned 1 }
partial 3 { actor 3003 owned 1 }
trackless 4 { actor 3004 owned 1 }
classless 5 { actor 3005 owned 1 }
)defs";

constexpr const char* POSTURES = "heavy { frontspeed 0.25 viewHeight 30 }\n";

// The order must match the numbers in WEAPON_DEFS, since the values index the player's weapon list
// directly. WEAPON_COUNT stays last so that it equals the number of weapons.
enum testWeapon_t : int32 { SINGLE, LOOPING, BARE, PARTIAL, TRACKLESS, CLASSLESS, WEAPON_COUNT };

// A particle file whose type number is the argument, so a test can tell from ParticleType() which
// file a shot came from.
std::string ParticleFile(int32 typeID) {
    return "fx [1] = { typeID = " + std::to_string(typeID) +
           " { probability = 100 instances = 1 frames = 10 } }\n";
}

// Who played and stopped which sound at which actor.
class SoundLog : public qelActorSounds {
public:
    // Swaps itself in for the global sound player and keeps the old one for the destructor to put
    // back. Two logs alive at once must therefore end in the reverse order of their creation.
    SoundLog() : m_pSaved(std::exchange(g_pActorSounds, this)) {}
    ~SoundLog() override { g_pActorSounds = m_pSaved; }
    void PlaySound(int32 index, qelActor* actor, const qelVec3&, bool) override {
        // A sound given by index is stored as decimal text, so both ways of playing share one list
        // and their order relative to each other is kept.
        played.push_back({std::to_string(index), actor});
    }
    void PlaySoundByName(const char* name, qelActor* actor, const qelVec3&, bool) override {
        played.push_back({name, actor});
    }
    void StopSound(qelActor* actor) override { stopped.push_back(actor); }
    void StopLoopingSounds(qelActor*) override {}

    std::vector<std::pair<std::string, qelActor*>> played;
    std::vector<qelActor*> stopped;

private:
    qelActorSounds* m_pSaved;
};

class PlayerWeaponTest : public ModesTest {
protected:
    // The order matters: files must exist before they are loaded, the actor definitions are loaded
    // before the weapon definitions that name actor types, and the puppet is attached with its
    // mode states set up before the weapons spawn and hook into its events.
    void SetUp() override {
        ModesTest::SetUp();
        StartWith({{"scripts/main.txt", WEAPON_SCRIPT},
                   {"defs/actors/weapons.txt", WEAPON_ACTORS},
                   {"defs/weaponInfo.txt", WEAPON_DEFS},
                   {"defs/postureInfo.txt", POSTURES},
                   {"anims/single.anim", AnimFile({20000, 20010, 20100, 20110, 20210}, 30.0f)},
                   {"anims/looping.anim", AnimFile({20000, 20010, 20100, 20110, 20200, 20210})},
                   {"particles/w2.particle", ParticleFile(2)},
                   {"particles/w3.particle", ParticleFile(3)},
                   {"particles/w4.particle", ParticleFile(4)},
                   {"particles/w5.particle", ParticleFile(5)}});
        // Loads types 2 to 5, the four that weapon 0 names. Types 1 and 6 stay without a file,
        // which FireParticleChoosesTheProjectile uses as numbers that fire nothing.
        for (int32 type = 2; type <= 5; type++) {
            Particles().Load(("particles/w" + std::to_string(type) + ".particle").c_str());
        }
        g_pActorFactory->LoadDefinitions();
        Game().ParseDefinitionFiles();
        qelPlayerWeapon::InitWeapons();
        // Two kinds of ammo: bullets are a plain count, while cells recharge and so can block a
        // shot through their timer even with rounds left. The player's records point to these
        // fixture members, so both must outlive the records that TearDown empties.
        m_bullets.max = 200;
        m_cells.max = 50;
        m_cells.bRecharge = true;
        m_cells.rechargeTime = 0.5f;
        Player().m_ammo.Push({10, 0.0f, &m_bullets});
        Player().m_ammo.Push({10, 0.0f, &m_cells});
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        m_puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
        m_puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        Player().AttachPuppet(m_puppet, 0);
        m_puppet->SetupModeStates();
        Player().BuildWeaponList();
        Player().SpawnWeapons();
        // The address is taken after both records were pushed, so a growing array cannot leave
        // this pointer aimed at old storage.
        Player().m_weapons[SINGLE].pAmmo = &Player().m_ammo[0];
        Player().m_currentWeapon = SINGLE;
        // Throws away whatever spawning logged, so a test's first look at the log starts from
        // nothing.
        TakeLog();
    }

    void TearDown() override {
        // Links between particles are released in a pass of their own, so no particle is deleted
        // while another still refers to it as its parent. The loop after it asks for the first
        // live particle anew each time, because deleting one takes it out of the list being
        // walked.
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) p->m_parentParticle.Release();
        while (qelParticle* particle = qelParticle::FirstLive()) delete particle;
        for (qelPlayer& player : Game().m_players) {
            player.m_puppet.Release();
            player.ReleaseWeaponActors();
            // Weapon entries hold pointers into m_ammo, so they are emptied before the records
            // they point to.
            player.m_weapons.Empty();
            player.m_ammo.Empty();
        }
        Particles().FreeFiles();
        // This version number is global and OlderSavesLackTheAlternateSnipe lowers it to 0 and 1.
        // Putting it back to 2 keeps a later test from reading its saves as old ones.
        g_pSaveManager->m_loadedVersion[2] = 2;
        ModesTest::TearDown();
    }

    static qelParticleManager& Particles() { return *qelGame::cParticleManager; }
    StandInGame& Game() { return m_game.Game(); }
    qelPlayer& Player() { return Game().m_players[0]; }
    qelPlayerWeapon* Weapon(int32 index) { return Player().WeaponActorAt(index); }
    static qelAnimTrackComponent* TrackOf(qelPlayerWeapon* weapon) { return Track(weapon); }

    // The calls logged since the last look.
    static std::string TakeLog() {
        AngelScript::asIScriptModule* module = g_scriptManagerLocal.m_pModule;
        auto* log = static_cast<qelStr*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("g_log")));
        // Copied into a string of its own before the script's string is cleared, since c_str()
        // points into the storage that the next statement changes.
        std::string text = log->c_str();
        *log = "";
        return text;
    }
    // Raises a script flag and never lowers it, so it holds for the rest of the test. The name
    // must belong to a bool in WEAPON_SCRIPT, because the address is cast without a check.
    static void SetScriptFlag(const char* name) {
        AngelScript::asIScriptModule* module = g_scriptManagerLocal.m_pModule;
        *static_cast<bool*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName(name))) = true;
    }
    static void ShootOnBegin() { SetScriptFlag("g_shootOnBegin"); }

    // Makes the weapon current and ready: raised, its raise animation played out.
    qelPlayerWeapon* Ready(int32 index) {
        // The weapon has to be current before it is raised, as the player's step moves only the
        // current weapon's state on. The loop stops after 200 ticks, so a weapon that never
        // becomes ready fails the check below instead of hanging the run. The log is emptied at
        // the end, which removes the "raise " of getting here.
        Player().m_currentWeapon = index;
        qelPlayerWeapon* weapon = Weapon(index);
        weapon->Raise();
        for (int32 i = 0; i < 200 && weapon->state != WEAPONSTATE_READY; i++) Step();
        EXPECT_EQ(weapon->state, WEAPONSTATE_READY);
        TakeLog();
        return weapon;
    }

    // One game tick: the record's weapon step, then every weapon's own tick.
    void Step(uint16 buttons) {
        // The buttons stay in the command after this call. A later Step() without an argument, or
        // a direct UpdateState(), still sees them until something writes them again.
        Player().m_cmd.buttons = buttons;
        Step();
    }
    void Step() {
        // The player's step runs first and may change state or start an animation; the actors'
        // ticks then advance the tracks. An animation started in this step has therefore already
        // moved one track tick when Step returns, a count that the cycle arithmetic in
        // SingleFireHeldFiresOncePerCycle relies on.
        Player().TickWeapons();
        for (int32 i = 0; i < Player().WeaponCount(); i++) {
            if (qelPlayerWeapon* weapon = Weapon(i)) weapon->Tick();
        }
    }

    // Ticks a track of its own with that animation until a cycle has passed.
    int32 CycleTicks(const char* anims, int32 id) {
        // Measures on a fresh actor, so no weapon's track is disturbed and the expected lengths
        // come from the track code instead of fixed numbers. A result of 1000 means the cycle
        // never completed.
        qelActor* actor = MakeActor({&qelAnimTrackComponent::s_runtimeClass});
        qelAnimTrackComponent* track = Track(actor);
        track->LoadAnimSet(anims);
        track->Set(id, 0.0f, 0);
        int32 ticks = 0;
        while (!track->CycleCompleted() && ticks < 1000) {
            actor->Tick();
            ticks++;
        }
        actor->Remove();
        return ticks;
    }

    ScopedGame<> m_game;
    ammoInfo_t m_bullets;
    ammoInfo_t m_cells;
    // Built in SetUp and attached to player 0. Tests use this plain pointer to move and turn the
    // holder; it must not be used after TearDown releases the player's reference.
    qelPuppet* m_puppet = nullptr;
};

// ---------------------------------------------------------------------------
// Spawning

TEST_F(PlayerWeaponTest, SpawnedWeaponsHaveTheirPartsMethodsPosturesAndIdle) {
    qelPlayerWeapon* single = Weapon(SINGLE);
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->IsUsable());
    // Covers the whole method table, so a method added to the table but not to Logger fails here
    // by name.
    for (int32 method = 0; method < qelPlayerWeapon::NUM_SCRIPT_METHODS; method++) {
        EXPECT_TRUE(single->HasScriptMethod(method)) << qelPlayerWeapon::SCRIPT_METHODS[method];
    }
    qelPlayerWeapon* partial = Weapon(PARTIAL);
    for (int32 method = 0; method < qelPlayerWeapon::NUM_SCRIPT_METHODS; method++) {
        // The two methods that the script class Partial defines; the others must be reported as
        // absent.
        const bool has = method == qelPlayerWeapon::METHOD_FIRE || method == qelPlayerWeapon::METHOD_HOLDSTER;
        EXPECT_EQ(partial->HasScriptMethod(method), has) << qelPlayerWeapon::SCRIPT_METHODS[method];
    }
    EXPECT_EQ(TrackOf(single)->PlayingID(), qelPlayerWeapon::ANIM_IDLE);
    EXPECT_TRUE(TrackOf(single)->Looping());
    EXPECT_FALSE(single->m_weaponFlags & WEAPON_LOOPINGFIRE);
    EXPECT_TRUE(Weapon(LOOPING)->m_weaponFlags & WEAPON_LOOPINGFIRE) << "its track has 20200";
    EXPECT_STREQ(single->readySound.c_str(), "sounds/ready.qsnd");
    // The cone is given in degrees and kept in radians.
    EXPECT_FLOAT_EQ(single->maxTrackingAngle, 1.5707963f);
    // The "looping" definition gives no maxTrackingDegrees, so the angle stays at 0.
    EXPECT_EQ(Weapon(LOOPING)->maxTrackingAngle, 0.0f);

    // Every weapon's "OnCrouch" joins the puppet's chain.
    int32 crouchChains = 0;
    for (qelDelegateCallbackBase* d = m_puppet->m_events.Find("OnCrouch"); d; d = d->next.Get()) crouchChains++;
    // The count includes TRACKLESS and CLASSLESS, so a weapon that lacks a part still joins the
    // chain.
    EXPECT_EQ(crouchChains, WEAPON_COUNT);

    // The definition's crouching posture replaces the puppet's own while the
    // weapon is current; the unknown standing one leaves the puppet's.
    m_puppet->crouchingDef.frontspeed = 0.75f;
    // 0.75 and 1.5 differ from each other and from the 0.25 of "heavy", so the speed found in
    // activeDef tells which posture was taken.
    m_puppet->standingDef.frontspeed = 1.5f;
    m_puppet->SetCrouchingPosture();
    EXPECT_FLOAT_EQ(m_puppet->activeDef.frontspeed, 0.25f);
    EXPECT_FLOAT_EQ(m_puppet->activeDef.viewHeight, 30.0f);
    m_puppet->SetStandingPosture();
    EXPECT_FLOAT_EQ(m_puppet->activeDef.frontspeed, 1.5f);
    // The bare weapon names no postures. With it current, the same crouch gives the puppet's own
    // 0.75 again, which shows that the override belongs to the current weapon and is not written
    // into the puppet's definition.
    Player().m_currentWeapon = BARE;
    m_puppet->SetCrouchingPosture();
    EXPECT_FLOAT_EQ(m_puppet->activeDef.frontspeed, 0.75f);
}

// A restored weapon has no saved number: its place in its owner's list
// names the definition its postures come from.
TEST_F(PlayerWeaponTest, ARestoredWeaponFindsItsDefinitionByItsPlace) {
    qelBlockArchive saved(qelBlockArchive::NEW);
    Weapon(SINGLE)->Serialize(saved);
    std::string bytes = Bytes(saved);
    qelBlockArchive archive(bytes.data(), static_cast<int32>(bytes.size()));
    auto* restored = qelObject::ConstructObject<qelPlayerWeapon>();
    restored->Deserialize(archive);
    ASSERT_FALSE(archive.HasFailed()) << archive.GetError();
    EXPECT_EQ(restored->m_weaponID, -1) << "not saved";
    // The actor goes into its slot before SpawnComponents. Its m_weaponID is -1, so slot SINGLE is
    // what leads it to the "single" definition and from there to "heavy".
    Player().m_weapons[SINGLE].actor.Assign(restored);
    restored->SpawnComponents();
    const playerMoveDef_t* crouching = restored->PostureOverride(qelPlayerWeapon::POSTURE_CROUCHING);
    ASSERT_NE(crouching, nullptr);
    EXPECT_FLOAT_EQ(crouching->frontspeed, 0.25f);
    EXPECT_EQ(restored->PostureOverride(qelPlayerWeapon::POSTURE_STANDING), nullptr) << "no such posture";
}

// A weapon lacking a part of its definition warns once, naming its actor
// type, and stays idle: no script calls, every animation finished at once.
TEST_F(PlayerWeaponTest, AWeaponWithoutAPartStaysIdle) {
    // Collects the warnings that spawning in SetUp produced, before anything in this test can add
    // more.
    const std::vector<std::string> warnings = TakeWarnings();
    const auto count = [&](const std::string& text) {
        int32 n = 0;
        // The comparison adds 1 for a warning that contains the text and 0 otherwise, so a warning
        // given twice would make the count 2 and fail the check for exactly one.
        for (const std::string& warning : warnings) n += warning.find(text) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("Weapon actor type 3004 has no anim track component"), 1);
    EXPECT_EQ(count("Weapon actor type 3005 has a script class without a type"), 1);
    for (int32 index : {TRACKLESS, CLASSLESS}) {
        qelPlayerWeapon* weapon = Weapon(index);
        ASSERT_NE(weapon, nullptr);
        EXPECT_FALSE(weapon->IsUsable());
        Player().m_currentWeapon = index;
        weapon->Raise();
        // With no animation to wait for, one step is enough to go from raising to ready. The same
        // rule takes the weapon from firing to ready in the single step after the button is let
        // go, with no FIREEND seen in between.
        Step(0);
        EXPECT_EQ(weapon->state, WEAPONSTATE_READY) << "the raise counted as finished";
        Step(BC_ATTACK);
        EXPECT_EQ(weapon->state, WEAPONSTATE_FIRING);
        Step(0);
        EXPECT_EQ(weapon->state, WEAPONSTATE_READY) << "the shot counted as finished";
        weapon->Holster();
        Step(0);
        weapon->PutAway();
        // The trackless weapon does name the Logger class, so for it the empty log means the calls
        // were held back and not merely that there was no script to receive them.
        EXPECT_EQ(TakeLog(), "") << index;
    }
}

// ---------------------------------------------------------------------------
// The states

TEST_F(PlayerWeaponTest, SingleFireHeldFiresOncePerCycle) {
    recorders::GalleryUnlocks gallery;
    const int32 cycle = CycleTicks("anims/single.anim", qelPlayerWeapon::ANIM_SINGLE_FIRE);
    // The release part below needs a begin, a fire and an end tick inside one cycle, so a shorter
    // animation would make its arithmetic meaningless.
    ASSERT_GT(cycle, 2);
    qelPlayerWeapon* weapon = Ready(SINGLE);
    // Tick 1 starts the first cycle; each cycle ends after `cycle` track
    // ticks and the next tick starts another.
    for (int32 tick = 1; tick <= 3 * cycle + 1; tick++) {
        // Reset before each step, so a firing mode found afterwards was set on this very tick and
        // is not left from the cycle before.
        m_puppet->SetMode(0);
        Step(BC_ATTACK);
        // With a cycle of 10 ticks, ticks 1, 11, 21 and 31 begin a shot and the ones between log
        // "fire ". The loop runs to 3 * cycle + 1, so it ends on the fourth begin.
        const bool begins = (tick - 1) % cycle == 0;
        EXPECT_EQ(TakeLog(), begins ? "begin " : "fire ") << "tick " << tick;
        EXPECT_EQ(weapon->state, WEAPONSTATE_FIRING) << "tick " << tick;
        if (begins) {
            EXPECT_EQ(m_puppet->Mode(), qelPlayerWeapon::PUPPET_FIRING_MODE) << "tick " << tick;
            EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_SINGLE_FIRE);
        }
    }
    // Four entries, one for each begin, all holding 3000, the actor type of the single-fire
    // weapon.
    EXPECT_EQ(gallery.allCollected, std::vector<int32>(4, 3000)) << "the gallery counts each cycle";

    // Released mid-cycle: the end once, then ready when the cycle ends.
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "fire ");
    Step(0);
    EXPECT_EQ(TakeLog(), "end ");
    EXPECT_EQ(weapon->state, WEAPONSTATE_FIREEND);
    int32 ticks = 0;
    while (weapon->state == WEAPONSTATE_FIREEND && ticks < cycle + 2) {
        Step(0);
        ticks++;
    }
    EXPECT_EQ(weapon->state, WEAPONSTATE_READY);
    // The loop above ended on a begin, which was track tick 1 of the new cycle; the held step was
    // tick 2 and the release tick 3. For a cycle of 20 that leaves 17 ticks, and one more step
    // notices the end, giving 18.
    EXPECT_EQ(ticks, cycle - 3 + 1) << "the cycle's ticks after begin, fire and end, then the step that sees it finished";
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(PlayerWeaponTest, LoopingFireStaysFiringAndEndsThroughTheEndAnimation) {
    qelPlayerWeapon* weapon = Ready(LOOPING);
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "begin ");
    EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_LOOPING_FIRE);
    EXPECT_TRUE(TrackOf(weapon)->Looping());
    // Sixty further held ticks must neither leave the firing state nor restart the burst, unlike
    // the single-fire weapon, which begins again with each cycle.
    for (int32 tick = 0; tick < 60; tick++) {
        Step(BC_ATTACK);
        EXPECT_EQ(weapon->state, WEAPONSTATE_FIRING);
    }
    EXPECT_EQ(TakeLog().find("begin"), std::string::npos) << "one start for the whole burst";
    Step(0);
    EXPECT_EQ(TakeLog(), "end ");
    EXPECT_EQ(weapon->state, WEAPONSTATE_FIREEND);
    // The looping weapon has no separate closing animation: the single-fire one is played on
    // release, blended in over 8, and the weapon is ready again once it has run out.
    EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_SINGLE_FIRE);
    EXPECT_FLOAT_EQ(TrackOf(weapon)->MainTrack().blendTime, 8.0f);
    for (int32 tick = 0; tick < 200 && weapon->state != WEAPONSTATE_READY; tick++) Step(0);
    EXPECT_EQ(weapon->state, WEAPONSTATE_READY);
    EXPECT_EQ(TakeLog(), "");
}

// Without an animation each cycle counts as finished at once. A held trigger therefore starts a
// new shot on every tick and never logs "fire ", and a release logs the end and reaches ready
// within the same step.
TEST_F(PlayerWeaponTest, WithoutAnimationsAHeldTriggerBeginsEveryTick) {
    qelPlayerWeapon* weapon = Ready(BARE);
    for (int32 tick = 0; tick < 5; tick++) {
        Step(BC_ATTACK);
        EXPECT_EQ(TakeLog(), "begin ") << tick;
    }
    Step(0);
    EXPECT_EQ(TakeLog(), "end ");
    EXPECT_EQ(weapon->state, WEAPONSTATE_READY);
}

TEST_F(PlayerWeaponTest, RaisingPlaysTheReadySoundAndEndsReadyOrLowering) {
    SoundLog sounds;
    qelPlayerWeapon* weapon = Weapon(SINGLE);
    weapon->Raise();
    EXPECT_EQ(weapon->state, WEAPONSTATE_RAISING);
    EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_RAISE);
    // Speed 4 holds each frame for four of the 60 ticks in a second, which gives 15 frames a
    // second and so takes longer than the animation file's own rate.
    EXPECT_FLOAT_EQ(TrackOf(weapon)->MainTrack().frameRate, 60.0f / 4.0f) << "not the animation's own 30";
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].first, "sounds/ready.qsnd");
    EXPECT_EQ(sounds.played[0].second, m_puppet) << "weapons sound at their holder";
    int32 ticks = 0;
    while (weapon->state == WEAPONSTATE_RAISING && ticks < 200) {
        Step(0);
        ticks++;
    }
    EXPECT_EQ(TakeLog(), "raise ");
    EXPECT_EQ(weapon->state, WEAPONSTATE_READY);
    EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_IDLE);
    // Speed 4 is four ticks a frame: slower than the raise's own 30 frames a second.
    EXPECT_GT(ticks, CycleTicks("anims/single.anim", qelPlayerWeapon::ANIM_RAISE) + 1);

    weapon->Raise();
    // Set after Raise and before the first step, so the switch is already waiting when the raising
    // state is looked at. The weapon goes straight to lowering without playing out the raise, and
    // neither OnRaise nor OnLower is called.
    Player().m_pendingWeapon = BARE;
    Step(0);
    EXPECT_EQ(weapon->state, WEAPONSTATE_LOWERING) << "a switch was asked for while raising";
    EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_LOWER);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(PlayerWeaponTest, LoweringNeedsTheLowerAnimationAndGatesTheSwitch) {
    qelPlayerWeapon* bare = Ready(BARE);
    bare->Lower();
    EXPECT_EQ(bare->state, WEAPONSTATE_READY) << "no 20010: no lowering";
    // States are written directly into the weapon, so CanSwitch is tested apart from the steps
    // that would lead there. Lacking a lower animation, the weapon may be switched away even while
    // firing; holstering still forbids it.
    struct row_t {
        uint8 state;
        bool expected;
    };
    for (const row_t& row : {row_t{WEAPONSTATE_READY, true}, row_t{WEAPONSTATE_HOLSTERING, false},
                             row_t{WEAPONSTATE_FIRING, true}}) {
        bare->state = row.state;
        EXPECT_EQ(bare->CanSwitch(), row.expected) << "without 20010, state " << int(row.state);
    }
    qelPlayerWeapon* single = Ready(SINGLE);
    EXPECT_FALSE(single->CanSwitch()) << "idle, not lowered";
    single->Lower();
    EXPECT_EQ(single->state, WEAPONSTATE_LOWERING);
    EXPECT_EQ(TrackOf(single)->PlayingID(), qelPlayerWeapon::ANIM_LOWER);
    EXPECT_FALSE(single->CanSwitch()) << "lowering, not finished";
    // Ticks the actor alone. The player's weapon step is left out, so nothing acts on the finished
    // animation and CanSwitch can be asked right at the point where it turns true.
    for (int32 tick = 0; tick < 200 && !TrackOf(single)->CycleCompleted(); tick++) single->Tick();
    EXPECT_TRUE(single->CanSwitch());
    single->state = WEAPONSTATE_HOLSTERING;
    // The lower animation is still marked as finished here, so the refusal comes from the
    // holstering state alone.
    EXPECT_FALSE(single->CanSwitch());
}

TEST_F(PlayerWeaponTest, PutAwayAndHolster) {
    SoundLog sounds;
    qelPlayerWeapon* weapon = Ready(SINGLE);
    // Putting away takes effect within the call: OnLower is logged, the track stands still and the
    // holder's sound is stopped, all before any tick.
    weapon->PutAway();
    EXPECT_EQ(TakeLog(), "lower ");
    EXPECT_FALSE(TrackOf(weapon)->Looping());
    EXPECT_TRUE(TrackOf(weapon)->Stopped());
    ASSERT_EQ(sounds.stopped.size(), 1u);
    EXPECT_EQ(sounds.stopped[0], m_puppet);

    weapon->Holster();
    EXPECT_EQ(weapon->state, WEAPONSTATE_HOLSTERING);
    EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_LOWER);
    // Many more ticks than the single "holster " needs, to show that the call and its sound stop
    // are not repeated. The second entry in the stop list comes from holstering, the first from
    // PutAway.
    for (int32 tick = 0; tick < 100; tick++) Step(0);
    EXPECT_EQ(TakeLog(), "holster ") << "once";
    EXPECT_EQ(sounds.stopped.size(), 2u);
    EXPECT_EQ(weapon->state, WEAPONSTATE_HOLSTERING) << "until raised again";
}

TEST_F(PlayerWeaponTest, ALockedWeaponReturnsToIdleAndDoesNothingElse) {
    const int32 cycle = CycleTicks("anims/single.anim", qelPlayerWeapon::ANIM_SINGLE_FIRE);
    qelPlayerWeapon* weapon = Ready(SINGLE);
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "begin ");
    weapon->LockControls(true);
    // Three cycles give the shot in progress ample time to run out. The trigger stays down
    // throughout, yet no fire, end or new begin is logged while the lock is on.
    for (int32 tick = 0; tick < 3 * cycle; tick++) Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(weapon->state, WEAPONSTATE_READY);
    EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_IDLE);
    weapon->LockControls(false);
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "begin ");
}

// With bobbing off the idle follows the forward speed along the yaw.
TEST_F(PlayerWeaponTest, MovingIdleFromForwardSpeedWithoutBobbing) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    auto* movement = static_cast<qelMovementComponent*>(m_puppet->m_pMovementComponent);
    // With this yaw, forward lies along the x axis, so the 9.0 in y of two rows is sideways speed
    // and must not count.
    m_puppet->yaw = qelMath::HALF_PI;
    struct row_t {
        const char* bobbing;
        qelVec3 velocity;
        int32 idle;
    };
    // The size of the forward speed decides, so -1.5 moves the weapon as 1.5 does, while 1.4 stays
    // below the threshold. The last row is twice as fast but has bobbing on, and then the moving
    // idle is not used.
    for (const row_t& row : {row_t{"0", qelVec3(1.5f, 0.0f, 0.0f), qelPlayerWeapon::ANIM_MOVING_IDLE},
                             row_t{"0", qelVec3(-1.5f, 9.0f, 0.0f), qelPlayerWeapon::ANIM_MOVING_IDLE},
                             row_t{"0", qelVec3(1.4f, 9.0f, 0.0f), qelPlayerWeapon::ANIM_IDLE},
                             row_t{"1", qelVec3(3.0f, 0.0f, 0.0f), qelPlayerWeapon::ANIM_IDLE}}) {
        ScopedCvar bobbing(g_weaponbobbing, row.bobbing);
        movement->velocity = row.velocity;
        for (int32 tick = 0; tick < 60; tick++) Step(0);
        EXPECT_EQ(TrackOf(weapon)->PlayingID(), row.idle) << row.velocity.x << " " << row.bobbing;
    }
}

// An exception in a weapon's script method ends the game with its text.
TEST_F(PlayerWeaponTest, AScriptExceptionIsFatal) {
    qelPlayerWeapon* weapon = Weapon(SINGLE);
    SetScriptFlag("g_throwOnRaise");
    weapon->Raise();
    // The steps run in a child process that must exit with code 1, so the test itself goes on. The
    // exception comes when the raise has played out and OnRaise calls LockControls through its
    // null handle; 200 ticks are more than the raise needs.
    EXPECT_EXIT(
        {
            for (int32 tick = 0; tick < 200; tick++) Step(0);
        },
        testing::ExitedWithCode(1), "Null pointer access");
}

// ---------------------------------------------------------------------------
// The ammo gate

TEST_F(PlayerWeaponTest, TheAmmoGate) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    playerWeaponEntry_t& entry = Player().m_weapons[SINGLE];
    // A recharging record still counting down blocks the shot, nothing more.
    entry.pAmmo = &Player().m_ammo[1];
    // The record still holds 10 rounds, so the running timer is the sole reason for the refusal.
    // No switch is asked for either: m_pendingWeapon stays -1.
    Player().m_ammo[1].rechargeTimer = 0.5f;
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(weapon->state, WEAPONSTATE_READY);
    EXPECT_EQ(Player().m_pendingWeapon, -1);
    // The alternate record decides in alternate mode.
    entry.pAmmo = &Player().m_ammo[0];
    entry.pAltAmmo = &Player().m_ammo[1];
    // Written again, so this case does not depend on what the step above left in the timer.
    Player().m_ammo[1].rechargeTimer = 0.5f;
    Player().m_bAltAmmo = 1;
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "") << "alternate mode waits for the recharge";
    Player().m_bAltAmmo = 0;
    entry.pAltAmmo = nullptr;
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "begin ") << "primary bullets";
    for (int32 tick = 0; tick < 200 && weapon->state != WEAPONSTATE_READY; tick++) Step(0);
    TakeLog();

    // Empty with nothing pending: the previous usable weapon (stepping down
    // from 0 wraps to the last).
    Player().m_ammo[0].amount = 0;
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(Player().m_pendingWeapon, CLASSLESS);
    // Empty with a weapon pending: lowered once the animation has finished.
    Player().m_pendingWeapon = BARE;
    Player().m_changeDelay = 0;
    // The flag is set by hand and UpdateState called directly, so neither the track nor the rest
    // of the player's step moves between the two checks. The attack button is still down from the
    // step above, which leaves the flag as the one difference: cleared, the weapon stays ready;
    // set, it starts lowering.
    TrackOf(weapon)->Flags() &= ~ANF_CYCLECOMPLETED;
    weapon->UpdateState();
    EXPECT_EQ(weapon->state, WEAPONSTATE_READY) << "the idle cycle is not finished";
    TrackOf(weapon)->Flags() |= ANF_CYCLECOMPLETED;
    Player().m_cmd.buttons = BC_ATTACK;
    weapon->UpdateState();
    EXPECT_EQ(weapon->state, WEAPONSTATE_LOWERING);
    EXPECT_EQ(TrackOf(weapon)->PlayingID(), qelPlayerWeapon::ANIM_LOWER);
    EXPECT_EQ(TakeLog(), "");
}

// ---------------------------------------------------------------------------
// The scope, in single precision as the game computes it

TEST_F(PlayerWeaponTest, TheScopeRisesZoomsAndFalls) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    weapon->m_weaponFlags |= WEAPON_HASSCOPE;
    weapon->SetScope(true);
    float reduction = 0.0f;
    // The scope rises by 1/8 a tick, so it is up on tick 8. The zoom stays at 0 until then and
    // jumps to 10 on that same tick.
    for (int32 tick = 1; tick <= 8; tick++) {
        weapon->Tick();
        EXPECT_FLOAT_EQ(weapon->m_zoomProgress, 0.125f * static_cast<float>(tick));
        EXPECT_EQ(weapon->m_zoomAmount, tick < 8 ? 0.0f : 10.0f) << tick;
        EXPECT_EQ(weapon->ScopeReady(), tick == 8);
    }
    // The player's zoom does not jump but closes an eighth of the gap to the weapon's: after tick
    // 8 it is 0 + (10 - 0) / 8 = 1.25. On the seven ticks before, both were 0.
    reduction += (10.0f - reduction) / 8.0f;
    EXPECT_FLOAT_EQ(Player().m_zoomAmount, reduction);

    // Zooming in moves 0.75 a tick to 0.9 of the field of view (74).
    float zoom = 10.0f;
    int32 reachedOn = 0;
    Player().m_cmd.buttons = BC_SCOPEZOOMIN;
    for (int32 tick = 1; tick <= 80; tick++) {
        weapon->UpdateState();
        zoom = std::min(zoom + 0.75f, 66.6f);
        // An exact comparison works because std::min returns the limit itself once it is reached.
        // From 10, 75 ticks lead to 66.25 and the 76th would give 67, so it is cut to 66.6. The
        // remaining ticks check that the limit holds.
        if (!reachedOn && zoom == 66.6f) reachedOn = tick;
        EXPECT_FLOAT_EQ(weapon->m_zoomAmount, zoom) << tick;
    }
    EXPECT_EQ(reachedOn, 76);
    // Zooming in and out together cancel out; the next case leaves only the way out, which moves
    // by the same 0.75.
    Player().m_cmd.buttons = BC_SCOPEZOOMIN | BC_SCOPEZOOMOUT;
    weapon->UpdateState();
    EXPECT_FLOAT_EQ(weapon->m_zoomAmount, 66.6f) << "both buttons";
    Player().m_cmd.buttons = BC_SCOPEZOOMOUT;
    weapon->UpdateState();
    EXPECT_FLOAT_EQ(weapon->m_zoomAmount, 66.6f - 0.75f);
    Player().m_cmd.buttons = 0;

    // Off: the zoom decays by 7/8 a tick to 0, then the scope falls.
    weapon->m_zoomAmount = 10.0f;
    weapon->SetScope(false);
    zoom = 10.0f;
    int32 zeroOn = 0;
    float progress = 1.0f;
    for (int32 tick = 1; tick <= 45; tick++) {
        weapon->Tick();
        zoom *= 0.875f;
        // The decay alone would never reach 0, so values below 0.125 are cut to it. From 10 that
        // happens on tick 33.
        if (zoom < 0.125f) zoom = 0.0f;
        if (!zeroOn && zoom == 0.0f) zeroOn = tick;
        // The scope starts to fall on the very tick the zoom becomes 0: progress is 0.875 on tick
        // 33 and 0 on tick 40, so 45 ticks also show that it does not go below 0.
        if (zoom == 0.0f) progress = std::max(progress - 0.125f, 0.0f);
        EXPECT_FLOAT_EQ(weapon->m_zoomAmount, zoom) << tick;
        // On the way down the player's zoom equals the weapon's on every tick, without the easing
        // seen while zooming in.
        EXPECT_FLOAT_EQ(Player().m_zoomAmount, zoom) << tick;
        EXPECT_FLOAT_EQ(weapon->m_zoomProgress, progress) << tick;
    }
    EXPECT_EQ(zeroOn, 33);

    // A pending switch turns the scope off.
    weapon->SetScope(true);
    Player().m_pendingWeapon = BARE;
    weapon->Tick();
    EXPECT_FALSE(weapon->m_weaponFlags & WEAPON_SCOPEON);
}

TEST_F(PlayerWeaponTest, ScopeReadyNeedsTheScopeRaisedAndOn) {
    qelPlayerWeapon* weapon = Weapon(SINGLE);
    struct row_t {
        uint32 flags;
        float progress;
        bool ready;
    };
    // The first row has all three conditions; each other row takes one away: the scope not fully
    // raised, no scope on the weapon, or the scope switched off.
    for (const row_t& row : {row_t{WEAPON_HASSCOPE | WEAPON_SCOPEON, 1.0f, true},
                             row_t{WEAPON_HASSCOPE | WEAPON_SCOPEON, 0.875f, false},
                             row_t{WEAPON_SCOPEON, 1.0f, false}, row_t{WEAPON_HASSCOPE, 1.0f, false}}) {
        weapon->m_weaponFlags = row.flags;
        weapon->m_zoomProgress = row.progress;
        EXPECT_EQ(weapon->ScopeReady(), row.ready) << row.flags << " " << row.progress;
    }
    weapon->m_weaponFlags = WEAPON_SCOPEON;
    weapon->SetScope(false);
    EXPECT_EQ(weapon->m_weaponFlags, static_cast<uint32>(WEAPON_SCOPEON)) << "no scope: SetScope does nothing";
}

// ---------------------------------------------------------------------------
// Flags and shots

TEST_F(PlayerWeaponTest, AShotIsMarkedForThreeTicksAndIdleWeaponsLetGo) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    ShootOnBegin();
    Step(BC_ATTACK);
    EXPECT_EQ(TakeLog(), "begin ");
    for (int32 tick = 1; tick <= 4; tick++) {
        // The look comes before the step, so the mark is seen right after the shot and after one,
        // two and three further steps; the fourth step of the loop clears it.
        EXPECT_TRUE(weapon->m_weaponFlags & WEAPON_FIRED) << tick;
        Step(0);
    }
    EXPECT_FALSE(weapon->m_weaponFlags & WEAPON_FIRED) << "cleared on the 4th tick after";
    EXPECT_EQ(weapon->fireTick, 0);
    TakeLog();

    qelPlayerWeapon* other = Weapon(LOOPING);
    // A weapon that is not current gets a scope, a lock and the ready state. One step must take
    // off the scope and lock flags, and the held trigger must not make this weapon begin a shot,
    // so the log shows a single "begin ".
    other->m_weaponFlags |= WEAPON_HASSCOPE | WEAPON_SCOPEON | WEAPON_LOCKED;
    other->state = WEAPONSTATE_READY;
    Step(BC_ATTACK);
    EXPECT_FALSE(other->m_weaponFlags & (WEAPON_SCOPEON | WEAPON_LOCKED));
    EXPECT_EQ(TakeLog(), "begin ") << "only the current weapon steps";
}

TEST_F(PlayerWeaponTest, ShotsStartAtTheMuzzleTurnedByThePuppet) {
    qelPlayerWeapon* weapon = Weapon(SINGLE);
    weapon->projectileOffset = qelVec3(1.0f, -20.0f, 2.0f);
    m_puppet->vOrigin = qelVec3(100.0f, 200.0f, 30.0f);
    m_puppet->activeDef.viewHeight = 40.0f;
    const qelVec3 offset(6.0f, 4.0f, -3.0f);
    qelRegion* region = nullptr;
    // The weapon's own offset is subtracted first: (6, 4, -3) - (1, -20, 2) = (5, 24, -5). Added
    // to the eye at (100, 200, 30 + 40) this gives (105, 224, 65).
    EXPECT_EQ(weapon->GetProjectileStart(offset, region), qelVec3(105.0f, 224.0f, 65.0f)) << "yaw 0: as given";
    m_puppet->yaw = 0.7f;
    m_puppet->pitch = -0.2f;
    // LocalVectorToWorldSpace adds the puppet's position, so that is taken off again to leave the
    // turned offset alone. The eye position is then added separately, since it lies higher than
    // the origin.
    const qelVec3 turned = m_puppet->LocalVectorToWorldSpace(offset - weapon->projectileOffset) - m_puppet->vOrigin;
    const qelVec3 start = weapon->GetProjectileStart(offset, region);
    const qelVec3 expected = qelVec3(100.0f, 200.0f, 70.0f) + turned;
    EXPECT_NEAR(start.x, expected.x, 1e-4f);
    EXPECT_NEAR(start.y, expected.y, 1e-4f);
    EXPECT_NEAR(start.z, expected.z, 1e-4f);
    // The spring bob's eye, when there is one.
    auto* bob = static_cast<qelPlayerSpringBobComponent*>(
        m_puppet->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    m_puppet->springBob = bob;
    bob->viewHeight = 77.0f;
    // The bob's viewHeight is a height in the world, not above the origin as in activeDef: 77
    // replaces 30 + 40 = 70, so the start lies 7 higher.
    EXPECT_NEAR(weapon->GetProjectileStart(offset, region).z, expected.z + 7.0f, 1e-4f);
}

TEST_F(PlayerWeaponTest, FireProjectileSpendsAmmoAndSpawnsFromThePuppet) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    qelParticle* particle = weapon->FireProjectile("particles/w3.particle", qelVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->ParticleType(), 3);
    EXPECT_EQ(particle->Owner(), m_puppet);
    EXPECT_EQ(Player().GetAmmo(SINGLE), 8) << "ammoConsumption 2";
    Player().m_weapons[SINGLE].pAltAmmo = &Player().m_ammo[1];
    // Turns cells into a plain count, so the shot is paid for by taking 2 from the alternate
    // record: 10 becomes 8, while the primary record keeps its 8.
    m_cells.bRecharge = false;
    Player().m_bAltAmmo = 1;
    weapon->FireProjectile("particles/w3.particle", qelVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Player().GetAmmo(SINGLE), 8);
    EXPECT_EQ(Player().GetAltAmmo(SINGLE), 8) << "alternate mode spends alternate ammo";

    // Through the script: a held trigger shoots at the start of the cycle.
    Player().m_bAltAmmo = 0;
    Player().m_weapons[SINGLE].pAltAmmo = nullptr;
    ShootOnBegin();
    Step(BC_ATTACK);
    EXPECT_EQ(Player().GetAmmo(SINGLE), 6);
    EXPECT_TRUE(weapon->m_weaponFlags & WEAPON_FIRED);

    // The script's own rows: the lock, the owner's ammo, the scope.
    weapon->m_weaponFlags &= ~WEAPON_LOCKED;
    EXPECT_EQ(CallInt(Script(weapon), "int Rows(void)"), 60);
    EXPECT_TRUE(weapon->m_weaponFlags & WEAPON_LOCKED);
}

TEST_F(PlayerWeaponTest, FireParticleChoosesTheProjectile) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    // Makes the second record count bullets as well, so both modes spend in the same way.
    Player().m_ammo[1].info = &m_bullets;
    struct row_t {
        bool alt;
        bool scoped;
        int16 snipe;
        int16 altSnipe;
        int32 expected;
    };
    // Alternate mode and a ready scope choose between four particles. The last three rows cover a
    // missing snipe type (-1): alternate mode falls back to the primary snipe, then to the
    // alternate projectile, and primary mode ignores an alternate snipe and takes its normal
    // projectile.
    for (const row_t& row : {row_t{false, false, 4, 5, 2}, row_t{true, false, 4, 5, 3}, row_t{false, true, 4, 5, 4},
                             row_t{true, true, 4, 5, 5}, row_t{true, true, 4, -1, 4},
                             row_t{true, true, -1, -1, 3}, row_t{false, true, -1, 5, 2}}) {
        SCOPED_TRACE(testing::Message() << row.alt << row.scoped << row.snipe << row.altSnipe);
        Player().m_weapons[SINGLE].pAltAmmo = row.alt ? &Player().m_ammo[1] : nullptr;
        Player().m_bAltAmmo = row.alt ? 1 : 0;
        Player().m_ammo[0].amount = 10;
        Player().m_ammo[1].amount = 10;
        // Rewritten for each row, which also removes the WEAPON_FIRED mark of the row before, so
        // the check at the end of the row sees this shot's own mark.
        weapon->m_weaponFlags = row.scoped ? WEAPON_HASSCOPE | WEAPON_SCOPEON : 0;
        weapon->m_zoomProgress = 1.0f;
        weapon->projectileSnipe = row.snipe;
        weapon->altProjectileSnipe = row.altSnipe;
        qelParticle* particle = weapon->FireParticle(2);
        ASSERT_NE(particle, nullptr);
        EXPECT_EQ(particle->ParticleType(), row.expected);
        EXPECT_EQ(particle->m_weaponID, SINGLE);
        EXPECT_EQ(Player().m_ammo[row.alt ? 1 : 0].amount, 8);
        EXPECT_EQ(Player().m_ammo[row.alt ? 0 : 1].amount, 10);
        EXPECT_TRUE(weapon->m_weaponFlags & WEAPON_FIRED);
    }
    // Other numbers fire without ammo; numbers outside the table fire nothing.
    Player().m_bAltAmmo = 0;
    Player().m_ammo[0].amount = 10;
    weapon->m_weaponFlags = 0;
    ASSERT_NE(weapon->FireParticle(4), nullptr);
    EXPECT_EQ(Player().m_ammo[0].amount, 10);
    EXPECT_FALSE(weapon->m_weaponFlags & WEAPON_FIRED);
    for (int32 number : {-1, 1, 6, 1 << 20}) EXPECT_EQ(weapon->FireParticle(number), nullptr) << number;
    // Now -1 equals the weapon's own projectile number. The call must still fire nothing and must
    // decide that before any ammo is spent.
    weapon->projectileParticle = -1;
    EXPECT_EQ(weapon->FireParticle(-1), nullptr);
    EXPECT_EQ(Player().m_ammo[0].amount, 10) << "nothing fired, nothing spent";
    // A weapon that fires only at a tracked target.
    weapon->projectileParticle = 2;
    // A weapon with this flag refuses the shot without a target and fires once one is set. The
    // target is taken off again so the weapon does not go into TearDown holding the puppet.
    weapon->m_weaponFlags = WEAPON_FIREONLYIFTRACKING;
    EXPECT_EQ(weapon->FireParticle(2), nullptr);
    weapon->SetTarget(m_puppet);
    EXPECT_NE(weapon->FireParticle(2), nullptr);
    weapon->SetTarget(nullptr);
}

// Level action 11 on a weapon: argument 0, truncated, is the particle
// number, and the script hears of the particle.
TEST_F(PlayerWeaponTest, TheAnimationParticleActionReachesTheScript) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    // Only the first value is given; the rest are zero. 4.9 is cut to 4 and not rounded to 5.
    float args[8] = {4.9f};
    qelActionEvent::RunAction(weapon, nullptr, 11, args, qelVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(TakeLog(), "particle 4 ");
    // A negative number, one without a particle file, and one above the largest int32, 2147483647,
    // which a plain conversion to int32 cannot represent.
    for (float number : {-1.0f, 99.0f, 3.0e9f}) {
        args[0] = number;
        qelActionEvent::RunAction(weapon, nullptr, 11, args, qelVec3(0.0f, 0.0f, 0.0f));
    }
    EXPECT_EQ(TakeLog(), "") << "nothing fired, nothing heard";
}

// ---------------------------------------------------------------------------
// The save form

// The archive with one top-level block replaced (empty chunk: dropped).
qelBlockArchive WithBlock(qelBlockArchive& source, int32 block, const std::string* chunk) {
    // The block number counts from 0 here. Dropping a block moves the later ones forward by one,
    // as in a save that never had it; the blocks not named are copied unchanged.
    qelBlockArchive out(qelBlockArchive::NEW);
    for (int32 i = 0; i < source.GetBlockCount(); i++) {
        if (i != block) {
            out.AddBlockFrom(source, i);
        } else if (chunk && !chunk->empty()) {
            out.AddBlock(chunk->data(), static_cast<int32>(chunk->size()));
        }
    }
    return out;
}

class PlayerWeaponSaveTest : public PlayerWeaponTest {
protected:
    // The weapon's own blocks are the last 29 in its archive; what its base classes wrote comes
    // before them. Tests find the first by subtracting this from the block count, so it must
    // change together with the weapon's save form.
    static constexpr int32 WEAPON_BLOCKS = 29;

    // A weapon without components, every saved field set apart.
    qelPlayerWeapon* Filled() {
        auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
        weapon->Spawn();
        // Player 3 and not 0, so a restored owner must really have been read and cannot pass by
        // being the first one.
        Game().m_players[3].m_id = 3;
        weapon->m_pOwner = &Game().m_players[3];
        // Nearly all values differ from each other and from zero, so two fields read in the wrong
        // order, or one not read, show up in the comparison.
        weapon->spareFloat = 1.5f;
        weapon->rollBob = 2.5f;
        weapon->verticalBob = 3.5f;
        weapon->landingDip = -4.5f;
        weapon->maxRoll = 5.5f;
        weapon->state = WEAPONSTATE_FIREEND;
        weapon->m_offset = qelVec3(1.0f, 2.0f, 3.0f);
        weapon->readySound = "sounds/x.qsnd";
        weapon->spareCounter = 7;
        weapon->maxTrackingAngle = 0.25f;
        weapon->aimDirection = qelVec3(0.0f, 1.0f, 0.0f);
        weapon->projectileParticle = 11;
        weapon->altProjectileParticle = 12;
        weapon->projectileSnipe = 13;
        weapon->altProjectileSnipe = 14;
        weapon->projectileOffset = qelVec3(4.0f, 5.0f, 6.0f);
        weapon->m_zoomProgress = 0.5f;
        weapon->m_zoomAmount = 20.0f;
        weapon->m_scopeOffset = qelVec3(7.0f, 8.0f, 9.0f);
        weapon->m_scopeScale = qelVec3(2.0f, 2.0f, 2.0f);
        weapon->m_scopeRotateAxis = SCOPE_AXIS_Z;
        weapon->ammoConsumption = 3;
        weapon->m_weaponFlags = WEAPON_HASSCOPE | WEAPON_FIRED;
        weapon->charMeshIndex = 4;
        weapon->swaySpring1.velocity = -5.0f;
        weapon->swaySpring2.output = 0.001f;
        weapon->priority = 42;
        weapon->fireTick = 99;
        return weapon;
    }
    static std::string Saved(qelPlayerWeapon& weapon) {
        qelBlockArchive archive(qelBlockArchive::NEW);
        weapon.Serialize(archive);
        return Bytes(archive);
    }
    // Reads the archive into a new weapon; false when the load failed.
    static bool Load(qelBlockArchive& archive, qelPlayerWeapon*& weapon, std::string* error = nullptr) {
        weapon = qelObject::ConstructObject<qelPlayerWeapon>();
        // A value no save here contains. If it is still there after loading, the field was not
        // read.
        weapon->altProjectileSnipe = -7;
        // Puts the cursor before the first block, so reading starts at the front whatever was done
        // with the archive earlier.
        archive.SetCursor(-1);
        weapon->Deserialize(archive);
        weapon->Flags &= ~AF_DESERIALIZED;
        if (error) *error = archive.GetError();
        return !archive.HasFailed();
    }
};

TEST_F(PlayerWeaponSaveTest, TheWeaponRoundTripsByteForByte) {
    qelPlayerWeapon* weapon = Filled();
    std::string bytes = Saved(*weapon);
    qelBlockArchive archive(bytes.data(), static_cast<int32>(bytes.size()));
    qelPlayerWeapon* restored = nullptr;
    ASSERT_TRUE(Load(archive, restored));
    // Saving the restored weapon again and comparing bytes covers the saved fields at once. A
    // field missing from both directions would go unnoticed here, so a few are also checked by
    // value.
    EXPECT_EQ(Saved(*restored), bytes);
    EXPECT_EQ(restored->m_pOwner, &Game().m_players[3]);
    EXPECT_EQ(restored->state, WEAPONSTATE_FIREEND);
    EXPECT_STREQ(restored->readySound.c_str(), "sounds/x.qsnd");
    EXPECT_EQ(restored->altProjectileSnipe, 14);
}

TEST_F(PlayerWeaponSaveTest, OlderSavesLackTheAlternateSnipe) {
    qelPlayerWeapon* weapon = Filled();
    std::string bytes = Saved(*weapon);
    qelBlockArchive full(bytes.data(), static_cast<int32>(bytes.size()));
    // The alternate snipe is the 16th of the weapon's blocks, counted from 1, and the archive
    // counts from 0, hence the - 1. With 40 blocks in all, it would be 40 - 29 + 16 - 1 = 26.
    const int32 altSnipe = full.GetBlockCount() - WEAPON_BLOCKS + 16 - 1;
    qelBlockArchive old = WithBlock(full, altSnipe, nullptr);
    qelPlayerWeapon* restored = nullptr;
    // For version 0 the loader must not expect the block. If it did, it would take the following
    // one in its place and each later field would be off by one, which the fireTick check would
    // show.
    g_pSaveManager->m_loadedVersion[2] = 0;
    ASSERT_TRUE(Load(old, restored));
    EXPECT_EQ(restored->altProjectileSnipe, -7) << "left as it was";
    EXPECT_EQ(restored->fireTick, 99) << "the blocks after it in place";
    g_pSaveManager->m_loadedVersion[2] = 1;
    ASSERT_TRUE(Load(full, restored));
    EXPECT_EQ(restored->altProjectileSnipe, 14);
}

TEST_F(PlayerWeaponSaveTest, DamagedSavesFailNamingTheBlock) {
    qelPlayerWeapon* weapon = Filled();
    std::string bytes = Saved(*weapon);
    qelBlockArchive full(bytes.data(), static_cast<int32>(bytes.size()));
    const int32 first = full.GetBlockCount() - WEAPON_BLOCKS;
    // The four bytes as they lie in memory, the form in which a number sits in a block.
    const auto int32Chunk = [](int32 value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    struct row_t {
        int32 block;
        std::string chunk;
        const char* error;
    };
    // Block numbers count from 1 within the weapon's part. The rows for block 7 lie just outside
    // and well below the valid states 0 to 7, the text for block 9 has no terminating null, and
    // the empty chunk for block 29 makes WithBlock drop it, so the archive ends early.
    const std::vector<row_t> rows = {
        {2, int32Chunk(16), "weapon block 2"},
        {2, int32Chunk(-1), "weapon block 2"},
        {7, int32Chunk(8), "weapon block 7"},
        {7, int32Chunk(-3), "weapon block 7"},
        {9, std::string("sounds/x", 8), "weapon block 9"},
        {8, int32Chunk(1), "weapon block 8"},
        {29, "", "weapon block 29"},
    };
    for (const row_t& row : rows) {
        qelBlockArchive damaged = WithBlock(full, first + row.block - 1, &row.chunk);
        qelPlayerWeapon* restored = nullptr;
        std::string error;
        EXPECT_FALSE(Load(damaged, restored, &error)) << row.block;
        // Named by the weapon's own number, or by the archive's where the
        // archive itself refused the read.
        const std::string archiveBlock = "block " + std::to_string(first + row.block - 1) + " ";
        EXPECT_TRUE(error.find(row.error) != std::string::npos || error.find(archiveBlock) != std::string::npos)
            << error;
    }
    // The counterpart of the two failing rows for block 7: the eight states from 0 to 7 must load.
    for (int32 state : {0, 1, 2, 3, 4, 5, 6, 7}) {
        const std::string chunk = int32Chunk(state);
        qelBlockArchive saved = WithBlock(full, first + 7 - 1, &chunk);
        qelPlayerWeapon* restored = nullptr;
        EXPECT_TRUE(Load(saved, restored)) << state;
    }
}

// ---------------------------------------------------------------------------
// Sway

// One step of a spring as the sway runs it, written out apart from the spring.
struct SpringState {
    float position, velocity, output, damping, velocityDivisor, followDivisor;
    // The order is part of the result, since each line uses the value the one before has just
    // changed. With velocity -5, divisors 6 and damping 0.1, the first step gives velocity
    // -4.1667, position -0.6944 and output -0.6944 * 0.9 = -0.625.
    void Step() {
        velocity += (0.0f - velocity) / velocityDivisor;
        position += (velocity - position) / followDivisor;
        output = (output + position) * (1.0f - damping);
    }
};

TEST_F(PlayerWeaponTest, CrouchKicksTheSpringsOnlyWhenReady) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    // Set above the cut on purpose. The crouch sets both velocities, the second to 2 degrees in
    // radians, and cuts this output down to 0.0001.
    weapon->swaySpring2.output = 0.5f;
    m_puppet->m_events.Invoke("OnCrouch");
    EXPECT_FLOAT_EQ(weapon->swaySpring1.velocity, -5.0f);
    EXPECT_FLOAT_EQ(weapon->swaySpring2.velocity, 0.034906585f);
    EXPECT_FLOAT_EQ(weapon->swaySpring2.output, 0.0001f);

    // An output already below the cut stays.
    weapon->swaySpring2.output = -0.25f;
    m_puppet->m_events.Invoke("OnCrouch");
    EXPECT_FLOAT_EQ(weapon->swaySpring2.output, -0.25f);

    // Cleared first, so a kick in the firing state would show as a velocity other than 0.
    weapon->swaySpring1.velocity = 0.0f;
    weapon->state = WEAPONSTATE_FIRING;
    m_puppet->m_events.Invoke("OnCrouch");
    EXPECT_EQ(weapon->swaySpring1.velocity, 0.0f);
}

TEST_F(PlayerWeaponTest, SpringsAndRisingDipPlaceTheViewModel) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    weapon->swaySpring1.Rest();
    weapon->swaySpring2.Rest();
    weapon->landingDip = 0.0f;
    weapon->pitch = 0.0f;
    Player().m_cmd.yawDelta = Player().m_cmd.pitchDelta = 0.0f;
    weapon->swaySpring1.velocity = -5.0f;
    weapon->swaySpring2.velocity = 0.034906585f;
    // Both copies start with the velocities given to the weapon's springs above, followed by
    // damping and the two divisors. They must match the weapon's own settings, or the comparison
    // drifts apart from the first tick.
    SpringState one{0.0f, -5.0f, 0.0f, 0.1f, 6.0f, 6.0f};
    SpringState two{0.0f, 0.034906585f, 0.0f, 0.1f, 1.6f, 1.2f};
    auto* body = static_cast<qelMovementComponent*>(m_puppet->m_pMovementComponent);
    body->velocity = qelVec3(0.0f, 0.0f, 10.0f);
    float dip = 0.0f;
    float pitch = 0.0f;
    for (int32 tick = 0; tick < 12; tick++) {
        // Falling from the sixth tick on: the dip returns toward 0.
        if (tick == 6) body->velocity.z = -3.0f;
        weapon->Tick();
        one.Step();
        two.Step();
        // Only upward speed pulls the weapon down, toward -2 times that speed, a quarter of the
        // way each tick. At speed 10 the target is -20, so the dip goes to -5 and then -8.75; once
        // falling, the target is 0.
        dip += ((body->velocity.z > 0.0f ? -2.0f * body->velocity.z : 0.0f) - dip) * 0.25f;
        pitch = pitch * 0.925f;
        // Without look input this leaves the value as it is and just keeps the weapon's order of
        // steps. The spring's output is added after the limit, so the spring can carry the pitch
        // past 0.06.
        if (std::fabs(pitch) < 0.06f) pitch = std::clamp(pitch, -0.06f, 0.06f);
        pitch += two.output;
        ASSERT_NEAR(weapon->swaySpring1.output, one.output, 1e-5f) << tick;
        ASSERT_NEAR(weapon->swaySpring2.output, two.output, 1e-6f) << tick;
        ASSERT_NEAR(weapon->landingDip, dip, 1e-4f) << tick;
        ASSERT_NEAR(weapon->vOrigin.z, dip + weapon->verticalBob + one.output, 1e-4f) << tick;
        ASSERT_NEAR(weapon->pitch, pitch, 1e-5f) << tick;
    }
}

TEST_F(PlayerWeaponTest, LookInputAndLeanStayInsideTheirLimits) {
    qelPlayerWeapon* weapon = Ready(SINGLE);
    // The second spring adds its output to the pitch, so it has to be at rest for the expected
    // pitch to come from the input alone.
    weapon->swaySpring2.Rest();
    // A row holds the starting angles, then the inputs, then the angles wanted after one tick.
    struct Case {
        const char* name;
        float yaw, pitch, roll;
        float yawInput, pitchInput, strafeRoll, puppetRoll;
        float wantYaw, wantPitch, wantRoll;
    };
    // Traced for "pitch clamped": 0.05 shrinks to 0.04625, the input adds 0.075 * 1.0, and the sum
    // 0.12125 is cut to 0.06. Roll has a tighter limit: -0.075 * -2.0 = 0.15 becomes 0.05.
    const Case cases[] = {
        // 0.075 x input, after the 7.5% return toward 0.
        {"small input", 0.0f, 0.0f, 0.0f, 0.2f, -0.4f, 0.0f, 0.0f, 0.015f, -0.03f, 0.0f},
        {"yaw clamped", 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.06f, 0.0f, 0.0f},
        {"yaw clamped low", 0.0f, 0.0f, 0.0f, -10.0f, 0.0f, 0.0f, 0.0f, -0.06f, 0.0f, 0.0f},
        {"pitch clamped", 0.0f, 0.05f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.06f, 0.0f},
        // 0.07 x 0.925 = 0.06475 is not below 0.06: the input is ignored.
        {"pitch input ignored", 0.0f, 0.07f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.06475f, 0.0f},
        // -0.075 x (0.8 x 0.2 + 0.1).
        {"lean", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.0f, 0.0f, -0.0195f},
        {"roll clamped", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, 0.05f},
        {"return toward 0", 0.04f, 0.0f, 0.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.037f, 0.0f, 0.0185f},
    };
    for (const Case& c : cases) {
        weapon->yaw = c.yaw;
        weapon->pitch = c.pitch;
        weapon->roll = c.roll;
        weapon->rollBob = 0.0f;
        Player().m_cmd.yawDelta = c.yawInput;
        Player().m_cmd.pitchDelta = c.pitchInput;
        m_puppet->strafeRoll = c.strafeRoll;
        m_puppet->roll = c.puppetRoll;
        weapon->Tick();
        EXPECT_NEAR(weapon->yaw, c.wantYaw, 1e-6f) << c.name;
        EXPECT_NEAR(weapon->pitch, c.wantPitch, 1e-6f) << c.name;
        EXPECT_NEAR(weapon->roll, c.wantRoll, 1e-6f) << c.name;
    }
}

// The walk bob follows the session clock at g = min(0.06 x speed, 0.24), only
// while the weapon is ready, the puppet stands on the ground and
// "g_weaponbobbing" is on.
TEST_F(PlayerWeaponTest, TheWalkBobNeedsTheGroundTheReadyStateAndTheCvar) {
    ASSERT_NE(g_pSession, nullptr);
    qelPlayerWeapon* weapon = Ready(SINGLE);
    auto* world = static_cast<qelWorldComponent*>(m_puppet->m_pWorldComponent);
    auto* body = static_cast<qelMovementComponent*>(m_puppet->m_pMovementComponent);
    // Ground under the puppet: a region (on a platform, so its shape is not
    // asked) and the floor at its feet.
    qelRegion ground;
    world->m_pRegion = &ground;
    world->m_flags |= WCF_ON_PLATFORM;
    world->floorHeight = m_puppet->vOrigin.z;
    const int32 savedTime = g_pSession->m_time;
    // A fixed clock makes the sines predictable: at 100 the vertical bob uses sin(1.5) and the
    // roll bob sin(0.75).
    g_pSession->m_time = 100;
    Player().m_cmd.yawDelta = Player().m_cmd.pitchDelta = 0.0f;
    struct row_t {
        const char* name;
        float vx, vy;
        float lift;  // the puppet's height over its floor
        int32 state;
        const char* cvar;
        float g;     // 0: no bob
    };
    // The speed is the length of the horizontal velocity: (1.2, 1.6) has length 2, so g = 0.06 * 2
    // = 0.12, while 30 would give 1.8 and is held at 0.24. The four rows after these take away one
    // condition each and expect no bob.
    const row_t rows[] = {
        {"walking", 1.2f, 1.6f, 0.0f, WEAPONSTATE_READY, "1", 0.12f},
        {"running, capped", 30.0f, 0.0f, 0.0f, WEAPONSTATE_READY, "1", 0.24f},
        {"in the air", 1.2f, 1.6f, 40.0f, WEAPONSTATE_READY, "1", 0.0f},
        {"firing", 1.2f, 1.6f, 0.0f, WEAPONSTATE_FIRING, "1", 0.0f},
        {"cvar off", 1.2f, 1.6f, 0.0f, WEAPONSTATE_READY, "0", 0.0f},
        {"standing", 0.0f, 0.0f, 0.0f, WEAPONSTATE_READY, "1", 0.0f},
    };
    for (const row_t& row : rows) {
        ScopedCvar bobbing(g_weaponbobbing, row.cvar);
        // Everything that adds to the weapon's height is reset for each row, so no row carries
        // over the bob of the one before and the height at the end is the vertical bob alone.
        weapon->swaySpring1.Rest();
        weapon->swaySpring2.Rest();
        weapon->rollBob = weapon->verticalBob = weapon->landingDip = 0.0f;
        weapon->state = row.state;
        world->floorHeight = m_puppet->vOrigin.z - row.lift;
        body->velocity = qelVec3(row.vx, row.vy, 0.0f);
        weapon->Tick();
        // The bob depends on the state, so a tick that changed it would make the row test
        // something else.
        ASSERT_EQ(weapon->state, row.state) << row.name;
        // From rest, one tick's 10% follow of 24 g sin(rate x t).
        const float vertical = 0.1f * 24.0f * row.g * std::sin(0.015f * 100.0f);
        const float rollBob = 0.1f * 24.0f * row.g * std::sin(0.0075f * 100.0f);
        EXPECT_NEAR(weapon->verticalBob, vertical, 1e-5f) << row.name;
        EXPECT_NEAR(weapon->rollBob, rollBob, 1e-5f) << row.name;
        EXPECT_NEAR(weapon->vOrigin.z, vertical, 1e-5f) << row.name;
    }
    g_pSession->m_time = savedTime;
    // The region is a local of this test, so the puppet must stop pointing to it before it goes
    // out of scope.
    world->m_pRegion = nullptr;
    world->m_flags &= ~WCF_ON_PLATFORM;
}

}  // namespace playerWeaponTest
