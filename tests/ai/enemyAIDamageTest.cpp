// The enemy under fire: what a hit does before and after it lands, the
// particle kinds that stun, shock, blind and burn it, and the choice and
// course of its death.

#include <cmath>

#include "ai/enemyAITestSupport.h"
#include "game/components/renderMeshComponent.h"
#include "game/particles/particle.h"
#include "math/random.h"

using namespace aitest;

namespace enemyAIDamageTest {

// Length of one think in seconds. The mode timers lose one TICK per think, so 10 seconds run out
// after 600 calls and a timer set to TICK ends at the next one.
constexpr float TICK = 1.0f / 60.0f;

// The cast is unchecked, so the actor has to carry a movement component of this class. Enemies
// from MakeEnemy do; the bare actors made with new below are not passed here.
qelMovementComponent* Movement(qelActor* actor) { return static_cast<qelMovementComponent*>(actor->m_pMovementComponent); }
qelModeStateComponent* Modes(qelActor* actor) { return static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent); }

// Source and inflictor are the same actor, and null stands for a hit by nobody. The struct is
// zeroed first, so info.particle stays null until a test sets it.
qelDamageInfo Hit(qelActor* target, qelActor* source, float hits, uint32 flags = DF_NORMAL) {
    qelDamageInfo info = {};
    info.inflictor = source;
    info.source = source;
    info.target = target;
    info.hits = hits;
    info.radius = 1.0f;
    info.flags = flags;
    info.boneID = -1;
    info.extra = -1;
    return info;
}

// Adds to the shared fixture the two makers the damage tests need: an enemy with fixed health and
// type, and a particle whose kind is the typeID of its file record.
class EnemyAIDamageTest : public EnemyAITest {
protected:
    // An enemy with a render mesh (no model: every node reads as body).
    qelActor* MakeTarget(std::initializer_list<std::pair<const char*, const char*>> placement = {}) {
        qelActor* enemy = MakeEnemy(placement, true);
        enemy->AddComponent(&qelRenderMeshComponent::s_runtimeClass);
        // Round numbers keep the results readable: a hit of 30 leaves 70, and one of 500 kills.
        enemy->Health = 100.0f;
        enemy->Type = 3000;
        return enemy;
    }
    // A live particle of that file type at the point, moving at the velocity.
    qelParticle* MakeParticle(int32 typeID, const qelVec3& origin = qelVec3(), const qelVec3& velocity = qelVec3()) {
        // The particle keeps only a raw pointer to its file record, so the fixture owns the
        // record. Holding it by unique_ptr keeps its address fixed when the vector grows with
        // later calls.
        m_files.push_back(std::make_unique<prtFile_s>());
        m_files.back()->typeID = typeID;
        auto* particle = new qelParticle;
        particle->m_pFile = m_files.back().get();
        particle->vOrigin = origin;
        particle->m_velocity = velocity;
        return particle;
    }
    std::vector<std::unique_ptr<prtFile_s>> m_files;
};

// Both hits are of 30, so the final 70 shows that the first took nothing and the second landed in
// full. A bare actor with the same Type is enough for the drop.
TEST_F(EnemyAIDamageTest, AHitFromItsOwnKindIsDroppedAndAnotherKindLands) {
    StartWithAnims({1});
    qelActor* enemy = MakeTarget();
    auto* kin = new qelActor;
    kin->Type = enemy->Type;
    auto* other = new qelActor;
    other->Type = 3001;
    qelDamageInfo fromKin = Hit(enemy, kin, 30.0f);
    enemy->InflictDamage(fromKin);
    EXPECT_EQ(enemy->Health, 100.0f) << "its own kind";
    EXPECT_FALSE(enemy->Flags & AF_NOINFLICTDAMAGE) << "the drop lasts for one hit";
    qelDamageInfo fromOther = Hit(enemy, other, 30.0f);
    enemy->InflictDamage(fromOther);
    EXPECT_EQ(enemy->Health, 70.0f);
}

// Radius 100, 50 away, 40 hits: a push of 20 x 0.41667 = 8.33 away from the
// blast and a lift of 20 x 0.125 = 2.5; none for an enemy in the air.
TEST_F(EnemyAIDamageTest, AnExplosionPushesAnEnemyOnTheGroundAwayAndUp) {
    StartWithAnims({1});
    // Only m_eBehavior differs between the two passes, so it alone decides whether the push is
    // applied.
    for (const int32 behavior : {int32(EAIB_NORMAL), int32(EAIB_AIR)}) {
        qelActor* enemy = MakeTarget();
        AI(enemy)->m_eBehavior = behavior;
        enemy->vOrigin = qelVec3(100.0f, 100.0f, 0.0f);
        // Same x and z as the enemy and 50 less in y, so the push points along +y only and x has
        // to stay 0.
        qelParticle* blast = MakeParticle(1, qelVec3(100.0f, 50.0f, 0.0f));
        Movement(enemy)->velocity = qelVec3();
        qelDamageInfo info = Hit(enemy, nullptr, 40.0f, DF_EXPLOSIVE);
        // Hit set a radius of 1, which would leave the enemy, 50 away, outside the blast.
        info.radius = 100.0f;
        info.particle = blast;
        AI(enemy)->OnPreDamage(&info);
        const qelVec3 v = Movement(enemy)->velocity;
        if (behavior == EAIB_NORMAL) {
            EXPECT_NEAR(v.x, 0.0f, 1e-4f);
            EXPECT_NEAR(v.y, 8.3334f, 1e-3f);
            EXPECT_NEAR(v.z, 2.5f, 1e-5f);
        } else {
            EXPECT_EQ(v.y, 0.0f) << "in the air";
            EXPECT_EQ(v.z, 0.0f);
        }
    }
}

// One damage record is sent twice with only gameTicks changed, so the parity of the tick decides:
// 3 leaves the enemy idle and 4 starts the act. The placement value is a bit mask written in
// decimal, and 131072 is bit 17 alone.
TEST_F(EnemyAIDamageTest, AFeignedDeathStartsOnEvenTicksAndGetsBackUp) {
    StartWithAnims({1, 7000, 9400});
    qelActor* enemy = MakeTarget({{"commonFlags", "131072"}});
    qelEnemyAIComponent* ai = AI(enemy);
    Modes(enemy)->SetMode(EAIM_IDLE);
    qelDamageInfo info = Hit(enemy, nullptr, 1.0f, DF_EXPLOSIVE);
    enemy->gameTicks = 3;
    ai->OnPreDamage(&info);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE) << "odd tick";
    enemy->gameTicks = 4;
    ai->OnPreDamage(&info);
    ASSERT_EQ(Modes(enemy)->Mode(), EAIM_FEIGN_DEATH);
    // The end of the animation cycle is set by hand, which spares the test playing it. The think
    // then finds an enemy with health left and sends it to get up.
    Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
    ai->MODE_DeathThink();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_GET_UP) << "alive after the act";
}

// The sum is kept within 0 to 255 and its fraction dropped: 250 + 20 = 270 becomes 255, 10 - 50 =
// -40 becomes 0, and 100 + 5.9 becomes 105. The 1e9 row checks that a huge hit is limited and does
// not wrap round.
TEST_F(EnemyAIDamageTest, DamageRaisesAggressionWithinItsByteAndHalvesTheProjectileTime) {
    StartWithAnims({1});
    const struct {
        uint32 before;
        float hits;
        uint32 after;
    } cases[] = {
        {10, 20.0f, 30}, {250, 20.0f, 255}, {10, -50.0f, 0}, {0, 1e9f, 255}, {100, 5.9f, 105},
    };
    for (const auto& c : cases) {
        qelActor* enemy = MakeTarget();
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_IDLE);
        ai->m_aggression = c.before;
        ai->m_fProjectileTime = 3.0f;
        qelDamageInfo info = Hit(enemy, nullptr, c.hits, DF_VIOLENT);
        ai->OnDamage(&info);
        EXPECT_EQ(ai->m_aggression, c.after) << c.before << " + " << c.hits;
        EXPECT_EQ(ai->m_fProjectileTime, 1.5f);
        EXPECT_EQ(ai->m_dwLastDamageFlags, uint32(DF_VIOLENT));
    }
}

// The hitter is a bare actor set apart only by Type 20000. The passes differ in enemy->target
// alone: without one the player becomes the override target, with one both the override and its
// timer stay unset.
TEST_F(EnemyAIDamageTest, ThePlayerBecomesTheTargetForTwentySecondsOnlyWithoutASightTarget) {
    StartWithAnims({1});
    for (const bool seesSomething : {false, true}) {
        qelActor* enemy = MakeTarget();
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_IDLE);
        auto* player = new qelActor;
        player->Type = 20000;
        if (seesSomething) enemy->target = new qelActor;
        ai->m_targetInfo.cSight.m_eType = EAITT_LEASH;
        qelDamageInfo info = Hit(enemy, player, 1.0f);
        ai->OnDamage(&info);
        EXPECT_EQ(ai->m_pOverrideTarget.Get() == player, !seesSomething);
        EXPECT_EQ(ai->m_fTargetOverrideTime, seesSomething ? 0.0f : 20.0f);
    }
}

// Types 460..466: (type - 459) / 6 x 20 + 1 seconds; type 4 comes out
// negative and the first think ends it.
TEST_F(EnemyAIDamageTest, ShockParticlesSetTheShockTimeByTheirType) {
    // The division keeps its fraction: 460 gives 1 / 6 x 20 + 1 = 4.33, where whole-number
    // division would give 1 second for 460 up to 464. Type 4 gives -455 / 6 x 20 + 1 = -1515.67.
    StartWithAnims({1, 9200});
    const struct {
        int32 type;
        float seconds;
    } cases[] = {{460, 4.3333f}, {461, 7.6667f}, {463, 14.3333f}, {466, 24.3333f}, {4, -1515.6667f}};
    for (const auto& c : cases) {
        qelActor* enemy = MakeTarget({{"commonFlags", "256"}});
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_IDLE);
        ai->OnParticleImpact(MakeParticle(c.type));
        ASSERT_EQ(Modes(enemy)->Mode(), EAIM_SHOCKED) << c.type;
        EXPECT_NEAR(ai->m_fMiscTime, c.seconds, 1e-3f) << c.type;
        EXPECT_TRUE(ai->m_aiFlags & EAIGF_STUN_LOCKED);
        ai->MODE_ReactionShock();
        // A single think removes one tick. The positive times outlast it, so the mode and the stun
        // lock stay; the negative one is already over, so both go together.
        EXPECT_EQ(Modes(enemy)->Mode() == EAIM_IDLE, c.type == 4) << c.type;
        EXPECT_EQ((ai->m_aiFlags & EAIGF_STUN_LOCKED) == 0, c.type == 4);
    }
}

// t = time + c; below the cap the time is t + c, else the cap; +10 aggression.
// Fall-down c 8 cap 16, shock c 1 cap 20, blind c 4 cap 7.
TEST_F(EnemyAIDamageTest, RepeatedImpactsGrowTheReactionTimeToItsCap) {
    // Shock from 5: t = 6 is below 20, so 6 + 1 = 7. Shock from 19: t = 20 is not below 20, so the
    // cap stands. Blind from 3: t = 7 meets its cap of 7. Fall-down from 0: t = 8 is below 16, so
    // 8 + 8 = 16.
    StartWithAnims({1, 9100, 9200, 9300});
    const struct {
        int32 mode;
        int32 particle;
        const char* flags;
        float before;
        float after;
    } cases[] = {
        {EAIM_SHOCKED, 460, "256", 5.0f, 7.0f},  {EAIM_SHOCKED, 460, "256", 19.0f, 20.0f},
        {EAIM_BLINDED, 10, "128", 3.0f, 7.0f},   {EAIM_BLINDED, 10, "128", 6.0f, 7.0f},
        {EAIM_FALL_DOWN, 3, "512", 0.0f, 16.0f},
    };
    for (const auto& c : cases) {
        qelActor* enemy = MakeTarget({{"commonFlags", c.flags}, {"tranqHealth", "2"}});
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(c.mode);
        // Set after SetMode, because entering a mode can write this timer itself, as the nuked
        // mode does with its 10 seconds.
        ai->m_fMiscTime = c.before;
        ai->m_aggression = 100;
        // A count of 1 makes the single dart of the fall-down row spend it, so the reaction runs.
        // From 2 the dart would only count down.
        ai->m_tranqCount = 1;
        ai->OnParticleImpact(MakeParticle(c.particle));
        EXPECT_FLOAT_EQ(ai->m_fMiscTime, c.after) << c.mode << " from " << c.before;
        EXPECT_EQ(ai->m_aggression, 110u);
    }
}

// The refill is added to the count and does not replace it. With 3 as the full count, a dart on 0
// gives -1, and -1 + 3 = 2, so the overshoot shortens the next round.
TEST_F(EnemyAIDamageTest, TranquilisersCountDownAndRefillKeepingTheOvershoot) {
    StartWithAnims({1, 9300});
    qelActor* enemy = MakeTarget({{"commonFlags", "512"}, {"tranqHealth", "3"}});
    qelEnemyAIComponent* ai = AI(enemy);
    Modes(enemy)->SetMode(EAIM_IDLE);
    ai->m_tranqCount = 2;
    ai->OnParticleImpact(MakeParticle(3));
    EXPECT_EQ(ai->m_tranqCount, 1);
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE);
    ai->m_tranqCount = 0;  // already spent: the next dart overshoots by one
    ai->OnParticleImpact(MakeParticle(3));
    EXPECT_EQ(ai->m_tranqCount, 2) << "-1 + 3";
    ASSERT_EQ(Modes(enemy)->Mode(), EAIM_FALL_DOWN);
    EXPECT_FLOAT_EQ(ai->m_fMiscTime, 16.0f) << "set up from 0: 0 + 8 + 8";
    // With exactly one tick left the next think brings the time to 0, and 0 already counts as
    // over.
    ai->m_fMiscTime = TICK;
    ai->MODE_FallDown();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_GET_UP);
}

// 262272 is 262144 + 128, so the second pass adds only the 128 bit that the blinding rows above
// use. The burn and the loss of 30 health come in both passes, the blinded mode only with that
// bit.
TEST_F(EnemyAIDamageTest, SunfireBurnsAndHurtsEvenAnEnemyThatCannotBeBlinded) {
    StartWithAnims({1, 9100});
    for (const char* flags : {"262144", "262272"}) {
        qelActor* enemy = MakeTarget({{"commonFlags", flags}});
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_IDLE);
        // Seeding right before the impact makes its random draws the same in each run. The time is
        // still checked as a range, above the blind step of 4 and up to its cap of 7.
        qelMath::SetRandomSeed(5);
        ai->OnParticleImpact(MakeParticle(10));
        EXPECT_EQ(ai->m_fOnFireTime, 4.0f) << flags;
        EXPECT_EQ(enemy->Health, 70.0f) << "a 30-hit on itself";
        const bool blindable = std::string(flags) == "262272";
        EXPECT_EQ(Modes(enemy)->Mode() == EAIM_BLINDED, blindable);
        if (blindable) {
            EXPECT_GT(ai->m_fMiscTime, 4.0f);
            EXPECT_LE(ai->m_fMiscTime, 7.0f);
        }
    }
}

// The test deals no hit: the end of the reaction itself kills. headBlownDeathModelIndex then picks
// the death, -1 for the plain one and an index such as 2 for the one with the head blown off.
TEST_F(EnemyAIDamageTest, ABoredEnemyDiesAtTheEndOfItsReaction) {
    StartWithAnims({1, 7000, 9200});
    for (const char* headModel : {"-1", "2"}) {
        qelActor* enemy = MakeTarget({{"commonFlags", "1024"}, {"headBlownDeathModelIndex", headModel}});
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_IDLE);
        qelParticle* drill = MakeParticle(50);
        drill->m_stickOffset = qelVec3(1.0f, 2.0f, 3.0f);
        ai->OnBored(drill);
        ASSERT_EQ(Modes(enemy)->Mode(), EAIM_BORED);
        auto* mesh = static_cast<qelRenderMeshComponent*>(enemy->m_pRenderMeshComponent);
        EXPECT_TRUE(mesh->FxFlags() & 0x40);
        EXPECT_EQ(mesh->BoreStickPoint().z, 3.0f);
        EXPECT_TRUE(ai->m_aiFlags & EAIGF_STUN_LOCKED);
        // Half a tick is less than one think takes away, so the call below ends the reaction.
        ai->m_fMiscTime = TICK / 2.0f;
        ai->MODE_ReactionBore();
        EXPECT_FALSE(ai->m_aiFlags & EAIGF_STUN_LOCKED);
        EXPECT_TRUE(enemy->Flags & AF_DEAD);
        EXPECT_EQ(Modes(enemy)->Mode(), std::string(headModel) == "-1" ? EAIM_DEATH : EAIM_DEATH_HEAD_BLOWN_OFF);
    }
}

// The particle rows carry DF_NORMAL, so the extreme path is closed to them. For the extreme rows
// the animation list decides: 7600 is followed by 7601 and gives the two-stage death, 7700 has no
// 7701 and gives the single stage, and 7800 is not in the list, so the plain death is left.
TEST_F(EnemyAIDamageTest, ChooseDeathModeByParticleFlagsAndExtremeAnimations) {
    StartWithAnims({1, 7600, 7601, 7700});
    const struct {
        const char* name;
        int32 particle;  // -1 none
        const char* extremeAnim;
        uint32 lastFlags;
        int32 expected;
    } cases[] = {
        {"explode-type particle", 34, "7600", DF_NORMAL, EAIM_DEATH_EXPLODE},
        {"other particle", 35, "7600", DF_NORMAL, EAIM_DEATH},
        {"two-stage extreme: the next id exists", -1, "7600", DF_EXTREME, EAIM_DEATH_EXTREME_FIRST},
        {"one-stage extreme", -1, "7700", DF_EXTREME, EAIM_DEATH_EXTREME},
        {"extreme without its animation", -1, "7800", DF_EXTREME, EAIM_DEATH},
        {"not extreme", -1, "7600", DF_VIOLENT, EAIM_DEATH},
    };
    for (const auto& c : cases) {
        qelActor* enemy = MakeTarget(
            {{"explodeDeathModelIndex", "1"}, {"extremeDeathModelIndex", "1"}, {"extremeDeathAnimID", c.extremeAnim}});
        qelEnemyAIComponent* ai = AI(enemy);
        // The choice reads the flags kept on the component, not those of the record passed in,
        // which are DF_NORMAL in each row.
        ai->m_dwLastDamageFlags = c.lastFlags;
        qelDamageInfo info = Hit(enemy, nullptr, 1.0f);
        if (c.particle >= 0) info.particle = MakeParticle(c.particle);
        EXPECT_EQ(ai->ChooseDeathMode(&info), c.expected) << c.name;
    }
}

// Ground bases 7000 / 7100 / 7200 / 7500 exist; in the air only the violent
// 7110, so an explosive death there falls back to the violent one.
TEST_F(EnemyAIDamageTest, TheDeathAnimationFollowsTheDamageAndFallsBackToTheNormalDeath) {
    // An air death adds 10 to its ground base, as 7100 and 7110 show. The list has no 7210, so the
    // extreme blow in the air ends at 7110, and no 7010, so the plain air death ends at the ground
    // id 7000.
    StartWithAnims({1, 2010, 7000, 7100, 7110, 7200, 7500});
    const struct {
        const char* name;
        int32 behavior;
        uint32 flags;
        int32 playing;
        int32 expected;
    } cases[] = {
        {"explosive", EAIB_NORMAL, DF_EXPLOSIVE, 1, 7200},
        {"explosive falls back to violent", EAIB_AIR, DF_EXTREME, 1, 7110},
        {"violent", EAIB_NORMAL, DF_VIOLENT, 1, 7100},
        {"moving death after a walk", EAIB_NORMAL, DF_NORMAL, 2010, 7500},
        {"no moving death while standing", EAIB_NORMAL, DF_NORMAL, 1, 7000},
        {"no normal death in the air: 7000", EAIB_AIR, DF_NORMAL, 1, 7000},
    };
    for (const auto& c : cases) {
        qelActor* enemy = MakeTarget({{"explosiveDeathAnimFlags", "1"},
                                      {"violentDeathAnimFlags", "1"},
                                      {"movingDeathAnimFlags", "1"},
                                      {"normalDeathAnimFlags", "1"}});
        qelEnemyAIComponent* ai = AI(enemy);
        // The animation already playing tells a moving enemy from a standing one: 2010 leads to
        // 7500, while 1 leads to 7000 with the same flags.
        Track(enemy)->Set(c.playing, 1.0f, 0);
        ai->m_eBehavior = c.behavior;
        ai->m_dwLastDamageFlags = c.flags;
        int32 id = -1;
        ai->MODE_DeathAnim(&id);
        EXPECT_EQ(id, c.expected) << c.name;
        EXPECT_FALSE(enemy->IsStale()) << c.name;
    }
}

// The list holds no 7000, so even the last fallback fails and the actor is removed instead of
// standing there with no death to play.
TEST_F(EnemyAIDamageTest, AnEnemyWithoutAnyDeathAnimationIsRemoved) {
    StartWithAnims({1});
    qelActor* enemy = MakeTarget();
    int32 id = -1;
    AI(enemy)->MODE_DeathAnim(&id);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(enemy->IsStale());
}

// Entering the mode does the whole death at once: dead flag, trigger message and both timers. The
// fire gets 9 seconds against 10 for the body, so it runs out first.
TEST_F(EnemyAIDamageTest, ANukedEnemyFlaresAndIsGoneTenSecondsLater) {
    StartWithAnims({1, 7000});
    qelActor* enemy = MakeTarget();
    qelEnemyAIComponent* ai = AI(enemy);
    Modes(enemy)->SetMode(EAIM_NUKED);
    EXPECT_TRUE(enemy->Flags & AF_DEAD);
    EXPECT_EQ(enemy->TriggerMessageID, 1);
    EXPECT_EQ(ai->m_fMiscTime, 10.0f);
    EXPECT_EQ(ai->m_fOnFireTime, 9.0f);
    int32 ticks = 0;
    // The bound of 1000 ends the loop if the actor is never removed. The rounding of 600 small
    // float subtractions must not shift the count.
    while (!enemy->IsStale() && ticks < 1000) {
        ai->MODE_DeathThink();
        ticks++;
    }
    EXPECT_EQ(ticks, 600) << "ten seconds of ticks";
}

// Kind 3 at the source: strength 10 x (3072 - 307.2) / 3072 = 9.
TEST_F(EnemyAIDamageTest, AHitAlertsTowardItsSource) {
    StartWithAnims({1});
    qelActor* enemy = MakeTarget();
    qelEnemyAIComponent* ai = AI(enemy);
    Modes(enemy)->SetMode(EAIM_IDLE);
    auto* shooter = new qelActor;
    shooter->Type = 3001;
    // A tenth of the 3072 range, which leaves nine tenths of the strength. The sum relies on the
    // enemy standing at the origin.
    shooter->vOrigin = qelVec3(307.2f, 0.0f, 0.0f);
    qelDamageInfo info = Hit(enemy, shooter, 1.0f);
    ai->OnDamage(&info);
    EXPECT_NEAR(ai->m_fAlertTime, 9.0f, 1e-4f);
    EXPECT_EQ(ai->m_vAlertPoint.x, 307.2f);
}

// t + min(t + 2, 8): 0 -> 2, 3 -> 8, 7 -> 15.
TEST_F(EnemyAIDamageTest, FireParticlesAddToTheBurningTime) {
    // The limit of 8 is on what is added and not on the total: from 7 the smaller of 9 and 8 is
    // added, which gives 15.
    StartWithAnims({1});
    const float cases[][2] = {{0.0f, 2.0f}, {3.0f, 8.0f}, {7.0f, 15.0f}};
    for (const auto& c : cases) {
        qelActor* enemy = MakeTarget();
        AI(enemy)->m_fOnFireTime = c[0];
        AI(enemy)->OnParticleImpact(MakeParticle(20));
        EXPECT_EQ(AI(enemy)->m_fOnFireTime, c[1]) << c[0];
    }
}

// A weapon or projectile attack whose cycle is over gives way to moving.
TEST_F(EnemyAIDamageTest, AHitEndsAFinishedRangedAttack) {
    StartWithAnims({1});
    const struct {
        int32 mode;
        bool completed;
        int32 expected;
    } cases[] = {
        {EAIM_ATTACK_WEAPON, true, EAIM_MOVE},
        {EAIM_ATTACK_PROJECTILE, true, EAIM_MOVE},
        {EAIM_ATTACK_PROJECTILE, false, EAIM_ATTACK_PROJECTILE},
        {EAIM_ATTACK_COMBAT, true, EAIM_ATTACK_COMBAT},
    };
    for (const auto& c : cases) {
        qelActor* enemy = MakeTarget();
        Modes(enemy)->SetMode(c.mode);
        // Set or cleared in both cases, so the outcome does not depend on what entering the mode
        // left in the track flags.
        if (c.completed) Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
        else Track(enemy)->Flags() &= ~ANF_CYCLECOMPLETED;
        qelDamageInfo info = Hit(enemy, nullptr, 1.0f);
        AI(enemy)->OnDamage(&info);
        EXPECT_EQ(Modes(enemy)->Mode(), c.expected) << c.mode;
    }
}

// Another kind's enemy that hits it becomes its target on even ticks; a
// hit from something that is no active enemy lets go of kept targets.
TEST_F(EnemyAIDamageTest, InfightingKeepsTheOtherEnemyAsTargetOnEvenTicks) {
    // Row 1 starts without the flags and must gain them; row 2 has an odd tick and gains nothing.
    // Row 3 has an even tick but an inactive rival, so the flags set beforehand must be gone
    // afterwards.
    StartWithAnims({1});
    constexpr uint32 KEEP = EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET;
    qelActor* rival = MakeTarget();
    rival->Type = 3001;
    const struct {
        int32 tick;
        bool rivalActive;
        uint32 flags;
        bool targeted;
    } cases[] = {{2, true, KEEP, true}, {3, true, 0, false}, {2, false, 0, false}};
    for (const auto& c : cases) {
        qelActor* enemy = MakeTarget();
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_IDLE);
        enemy->gameTicks = c.tick;
        AI(rival)->m_bActive = c.rivalActive;
        if (!c.rivalActive) ai->m_aiFlags |= KEEP;
        qelDamageInfo info = Hit(enemy, rival, 1.0f);
        ai->OnDamage(&info);
        EXPECT_EQ(ai->m_aiFlags & KEEP, c.flags) << c.tick << " " << c.rivalActive;
        EXPECT_EQ(ai->m_pOverrideTarget.Get() == rival, c.targeted);
    }
}

// The death event: the body falls, the actor is triggered with message 1,
// stays dead after a reload unless it respawns, and lies 4 to 8 seconds
// before its corpse timer runs out.
TEST_F(EnemyAIDamageTest, TheDeathEventMarksTriggersAndDropsTheBody) {
    StartWithAnims({1, 7000});
    for (const char* flags : {"0", "32"}) {
        qelActor* enemy = MakeTarget({{"commonFlags", flags}});
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_IDLE);
        enemy->actorID = 7;
        // MARK_NONE has to be written first, because 0 is itself a mark: only this way does a
        // later 0 prove that the death set it.
        enemy->m_pendingMark = qelActor::MARK_NONE;
        // Both are put into the opposite state on purpose. The death has to switch movement on and
        // clear the no-gravity flag, or the body would hang in the air.
        Movement(enemy)->Toggle(false);
        Movement(enemy)->flags |= MCF_NO_GRAVITY;
        qelDamageInfo info = Hit(enemy, nullptr, 500.0f, 0);
        enemy->InflictDamage(info);
        EXPECT_TRUE(enemy->Flags & AF_DEAD);
        EXPECT_EQ(enemy->m_pendingMark, std::string(flags) == "0" ? 0 : qelActor::MARK_NONE) << flags;
        EXPECT_TRUE(Movement(enemy)->m_bActive);
        EXPECT_FALSE(Movement(enemy)->flags & MCF_NO_GRAVITY);
        EXPECT_EQ(enemy->TriggerMessageID, 1);
        EXPECT_TRUE(enemy->Flags & AF_TRIGGERED);
        EXPECT_EQ(Modes(enemy)->Mode(), EAIM_DEATH);
        EXPECT_GE(ai->m_fMiscTime, 4.0f);
        EXPECT_LE(ai->m_fMiscTime, 8.0f);
        EXPECT_TRUE(static_cast<qelRenderMeshComponent*>(enemy->m_pRenderMeshComponent)->FxFlags() & 0x8);
        ASSERT_FALSE(m_system.developerLines.empty());
        EXPECT_EQ(m_system.developerLines.back(), "EnemyAI TID: -1 recieved trigger msg 1\n");
        m_system.developerLines.clear();
    }
}

// Of 400 seeded deaths about 40 % of explosive blows turn extreme and 40 %
// of normal ones violent; other flags stay.
TEST_F(EnemyAIDamageTest, SomeExplosiveDeathsTurnExtremeAndSomeNormalOnesViolent) {
    // 40 % of 400 is 160. The limits of 120 and 200 lie about four standard deviations (9.8 each)
    // to either side, and the fixed seeds 1 to 400 give the same count in each run.
    StartWithAnims({1, 7000});
    const struct {
        uint32 flags;
        uint32 turned;
    } cases[] = {{DF_EXPLOSIVE, DF_EXTREME}, {DF_NORMAL, DF_VIOLENT}, {DF_LAVA, 0}};
    for (const auto& c : cases) {
        int32 turned = 0;
        constexpr int32 DEATHS = 400;
        for (int32 seed = 1; seed <= DEATHS; seed++) {
            qelMath::SetRandomSeed(static_cast<uint32>(seed));
            qelActor* enemy = MakeTarget();
            Modes(enemy)->SetMode(EAIM_IDLE);
            qelDamageInfo info = Hit(enemy, nullptr, 500.0f, c.flags);
            enemy->InflictDamage(info);
            const uint32 last = AI(enemy)->m_dwLastDamageFlags;
            EXPECT_TRUE(last == c.flags || last == c.turned) << last;
            if (last != c.flags) turned++;
            enemy->Remove();
        }
        if (c.turned == 0) {
            EXPECT_EQ(turned, 0);
        } else {
            EXPECT_GT(turned, DEATHS * 30 / 100) << c.flags;
            EXPECT_LT(turned, DEATHS * 50 / 100) << c.flags;
        }
    }
}

// Once the death animation is over: items drop once, both target records
// are reset, the animation stops on its last frame; with "Vanish on death"
// the body goes instead.
TEST_F(EnemyAIDamageTest, TheDeathThinkDropsItemsOnceAndVanishesOrStays) {
    StartWithAnims({1, 7000});
    for (const char* flags : {"0", "65536"}) {
        qelActor* enemy = MakeTarget({{"commonFlags", flags}});
        qelEnemyAIComponent* ai = AI(enemy);
        Modes(enemy)->SetMode(EAIM_IDLE);
        qelDamageInfo info = Hit(enemy, nullptr, 500.0f, 0);
        enemy->InflictDamage(info);
        // Given after the death, so that the empty target and the leash type seen later come from
        // the think and not from the moment of dying.
        enemy->target = new qelActor;
        ai->m_targetInfo.cSight.m_eType = EAITT_ATTACKER;
        ai->MODE_DeathThink();
        EXPECT_FALSE(enemy->Flags & AF_NOGENERATE) << "not before the fall is over";
        // The loop flag is set by hand too, so that its absence afterwards shows that the think
        // cleared it.
        Track(enemy)->Flags() |= ANF_CYCLECOMPLETED | ANF_LOOP;
        ai->MODE_DeathThink();
        EXPECT_TRUE(enemy->Flags & AF_NOGENERATE) << "the drops are done";
        EXPECT_EQ(enemy->target.Get(), nullptr);
        EXPECT_EQ(ai->m_targetInfo.cSight.m_eType, EAITT_LEASH);
        const bool vanish = std::string(flags) != "0";
        EXPECT_EQ(enemy->IsStale(), vanish) << flags;
        if (!vanish) {
            EXPECT_FALSE(Track(enemy)->Flags() & ANF_LOOP);
            EXPECT_TRUE(Track(enemy)->Flags() & ANF_STOPPED);
        }
    }
}

// The wounded mode holds the arm until its cycle is over, then hands over to
// the movement think, which (with nothing to chase) goes idle: no warning.
TEST_F(EnemyAIDamageTest, TheWoundedModeHandsOverToMovementOnceTheCycleIsOver) {
    StartWithAnims({1, 9600});
    qelActor* enemy = MakeTarget();
    Modes(enemy)->SetMode(EAIM_WOUNDED_LEFT_ARM);
    // Clears what the setup has logged, so that the empty warning list at the end speaks for the
    // two thinks alone.
    m_system.Forget();
    AI(enemy)->MODE_Wounded();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_WOUNDED_LEFT_ARM) << "the arm still held";
    Track(enemy)->Flags() |= ANF_CYCLECOMPLETED;
    AI(enemy)->MODE_Wounded();
    EXPECT_EQ(Modes(enemy)->Mode(), EAIM_IDLE);
    EXPECT_TRUE(m_system.Warnings().empty());
}

// Every 32nd tick of its own the shocked enemy zaps what it targets (the
// radial damage of 51.2 around it); other ticks only count the time down.
TEST_F(EnemyAIDamageTest, AShockedEnemyZapsItsTargetEveryThirtySecondTick) {
    StartWithAnims({1, 9200});
    qelActor* enemy = MakeTarget({{"commonFlags", "256"}});
    qelEnemyAIComponent* ai = AI(enemy);
    Modes(enemy)->SetMode(EAIM_IDLE);
    // Type 466 gives 24.33 seconds. The check below allows for a limit of 20 applied by the think:
    // 20 - 3 / 60 = 19.95.
    ai->OnParticleImpact(MakeParticle(466));
    auto* victim = new qelActor;
    victim->Type = 3001;
    victim->Health = 100.0f;
    // Distance 0 puts the victim well within the radius, and its other Type keeps the own-kind
    // rule from dropping the zap.
    victim->vOrigin = enemy->vOrigin;
    enemy->target = victim;
    const float before = ai->m_fMiscTime;
    for (const int32 tick : {31, 33, 63}) {
        enemy->gameTicks = tick;
        ai->MODE_ReactionShock();
    }
    EXPECT_EQ(victim->Health, 100.0f) << "off the beat";
    EXPECT_NEAR(ai->m_fMiscTime, std::min(before, 20.0f) - 3.0f * TICK, 1e-4f);
    enemy->gameTicks = 64;
    ai->MODE_ReactionShock();
    EXPECT_LT(victim->Health, 100.0f) << "on the 32nd tick";
}

}  // namespace enemyAIDamageTest
