// The enemy's attacks: which one it picks at which distance, the set-up and
// think of the attack and combo modes, what a landed blow and a collision
// do, and when it dodges aside.

#include <cmath>

#include "ai/enemyAITestSupport.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "social/socialAchievements.h"

using namespace aitest;

namespace enemyAIAttackTest {

// One animation for each attack of the ground: combat, leap, dart,
// projectile, weapon; the combo's end; both evade sides and a repeating evade.
const std::vector<int32> ATTACK_ANIMS = {1, 2000, 2010, 4000, 4100, 4200, 4300, 4400, 5000, 8000, 8100, 8300};

qelMovementComponent* Movement(qelActor* actor) { return static_cast<qelMovementComponent*>(actor->m_pMovementComponent); }

// Records the damage an actor is dealt.
struct DamageLog : qelBindable {
    void OnPreDamage(void* info) { records.push_back(*static_cast<qelDamageInfo*>(info)); }
    std::vector<qelDamageInfo> records;
};

class EnemyAIAttackTest : public EnemyAITest {
protected:
    // An attacker with every attack's flags and the path and sight records
    // kept as the test sets them.
    qelActor* MakeAttacker() {
        qelActor* enemy = MakeEnemy({{"groundBehavior", "1"},
                                     {"combatAnimFlags", "1"},
                                     {"leapAnimFlags", "1"},
                                     {"dartAnimFlags", "1"},
                                     {"projectileAnimFlags", "1"},
                                     {"weaponAnimFlags", "1"},
                                     {"attackCombatRadius", "48"},
                                     {"attackLeapRadius", "200"},
                                     {"attackDartRadius", "400"},
                                     {"attackProjectileRadius", "600"},
                                     {"attackWeaponRadius", "1000"}},
                                    true);
        return enemy;
    }
    // Path and sight records at the given distances from a target without a
    // world component (no reach).
    void Aim(qelEnemyAIComponent* ai, qelActor* target, float pathDistance, float sightDistance,
             int32 pathKind = EAITT_ATTACKER) {
        ai->m_pPathTarget = target;
        ai->Owner()->target = target;
        ai->m_targetInfo.cPath.m_eType = pathKind;
        ai->m_targetInfo.cPath.m_fDist = pathDistance;
        ai->m_targetInfo.cSight.m_eType = EAITT_ATTACKER;
        ai->m_targetInfo.cSight.m_fDist = sightDistance;
    }
};

// Combat anywhere within its radius; leap and dart only within 20.48 of
// theirs; projectile and weapon by the sight distance and only once the
// projectile time has run out; none of the melee ones toward cover or an
// object.
TEST_F(EnemyAIAttackTest, ChooseAttackOffersTheAttacksThatFitTheDistances) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeAttacker();
    qelEnemyAIComponent* ai = AI(enemy);
    auto* target = new qelActor;
    const float extra = qelGame::cLocal->GetExtendedDrawDistance();
    const float far = 5000.0f + extra;
    const struct {
        const char* name;
        float path;
        float sight;
        float projectileTime;
        int32 kind;
        int32 expected;  // the one attack offered, 0 for none
    } cases[] = {
        {"combat at its radius", 48.0f, far, 1.0f, EAITT_ATTACKER, EAIM_ATTACK_COMBAT},
        {"combat well inside", 1.0f, far, 1.0f, EAITT_ATTACKER, EAIM_ATTACK_COMBAT},
        {"nothing past combat", 48.01f, far, 1.0f, EAITT_ATTACKER, 0},
        {"leap at the band's near edge", 200.0f - 20.48f, far, 1.0f, EAITT_ATTACKER, EAIM_ATTACK_LEAP},
        {"leap at the band's far edge", 200.0f + 20.48f, far, 1.0f, EAITT_ATTACKER, EAIM_ATTACK_LEAP},
        {"nothing before the leap band", 179.4f, far, 1.0f, EAITT_ATTACKER, 0},
        {"nothing past the leap band", 220.6f, far, 1.0f, EAITT_ATTACKER, 0},
        {"dart at its radius", 400.0f, far, 1.0f, EAITT_ATTACKER, EAIM_ATTACK_DART},
        {"the weapon by the sight distance", far, 1000.0f + extra, 0.0f, EAITT_ATTACKER, EAIM_ATTACK_WEAPON},
        {"nothing past the weapon", far, 1000.5f + extra, 0.0f, EAITT_ATTACKER, 0},
        {"no weapon while the projectile time runs", far, 601.0f + extra, 0.01f, EAITT_ATTACKER, 0},
        {"the weapon past the projectile", far, 601.0f + extra, -1.0f, EAITT_ATTACKER, EAIM_ATTACK_WEAPON},
        {"no melee toward cover", 48.0f, far, 1.0f, EAITT_COVER, 0},
        {"nothing toward an object", 48.0f, 10.0f, 0.0f, EAITT_OBJECT, 0},
    };
    for (const auto& c : cases) {
        Aim(ai, target, c.path, c.sight, c.kind);
        ai->m_fProjectileTime = c.projectileTime;
        EXPECT_EQ(ai->ChooseAttack(), c.expected) << c.name;
    }
    // The projectile alone, by its own radius.
    ai->m_wWeaponAnimFlags = 0;
    ai->m_fProjectileTime = 0.0f;
    Aim(ai, target, far, 600.0f + extra);
    EXPECT_EQ(ai->ChooseAttack(), EAIM_ATTACK_PROJECTILE);
    Aim(ai, target, far, 600.5f + extra);
    EXPECT_EQ(ai->ChooseAttack(), 0);
}

// A sniper without projectile animations measures its melee reach against
// what it sees, not against its path target.
TEST_F(EnemyAIAttackTest, ASniperWithoutProjectilesMeasuresMeleeAgainstItsSightTarget) {
    StartWithAnims({1, 4000});
    qelActor* enemy = MakeEnemy({{"combatAnimFlags", "1"}, {"attackCombatRadius", "48"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    auto* target = new qelActor;
    Aim(ai, target, 1000.0f, 40.0f);
    ai->m_eAction = EAIA_ATTACK;
    EXPECT_EQ(ai->ChooseAttack(), 0) << "an attacker goes by its path distance";
    ai->m_eAction = EAIA_SNIPE;
    EXPECT_EQ(ai->ChooseAttack(), EAIM_ATTACK_COMBAT);
}

// Two attacks on offer are drawn about equally often.
TEST_F(EnemyAIAttackTest, AttacksOnOfferAreDrawnWithEqualChances) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeAttacker();
    qelEnemyAIComponent* ai = AI(enemy);
    // Combat and, past the projectile's 600 by the sight distance, the weapon.
    Aim(ai, new qelActor, 10.0f, 900.0f + qelGame::cLocal->GetExtendedDrawDistance());
    ai->m_fProjectileTime = 0.0f;
    qelMath::SetRandomSeed(1234);
    int32 combat = 0, weapon = 0;
    for (int32 i = 0; i < 1000; i++) {
        const int32 attack = ai->ChooseAttack();
        combat += attack == EAIM_ATTACK_COMBAT ? 1 : 0;
        weapon += attack == EAIM_ATTACK_WEAPON ? 1 : 0;
    }
    EXPECT_EQ(combat + weapon, 1000);
    // The draw is (1 - d) of the total weight with d = (r % 10000) / 10000 of
    // a 15-bit r, cut toward zero; the first of two equal weights wins when
    // that is at most its own weight. Counted over every r: about 46 %.
    int32 firstWins = 0;
    for (int32 r = 0; r < 32768; r++) {
        const float d = static_cast<float>(r % 10000) * 0.0001f;
        firstWins += static_cast<int64>((1.0f - d) * 200.0f) <= 100 ? 1 : 0;
    }
    const double expected = 1000.0 * firstWins / 32768.0;
    // Give or take three standard deviations (about 16 each).
    EXPECT_NEAR(combat, expected, 48.0);
}

// Weapon and projectile attacks wait aggression / 255 x 3 + 1 seconds before
// the next; at normal and hard difficulty one draw in eight cuts that to
// 35 %, at hardcore it is halved. Every attack set-up forgets a landed hit.
TEST_F(EnemyAIAttackTest, TheAttackSetUpSetsTheProjectileTimeByAggressionAndDifficulty) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeAttacker();
    qelEnemyAIComponent* ai = AI(enemy);
    const struct {
        uint32 aggression;
        int32 difficulty;
        int32 mode;
        float expected;
    } cases[] = {
        {0, 0, EAIM_ATTACK_PROJECTILE, 1.0f},
        {128, 0, EAIM_ATTACK_PROJECTILE, 2.5058824f},
        {255, 0, EAIM_ATTACK_WEAPON, 4.0f},
        {255, 3, EAIM_ATTACK_WEAPON, 2.0f},
        {0, 3, EAIM_ATTACK_PROJECTILE, 0.5f},
    };
    for (const auto& c : cases) {
        m_game->m_difficulty = c.difficulty;
        ai->m_aggression = c.aggression;
        ai->m_fProjectileTime = 0.0f;
        ai->m_aiFlags |= EAIGF_ATTACK_LANDED;
        Modes(enemy)->SetMode(EAIM_IDLE);
        Modes(enemy)->SetMode(c.mode);
        EXPECT_FLOAT_EQ(ai->m_fProjectileTime, c.expected) << c.aggression << " at difficulty " << c.difficulty;
        EXPECT_FALSE(ai->m_aiFlags & EAIGF_ATTACK_LANDED);
    }

    // At difficulty 1 and 2: cut to 35 % exactly when the draw is at most 1/8.
    for (int32 difficulty : {1, 2}) {
        m_game->m_difficulty = difficulty;
        ai->m_aggression = 255;
        int32 cut = 0;
        for (uint32 seed = 1; seed <= 64; seed++) {
            qelMath::SetRandomSeed(seed);
            const bool low = static_cast<float>(qelMath::Rand()) / 32768.0f <= 0.125f;
            qelMath::SetRandomSeed(seed);
            Modes(enemy)->SetMode(EAIM_IDLE);
            Modes(enemy)->SetMode(EAIM_ATTACK_PROJECTILE);
            EXPECT_FLOAT_EQ(ai->m_fProjectileTime, low ? 4.0f * 0.35f : 4.0f) << "seed " << seed;
            cut += low ? 1 : 0;
        }
        EXPECT_GT(cut, 0) << "some seed draws low";
    }

    // Melee set-ups leave the time alone but forget the landed hit.
    m_game->m_difficulty = 0;
    ai->m_fProjectileTime = 3.0f;
    ai->m_aiFlags |= EAIGF_ATTACK_LANDED;
    Modes(enemy)->SetMode(EAIM_IDLE);
    Modes(enemy)->SetMode(EAIM_ATTACK_COMBAT);
    EXPECT_EQ(ai->m_fProjectileTime, 3.0f);
    EXPECT_FALSE(ai->m_aiFlags & EAIGF_ATTACK_LANDED);
}

// A landed hit turns the attack into a combo when some medium has combo
// animations; a sight target that is only the leash hands over to the
// movement think; a completed swing runs the movement think, which may
// swing again at once.
TEST_F(EnemyAIAttackTest, TheAttackThinkCombosHandsOverAndSwingsAgain) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeAttacker();
    qelEnemyAIComponent* ai = AI(enemy);
    auto* target = new qelActor;
    target->vOrigin = enemy->vOrigin + qelVec3(0.0f, 10.0f, 0.0f);
    ai->m_eAction = EAIA_ATTACK;
    enemy->yaw = 0.0f;
    enemy->target = target;
    ai->m_aiFlags |= EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET;
    ai->m_pPathTarget = target;

    // Combo animations only in the air, while it stands on the ground.
    ai->m_wComboEndAnimFlags = 0x20;
    Modes(enemy)->SetMode(EAIM_ATTACK_COMBAT);
    ai->m_aiFlags |= EAIGF_ATTACK_LANDED;
    ai->m_eBehaviorTypes[EAIB_AIR] = 0;
    EXPECT_FALSE(ai->CanCombo()) << "no air action";
    ai->MODE_AttackThink();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_ATTACK_COMBAT);
    ai->m_eBehaviorTypes[EAIB_AIR] = EAIA_ATTACK;
    EXPECT_TRUE(ai->CanCombo()) << "the current medium is not asked";
    ai->MODE_AttackThink();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_COMBO);

    // A completed swing at a target still in reach: the swing starts again,
    // without a new set-up (the landed hit it carries stays).
    ai->m_wComboEndAnimFlags = 0;
    ai->m_aiFlags &= ~EAIGF_ATTACK_LANDED;
    Modes(enemy)->SetMode(EAIM_ATTACK_COMBAT);
    Track(enemy)->Flags() &= ~ANF_BLEND;
    Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
    Modes(enemy)->Tick();
    ASSERT_EQ(Modes(enemy)->Mode(), EAIM_ATTACK_COMBAT);
    ASSERT_EQ(Modes(enemy)->AnimatedMode(), EAIM_ATTACK_COMBAT) << "the swing plays";
    Track(enemy)->Flags() &= ~ANF_BLEND;
    Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
    qelMath::SetRandomSeed(3);
    ai->MODE_AttackThink();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_ATTACK_COMBAT);
    EXPECT_EQ(Modes(enemy)->AnimatedMode(), -1) << "the animation starts again";

    // Without a target the sight record is the leash: the movement think runs.
    enemy->target = nullptr;
    ai->m_pPathTarget = nullptr;
    ai->m_aiFlags &= ~(EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET);
    Modes(enemy)->SetMode(EAIM_ATTACK_COMBAT);
    Track(enemy)->Flags() &= ~ANF_CYCLECOMPLETED;
    ai->MODE_AttackThink();
    EXPECT_EQ(ai->m_targetInfo.cSight.m_eType, EAITT_LEASH);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE) << "arrived at its own leash point";
}

// The combo: aggression / 255 x 2 + 1 seconds, 1/15 off a tick, at 20 frames
// a second; at the end of a cycle mode 10 without a landed hit, mode 20
// once the time is out, else the combo animation again.
TEST_F(EnemyAIAttackTest, TheComboRunsOnItsTimerAndEndsByItsHits) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeAttacker();
    qelEnemyAIComponent* ai = AI(enemy);
    ai->m_wComboEndAnimFlags = 1;
    ai->m_aggression = 255;
    Modes(enemy)->SetMode(EAIM_ATTACK_COMBAT);
    ai->m_aiFlags |= EAIGF_ATTACK_LANDED;
    Modes(enemy)->SetMode(EAIM_COMBO);
    EXPECT_FLOAT_EQ(ai->m_fMiscTime, 3.0f);
    EXPECT_FALSE(ai->m_aiFlags & EAIGF_ATTACK_LANDED) << "the set-up forgets the hit";

    const struct {
        const char* name;
        float time;
        bool landed;
        bool completed;
        int32 expected;
        bool restarted;
    } cases[] = {
        {"mid-swing", 2.0f, false, false, EAIM_COMBO, false},
        {"a swing that missed", 2.0f, false, true, EAIM_IDLE, false},
        {"a hit with time left", 2.0f, true, true, EAIM_COMBO, true},
        {"a hit as the time runs out", 0.05f, true, true, EAIM_COMBO_END, false},
    };
    for (const auto& c : cases) {
        Modes(enemy)->SetMode(EAIM_COMBO);
        ai->m_fMiscTime = c.time;
        ai->m_aiFlags = c.landed ? (ai->m_aiFlags | EAIGF_ATTACK_LANDED) : (ai->m_aiFlags & ~EAIGF_ATTACK_LANDED);
        Track(enemy)->Flags() = c.completed ? (Track(enemy)->Flags() | ANF_CYCLECOMPLETED)
                                            : (Track(enemy)->Flags() & ~ANF_CYCLECOMPLETED);
        ai->MODE_ComboThink();
        EXPECT_FLOAT_EQ(ai->m_fMiscTime, c.time - 1.0f / 15.0f) << c.name;
        EXPECT_EQ(Track(enemy)->MainTrack().frameRate, 20.0f) << c.name;
        EXPECT_EQ(Modes(enemy)->Mode(), c.expected) << c.name;
        if (c.restarted) {
            EXPECT_EQ(Modes(enemy)->AnimatedMode(), -1) << c.name;
            EXPECT_FALSE(ai->m_aiFlags & EAIGF_ATTACK_LANDED) << c.name;
        }
    }
}

// A blow on the sight target marks the hit; on anything else nothing. A
// combo's blow on local player 0's pawn kicks its view.
TEST_F(EnemyAIAttackTest, ALandedBlowMarksTheHitAndAComboKicksThePlayersView) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeAttacker();
    qelEnemyAIComponent* ai = AI(enemy);
    auto* pawn = new qelPuppet;
    qelPlayer* first = m_game->GetLocalPlayer(0);
    ASSERT_NE(first, nullptr);
    first->m_puppet = pawn;
    auto* other = new qelActor;
    enemy->target = pawn;

    enemy->m_events.InvokePointer("OnDamagedTarget", other);
    EXPECT_FALSE(ai->m_aiFlags & EAIGF_ATTACK_LANDED) << "not what it looks at";
    Modes(enemy)->SetMode(EAIM_ATTACK_COMBAT);
    enemy->m_events.InvokePointer("OnDamagedTarget", pawn);
    EXPECT_TRUE(ai->m_aiFlags & EAIGF_ATTACK_LANDED);
    EXPECT_EQ(pawn->viewKick[0], 0.0f) << "no kick outside a combo";

    const float limits[3] = {8.0f * 0.017453292f, 10.0f * 0.017453292f, 4.0f * 0.017453292f};
    bool kicked = false;
    for (int32 mode : {EAIM_COMBO, EAIM_COMBO_END}) {
        ai->m_aiFlags &= ~EAIGF_ATTACK_LANDED;
        Modes(enemy)->SetMode(mode);
        for (int32 i = 0; i < 20; i++) {
            enemy->m_events.InvokePointer("OnDamagedTarget", pawn);
            for (int32 axis = 0; axis < 3; axis++) {
                EXPECT_LE(std::fabs(pawn->viewKick[axis]), limits[axis]) << "axis " << axis;
                kicked = kicked || pawn->viewKick[axis] != 0.0f;
            }
        }
    }
    EXPECT_TRUE(kicked);
    first->m_puppet = nullptr;
}

// Two enemies that keep each other as targets: the first blow between them
// unlocks the infighting achievement, once.
TEST_F(EnemyAIAttackTest, InfightingUnlocksItsAchievementOnce) {
    StartWithAnims(ATTACK_ANIMS);
    struct CountingAchievements : qelSocialAchievements {
        bool Unlock(int32 n) override {
            unlocks.push_back(n);
            return qelSocialAchievements::Unlock(n);
        }
        bool IsUnlocked(int32 n) const override { return unlocked; }
        std::vector<int32> unlocks;
        bool unlocked = false;
    } achievements;
    qelSocialAchievements* saved = std::exchange(g_pAchievements, &achievements);
    qelActor* a = MakeAttacker();
    qelActor* b = MakeAttacker();
    a->target = b;
    b->target = a;
    AI(b)->m_targetInfo.cSight.m_eType = EAITT_ATTACKER;
    AI(b)->m_aiFlags |= EAIGF_KEEP_SIGHT_TARGET;

    a->m_events.InvokePointer("OnDamagedTarget", b);
    EXPECT_TRUE(achievements.unlocks.empty()) << "the striker keeps no target";
    AI(a)->m_aiFlags |= EAIGF_KEEP_PATH_TARGET;
    a->m_events.InvokePointer("OnDamagedTarget", b);
    EXPECT_EQ(achievements.unlocks, std::vector<int32>{6});
    achievements.unlocked = true;
    a->m_events.InvokePointer("OnDamagedTarget", b);
    EXPECT_EQ(achievements.unlocks.size(), 1u) << "already unlocked";
    g_pAchievements = saved;
}

// Collision damage: a touch-damage enemy hits with its amount every sixteenth
// tick, a charging one (mode 14, action 7) with 2 every second tick and
// pushes a slow target back toward itself; anything else does nothing.
TEST_F(EnemyAIAttackTest, CollisionsDamageByTouchAmountOrCharge) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* toucher = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelActor* plain = MakeEnemy({{"groundBehavior", "1"}}, true);
    qelActor* charging = MakeEnemy({{"groundBehavior", "1"}, {"underwaterBehavior", "7"}}, true);
    qelActor* victim = MakeEnemy({{"groundBehavior", "1"}}, true);
    DamageLog log;
    victim->m_events.Add(qelMakeDelegate("OnPreDamage", &log, &DamageLog::OnPreDamage));
    EXPECT_TRUE(charging->m_events.Find("OnCollide")) << "bound for a charging action in any medium";
    EXPECT_TRUE(static_cast<qelWorldComponent*>(charging->m_pWorldComponent)->m_flags & WCF_INVOKE_COLLIDE_CALLBACK);
    EXPECT_FALSE(plain->m_events.Find("OnCollide"));
    AI(toucher)->m_fAutoDamageAmount = 7.0f;

    toucher->vScale = qelVec3(1.0f, 2.0f, 2.0f);
    toucher->target = victim;
    for (int32 tick : {1, 15, 17, 16, 32}) {
        toucher->gameTicks = tick;
        AI(toucher)->OnCollide(victim);
    }
    ASSERT_EQ(log.records.size(), 2u) << "on ticks 16 and 32 only";
    EXPECT_EQ(log.records[0].hits, 7.0f);
    EXPECT_FLOAT_EQ(log.records[0].radius, 15.0f) << "5 x the scale's length 3";
    EXPECT_EQ(log.records[0].inflictor, toucher);
    EXPECT_EQ(log.records[0].flags, static_cast<uint32>(DF_NORMAL));
    EXPECT_EQ(log.records[0].boneID, -1);
    EXPECT_EQ(Modes(toucher)->Mode(), EAIM_MOVE);

    // Without an amount only a charge in mode 14 hurts.
    log.records.clear();
    qelEnemyAIComponent* charger = AI(plain);
    plain->target = victim;
    plain->gameTicks = 2;
    charger->m_eAction = EAIA_HOVER;
    Modes(plain)->SetMode(EAIM_MOVE);
    charger->OnCollide(victim);
    charger->m_eAction = EAIA_ATTACK;
    Modes(plain)->SetMode(EAIM_ATTACK_COMBAT);
    charger->OnCollide(victim);
    EXPECT_TRUE(log.records.empty()) << "not charging";

    charger->m_eAction = EAIA_HOVER;
    charger->m_targetInfo.cSight.m_vDeltaTargetPos = qelVec3(30.0f, 40.0f, -20.0f);
    Movement(victim)->velocity = qelVec3(0.0f, 0.0f, 0.0f);
    const float z = victim->vOrigin.z;
    plain->gameTicks = 3;
    charger->OnCollide(victim);
    EXPECT_TRUE(log.records.empty()) << "odd tick";
    plain->gameTicks = 4;
    charger->OnCollide(victim);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].hits, 2.0f);
    EXPECT_EQ(log.records[0].radius, 2.5f);
    // 16 x unit(-30, -40, 5): the length is sqrt(2525).
    const float length = std::sqrt(2525.0f);
    EXPECT_NEAR(Movement(victim)->velocity.x, -30.0f * 16.0f / length, 1e-4f);
    EXPECT_NEAR(Movement(victim)->velocity.y, -40.0f * 16.0f / length, 1e-4f);
    EXPECT_NEAR(Movement(victim)->velocity.z, 5.0f * 16.0f / length, 1e-4f);
    EXPECT_FLOAT_EQ(victim->vOrigin.z, z + 0.1f);
    EXPECT_TRUE(Movement(victim)->flags & MCF_DISABLE_AIR_FRICTION_UNTIL_LAND);
    EXPECT_EQ(Modes(plain)->Mode(), EAIM_MOVE);

    // A sight delta of zero gives no direction: no push, and nothing NaN.
    Modes(plain)->SetMode(EAIM_ATTACK_COMBAT);
    charger->m_targetInfo.cSight.m_vDeltaTargetPos = qelVec3(0.0f, 0.0f, 0.0f);
    Movement(victim)->velocity = qelVec3(0.0f, 0.0f, 0.0f);
    plain->gameTicks = 6;
    charger->OnCollide(victim);
    EXPECT_EQ(log.records.size(), 2u);
    EXPECT_EQ(Movement(victim)->velocity, qelVec3(0.0f, 0.0f, 0.0f));
}

// The side it dodges to: only on odd ticks, only from an attacker aiming
// within the threshold, never from one standing 70..110 degrees off its
// facing; -1 when the attacker's aim passes it on the left.
TEST_F(EnemyAIAttackTest, TheEvadeSideFollowsTheAttackersAim) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeAttacker();
    qelEnemyAIComponent* ai = AI(enemy);
    enemy->vOrigin = qelVec3(0.0f, 0.0f, 0.0f);
    enemy->yaw = 0.0f;  // facing +y
    auto* attacker = new qelActor;
    const float deg = 0.017453292f;
    const struct {
        const char* name;
        qelVec3 at;
        float yaw;  // the attacker's facing
        int32 tick;
        int32 expected;
    } cases[] = {
        // In front, looking straight back at it.
        {"aimed at", {0.0f, 300.0f, 0.0f}, 180.0f * deg, 1, 1},
        {"aim passing it on one side", {0.0f, 300.0f, 0.0f}, 175.0f * deg, 1, -1},
        {"aim passing it on the other", {0.0f, 300.0f, 0.0f}, -175.0f * deg, 1, 1},
        {"on an even tick", {0.0f, 300.0f, 0.0f}, 175.0f * deg, 2, 0},
        {"aim 20 degrees off", {0.0f, 300.0f, 0.0f}, 160.0f * deg, 1, 0},
        {"standing 90 degrees to the side", {300.0f, 0.0f, 0.0f}, -95.0f * deg, 1, 0},
        {"standing 60 degrees to the side", {260.0f, 150.0f, 0.0f}, -115.0f * deg, 1, 1},
    };
    for (const auto& c : cases) {
        attacker->vOrigin = c.at;
        attacker->yaw = c.yaw;
        attacker->pitch = 0.0f;
        enemy->gameTicks = c.tick;
        const int32 side = ai->GetEvadeSide(attacker, 0.2617994f);
        if (c.expected == 0) {
            EXPECT_EQ(side, 0) << c.name;
        } else {
            EXPECT_NE(side, 0) << c.name;
        }
    }
    // The two sides of one aim are opposite.
    attacker->vOrigin = qelVec3(0.0f, 300.0f, 0.0f);
    enemy->gameTicks = 1;
    attacker->yaw = 175.0f * deg;
    const int32 one = ai->GetEvadeSide(attacker, 0.2617994f);
    attacker->yaw = -175.0f * deg;
    EXPECT_EQ(ai->GetEvadeSide(attacker, 0.2617994f), -one);
    EXPECT_EQ(ai->GetEvadeSide(nullptr, 0.2617994f), 0);
}

// A pawn makes it dodge only with ammunition in a weapon that has just fired.
TEST_F(EnemyAIAttackTest, APawnWithoutAmmunitionOrAFreshShotIsNeverEvaded) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeAttacker();
    qelEnemyAIComponent* ai = AI(enemy);
    enemy->vOrigin = qelVec3(0.0f, 0.0f, 0.0f);
    enemy->yaw = 0.0f;
    enemy->gameTicks = 1;
    auto* pawn = new qelPuppet;
    pawn->vOrigin = qelVec3(0.0f, 300.0f, 0.0f);
    pawn->yaw = 175.0f * 0.017453292f;
    EXPECT_EQ(ai->GetEvadeSide(pawn, 0.2617994f), 0) << "a pawn without a player";
    qelPlayer* player = m_game->GetPlayer(0);
    pawn->m_pPlayer = player;
    EXPECT_EQ(player->CurrentAmmo(), 0);
    EXPECT_EQ(ai->GetEvadeSide(pawn, 0.2617994f), 0) << "no ammunition";
    pawn->m_pPlayer = nullptr;
}

// The dodge itself: with evade animations and a winning draw it enters the
// side's mode; a repeating evade animation starts again while the attacker
// aims, and ends in mode 10 half a second after it stops aiming.
TEST_F(EnemyAIAttackTest, EvadingEntersTheSideModeAndRepeatsWhileAimedAt) {
    StartWithAnims(ATTACK_ANIMS);
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"evadeAnimFlags", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    enemy->vOrigin = qelVec3(0.0f, 0.0f, 0.0f);
    enemy->yaw = 0.0f;
    enemy->gameTicks = 1;
    auto* attacker = new qelActor;
    attacker->vOrigin = qelVec3(0.0f, 300.0f, 0.0f);
    attacker->yaw = 175.0f * 0.017453292f;
    enemy->target = attacker;
    ai->m_aggression = 255;
    const int32 side = ai->GetEvadeSide(attacker, 0.2617994f);
    ASSERT_NE(side, 0);

    // 1 % + 6 % x (aggression / 255)^2 of the draws at most: 7 % at 255.
    int32 entered = 0;
    qelMath::SetRandomSeed(77);
    for (int32 i = 0; i < 1000; i++) {
        Modes(enemy)->SetMode(EAIM_ATTACK_COMBAT);
        if (ai->TryEvade()) {
            entered++;
            EXPECT_EQ(Modes(enemy)->Mode(), side < 0 ? EAIM_EVADE_LEFT : EAIM_EVADE_RIGHT);
        }
    }
    // A 15-bit draw v evades when v % 10000 < 700: 2800 of the 32768 values,
    // 85 in 1000; three standard deviations are 27.
    EXPECT_NEAR(entered, 1000.0 * 2800.0 / 32768.0, 27.0);
    enemy->gameTicks = 2;
    int32 evenTicks = 0;
    for (int32 i = 0; i < 200; i++) evenTicks += ai->TryEvade() ? 1 : 0;
    EXPECT_EQ(evenTicks, 0) << "never on an even tick";

    // The repeating evade (8300, as its side's last fallback).
    Modes(enemy)->SetMode(EAIM_EVADE_LEFT);
    Track(enemy)->Set(8300, 1.0f, 0);
    ASSERT_TRUE(Track(enemy)->IsPlaying(8300));
    enemy->gameTicks = 1;
    Modes(enemy)->ModeTime() = 2.0f;
    ai->MODE_Evade();
    EXPECT_EQ(Modes(enemy)->AnimatedMode(), -1) << "aimed at: again";
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_EVADE_LEFT);
    attacker->yaw = 90.0f * 0.017453292f;
    Modes(enemy)->ModeTime() = 0.4f;
    ai->MODE_Evade();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_EVADE_LEFT) << "within half a second";
    Modes(enemy)->ModeTime() = 0.51f;
    ai->MODE_Evade();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE);
}

// In cover it turns a twentieth of the way toward what it sees each tick
// while the cover animation runs; once that has run its cycle it thinks as
// an attacker.
TEST_F(EnemyAIAttackTest, InCoverItTurnsTowardItsSightTargetThenThinksAsAnAttacker) {
    StartWithAnims({1, 300, 2000, 2010});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"takeCoverAnimFlags", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    auto* target = new qelActor;
    target->vOrigin = enemy->vOrigin + qelVec3(500.0f, 0.0f, 0.0f);  // 90 degrees to the right
    enemy->target = target;
    enemy->yaw = 0.0f;
    Modes(enemy)->SetMode(EAIM_COVER);
    Track(enemy)->Flags() &= ~ANF_CYCLECOMPLETED;
    ai->MODE_CoverThink();
    EXPECT_NEAR(enemy->yaw, 0.05f * 1.5707964f, 1e-6f);
    ai->MODE_CoverThink();
    EXPECT_NEAR(enemy->yaw, 0.05f * 1.5707964f + 0.05f * 0.95f * 1.5707964f, 1e-6f);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_COVER);

    // The cycle done: the attack think takes over (its first step refreshes
    // the targets; with nothing to walk to it idles at its leash).
    ai->m_eAction = EAIA_ATTACK;
    Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
    Track(enemy)->Flags() &= ~ANF_BLEND;
    ai->m_targetInfo.cSight.m_eType = EAITT_FLEE;
    ai->MODE_CoverThink();
    EXPECT_NE(ai->m_targetInfo.cSight.m_eType, EAITT_FLEE) << "the targets were refreshed";
}

// A weapon loop (4500..4554) ends in idle once it has played aggression /
// 255 x 5 + 1 seconds.
TEST_F(EnemyAIAttackTest, AWeaponLoopEndsInIdleAfterItsTime) {
    StartWithAnims({1, 2000, 2010, 4400, 4500});
    qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}, {"weaponAnimFlags", "1"}}, true);
    qelEnemyAIComponent* ai = AI(enemy);
    auto* target = new qelActor;
    target->vOrigin = enemy->vOrigin + qelVec3(0.0f, 300.0f, 0.0f);
    enemy->target = target;
    ai->m_aiFlags |= EAIGF_KEEP_SIGHT_TARGET;
    ai->m_aggression = 51;  // 51 / 255 x 5 + 1 = 2 seconds
    Modes(enemy)->SetMode(EAIM_ATTACK_WEAPON);
    Track(enemy)->Set(4500, 1.0f, ANF_LOOP);
    ASSERT_TRUE(Track(enemy)->IsPlaying(4500));
    int32 ticks = 0;
    while (Modes(enemy)->Mode() == EAIM_ATTACK_WEAPON && ticks < 600) {
        Track(enemy)->Tick();
        ai->MODE_AttackThink();
        ticks++;
    }
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE);
    EXPECT_GE(Track(enemy)->PlayTime(), 2.0f);
    EXPECT_NEAR(ticks, 120, 2) << "two seconds of sixty ticks";
}

}  // namespace enemyAIAttackTest
