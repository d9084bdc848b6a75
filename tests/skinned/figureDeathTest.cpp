// The demo enemy wounded and killed on the demo level as the build packed
// it, at difficulty 1: player 0's puppet stands at the player start and
// hits the placed figure on its left forearm (node 7) until it clutches the
// arm, then kills it. The run is written to "test-output/figure_death.txt",
// one "tick mode anim health dead" line a tick.

#include <cstdio>
#include <filesystem>

#include "game/ai/enemyAIComponent.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/extras/gallery.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "skinned/skinnedTestSupport.h"
#include "support/playRecorders.h"

using namespace skinnedtest;

namespace figureDeathTest {

constexpr int32 FIGURE = 2000;
constexpr int32 PLAYER_START = 100;
// Skeleton node numbers, passed as the boneID of a hit. The tests expect the arm nodes to map to
// left or right wounds and deaths, and the chest to neither arm.
constexpr int32 LEFT_FOREARM = 7;
constexpr int32 RIGHT_FOREARM = 11;
constexpr int32 CHEST = 2;
// Animation ids, compared with what the anim track reports from PlayingID().
constexpr int32 LEFT_ARM_WOUND = 9600;
constexpr int32 RIGHT_ARM_WOUND = 9630;
constexpr int32 NORMAL_DEATH = 7000;
// Ticks between two blows. At 10 points a blow against 60 health, the wound must come by the fifth
// blow, on tick 80: a sixth on tick 100 would leave 0 health and fail the check that the figure is
// still alive.
constexpr int32 HIT_EVERY = 20;
constexpr int32 MAX_WOUND_TICKS = 600;
constexpr int32 CORPSE_TICKS = 600;
constexpr uint32 SEED = 11;

// Fixture shared by the tests below. BeginLevel() sets up the puppet and starts the level,
// PuppetHit() builds the blows, and a test then drives the figure through InflictDamage() or calls
// its AI component directly. Since BeginLevel() starts the jobs, each test ends with
// JobTask_WaitAndFree().
class FigureDeath : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    void TearDown() override {
        // The player's pointer is cleared first, so that it does not outlive the puppet when the
        // game objects are removed.
        m_game->GetPlayer(0)->m_puppet = nullptr;
        m_game->RemoveAllGameObjects();
        SkinnedTestOver::TearDown();
    }
    // The gallery's kills, as the figure's death reports them.
    recorders::GalleryUnlocks m_gallery;
    // The level with the puppet at the start and the figure begun.
    qelActor* BeginLevel() {
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void. A
        // missing figure or start is reported as null, which the callers assert on.
        EXPECT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
        StartJobs(false);
        qelActor* figure = Find(FIGURE);
        qelActor* start = Find(PLAYER_START);
        if (!figure || !start) return nullptr;
        qelPlayer* player = m_game->GetPlayer(0);
        player->m_state = PLAYER_INLEVEL;
        auto* puppet = new qelPuppet;
        auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = world->wallRadius = 16.0f;
        world->height = world->baseHeight = 72.0f;
        puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        // Leaves a wide margin for whatever the puppet suffers in a run of up to 1,200 ticks.
        puppet->Health = 100000.0f;
        puppet->vOrigin = start->vOrigin;
        puppet->yaw = start->yaw;
        // The origin has to be set by now, as the region is looked up from it.
        world->FindRegionAtOrigin(puppet->vOrigin, false);
        world->LinkArea();
        player->m_puppet = puppet;
        m_puppet = puppet;
        // Two passes, so that every actor has spawned its components before the first one hears
        // that the level has begun.
        for (qelActor* actor : Actors()) actor->SpawnComponents();
        for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
        return figure;
    }
    // Returns the first actor of the type that is not stale, or null when there is none.
    static qelActor* Find(int32 type) {
        for (qelActor* actor : Actors()) {
            if (actor->Type == type && !actor->IsStale()) return actor;
        }
        return nullptr;
    }
    // A blow from the puppet, which is both source and inflictor. Fields not set here keep what
    // the empty initializer gives them; a test that needs a particle or another attacker changes
    // the result afterwards.
    qelDamageInfo PuppetHit(qelActor* figure, float hits, int32 bone, uint32 flags) const {
        qelDamageInfo info = {};
        info.inflictor = m_puppet;
        info.source = m_puppet;
        info.target = figure;
        info.hits = hits;
        info.radius = 1.0f;
        info.flags = flags;
        info.boneID = bone;
        info.extra = -1;
        return info;
    }
    static const qelEnemyAIComponent* AIOf(const qelActor* figure) {
        return static_cast<const qelEnemyAIComponent*>(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    }

    qelPuppet* m_puppet = nullptr;
};

TEST_F(FigureDeath, HitOnTheLeftForearmItClutchesTheArmThenDiesAndStaysDown) {
    qelActor* figure = BeginLevel();
    ASSERT_NE(figure, nullptr);
    const auto* modes = static_cast<const qelModeStateComponent*>(figure->m_pModeStateComponent);
    const auto* track = static_cast<const qelAnimTrackComponent*>(figure->m_pAnimTrackComponent);
    ASSERT_NE(AIOf(figure), nullptr);
    EXPECT_EQ(AIOf(figure)->m_wLeftArmWoundAnimFlags, 1) << "the packed definition";
    EXPECT_EQ(figure->Health, 60.0f) << "60 at difficulty 1";

    std::filesystem::create_directories("test-output");
    FILE* file = std::fopen("test-output/figure_death.txt", "w");
    ASSERT_NE(file, nullptr);
    const auto log = [&](int32 tick) {
        std::fprintf(file, "%d %d %d %f %d\n", tick, modes->Mode(), track->PlayingID(), figure->Health,
                     (figure->Flags & AF_DEAD) ? 1 : 0);
    };
    // Seeded just before the loop, so that the random draws start from the same state on each run.
    qelMath::SetRandomSeed(SEED);
    int32 tick = 0;
    int32 hits = 0;
    bool clutching = false;
    for (; tick < MAX_WOUND_TICKS && !clutching; tick++) {
        // No more blows once the wounded mode is on: the animation may need a further tick to
        // start, and another blow would cost health meanwhile.
        if (tick % HIT_EVERY == 0 && modes->Mode() != EAIM_WOUNDED_LEFT_ARM) {
            qelDamageInfo info = PuppetHit(figure, 10.0f, LEFT_FOREARM, DF_NORMAL);
            figure->InflictDamage(info);
            hits++;
        }
        GameTick();
        log(tick);
        // Both are required, since the mode can change at the blow itself while the animation only
        // follows in a tick.
        clutching = modes->Mode() == EAIM_WOUNDED_LEFT_ARM && track->PlayingID() == LEFT_ARM_WOUND;
    }
    ASSERT_TRUE(clutching) << "after " << hits << " hits";
    EXPECT_GT(figure->Health, 0.0f);
    // Each blow takes exactly its 10 points and nothing else hurts the figure: three blows, for
    // example, leave 30.
    EXPECT_EQ(figure->Health, 60.0f - 10.0f * static_cast<float>(hits));

    // A hit of no particular kind: the death is the normal one.
    qelDamageInfo lethal = PuppetHit(figure, 100.0f, LEFT_FOREARM, 0);
    figure->InflictDamage(lethal);
    // No tick runs between the blow and these checks, so the dead flag, the gallery's entry and
    // the death mode must be in place when InflictDamage() returns.
    EXPECT_TRUE(figure->Flags & AF_DEAD);
    EXPECT_EQ(figure->TriggerMessageID, 1);
    EXPECT_TRUE(figure->Flags & AF_TRIGGERED);
    ASSERT_EQ(m_gallery.killed.size(), 1u) << "one kill for the gallery";
    EXPECT_NE(m_gallery.killed[0].find("models/figure.skinnedmesh"), std::string::npos) << m_gallery.killed[0];
    EXPECT_EQ(modes->Mode(), EAIM_DEATH);

    bool fell = false;
    // Goes on from the wound loop's tick count, so the log's numbering has no gap or repeat. The
    // end is fixed once, on entry.
    for (int32 end = tick + CORPSE_TICKS; tick < end; tick++) {
        GameTick();
        log(tick);
        ASSERT_FALSE(figure->IsStale()) << "gone at tick " << tick;
        EXPECT_EQ(modes->Mode(), EAIM_DEATH) << tick;
        // Latched, to tell a fall that never began from one that began and was replaced by another
        // animation later.
        fell = fell || track->PlayingID() == NORMAL_DEATH;
    }
    std::fclose(file);
    JobTask_WaitAndFree();
    EXPECT_TRUE(fell) << "it falls";
    EXPECT_EQ(track->PlayingID(), NORMAL_DEATH) << "and lies there";
    EXPECT_TRUE(track->Flags() & ANF_STOPPED) << "on the last frame";
    EXPECT_TRUE(figure->Flags & AF_DEAD);
    EXPECT_LE(figure->Health, 0.0f);
}

// Difficulty 0 wounds with every hit (a threshold of 255); the side bit of
// the node picks the arm; a body node or a medium without the flags' bits
// wounds nothing.
TEST_F(FigureDeath, TheHitNodeAndTheMediumChooseTheWoundedArm) {
    // Set before the level begins, so that the figure starts under this difficulty.
    SetDifficulty(0);
    qelActor* figure = BeginLevel();
    ASSERT_NE(figure, nullptr);
    auto* ai = static_cast<qelEnemyAIComponent*>(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    auto* modes = static_cast<qelModeStateComponent*>(figure->m_pModeStateComponent);
    const struct {
        int32 node;
        int32 behavior;
        int32 mode;
        // -1 skips the animation check.
        int32 anim;
    } cases[] = {
        {LEFT_FOREARM, EAIB_NORMAL, EAIM_WOUNDED_LEFT_ARM, LEFT_ARM_WOUND},
        {RIGHT_FOREARM, EAIB_NORMAL, EAIM_WOUNDED_RIGHT_ARM, RIGHT_ARM_WOUND},
        {CHEST, EAIB_NORMAL, EAIM_IDLE, -1},
        {LEFT_FOREARM, EAIB_AIR, EAIM_IDLE, -1},
    };
    for (const auto& c : cases) {
        modes->SetMode(EAIM_IDLE);
        ai->m_eBehavior = c.behavior;
        // Eight seeds show that the outcome does not hang on a lucky draw.
        for (uint32 seed = 1; seed <= 8; seed++) {
            qelMath::SetRandomSeed(seed);
            // Back to idle before each hit; otherwise the mode left by the previous seed could
            // pass for a new wound.
            modes->SetMode(EAIM_IDLE);
            // Zero points, handed straight to the AI component, so the repeated hits test only the
            // choice of wound.
            qelDamageInfo info = PuppetHit(figure, 0.0f, c.node, DF_NORMAL);
            ai->OnDamage(&info);
            EXPECT_EQ(modes->Mode(), c.mode) << "node " << c.node << " behaviour " << c.behavior << " seed " << seed;
        }
        if (c.anim >= 0) {
            GameTick();
            EXPECT_EQ(static_cast<const qelAnimTrackComponent*>(figure->m_pAnimTrackComponent)->PlayingID(), c.anim);
        }
    }
    JobTask_WaitAndFree();
}

// Gore (damage flag 0x40) blows off the hit head or arm, by the node's type
// and side, when the figure has that model; a body hole needs the fast
// particle's 35 % chance; bone 0 and models of -1 leave the normal death.
TEST_F(FigureDeath, TheHitNodeChoosesTheGoryDeath) {
    qelActor* figure = BeginLevel();
    ASSERT_NE(figure, nullptr);
    auto* ai = static_cast<qelEnemyAIComponent*>(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    constexpr int32 HEAD = 4;
    constexpr int32 NECK = 3;
    // The chest row carries the gore flag and a model yet expects the normal death, because no
    // particle comes with the hit.
    const struct {
        int32 node;
        uint32 flags;
        int8 model;
        int32 expected;
    } cases[] = {
        {HEAD, 0x40, 1, EAIM_DEATH_HEAD_BLOWN_OFF},  {NECK, 0x40, 1, EAIM_DEATH_HEAD_BLOWN_OFF},
        {HEAD, 0x40, -1, EAIM_DEATH},                {HEAD, DF_NORMAL, 1, EAIM_DEATH},
        {LEFT_FOREARM, 0x40, 1, EAIM_DEATH_LEFT_ARM_BLOWN_OFF},
        {RIGHT_FOREARM, 0x40, 1, EAIM_DEATH_RIGHT_ARM_BLOWN_OFF},
        {RIGHT_FOREARM, 0x40, -1, EAIM_DEATH},       {CHEST, 0x40, 1, EAIM_DEATH},
        {0, 0x40, 1, EAIM_DEATH},
    };
    for (const auto& c : cases) {
        // All four models get the same value, so within a row only the node and the flags decide.
        ai->m_headBlownOffDeathModel = ai->m_leftArmBlownOffDeathModel = c.model;
        ai->m_rightArmBlownOffDeathModel = ai->m_bodyHoleDeathModel = c.model;
        // Reset for each row, so that every choice starts from the same remembered flags.
        ai->m_dwLastDamageFlags = DF_NORMAL;
        const qelDamageInfo info = PuppetHit(figure, 1.0f, c.node, c.flags);
        EXPECT_EQ(ai->ChooseDeathMode(&info), c.expected) << "node " << c.node << " flags " << c.flags;
    }

    ai->m_headBlownOffDeathModel = ai->m_bodyHoleDeathModel = 1;
    auto* particle = new qelParticle;
    for (const int32 node : {HEAD, CHEST}) {
        // One speed on either side of the 20480 limit tested below.
        for (const float speed : {20000.0f, 30000.0f}) {
            particle->m_velocity = qelVec3(0.0f, speed, 0.0f);
            int32 special = 0;
            constexpr int32 HITS = 400;
            for (int32 seed = 1; seed <= HITS; seed++) {
                qelMath::SetRandomSeed(static_cast<uint32>(seed));
                // Without the gore flag, so a special death can only come from the particle.
                qelDamageInfo info = PuppetHit(figure, 1.0f, node, DF_NORMAL);
                info.particle = particle;
                if (ai->ChooseDeathMode(&info) != EAIM_DEATH) special++;
            }
            if (speed < 20480.0f) {
                EXPECT_EQ(special, 0) << "node " << node << ": not fast enough";
            } else {
                // The bounds are 100 and 180 of 400 tries, around the 140 that a 35 % chance
                // predicts. Fixed seeds make the count repeatable.
                EXPECT_GT(special, HITS * 25 / 100) << "node " << node;
                EXPECT_LT(special, HITS * 45 / 100) << "node " << node;
            }
        }
    }
    JobTask_WaitAndFree();
}

// Only player 0's own blows count toward the gallery.
TEST_F(FigureDeath, AKillByAnotherActorIsNotCounted) {
    qelActor* figure = BeginLevel();
    ASSERT_NE(figure, nullptr);
    auto* other = new qelActor;
    other->Type = 3001;
    // Far more than the figure's health, so one blow kills.
    qelDamageInfo info = PuppetHit(figure, 1000.0f, CHEST, 0);
    // Both roles pass to the other actor while the puppet stays in the level, so the kill goes
    // uncounted because of who struck, not for want of a player.
    info.source = info.inflictor = other;
    figure->InflictDamage(info);
    EXPECT_TRUE(figure->Flags & AF_DEAD);
    EXPECT_TRUE(m_gallery.killed.empty());
    JobTask_WaitAndFree();
}

}  // namespace figureDeathTest
