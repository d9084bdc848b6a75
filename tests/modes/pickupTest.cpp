// Pickups spawned from real definitions as the game spawns them and touched
// by a puppet with its player record: the keys, the spin, each give rule,
// the common collection in its order, level marks, achievements and the
// save forms.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/blockArchive.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorSounds.h"
#include "game/cheats/cheatFlags.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameDefs.h"
#include "game/gameModes/gameMode.h"
#include "support/hudStandIn.h"
#include "game/pickups/pickup.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/world/region.h"
#include "network/netProtocol.h"
#include "support/sessionInRole.h"
#include "modes/modesTestSupport.h"
#include "social/socialAchievements.h"
#include "support/standInGame.h"

using namespace modestest;

namespace pickupTest {

// Part and Whole name each other as the item to assemble, so an assembly that did not stop after
// one level would go round between them. Keystone names a type that has no definition here, and
// Unknown names an ammo type that the fixture does not add.
constexpr const char* PICKUP_ACTORS = R"defs(
Plain 1200 { className "qelPickup" }
Keyed 1201
{
    className "qelPickup"
    pickup.pickupSound "sounds/got.qsnd"
    pickup.pickupMessage "got_it"
    pickup.callout 7
}
Force 1202 { className "qelLifeForcePickup" pickup.lifeforce.amount 3 }
Gun 1203 { className "qelWeaponPickup" pickup.weapon.definition 1 pickup.weapon.giveAmmo 20 pickup.weapon.giveAmmoMP 5 }
Bullets 1204 { className "qelAmmoPickup" pickup.ammo.definition "bullets" pickup.ammo.amount 10 }
Medkit 1205 { className "qelHealthPickup" pickup.health.amount 25 pickup.health.mortalwound 1 }
Part 1206 { className "qelInventoryPickup" pickup.inventory.giveItemOnAssemble 1207 pickup.inventory.assembleCount 2 }
Whole 1207 { className "qelInventoryPickup" pickup.inventory.giveItemOnAssemble 1206 pickup.inventory.assembleCount 1 }
Torch 1208 { className "qelFlashLightPickup" }
Tag 1209 { className "qelFragTagPickup" }
Bare 1210 { className "qelWeaponPickup" }
Keystone 1211 { className "qelInventoryPickup" pickup.inventory.giveItemOnAssemble 2112 pickup.inventory.assembleCount 1 }
Unknown 1212 { className "qelAmmoPickup" pickup.ammo.definition "arrows" }
)defs";

// The values count up from 1200 in the order of the definitions above, so a new entry has to go in
// at the same place in both.
enum pickupType_t : int32 {
    PLAIN = 1200,
    KEYED,
    FORCE,
    GUN,
    BULLETS,
    MEDKIT,
    PART,
    WHOLE,
    TORCH,
    TAG,
    BARE,
    KEYSTONE,
    UNKNOWN_AMMO,
};

// The calls the collection makes, in the order made.
std::vector<std::string>* g_calls = nullptr;

// The game as these tests need it: voices go to the call list, and localID alone decides which
// player is local. It starts as 0, which matches the player the tests use.
class PickupGame : public StandInGame {
public:
    void PlayVoice(int32 voiceID) override { g_calls->push_back("voice " + std::to_string(voiceID)); }
    // A null player is never local.
    bool IsLocalPlayer(const qelPlayer* player) override { return player && player->m_id == localID; }
    // The mode number is set first because CreateGameModeObject is called without arguments. Tests
    // that assign m_gameMode directly change the number only and keep the old mode object.
    void MakeMode(uint8 mode) {
        m_gameMode = mode;
        CreateGameModeObject();
    }
    int32 localID = 0;
};

class RecordingHud : public HudStandIn {
public:
    // The text holds the player's id, the four color parts and then the three times, so a player 0
    // flash of color 50 50 75 224 with times 0, 0 and 2 reads "flash 0 50 50 75 224 0 0 2".
    void Flash(qelPlayer* player, const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) override {
        char text[96];
        std::snprintf(text, sizeof text, "flash %d %d %d %d %d %d %d %d", player->m_id, color.r, color.g, color.b,
                      color.a, fadeIn, hold, fadeOut);
        g_calls->push_back(text);
    }
    int32 Message(qelPlayer* player, const char* text, int32 ticks) override {
        g_calls->push_back(std::string("message ") + text + " " + std::to_string(ticks) + " to " +
                           std::to_string(player->m_id));
        return 0;
    }
    void AddObjectiveMarker(const qelVec3&) override { g_calls->push_back("marker"); }
};

// Installs itself as the global sound player for as long as it lives and puts the previous one
// back when destroyed. Only sounds played by name are recorded; those played by number are
// dropped.
class SoundCalls : public qelActorSounds {
public:
    SoundCalls() : m_pSaved(std::exchange(g_pActorSounds, this)) {}
    ~SoundCalls() override { g_pActorSounds = m_pSaved; }
    void PlaySound(int32, qelActor*, const qelVec3&, bool) override {}
    void PlaySoundByName(const char* name, qelActor* actor, const qelVec3&, bool) override {
        g_calls->push_back(std::string("sound ") + name + (actor == toucher ? " on toucher" : " elsewhere"));
    }
    void StopSound(qelActor*) override {}
    void StopLoopingSounds(qelActor*) override {}
    qelActor* toucher = nullptr;

private:
    qelActorSounds* m_pSaved;
};

// The pickup's own "OnTouch" event.
class TouchRecorder : public qelBindable {
public:
    // The toucher arrives as a bare pointer and is compared by address with the puppet set by the
    // test.
    void Record(void* toucher) { g_calls->push_back(toucher == puppet ? "OnTouch by the puppet" : "OnTouch by another"); }
    void* puppet = nullptr;
};

class Achievements : public qelSocialAchievements {
public:
    bool Unlock(int32 n) override {
        // Repeats are appended too, so a second Unlock of the same number would show up as a
        // longer list.
        unlocked.push_back(n);
        return true;
    }
    bool IsUnlocked(int32 n) const override { return std::find(unlocked.begin(), unlocked.end(), n) != unlocked.end(); }
    std::vector<int32> unlocked;
};

// The marks the pickups set, kept without a map file to size them by.
class MarkRecorder : public qelSaveManagerLocal {
public:
    // Marks are keyed by map and actor together, so the same actor number on another map is a
    // different mark, and marking twice leaves one entry.
    void MarkActor(int32 mapID, int32 actorID, bool set) override {
        if (set) {
            marks.insert({mapID, actorID});
        } else {
            marks.erase({mapID, actorID});
        }
    }
    bool ActorMarked(int32 mapID, int32 actorID) const override { return marks.count({mapID, actorID}) > 0; }
    std::set<std::pair<int32, int32>> marks;
};

// Player 0 gets one ammo slot, two weapons and a puppet, and the recorders take the place of the
// global HUD, sounds and achievements. Every recorder writes to m_calls through g_calls, which is
// what lets a test compare the order of calls across them.
class PickupTest : public ModesTest {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        g_calls = &m_calls;
        StartWith({{"scripts/main.txt", "void main(void) {}\n"}, {"defs/actors/pickups.txt", PICKUP_ACTORS}});
        // The definitions come from the file given to StartWith, so loading has to follow it.
        g_pActorFactory->LoadDefinitions();
        // The ammo type has to exist before a pickup spawns, because an ammo pickup finds its type
        // by name and is left with null when there is none.
        m_bullets = g_ammoInfoList.Add("bullets");
        m_bullets->max = 200;
        Player().m_ammo.Push({0, 0.0f, m_bullets});
        Player().m_weapons.PushNew();
        // The second weapon gives index 1 something to refer to: the Gun definition hands out
        // weapon number 1.
        Player().m_weapons.PushNew();
        // Weapon 1 points into the ammo array, so the slot is pushed first. A later push that
        // moved the array's storage would leave this pointer behind.
        Player().m_weapons[1].pAmmo = &Player().m_ammo[0];
        Player().m_bAutoSwitch = 0;
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        m_puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
        m_puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        Player().AttachPuppet(m_puppet, 0);
        m_sounds.toucher = m_puppet;
        m_savedHud = std::exchange(g_pHud, &m_hud);
        m_savedAchievements = std::exchange(g_pAchievements, &m_achievements);
        Game().CreateSinglePlayerMode();
        // Pickups are counted per hub.
        Game().m_hubInfoList.PushNew();
        // The current hub is a pointer into the hub list, so the entry is added before its address
        // is taken.
        Game().m_pCurrentHub = &Game().m_hubInfoList[0];
    }

    void TearDown() override {
        // The globals are put back first since they point at members of this fixture. Players then
        // drop their weapons before the ammo slots those point to, and the slots before the ammo
        // types they refer to. g_calls is cleared before the base class tears down.
        g_pHud = m_savedHud;
        Game().m_pCurrentHub = nullptr;
        g_pAchievements = m_savedAchievements;
        for (qelPlayer& player : Game().m_players) {
            player.m_puppet.Release();
            player.m_weapons.Empty();
            player.m_ammo.Empty();
            player.m_inventory.Reset();
        }
        g_ammoInfoList.Clear();
        g_calls = nullptr;
        ModesTest::TearDown();
    }

    PickupGame& Game() { return m_game.Game(); }
    qelPlayer& Player() { return Game().m_players[0]; }
    // The cast is unchecked and holds only while the mode object is the single player one, so this
    // must not be called after MakeMode has built another kind.
    qelGameModeSP& SinglePlayer() { return *static_cast<qelGameModeSP*>(Game().m_pGameModeObject.Get()); }

    // The type number and P have to agree, since the result is cast without a check. A spawn that
    // fails is reported here and still returns null to the caller.
    template <typename P = qelPickup>
    P* Spawn(int32 type) {
        qelActor* actor = g_pActorFactory->Spawn(type, qelVec3(10.0f, 20.0f, 0.0f), 0.0f, 0.0f, 0.0f, true, -1);
        EXPECT_NE(actor, nullptr) << type;
        return static_cast<P*>(actor);
    }
    // Touched by the puppet: whether the pickup went.
    bool Touch(qelPickup* pickup, qelGameObject* toucher = nullptr) {
        // Being taken is read from the pickup going stale, so a pickup that was already removed at
        // its spawn would count as taken as well. A null toucher stands for the puppet.
        pickup->OnTouch(toucher ? toucher : m_puppet);
        return pickup->IsStale();
    }
    int32 Bullets() { return Player().m_ammo[0].amount; }
    static std::string Bytes(const qelBlockArchive& archive) {
        void* data = nullptr;
        int32 size = 0;
        archive.GetData(&data, &size);
        // The size is passed along because the data may hold zero bytes, which would otherwise end
        // the string early.
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }

    ScopedGame<PickupGame> m_game;
    std::vector<std::string> m_calls;
    RecordingHud m_hud;
    SoundCalls m_sounds;
    Achievements m_achievements;
    qelHud* m_savedHud = nullptr;
    qelSocialAchievements* m_savedAchievements = nullptr;
    ammoInfo_t* m_bullets = nullptr;
    qelPuppet* m_puppet = nullptr;
};

// ---------------------------------------------------------------------------
// Keys

TEST_F(PickupTest, KeysAndTheirDefaults) {
    qelPickup* plain = Spawn(PLAIN);
    EXPECT_TRUE(plain->pickupSound.IsEmpty());
    EXPECT_TRUE(plain->pickupMessage.IsEmpty());
    EXPECT_EQ(plain->callout, -1);
    EXPECT_TRUE(plain->Flags & AF_NODAMAGE);
    EXPECT_TRUE(static_cast<qelWorldComponent*>(plain->m_pWorldComponent)->m_flags & WCF_NONSOLID);

    qelPickup* keyed = Spawn(KEYED);
    EXPECT_STREQ(keyed->pickupSound.c_str(), "sounds/got.qsnd");
    EXPECT_STREQ(keyed->pickupMessage.c_str(), "got_it");
    EXPECT_EQ(keyed->callout, 7);

    EXPECT_EQ(Spawn<qelLifeForcePickup>(FORCE)->amount, 3);
    auto* gun = Spawn<qelWeaponPickup>(GUN);
    EXPECT_EQ(gun->weaponNumber, 1);
    EXPECT_EQ(gun->giveAmmo, 20);  // "giveAmmoMP" only in multiplayer
    auto* bare = Spawn<qelWeaponPickup>(BARE);
    EXPECT_EQ(bare->weaponNumber, 0);
    EXPECT_EQ(bare->giveAmmo, 0);
    auto* bullets = Spawn<qelAmmoPickup>(BULLETS);
    EXPECT_EQ(bullets->ammoType, m_bullets);
    EXPECT_EQ(bullets->amount, 10);
    auto* medkit = Spawn<qelHealthPickup>(MEDKIT);
    EXPECT_EQ(medkit->amount, 25);
    EXPECT_TRUE(medkit->mortalWound);
    auto* part = Spawn<qelInventoryPickup>(PART);
    EXPECT_EQ(part->giveItemOnAssemble, 1207);
    EXPECT_EQ(part->assembleCount, 2);
    // A name that matches no ammo type does not stop the spawn; the pickup just carries no type.
    EXPECT_EQ(Spawn<qelAmmoPickup>(UNKNOWN_AMMO)->ammoType, nullptr);

    Game().m_gameMode = GM_DEATHMATCH;
    // The mode is consulted when the pickup spawns: the same definition gave 20 in single player
    // above and gives 5 here.
    EXPECT_EQ(Spawn<qelWeaponPickup>(GUN)->giveAmmo, 5);
    Game().m_gameMode = GM_SINGLEPLAYER;
}

TEST_F(PickupTest, FirstTickSetsTheTouchRadiusAndEveryTickSpins) {
    qelPickup* pickup = Spawn(PLAIN);
    auto* world = static_cast<qelWorldComponent*>(pickup->m_pWorldComponent);
    // A radius of zero is what makes the tick fill in the default of 81.92, so it is forced here.
    world->radius = 0.0f;
    pickup->yaw = 3.132866f;  // 179.5 degrees
    pickup->Tick();
    EXPECT_FLOAT_EQ(world->radius, 81.92f);
    EXPECT_FLOAT_EQ(world->touchRadius, 81.92f);
    // One tick turns the pickup by one degree. 179.5 becomes 180.5, which wraps to -179.5, and the
    // next tick gives -178.5.
    EXPECT_NEAR(pickup->yaw, -3.132866f, 1e-5f);  // -179.5 degrees
    pickup->Tick();
    EXPECT_NEAR(pickup->yaw, -3.115413f, 1e-5f);

    // A radius of its own is kept; a hidden pickup neither spins nor grows.
    world->radius = 12.0f;
    // This is the third tick, and touchRadius still follows radius, so the copy is not limited to
    // the first one.
    pickup->Tick();
    EXPECT_FLOAT_EQ(world->touchRadius, 12.0f);
    pickup->Flags |= AF_HIDDEN;
    const float yaw = pickup->yaw;
    // Zero again, so that a hidden pickup which did fill in its default would be noticed.
    world->radius = 0.0f;
    pickup->Tick();
    EXPECT_EQ(pickup->yaw, yaw);
    EXPECT_EQ(world->radius, 0.0f);
}

// ---------------------------------------------------------------------------
// Give rules

TEST_F(PickupTest, AmmoFillsToTheMaximumAndAFullTypeStays) {
    struct Case {
        int32 before;
        bool taken;
        int32 after;
    };
    // Ammo at 195 plus 10 would be 205 and is cut to 200, yet the pickup is used up. At 200
    // nothing can be added, so it stays. Each case spawns its own pickup because a taken one is
    // gone.
    for (const Case& c : {Case{0, true, 10}, Case{195, true, 200}, Case{200, false, 200}}) {
        Player().m_ammo[0].amount = c.before;
        auto* pickup = Spawn<qelAmmoPickup>(BULLETS);
        EXPECT_EQ(Touch(pickup), c.taken) << c.before;
        EXPECT_EQ(Bullets(), c.after) << c.before;
    }
}

TEST_F(PickupTest, WeaponGivesItsAmmoOnceOwnedAndThenOnlyWhileNotFull) {
    auto* gun = Spawn<qelWeaponPickup>(GUN);
    EXPECT_TRUE(Touch(gun));
    EXPECT_TRUE(Player().m_weapons[1].owned);
    EXPECT_EQ(Bullets(), 20);
    // The weapon is owned by now and its ammo is at the maximum, so a second gun has nothing left
    // to give and stays.
    Player().m_ammo[0].amount = 200;
    EXPECT_FALSE(Touch(Spawn<qelWeaponPickup>(GUN)));
}

TEST_F(PickupTest, TheFragTagTargetTakesNeitherWeaponNorAmmo) {
    m_puppet->PlayerFlags |= 0x100000;
    EXPECT_FALSE(Touch(Spawn<qelWeaponPickup>(GUN)));
    EXPECT_FALSE(Touch(Spawn<qelAmmoPickup>(BULLETS)));
    EXPECT_FALSE(Player().m_weapons[1].owned);
    EXPECT_EQ(Bullets(), 0);
    // Health is not the tag's business.
    m_puppet->Health = 10.0f;
    EXPECT_TRUE(Touch(Spawn(MEDKIT)));
}

TEST_F(PickupTest, AmmoOfATypeThatNoLongerExistsIsNeverTaken) {
    // The definition asks for "arrows" while only "bullets" exists, so the pickup has a null type
    // and has to refuse the touch.
    EXPECT_FALSE(Touch(Spawn(UNKNOWN_AMMO)));
}

TEST_F(PickupTest, AFlashLightAdds120SecondsBeyondAnyAmount) {
    Player().m_lightTime = 500.0f;
    EXPECT_TRUE(Touch(Spawn(TORCH)));
    EXPECT_FLOAT_EQ(Player().m_lightTime, 620.0f);
}

TEST_F(PickupTest, OnlyAPuppetCollectsButTheBaseClassTakesAnyToucher) {
    // The stranger has a world component like the puppet, which leaves its class as the difference
    // that matters.
    qelActor* stranger = MakeActor({&qelWorldComponent::s_runtimeClass});
    for (int32 type : {FORCE, GUN, BULLETS, MEDKIT, PART, TORCH, TAG}) {
        EXPECT_FALSE(Touch(Spawn(type), stranger)) << type;
    }
    EXPECT_TRUE(Touch(Spawn(PLAIN), stranger));
}

TEST_F(PickupTest, LifeForceOnlyInSinglePlayerAndGoneAtHardcoreSpawn) {
    EXPECT_TRUE(Touch(Spawn(FORCE)));
    EXPECT_EQ(SinglePlayer().m_lifeForce, 3);

    SinglePlayer().m_difficulty = 3;
    // The factory still returns the pickup at this difficulty, but it is already stale without any
    // touch.
    EXPECT_TRUE(Spawn(FORCE)->IsStale());
    SinglePlayer().m_difficulty = 1;

    // This replaces the single player mode object, so SinglePlayer() cannot be used in the rest of
    // the test.
    Game().MakeMode(GM_DEATHMATCH);
    EXPECT_FALSE(Touch(Spawn(FORCE)));
    Game().m_gameMode = GM_SINGLEPLAYER;
}

TEST_F(PickupTest, FragTagReturnsOnlyForTheMonkeyInItsMode) {
    EXPECT_FALSE(Touch(Spawn(TAG)));
    // The mode object has to be built anew, since setting the number alone would leave the single
    // player object and make the cast below wrong.
    Game().MakeMode(3);
    auto* mode = static_cast<qelGameModeFragTag*>(Game().m_pGameModeObject.Get());
    EXPECT_FALSE(Touch(Spawn(TAG)));  // no monkey
    EXPECT_EQ(mode->m_scores[0][qelGameModeNetwork::SCORE_FRAGS], 0);
    // The monkey is a player number, and -1 means there is none. With player 0 as the monkey the
    // return adds 5 to a score of 0 and sets the monkey back to -1.
    mode->m_monkey = 0;
    EXPECT_TRUE(Touch(Spawn(TAG)));
    EXPECT_EQ(mode->m_scores[0][qelGameModeNetwork::SCORE_FRAGS], 5) << "the return's bonus";
    EXPECT_EQ(mode->m_monkey, -1) << "back to normal";
    Game().m_gameMode = GM_SINGLEPLAYER;
}

// ---------------------------------------------------------------------------
// The collection

TEST_F(PickupTest, CollectionRunsItsStepsInOrder) {
    qelPickup* pickup = Spawn(KEYED);
    TouchRecorder recorder;
    recorder.puppet = m_puppet;
    pickup->m_events.Add(qelMakeDelegate("OnTouch", &recorder, &TouchRecorder::Record));
    EXPECT_TRUE(Touch(pickup));
    const std::vector<std::string> expected = {
        "sound sounds/got.qsnd on toucher", "voice 7", "flash 0 50 50 75 224 0 0 2", "message got_it 120 to 0",
        "OnTouch by the puppet"};
    // Sound, voice, HUD and event all write to the same list, so this checks the order between
    // them as well as the calls themselves. The script-visible event comes last.
    EXPECT_EQ(m_calls, expected);

    // Not a local player: no callout, flash or message. A silent pickup
    // still flashes a local player.
    m_calls.clear();
    Game().localID = 5;
    EXPECT_TRUE(Touch(Spawn(KEYED)));
    EXPECT_EQ(m_calls, std::vector<std::string>{"sound sounds/got.qsnd on toucher"});
    m_calls.clear();
    Game().localID = 0;
    EXPECT_TRUE(Touch(Spawn(PLAIN)));
    EXPECT_EQ(m_calls, std::vector<std::string>{"flash 0 50 50 75 224 0 0 2"});

    // Taken once only.
    m_calls.clear();
    // PickedUp is called directly on the pickup taken at the start, which shows that the guard
    // against a second collection holds without going through OnTouch.
    pickup->PickedUp(m_puppet);
    EXPECT_TRUE(m_calls.empty());
}

// What a region hears of a pickup taken inside it.
class RegionListener : public qelBindable {
public:
    void Record(void*) { g_calls->push_back("OnPickupInRegion"); }
};

TEST_F(PickupTest, TheHostTellsItsPeersAndTheRegionHearsBeforeTheFlash) {
    SessionInRole host(NETROLE_HOST);
    RegionListener listener;
    qelRegion region;
    qelPickup* pickup = Spawn(PLAIN);
    auto* world = static_cast<qelWorldComponent*>(pickup->m_pWorldComponent);
    ASSERT_NE(world, nullptr);
    world->m_pRegion = &region;
    world->m_delegates.Add(qelMakeDelegate("OnPickupInRegion", &listener, &RegionListener::Record));
    pickup->NetID = 77;
    EXPECT_TRUE(Touch(pickup));
    EXPECT_EQ(m_calls, (std::vector<std::string>{"OnPickupInRegion", "flash 0 50 50 75 224 0 0 2"}));
    // PickupObject first (the pickup's NETID, then the player who took it),
    // then the pickup's removal.
    ASSERT_EQ(host.commands.size(), 2u);
    EXPECT_EQ(host.commands[0].type, NETCMD_PICKUPOBJECT);
    // The network id 77 takes two bytes with the high one first, and the final 0 is the player.
    EXPECT_EQ(host.Bytes(0), (std::vector<uint8>{0, 77, 0}));
    EXPECT_EQ(host.commands[1].type, NETCMD_REMOVEOBJECT);

    // Outside any region nobody hears; without a network id nothing is sent.
    m_calls.clear();
    qelPickup* loose = Spawn(PLAIN);
    loose->NetID = -1;
    static_cast<qelWorldComponent*>(loose->m_pWorldComponent)
        ->m_delegates.Add(qelMakeDelegate("OnPickupInRegion", &listener, &RegionListener::Record));
    EXPECT_TRUE(Touch(loose));
    EXPECT_EQ(m_calls, std::vector<std::string>{"flash 0 50 50 75 224 0 0 2"});
    // The count stays at two: without a network id neither the pickup command nor the removal is
    // sent.
    EXPECT_EQ(host.commands.size(), 2u);
    // The region lives on this function's stack, so the component has to let go of it before the
    // test returns.
    world->m_pRegion = nullptr;
}

TEST_F(PickupTest, ALevelPickupIsMarkedAndLeavesWhenEnteredAgain) {
    MarkRecorder recorder;
    // The recorder is local to this test, so the old manager must be back before the end. The
    // checks in between are all EXPECT, because an ASSERT that failed would return early and leave
    // the global pointing at a dead object.
    qelSaveManager* saved = std::exchange(g_pSaveManager, &recorder);
    qelPickup* pickup = Spawn(MEDKIT);
    pickup->actorID = 4;
    m_puppet->Health = 10.0f;
    EXPECT_TRUE(Touch(pickup));
    EXPECT_TRUE(recorder.ActorMarked(Game().m_currentMapID, 4));

    struct Case {
        uint8 mode;
        int32 actorID;
        bool gone;
    };
    // The mark belongs to actor 4. In single player that actor leaves and the unmarked 5 stays; in
    // deathmatch the mark is ignored and 4 stays too.
    for (const Case& c : {Case{GM_SINGLEPLAYER, 4, true}, Case{GM_SINGLEPLAYER, 5, false}, Case{GM_DEATHMATCH, 4, false}}) {
        Game().m_gameMode = c.mode;
        // The pickup is built by hand because its actorID has to be in place before Spawn looks
        // for the mark; the factory would have spawned it already.
        auto* again = qelObject::ConstructObject<qelHealthPickup>();
        again->actorID = c.actorID;
        again->Spawn();
        again->SpawnComponents();
        EXPECT_EQ(again->IsStale(), c.gone) << int32(c.mode) << " " << c.actorID;
    }
    Game().m_gameMode = GM_SINGLEPLAYER;
    g_pSaveManager = saved;
}

// ---------------------------------------------------------------------------
// Inventory

TEST_F(PickupTest, AssemblyCollectsTheWholeItemOneLevelDeep) {
    // The part needs two; the whole (type 1207) would assemble a part again.
    EXPECT_TRUE(Touch(Spawn(PART)));
    EXPECT_EQ(Player().m_inventory.GetCount(PART), 1);
    EXPECT_EQ(Player().m_inventory.GetCount(WHOLE), 0);
    EXPECT_TRUE(Touch(Spawn(PART)));
    // The second part reaches the count of 2 and brings the whole item. That item needs only 1 to
    // assemble a part, so going a level deeper would make this 3. The parts are not used up
    // either.
    EXPECT_EQ(Player().m_inventory.GetCount(PART), 2);
    EXPECT_EQ(Player().m_inventory.GetCount(WHOLE), 1);
    EXPECT_EQ(SinglePlayer().PickupTally(PART), 2);
    // An item gained by assembly is tallied like one that was picked up.
    EXPECT_EQ(SinglePlayer().PickupTally(WHOLE), 1);
}

TEST_F(PickupTest, AnUnspawnableAssemblyStillCountsThePickup) {
    // One keystone is enough to assemble, so the failing spawn is tried on this very touch, and
    // the pickup is taken all the same.
    EXPECT_TRUE(Touch(Spawn(KEYSTONE)));  // type 2112 is not defined here
    EXPECT_EQ(Player().m_inventory.GetCount(KEYSTONE), 1);
    EXPECT_EQ(SinglePlayer().PickupTally(KEYSTONE), 1);
    EXPECT_EQ(m_achievements.unlocked, std::vector<int32>{2});
    EXPECT_TRUE(Touch(Spawn(KEYSTONE)));
    // The recorder appends without looking for repeats, so the unchanged list shows that Unlock
    // was not called again.
    EXPECT_EQ(m_achievements.unlocked, std::vector<int32>{2});
}

TEST_F(PickupTest, CollectionAchievements) {
    // Raises the tallies directly, which saves spawning and touching a pickup for each type.
    auto tally = [this](std::initializer_list<int32> types) {
        for (int32 type : types) SinglePlayer().CountPickup(type);
    };
    // All but one of each set: nothing yet.
    tally({4400, 4401, 4402, 4403, 4360, 4361, 4362, 4363, 4364});
    // This set is counted from the player's inventory, while the other two come from the mode's
    // tally.
    for (int32 type : {4380, 4381, 4382, 4383}) Player().m_inventory.Give(type);
    EXPECT_TRUE(Touch(Spawn(PART)));
    EXPECT_TRUE(m_achievements.unlocked.empty());

    // These are the last members of the two tallied sets, and 4384 below completes the inventory
    // set.
    tally({4404, 4365});
    Player().m_inventory.Give(4384);
    EXPECT_TRUE(Touch(Spawn(TORCH)));  // not an inventory pickup: no test
    EXPECT_TRUE(m_achievements.unlocked.empty());
    // The sets were complete before the flash light, but only an inventory pickup tests them, so
    // all three achievements arrive with this part.
    EXPECT_TRUE(Touch(Spawn(PART)));
    EXPECT_EQ(m_achievements.unlocked, (std::vector<int32>{1, 4, 5}));
    EXPECT_TRUE(Touch(Spawn(PART)));
    EXPECT_EQ(m_achievements.unlocked.size(), 3u);
}

TEST_F(PickupTest, TheAllInventoryCheatPassesEveryCount) {
    Game().m_cheatFlags |= CHEAT_ALLINVENTORY;
    EXPECT_TRUE(Touch(Spawn(PART)));
    // A single part is enough although no set has been collected. Achievement 2 is not among those
    // the cheat brings.
    EXPECT_EQ(m_achievements.unlocked, (std::vector<int32>{1, 4, 5}));
    Game().m_cheatFlags &= ~CHEAT_ALLINVENTORY;
}

// ---------------------------------------------------------------------------
// Save forms

TEST_F(PickupTest, EverySaveFormRoundTripsByteForByte) {
    for (int32 type : {KEYED, FORCE, GUN, BULLETS, MEDKIT, PART, TORCH, TAG}) {
        qelPickup* pickup = Spawn(type);
        // The value differs from what the definitions give, 7 for the keyed one and -1 for the
        // rest, so finding 9 afterwards means it came through the archive.
        pickup->callout = 9;
        qelBlockArchive first(qelBlockArchive::NEW);
        pickup->Serialize(first);
        std::string bytes = Bytes(first);
        qelBlockArchive reading(bytes.data(), static_cast<int32>(bytes.size()));
        // Built from the class alone, without definition keys, so the restored values have to come
        // from the saved bytes.
        auto* restored = static_cast<qelPickup*>(qelObject::ConstructObject(*pickup->GetClass()));
        reading.SetCursor(-1);
        restored->Deserialize(reading);
        ASSERT_FALSE(reading.HasFailed()) << type << reading.GetError();
        // Loading leaves this flag on the restored object. It would be written along with the
        // other flags and make the second save differ from the first.
        restored->Flags &= ~AF_DESERIALIZED;
        qelBlockArchive second(qelBlockArchive::NEW);
        restored->Serialize(second);
        const std::string again = Bytes(second);
        ASSERT_EQ(again.size(), bytes.size()) << type;
        // The sizes were asserted equal above, so the comparison cannot run past the end of the
        // second string. With no difference the position found equals the size.
        const auto differ = std::mismatch(again.begin(), again.end(), bytes.begin()).first - again.begin();
        EXPECT_EQ(differ, static_cast<ptrdiff_t>(bytes.size())) << type << " differs at byte " << differ;
        EXPECT_EQ(restored->callout, 9);
    }
}

TEST_F(PickupTest, RestoredAmmoLooksItsTypeUpAgainAndAStringWithoutItsEndFails) {
    auto* pickup = Spawn<qelAmmoPickup>(BULLETS);
    qelBlockArchive saved(qelBlockArchive::NEW);
    pickup->Serialize(saved);

    auto* restored = qelObject::ConstructObject<qelAmmoPickup>();
    saved.SetCursor(-1);
    restored->Deserialize(saved);
    EXPECT_FALSE(saved.HasFailed());
    // The pointer is the same one the fixture added: the archive carries the name, and loading
    // looks it up in the list.
    EXPECT_EQ(restored->ammoType, m_bullets);

    // The type is gone from the game: the pickup has none.
    g_ammoInfoList.Clear();
    auto* orphan = qelObject::ConstructObject<qelAmmoPickup>();
    // The same archive is read a second time, so its cursor has to go back first.
    saved.SetCursor(-1);
    orphan->Deserialize(saved);
    EXPECT_EQ(orphan->ammoType, nullptr);
    // The name survives even though it no longer leads to a type, and the null type makes the
    // touch below fail.
    EXPECT_STREQ(orphan->ammoTypeName.c_str(), "bullets");
    EXPECT_FALSE(Touch(orphan));

    // The same form with a type name without its terminating NUL (eight
    // characters: blocks are padded to eight bytes).
    qelBlockArchive actorOnly(qelBlockArchive::NEW);
    qelObject::ConstructObject<qelActor>()->Serialize(actorOnly);
    // A plain actor is serialized only to count its blocks. The pickup's own blocks follow that
    // many, and the type name is the fourth of them, hence the offset of 3.
    const int32 nameBlock = actorOnly.GetBlockCount() + 3;
    qelBlockArchive cut(qelBlockArchive::NEW);
    for (int32 i = 0; i < saved.GetBlockCount(); i++) {
        int32 size = 0;
        const uint8* block = saved.GetBlock(i, &size);
        if (i == nameBlock) {
            cut.AddBlock("arrowset", 8);
        } else {
            // Every other block is copied unchanged, so a failure can only come from the name.
            cut.AddBlock(block, size);
        }
    }
    auto* damaged = qelObject::ConstructObject<qelAmmoPickup>();
    cut.SetCursor(-1);
    damaged->Deserialize(cut);
    // The failure is reported through the archive, so a caller has to ask it after Deserialize.
    EXPECT_TRUE(cut.HasFailed());
}

}  // namespace pickupTest
