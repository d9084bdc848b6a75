// The enemy AI component: its property list, its three mode tables, the
// spawn's difficulty and action rules, the animation pick, steering, the
// tick's death, clip-flag and timer rules and the start of a spawned enemy.

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "ai/enemyAITestSupport.h"
#include "game/collision/clipFlags.h"
#include "game/components/pathComponent.h"
#include "game/player/puppet.h"
#include "math/random.h"

using namespace aitest;

namespace enemyAIComponentTest {

// One expected row of the property list. The default is held as int64 so that signed -1 rows and
// unsigned rows compare in one column.
struct PropertyRow {
    const char* key;
    // Also decides how DefaultOf reads the property's default, so a wrong code here goes with a
    // wrong read width there.
    uint32 type;
    int64 def;
    uint32 flags;
};

// Key, type code, default and flags of the 52 properties, in order.
const PropertyRow PROPERTIES[] = {
    {"commonFlags", 6, 0, 8}, {"startAnimID", 6, 0, 8}, {"deathItemDropFlags1", 6, 0, 8},
    {"deathItemDropFlags2", 6, 0, 8}, {"leashRadius", 9, 0, 8}, {"aggressionLevel ", 8, 0, 8},
    {"tranqHealth", 8, 0, 8}, {"startSoundID ", 7, 0, 8}, {"painSoundID", 7, 100, 8}, {"flags", 6, 0, 8},
    {"attackCombatRadius", 9, 0, 8}, {"attackLeapRadius", 9, 0, 8}, {"attackDartRadius", 9, 0, 8},
    {"attackProjectileRadius", 9, 0, 8}, {"attackWeaponRadius", 9, 0, 8}, {"groundBehavior", 8, 0, 8},
    {"airBehavior", 8, 0, 8}, {"underwaterBehavior", 8, 0, 8}, {"extremeDeathModelIndex", 4, -1, 8},
    {"explodeDeathModelIndex", 4, -1, 8}, {"headBlownDeathModelIndex", 4, -1, 8},
    {"leftArmBlownDeathModelIndex", 4, -1, 8}, {"rightArmBlownDeathModelIndex", 4, -1, 8},
    {"bodyHoleDeathModelIndex", 4, -1, 8}, {"extremeDeathAnimID", 3, 0, 8}, {"explodeDeathAnimID", 3, 0, 8},
    {"headBlownDeathAnimID", 3, 0, 8}, {"leftArmBlownDeathAnimID", 3, 0, 8}, {"rightArmBlownDeathAnimID", 3, 0, 8},
    {"bodyHoleDeathAnimID", 3, 0, 8}, {"idleAnimFlags", 7, 0, 8}, {"moveAnimFlags", 7, 0, 8},
    {"patrolAnimFlags", 7, 0, 8}, {"evadeAnimFlags", 7, 0, 8}, {"combatAnimFlags", 7, 0, 8},
    {"leapAnimFlags", 7, 0, 8}, {"dartAnimFlags", 7, 0, 8}, {"projectileAnimFlags", 7, 0, 8},
    {"weaponAnimFlags", 7, 0, 8}, {"comboAnimFlags", 7, 0, 8}, {"normalDeathAnimFlags", 7, 0, 8},
    {"movingDeathAnimFlags", 7, 0, 8}, {"violentDeathAnimFlags", 7, 0, 8}, {"explosiveDeathAnimFlags", 7, 0, 8},
    {"alertAnimFlags", 7, 0, 8}, {"takeCoverAnimFlags", 7, 0, 8}, {"leftArmWoundAnimFlags", 7, 0, 8},
    {"rightArmWoundAnimFlags", 7, 0, 8}, {"fleeAnimFlags", 7, 0, 8}, {"startHealth", 3, 100, 8},
    {"pathTID", 2, -1, 1}, {"autoDamageAmount", 9, 0, 2},
};

// Reads a property's default through a pointer of the type its code stands for and widens it to
// int64. The cast must match the stored type, since a wider one would read bytes beyond the value.
int64 DefaultOf(const qelComponentPropertyBase& property) {
    const void* value = property.GetDefault();
    switch (property.TypeCode()) {
    case 2: return *static_cast<const int32*>(value);
    case 3: return *static_cast<const int16*>(value);
    case 4: return *static_cast<const int8*>(value);
    case 6: return *static_cast<const uint32*>(value);
    case 7: return *static_cast<const uint16*>(value);
    case 8: return *static_cast<const uint8*>(value);
    // The cast cuts off the fraction, so a float default of 0.5 would compare equal to 0. The
    // table can only pin whole float defaults.
    case 9: return static_cast<int64>(*static_cast<const float*>(value));
    // An unlisted code yields a value that no row holds, so the comparison fails instead of
    // matching by chance.
    default: return INT64_MIN;
    }
}

TEST_F(EnemyAITest, ThePropertyListHoldsTheFiftyTwoKeysInOrder) {
    StartWithAnims({1});
    qelEnemyAIComponent ai;
    qelPropertyList list;
    ai.RegisterProperties(list);
    // Stops the test on a wrong count, because the loop runs to the list's length and would index
    // past PROPERTIES if the list were longer.
    ASSERT_EQ(list.Length(), 52u);
    for (uint32 i = 0; i < list.Length(); i++) {
        const PropertyRow& row = PROPERTIES[i];
        EXPECT_STREQ(list[i]->GetName(), row.key) << i;
        EXPECT_EQ(list[i]->TypeCode(), row.type) << row.key;
        EXPECT_EQ(DefaultOf(*list[i]), row.def) << row.key;
        EXPECT_EQ(list[i]->m_flags, row.flags) << row.key;
    }
}

// Covers three rules of property parsing: keys match exactly, the first parse of a key wins, and
// the flags decide which dictionary may set a property.
TEST_F(EnemyAITest, PropertiesParseByTheirKeysOnceAndFromTheirOwnDictionaries) {
    StartWithAnims({1});
    // The two keys with a trailing blank match only with it; 255 reads -1.
    qelActor* plain = MakeEnemy({{"aggressionLevel", "9"}, {"startSoundID", "7"}, {"extremeDeathModelIndex", "255"}});
    // Neither key was given with its blank, so both fields still hold the default 0 from the
    // property table.
    EXPECT_EQ(AI(plain)->m_spawnAggression, 0);
    EXPECT_EQ(AI(plain)->m_wStartSound, 0);
    EXPECT_EQ(AI(plain)->m_extremeDeathModel, -1);
    EXPECT_EQ(AI(plain)->m_wPainSound, 100) << "an absent key keeps its default";
    qelActor* blank = MakeEnemy({{"aggressionLevel ", "9"}, {"startSoundID ", "7"}});
    EXPECT_EQ(AI(blank)->m_spawnAggression, 9);
    EXPECT_EQ(AI(blank)->m_wStartSound, 7);
    EXPECT_FLOAT_EQ(blank->Health, 100.0f) << "an absent startHealth gives 100";

    // A later dictionary leaves a parsed property; the level's dictionary
    // sets pathTID but never autoDamageAmount, the own definition the other way.
    qelEnemyAIComponent* ai = AI(MakeEnemy({{"leashRadius", "64"}, {"pathTID", "12"}, {"autoDamageAmount", "5"}}));
    EXPECT_EQ(ai->m_pathTID, 12);
    EXPECT_FLOAT_EQ(ai->m_fAutoDamageAmount, 0.0f);
    qelDict later;
    later.Set("leashRadius", "128");
    // The same component is applied a second time with another radius. It keeps 64, so a parsed
    // property is remembered across calls.
    ai->ApplyProperties(&later);
    EXPECT_FLOAT_EQ(ai->m_fLeashRadius, 64.0f);
    qelDict own;
    own.Set("pathTID", "30");
    own.Set("autoDamageAmount", "5");
    qelEnemyAIComponent fresh;
    // This component is built by hand rather than through MakeEnemy, so its properties have to be
    // registered before anything can be applied.
    fresh.RegisterProperties(fresh.m_pProperties);
    // Must come before ApplyProperties: the dictionary passed there is now also the component's
    // own definition, which turns the result round. pathTID (flags 1) stays at -1 and
    // autoDamageAmount (flags 2) takes the 5. The dictionary is declared before the component, so
    // it outlives this pointer.
    fresh.m_pDefinition = &own;
    fresh.ApplyProperties(&own);
    EXPECT_EQ(fresh.m_pathTID, -1) << "never from the own definition";
    EXPECT_FLOAT_EQ(fresh.m_fAutoDamageAmount, 5.0f);
}

// Pins selected ground rows with literal values, then checks every air and underwater row against
// the ground row of the same index. A change to a ground row from 23 on must therefore be carried
// into both other tables.
TEST_F(EnemyAITest, TheGroundTableRowsAndTheMediumRule) {
    const modeInfo_t* ground = EnemyAIModeTable(EAIB_NORMAL);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground[0].id, 0);
    EXPECT_EQ(ground[0].clipFlags, uint32(CF_STATIC));
    EXPECT_EQ(ground[0].animHandlerName, "MODE_WaitForTriggerAnim");
    EXPECT_EQ(ground[0].flags, uint32(MF_NO_BLEND | MF_NOACCUMULATION));
    EXPECT_EQ(ground[2].id, 2);
    EXPECT_EQ(ground[2].extra, 0u);
    EXPECT_EQ(ground[3].id, 46);
    EXPECT_EQ(ground[3].clipFlags, uint32(CF_DEAD_CHARACTER));
    EXPECT_EQ(ground[4].setupName, "") << "45 has no set-up";
    EXPECT_EQ(ground[12].animHandlerName, "") << "nuked: no animation";
    EXPECT_EQ(ground[25].id, 4);
    EXPECT_EQ(ground[25].tickName, "MODE_Movement");
    EXPECT_EQ(ground[25].animHandlerName, "MODE_GroundAnimMove");
    EXPECT_EQ(ground[47].id, 32);
    EXPECT_EQ(ground[47].animation, 9100u);

    // These three arrays are indexed by medium. Entry 0 belongs to the ground table itself and is
    // not read, because the loop starts at 1.
    const int32 offsets[3] = {0, 10, 20};
    const char* words[3] = {"Ground", "Air", "Underwater"};
    const uint32 clips[3] = {CF_CHARACTER, CF_CHARACTER_FLYING, CF_CHARACTER_UNDERWATER};
    for (int32 medium = 1; medium < 3; medium++) {
        const modeInfo_t* table = EnemyAIModeTable(medium);
        for (int32 row = 0; row < ENEMYAI_MODE_COUNT; row++) {
            const modeInfo_t& g = ground[row];
            const modeInfo_t& m = table[row];
            EXPECT_EQ(m.id, g.id) << medium << " row " << row;
            EXPECT_EQ(m.flags, g.flags);
            EXPECT_EQ(m.tickName, g.tickName);
            EXPECT_EQ(m.speed, 0.0f);
            // The first 23 rows are the same in all three media, down to the animation and its
            // handler. From row 23 on the clip flags, animation and handler follow the medium.
            if (row < 23) {
                EXPECT_EQ(m.clipFlags, g.clipFlags) << row;
                EXPECT_EQ(m.animation, g.animation) << row;
                EXPECT_EQ(m.animHandlerName, g.animHandlerName) << row;
                continue;
            }
            EXPECT_EQ(m.clipFlags, clips[medium]) << row;
            // An animation of 0 stays 0 instead of becoming 10 or 20, so a row without an
            // animation does not gain one. A ground 10000 becomes 10020 under water.
            EXPECT_EQ(m.animation, g.animation ? g.animation + offsets[medium] : 0u) << row;
            std::string name = g.animHandlerName.c_str();
            // The five characters of "MODE_" are kept and the word after them is swapped, so
            // MODE_GroundAnimMove becomes MODE_AirAnimMove. An empty name has to be skipped, since
            // replace at position 5 throws on an empty string.
            if (!name.empty()) name.replace(5, std::strlen("Ground"), words[medium]);
            EXPECT_EQ(std::string(m.animHandlerName.c_str()), name) << row;
        }
    }
    // Literal checks beside the rule above, so that an error shared by the ground table and the
    // derived expectation would still show.
    EXPECT_EQ(EnemyAIModeTable(2)[29].animation, 10020u);
    EXPECT_EQ(EnemyAIModeTable(1)[24].animHandlerName, "MODE_AirAnimAlert");
}

TEST_F(EnemyAITest, ModeOneWarnsEachTickThatItsThinkIsNotBound) {
    StartWithAnims({1});
    qelActor* enemy = MakeEnemy();
    // Drops what the spawn reported, so the count below covers only the mode change and the ticks.
    m_system.Forget();
    Modes(enemy)->SetMode(EAIM_START_DELAY);
    for (int32 i = 0; i < 3; i++) Modes(enemy)->Tick();
    int32 warnings = 0;
    // The comparison adds 1 for each warning that contains the name, so unrelated warnings do not
    // count.
    for (const std::string& w : m_system.Warnings()) warnings += w.find("MODE_StartDelayThink") != std::string::npos;
    // Three ticks must give at least one warning each. The lower bound leaves room for a further
    // one from the mode change itself.
    EXPECT_GE(warnings, 3);
}

TEST_F(EnemyAITest, PickAnimChoosesAmongThePresentEnabledIds) {
    StartWithAnims({200, 202, 300, 410});
    qelEnemyAIComponent* ai = AI(MakeEnemy());
    // A fixed seed makes the draws, and with them the two counts, the same on each run.
    qelMath::SetRandomSeed(7);
    int32 counts[2] = {0, 0};
    for (int32 i = 0; i < 1000; i++) {
        // Bit n of the flags offers the id base + n. 0x0005 has bits 0 and 2 set, so the
        // candidates are 200 and 202.
        const int32 id = ai->PickAnim(0x0005, 200);
        ASSERT_TRUE(id == 200 || id == 202) << id;
        // The comparison is used as an index: 200 counts in slot 0 and 202 in slot 1.
        counts[id == 202]++;
    }
    // An even choice gives about 500 of 1000 to each id. The bound of 400 leaves room for chance
    // but catches a pick that favours one side.
    EXPECT_GT(counts[0], 400);
    EXPECT_GT(counts[1], 400);
    const struct {
        uint16 flags;
        int32 base;
        int32 expected;
    } cases[] = {
        {0x0006, 200, 202},  // only 202 of 201 and 202 is present
        {0x0006, 100, -1},   // none present and no base
        {0x0000, 300, 300},  // no bits: the base when present
        {0x0000, 500, -1},
        {0x0400, 410, 410},  // an underwater bit: a ground AI picks from the ground bits only
    };
    // For 0x0400 the ground bits are all clear, so the call acts as if no bits were given and
    // returns the base 410, which is present.
    for (const auto& c : cases) EXPECT_EQ(ai->PickAnim(c.flags, c.base), c.expected) << c.flags << " " << c.base;
    ai->m_eBehavior = EAIB_AIR;
    // 0x0004 is bit 2 of the ground group. An AI in the air falls back to that group when its own
    // is empty, giving 200 + 2.
    EXPECT_EQ(ai->PickAnim(0x0004, 200), 202) << "no air bits: the ground bits";
    // 0x0080 is bit 7. The air group starts at bit 5, so this is its bit 2 and again gives 200 +
    // 2.
    EXPECT_EQ(ai->PickAnim(0x0080, 200), 202) << "air bit 2";
}

// The delta is clamped to the limit on both sides, then a quarter of it times the game speed is
// added. A delta of 2 is cut to 0.2617994 and moves the yaw by 0.06544985, while -0.1 lies within
// the limit and moves it by -0.025. At speed 0 the yaw stays.
TEST_F(EnemyAITest, TurnMovesAQuarterOfTheClampedDeltaByTheGameSpeed) {
    StartWithAnims({1});
    qelActor* enemy = MakeEnemy();
    qelEnemyAIComponent* ai = AI(enemy);
    const struct {
        float speed;
        float startYaw;
        float limit;
        float delta;
        float expected;
    } cases[] = {
        {1.0f, 0.0f, 0.2617994f, 2.0f, 0.06544985f},
        {1.0f, 0.0f, 0.2617994f, -0.1f, -0.025f},
        {0.0f, 0.5f, 0.2617994f, 2.0f, 0.5f},
        {1.0f, 3.1f, 0.2617994f, 2.0f, 3.1f + 0.06544985f - 6.2831855f},
    };
    for (const auto& c : cases) {
        m_game->m_gameSpeedScale = c.speed;
        enemy->yaw = c.startYaw;
        ai->Turn(c.limit, c.delta);
        // The last case passes half a turn: 3.1 + 0.06545 is 3.16545, above pi, so a full turn is
        // taken off and about -3.1177 is left.
        EXPECT_NEAR(enemy->yaw, c.expected, 1e-6f) << c.delta << " at speed " << c.speed;
    }
}

TEST_F(EnemyAITest, SpawnScalesHealthByDifficultyAndPicksTheStartAction) {
    StartWithAnims({1});
    const struct {
        int32 difficulty;
        float health;
    } healths[] = {{0, 30}, {1, 60}, {2, 90}, {3, 120}, {-1, 60}};
    // The factors are 0.5, 1, 1.5 and 2 for difficulties 0 to 3, so 60 becomes 30, 60, 90 and 120.
    // The out-of-range -1 leaves the health as given, like difficulty 1.
    for (const auto& c : healths) {
        m_game->m_difficulty = c.difficulty;
        EXPECT_FLOAT_EQ(MakeEnemy({{"startHealth", "60"}})->Health, c.health) << c.difficulty;
    }
    // The loop above leaves the difficulty at -1, so it has to be set again before the action
    // cases.
    m_game->m_difficulty = 2;
    const struct {
        const char* ground;
        const char* common;
        uint8 action;
        uint16 evade;
    } actions[] = {
        {"0", "0", EAIA_ATTACK, 0xFFFF},
        {"0", "32768", EAIA_PATROL, 0xFFFF},  // restricted vision keeps the ground action
        {"2", "0", EAIA_SNIPE, 0x0001},       // a sniper keeps its action and evade flags
    };
    // In the second row the action is kept but the evade flags still become 0xFFFF, so the two
    // replacements are separate rules. Only the sniper row is spared both.
    for (const auto& c : actions) {
        qelEnemyAIComponent* ai =
            AI(MakeEnemy({{"groundBehavior", c.ground}, {"commonFlags", c.common}, {"evadeAnimFlags", "1"}}));
        EXPECT_EQ(ai->m_eAction, c.action) << c.ground << " " << c.common;
        EXPECT_EQ(ai->m_wEvadeAnimFlags, c.evade) << c.ground;
    }
}

TEST_F(EnemyAITest, APlacedEnemyWaitsAndASpawnedOneStarts) {
    StartWithAnims({1, 2010});
    qelActor* placed = MakeEnemy({{"groundBehavior", "1"}});
    // A placed enemy is taken through the level start by hand. The spawned one further down gets
    // no such event and must already have started.
    placed->m_events.Invoke("OnPostBeginLevel");
    EXPECT_EQ(Modes(placed)->Mode(), EAIM_WAIT_FOR_TRIGGER);
    qelActor* hidden = MakeEnemy({{"groundBehavior", "1"}, {"commonFlags", "4096"}});
    // The same event hides this enemy and leaves it inactive, because of the 4096 in its common
    // flags.
    hidden->m_events.Invoke("OnPostBeginLevel");
    EXPECT_TRUE(hidden->Flags & AF_HIDDEN);
    EXPECT_FALSE(AI(hidden)->m_bActive);
    qelActor* spawned = MakeEnemy({{"groundBehavior", "1"}}, true);
    EXPECT_EQ(Modes(spawned)->Mode(), EAIM_START) << "started in SetupCallbacks";
}

TEST_F(EnemyAITest, TheTickSendsTheDeadToDeathAndBuildsClipFlagsAndTimers) {
    StartWithAnims({1});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    qelModeStateComponent* modes = Modes(enemy);

    // Dead outside 45..55: mode 46 and nothing else of the tick.
    enemy->Health = 0.0f;
    ai->m_fAlertTime = 1.0f;
    ai->Tick();
    EXPECT_EQ(modes->Mode(), EAIM_DEATH);
    EXPECT_FLOAT_EQ(ai->m_fAlertTime, 1.0f);
    // The mode is now 46, inside 45..55, so the death switch is not taken again and this tick
    // reaches the timers.
    ai->Tick();
    EXPECT_LT(ai->m_fAlertTime, 1.0f) << "inside the deaths the rest runs";
    // Health must be back above zero, or the next tick would send the enemy to its death mode
    // again and the clip cases would not be reached.
    enemy->Health = 60.0f;

    modes->SetMode(EAIM_MOVE);
    const struct {
        uint32 general;
        int32 behavior;
        uint32 set;
        uint32 clear;
    } clips[] = {
        {0, EAIB_NORMAL, CF_NOENTERWATER, CF_DROPOFF},
        {EAIGF_ENTERWATER, EAIB_NORMAL, 0, CF_NOENTERWATER},
        {EAIGF_CLIMBUP | EAIGF_ENTERCROUCH, EAIB_NORMAL, CF_WALKWALLS | CF_ALLOWCRAWL, 0},
        {0, EAIB_AIR, CF_DROPOFF, 0},
    };
    for (const auto& c : clips) {
        // The flags are replaced rather than added to, so no case inherits bits from the one
        // before.
        ai->m_dwSpawnFlags = c.general;
        ai->m_eBehavior = c.behavior;
        ai->Tick();
        // Only the bits named in the row are checked. A mask of 0 passes for any value, which
        // leaves the other clip bits open.
        EXPECT_EQ(ai->m_clipFlags & c.set, c.set) << c.general;
        EXPECT_EQ(ai->m_clipFlags & c.clear, 0u) << c.general;
        // The tick also hands the finished flags to the animation track, and the two copies must
        // agree.
        EXPECT_EQ(Track(enemy)->MovementClipFlags(), ai->m_clipFlags);
    }
    // The last clip case leaves the behavior at air, so it is put back before the timer cases.
    ai->m_eBehavior = EAIB_NORMAL;

    // The projectile timer stands still in both attack modes and runs in the move mode.
    for (int32 mode : {EAIM_ATTACK_WEAPON, EAIM_ATTACK_PROJECTILE, EAIM_MOVE}) {
        modes->SetMode(mode);
        ai->m_fProjectileTime = 1.0f;
        ai->Tick();
        // An exact float comparison works here because a timer that was not touched still holds
        // the very 1 written above.
        EXPECT_EQ(ai->m_fProjectileTime == 1.0f, mode != EAIM_MOVE) << mode;
    }
}

// Level data that names what the AI cannot use: a pathTID actor without a
// path is reported once and gives no patrol point; an action type past the
// last runs no think.
TEST_F(EnemyAITest, BadLevelDataIsReportedAndRunsNothing) {
    StartWithAnims({1});
    auto* marker = new qelActor;
    // The marker matches the enemy's pathTID but has no path component, so the lookup finds an
    // actor it cannot use.
    marker->TID = 5;
    qelActor* enemy = MakeEnemy({{"pathTID", "5"}});
    m_system.Forget();
    enemy->m_events.Invoke("OnPostBeginLevel");
    // Invoked twice on purpose: the count of one below shows that the warning is not repeated.
    enemy->m_events.Invoke("OnPostBeginLevel");
    int32 warnings = 0;
    for (const std::string& w : m_system.Warnings()) warnings += w.find("pathTID 5") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(AI(enemy)->m_pathFinder.GetPathPointActor(), nullptr);
    EXPECT_EQ(AI(enemy)->m_pathFinder.m_pathState.pPathActor.Get(), nullptr);

    qelActor* odd = MakeEnemy({{"groundBehavior", "9"}}, true);
    qelEnemyAIComponent* ai = AI(odd);
    // The spawn rules can replace the action taken from groundBehavior, so the value past the last
    // is also written straight into the field.
    ai->m_eAction = 9;
    Modes(odd)->SetMode(EAIM_MOVE);
    const float yaw = odd->yaw;
    ai->MODE_Movement();
    // An unchanged mode and yaw are the signs that no think ran.
    EXPECT_EQ(Modes(odd)->Mode(), EAIM_MOVE);
    EXPECT_EQ(odd->yaw, yaw);
}

// A flying attacker whose sight point is its own: no climb, not NaN.
TEST_F(EnemyAITest, TheAirAttackThinkClimbsNotAtAZeroSightDelta) {
    StartWithAnims({1, 2110});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"airBehavior", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    ai->m_eBehavior = EAIB_AIR;
    auto* movement = static_cast<qelMovementComponent*>(enemy->m_pMovementComponent);
    // The upward speed starts at 3, so the zero read afterwards must come from the think.
    movement->velocity = qelVec3(1.0f, 0.0f, 3.0f);
    ai->ThinkAttack();
    EXPECT_EQ(ai->m_targetInfo.cSight.m_fDist, 0.0f);
    // This also rules out NaN, since NaN compares unequal to everything, zero included.
    EXPECT_EQ(movement->velocity.z, 0.0f);
}

// A walker that can fly takes off at once for a path target 110 above; at
// 100 above only once its switch delay, which runs down by two ticks' worth
// a tick, has run out. A sniper stays on its spawn point.
TEST_F(EnemyAITest, TheGroundAirSwitchAndTheSniperPin) {
    StartWithAnims({1, 2010});
    const struct {
        float height;
        float delay;
        int32 ticksToSwitch;
    } cases[] = {{110.0f, 3.0f, 1}, {100.0f, 0.99f, 30}};
    // The first case switches in one tick with 3 seconds of delay left, so height alone decides
    // it. In the second, 0.99 falls by about a thirtieth a tick: some 0.02 is left after 29 ticks
    // and the thirtieth uses it up.
    for (const auto& c : cases) {
        qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"airBehavior", "1"}}, true);
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_MOVE);
        ai->m_targetInfo.cPath.m_vDeltaTargetPos = qelVec3(0.0f, 0.0f, c.height);
        ai->m_fDelayedBehaviorTime = c.delay;
        int32 ticks = 0;
        // The cap of 100 ticks ends the loop if the switch never comes, so the test fails on the
        // mode check instead of hanging.
        while (Modes(enemy)->Mode() == EAIM_MOVE && ticks < 100) {
            ai->Tick();
            ticks++;
        }
        EXPECT_EQ(Modes(enemy)->Mode(), EAIM_GROUND_TO_AIR) << c.height;
        EXPECT_EQ(ticks, c.ticksToSwitch) << c.height;
    }
    qelActor* sniper = MakeEnemy({{"groundBehavior", "2"}}, true);
    const qelVec3 spawn = sniper->vOrigin;
    sniper->vOrigin += qelVec3(30.0f, -20.0f, 5.0f);
    AI(sniper)->Tick();
    // The pin works on x and y only: the shift of 30 and -20 is undone, while the 5 in height
    // stays.
    EXPECT_EQ(sniper->vOrigin, spawn + qelVec3(0.0f, 0.0f, 5.0f));
    EXPECT_TRUE(Track(sniper)->Flags() & ANF_NOACCUMULATION);
}

TEST_F(EnemyAITest, TargetKindsByCandidate) {
    StartWithAnims({1});
    qelActor* enemy = MakeEnemy();
    qelEnemyAIComponent* ai = AI(enemy);
    auto* plain = new qelActor;
    auto* cover = new qelActor;
    // The type is all that sets this actor apart from the plain one, and it alone changes the
    // result from attacker to cover.
    cover->Type = 1615;
    qelActor* leader = MakeEnemy({{"commonFlags", "1"}});
    auto* crouching = new qelPuppet;
    auto* blinded = new qelPuppet;
    blinded->PlayerFlags = 0x8000;
    auto* other = new qelPuppet;
    other->PlayerFlags = 0x20000;
    const struct {
        const char* name;
        qelGameObject* candidate;
        int32 kind;
    } cases[] = {
        {"none", nullptr, EAITT_LEASH},         {"an actor", plain, EAITT_ATTACKER},
        {"a cover", cover, EAITT_COVER},        {"a leader", leader, EAITT_LEADER},
        {"a pawn", crouching, EAITT_ATTACKER},  {"a pawn with 0x8000", blinded, EAITT_FLEE},
        {"a pawn with 0x20000", other, EAITT_FLEE},
    };
    for (const auto& c : cases) EXPECT_EQ(ai->GetTargetType(c.candidate), c.kind) << c.name;
    // From here the states are stacked and not cleared, so each check also shows a rank: burning
    // wins over the candidate's own kind, and death wins over burning, which is still set at the
    // end.
    ai->m_pathFinder.m_pathState.state = PATHSTATE_FORWARD;
    EXPECT_EQ(ai->GetTargetType(nullptr), EAITT_PATH) << "no candidate on a route";
    ai->m_fOnFireTime = 1.0f;
    EXPECT_EQ(ai->GetTargetType(plain), EAITT_FLEE) << "burning";
    enemy->Health = 0.0f;
    enemy->Flags |= AF_DEAD;
    EXPECT_EQ(ai->GetTargetType(plain), EAITT_DEATH);
}

// Each medium's alert chooser picks from its own base with the alert flags.
TEST_F(EnemyAITest, TheAlertChoosersPickFromTheirMediumsBase) {
    StartWithAnims({1, 201, 211, 221});
    // Flag value 2 is bit 1, so each chooser adds 1 to its base: 200, 210 or 220. It is a ground
    // bit, and the air and underwater choosers reach it because their own groups are empty.
    qelActor* enemy = MakeEnemy({{"alertAnimFlags", "2"}}, true);
    const struct {
        const char* name;
        int32 behavior;
        int32 expected;
    } cases[] = {
        {"MODE_GroundAnimAlert", EAIB_NORMAL, 201},
        {"MODE_AirAnimAlert", EAIB_AIR, 211},
        {"MODE_UnderwaterAnimAlert", EAIB_UNDERWATER, 221},
    };
    for (const auto& c : cases) {
        AI(enemy)->m_eBehavior = c.behavior;
        // -2 is neither an id nor the -1 that stands for no pick, so a handler that never writes
        // its result is noticed.
        int32 id = -2;
        ASSERT_TRUE(Modes(enemy)->m_delegates.Find(c.name)) << c.name;
        Modes(enemy)->m_delegates.InvokePointer(c.name, &id);
        EXPECT_EQ(id, c.expected) << c.name;
    }
}

// Facing its sight target (within 15 degrees) with no attack to offer, the
// attacker slows down within 235.52: the walk keeps walking, any other
// movement mode goes to the slow walk. Farther or off to the side it goes
// on toward its path point.
TEST_F(EnemyAITest, TheAttackThinkSlowsDownNearTheTargetItFaces) {
    StartWithAnims({1, 2000, 2010});
    const float deg = 0.017453292f;
    const struct {
        float distance;
        float angle;
        int32 mode;
        int32 expected;
    } cases[] = {
        {200.0f, 0.0f, EAIM_MOVE, EAIM_MOVE},
        {200.0f, 0.0f, EAIM_IDLE, EAIM_MOVE_SLOW},
        {235.0f, 0.0f, EAIM_MOVE_TURN, EAIM_MOVE_SLOW},
        // At the boundary itself, and just past it (the fast root of 235.6
        // squared is 235.5997).
        {235.52f, 0.0f, EAIM_MOVE_TURN, EAIM_MOVE_SLOW},
        {235.6f, 0.0f, EAIM_MOVE, EAIM_IDLE},
        {200.0f, 14.9f * deg, EAIM_IDLE, EAIM_MOVE_SLOW},
        // Not slowed: the path record (the leash at the enemy's own point) says arrived.
        {237.0f, 0.0f, EAIM_MOVE, EAIM_IDLE},
        {200.0f, 15.1f * deg, EAIM_MOVE, EAIM_IDLE},
    };
    for (const auto& c : cases) {
        // Each case gets a new enemy, because the think changes its mode and would carry over into
        // the next case.
        qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}}, true);
        qelEnemyAIComponent* ai = AI(enemy);
        auto* target = new qelActor;
        // Angle 0 puts the target along +y, straight ahead of the enemy, and a growing angle moves
        // it toward +x at the same distance.
        target->vOrigin = enemy->vOrigin + qelVec3(std::sin(c.angle) * c.distance, std::cos(c.angle) * c.distance, 0.0f);
        enemy->target = target;
        ai->m_aiFlags |= EAIGF_KEEP_SIGHT_TARGET | EAIGF_NO_AUTO_TURN;
        Modes(enemy)->SetMode(c.mode);
        // Cleared after the mode change, so that no blend flag set by it is still up when the
        // think runs.
        Track(enemy)->Flags() &= ~ANF_BLEND;
        ai->ThinkAttack();
        EXPECT_EQ(Modes(enemy)->Mode(), c.expected) << c.distance << " at " << c.angle << " from mode " << c.mode;
    }
}

// With nothing reachable the leash comes to where the enemy stands.
TEST_F(EnemyAITest, TheLeashMovesToTheOwnerWhenNothingIsReachable) {
    StartWithAnims({1});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    // The enemy is moved off its spawn point and the leash set somewhere else again, so the match
    // below cannot come from either old position.
    enemy->vOrigin = qelVec3(40.0f, -30.0f, 8.0f);
    ai->m_vLeashOrigin = qelVec3(500.0f, 0.0f, 0.0f);
    // The search returns null yet still has an effect: it rewrites the leash origin.
    EXPECT_EQ(ai->FindTarget(false, true), nullptr);
    EXPECT_EQ(ai->m_vLeashOrigin, enemy->vOrigin);
}

// Movement summary: at rest all zero (no NaN from the zero length); moving,
// unit directions and the spawn yaw's signed difference.
TEST_F(EnemyAITest, GetMovementInfoAtRestAndMoving) {
    StartWithAnims({1});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    auto* movement = static_cast<qelMovementComponent*>(enemy->m_pMovementComponent);
    movement->velocity = qelVec3(0.0f, 0.0f, 0.0f);
    ai->GetMovementInfo();
    // A reference, so the checks after the second call read the new values and not a copy from
    // rest.
    const qelAIMovementInfo& info = ai->m_movementInfo;
    EXPECT_EQ(info.m_fDirLength, 0.0f);
    EXPECT_EQ(info.m_fDirLengthXY, 0.0f);
    EXPECT_EQ(info.m_vDirection, qelVec3(0.0f, 0.0f, 0.0f));

    // Chosen for round lengths: 130 in space and 50 in the plane, which gives 30/50 = 0.6 and
    // 40/50 = 0.8 for the flat direction.
    movement->velocity = qelVec3(30.0f, 40.0f, 120.0f);
    ai->m_fSpawnYaw = 0.0f;
    enemy->yaw = 0.5f;
    ai->GetMovementInfo();
    // The fast inverse square root with one Newton step is within 0.18% of
    // the exact one; a length through it twice within 0.36%.
    const float unit = 0.0018f, twice = 0.0036f;
    EXPECT_EQ(info.m_vVelocity, movement->velocity);
    EXPECT_NEAR(info.m_vDirection.x, 30.0f / 130.0f, unit);
    EXPECT_NEAR(info.m_vDirection.z, 120.0f / 130.0f, unit);
    EXPECT_NEAR(info.m_fDirLength, 1.0f, twice);
    EXPECT_NEAR(info.m_vDirectionXY[0], 0.6f, unit);
    EXPECT_NEAR(info.m_vDirectionXY[1], 0.8f, unit);
    EXPECT_NEAR(info.m_fDirLengthXY, 1.0f, twice);
    // The difference is spawn yaw minus current yaw: 0 - 0.5 = -0.5.
    EXPECT_NEAR(info.m_fSpawnYawDelta, -0.5f, 1e-6f) << "from the yaw to the spawn yaw";
}

// A patrol walks its path's points back and forth, or round in a loop; a
// path type the level made up (reported when the path loads) walks back and
// forth.
TEST_F(EnemyAITest, PatrolWalksPingPongAndLoop) {
    StartWithAnims({1});
    const struct {
        const char* type;
        int32 state;
        int16 start;
        std::vector<int32> indices;
    } cases[] = {
        {"0", PATHSTATE_FORWARD, 0, {1, 2, 3, 2, 1, 0, 1, 2, 3, 2}},
        {"1", PATHSTATE_FORWARD_ON, 0, {1, 2, 3, 0, 1, 2, 3, 0}},
        {"1", PATHSTATE_BACKWARD, 1, {0, 3, 2, 1, 0, 3}},
        {"5", PATHSTATE_FORWARD, 2, {3, 2, 1, 0, 1}},
    };
    // Type 0 turns at the ends without repeating them (2, 3, 2), while type 1 wraps from 3 to 0
    // going forward and from 0 to 3 going backward. The unknown type 5 gives the same turn at 3 as
    // type 0.
    for (const auto& c : cases) {
        auto* holder = new qelActor;
        qelComponent* path = holder->AddComponent(&qelPathComponent::s_runtimeClass);
        qelDict dict;
        // The keys count from 1 but the finder's point index counts from 0, so path_1 is index 0
        // and path_4 is index 3.
        for (int32 i = 1; i <= 4; i++) dict.Set(qelStr::Format("path_%i", i), qelStr::Format("%i", 40 + i));
        dict.Set("type", c.type);
        path->LoadProperties(&dict);
        qelPathFinder finder;
        finder.m_pathState.pPathActor = holder;
        // The state carries the direction of travel, so it has to be set along with the start
        // index before the first advance.
        finder.m_pathState.state = c.state;
        finder.m_pathState.pointIndex = c.start;
        std::vector<int32> walked;
        for (size_t i = 0; i < c.indices.size(); i++) {
            finder.AdvancePathPoint();
            // Recorded after the step, so the start index itself is not part of the expected list.
            walked.push_back(finder.m_pathState.pointIndex);
        }
        EXPECT_EQ(walked, c.indices) << "type " << c.type << " from " << c.start;
    }
}

}  // namespace enemyAIComponentTest
