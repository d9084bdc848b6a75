// The animation track on files written by the animation writer: playback
// speed and wrapping, blends and their curve, the blend chain and the pool,
// frame actions, game speed, root motion without a region and saves.

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "math/random.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace animTrackTest {

class AnimTrack : public SkinnedTest {
protected:
    void SetUp() override {
        SkinnedTest::SetUp();
        m_mesh = WriteMesh(ThreeNodes(), "models/three.skinnedmesh");
    }
    // Animations 0 (idle), 1 and 2 over three nodes, 10 frames each.
    qelActor* Figure(std::vector<anim_s> anims = {}, qelActor* actor = nullptr) {
        if (anims.empty()) {
            for (int32 id : {0, 1, 2}) anims.push_back(MakeAnim({id, 10, 15.0f, 3}));
        }
        return MakeActor(m_mesh, WriteAnims(anims, "anims/track" + std::to_string(m_files++) + ".anim"), false,
                         qelVec3(0, 0, 0), actor);
    }
    void Ticks(int32 count) {
        for (int32 i = 0; i < count; i++) GameTick();
    }

    std::string m_mesh;
    int32 m_files = 0;
};

TEST_F(AnimTrack, SpeedFourOnTenFramesWrapsOnTheThirtySeventhTick) {
    for (const bool loop : {false, true}) {
        qelActor* actor = Figure();
        qelAnimTrackComponent* track = Track(actor);
        track->Set(1, 4.0f, loop ? ANF_LOOP : 0);
        Ticks(36);
        EXPECT_EQ(track->MainTrack().frame, 9.0f) << loop;
        EXPECT_FALSE(track->CycleCompleted()) << loop;
        Ticks(1);
        EXPECT_EQ(track->MainTrack().frame, 0.25f) << loop;
        EXPECT_EQ(track->MainTrack().loopCount, 1) << loop;
        EXPECT_TRUE(track->CycleCompleted()) << loop;
        EXPECT_EQ(track->Stopped(), !loop) << "a non-looping track stops after its first pass";
        const float frame = track->MainTrack().frame;
        Ticks(1);
        EXPECT_EQ(track->MainTrack().frame, loop ? frame + 0.25f : frame) << "a stopped track does not advance";
        // ceil(frame) / frame count, set each advancing tick.
        EXPECT_FLOAT_EQ(track->TrackTime(), loop ? 0.1f : 0.1f);
        actor->Remove();
    }
}

TEST_F(AnimTrack, TheBlendWeightFollowsItsCurveAndTheBlendEndsOnTheLastTick) {
    // Tangent pairs (start d, end c): the curve d b + (3 - 2d - c) b^2 + (c + d - 2) b^3.
    const float tangents[2][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& pair : tangents) {
        anim_s blended = MakeAnim({1, 10, 15.0f, 3});
        blended.blendStartSlope = pair[0];
        blended.blendEndSlope = pair[1];
        qelActor* actor = Figure({MakeAnim({0, 10, 15.0f, 3}), blended});
        qelAnimTrackComponent* track = Track(actor);
        track->Blend(1, 0.0f, 4.0f, ANF_LOOP);
        ASSERT_TRUE(track->Blending());
        for (int32 tick = 1; tick <= 4; tick++) {
            Ticks(1);
            const float b = tick / 4.0f, d = pair[0], c = pair[1];
            const float expected = d * b + (3 - 2 * d - c) * b * b + (c + d - 2) * b * b * b;
            EXPECT_FLOAT_EQ(track->MainTrack().blendFraction, b) << tick;
            EXPECT_NEAR(track->MainTrack().blendWeight, expected, 1e-6f) << tick;
            EXPECT_EQ(track->Blending(), tick < 4) << "cleared on the fourth tick, " << tick;
        }
        actor->Remove();
    }
    // Blend time 0: the animation's blend-in x 4 (blend-in 3 in the file).
    anim_s slow = MakeAnim({1, 10, 15.0f, 3});
    slow.blendIn = 3.0f;
    qelActor* actor = Figure({MakeAnim({0, 10, 15.0f, 3}), slow});
    Track(actor)->Blend(1, 0.0f, 0.0f, ANF_LOOP);
    EXPECT_EQ(Track(actor)->MainTrack().blendTime, 12.0f);
}

TEST_F(AnimTrack, TheChainLosesALinkATickAndPoolTracksAreReused) {
    qelActor* actor = Figure();
    qelAnimTrackComponent* track = Track(actor);
    track->Blend(1, 0.0f, 2.0f, ANF_LOOP);
    track->Blend(2, 0.0f, 2.0f, ANF_LOOP);
    ASSERT_EQ(track->TrackPool().Length(), 2u);
    const qelAnimTrack* first = track->MainTrack().m_pBlendingFromTrack.Get();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->m_pBlendingFromTrack.Get(), nullptr) << "a chain of two links";
    EXPECT_EQ(first->animation->id, 1);
    const qelAnimTrack* second = first->m_pBlendingFromTrack.Get();
    Ticks(2);  // both links are blended fully in
    EXPECT_EQ(track->MainTrack().m_pBlendingFromTrack.Get(), first);
    Ticks(1);
    EXPECT_EQ(track->MainTrack().m_pBlendingFromTrack.Get(), second) << "the nearest link dropped";
    Ticks(1);
    EXPECT_EQ(track->MainTrack().m_pBlendingFromTrack.Get(), nullptr);
    // Both pool tracks are free again: new blends take them, the pool does not grow.
    track->Blend(0, 0.0f, 2.0f, ANF_LOOP);
    track->Blend(1, 0.0f, 2.0f, ANF_LOOP);
    EXPECT_EQ(track->TrackPool().Length(), 2u);
    track->Blend(2, 0.0f, 2.0f, ANF_LOOP);
    EXPECT_EQ(track->TrackPool().Length(), 3u);
}

TEST_F(AnimTrack, RestartsInterruptsAndMissingIds) {
    qelActor* actor = Figure();
    qelAnimTrackComponent* track = Track(actor);
    track->Set(1, 4.0f, ANF_LOOP);
    Ticks(3);
    // The same animation with the same flags goes on.
    track->Blend(1, 4.0f, 4.0f, ANF_LOOP);
    EXPECT_EQ(track->MainTrack().frame, 0.75f);
    EXPECT_FALSE(track->Blending());
    // Other flags restart it as a blend from a copy of itself.
    track->Blend(1, 4.0f, 4.0f, ANF_LOOP | ANF_PAUSED);
    EXPECT_EQ(track->MainTrack().frame, 0.0f);
    EXPECT_TRUE(track->Blending());
    ASSERT_NE(track->MainTrack().m_pBlendingFromTrack.Get(), nullptr);
    EXPECT_EQ(track->MainTrack().m_pBlendingFromTrack->frame, 0.75f);
    EXPECT_EQ(track->PrevFlags(), ANF_LOOP);

    // No interrupt while running: Blend is ignored, Set always restarts.
    track->Set(1, 4.0f, ANF_LOOP | ANF_NOINTERRUPT);
    Ticks(1);
    track->Blend(2, 0.0f, 4.0f, ANF_LOOP);
    EXPECT_EQ(track->PlayingID(), 1);
    track->Set(2, 0.0f, ANF_LOOP);
    EXPECT_EQ(track->PlayingID(), 2);
    EXPECT_TRUE(track->IsPlaying(2));

    // A missing id says "done"; a negative one changes nothing.
    EXPECT_FALSE(track->CycleCompleted());
    track->Set(-1, 0.0f, 0);
    EXPECT_FALSE(track->CycleCompleted());
    track->Set(99, 0.0f, 0);
    EXPECT_TRUE(track->CycleCompleted());
    EXPECT_EQ(track->PlayingID(), 2);
    EXPECT_FALSE(track->CheckAnimID(99));
    EXPECT_TRUE(track->CheckAnimID(2));
}

TEST_F(AnimTrack, AnimationsSharingAnIdArePickedAtRandomWithEqualWeight) {
    qelActor* actor = Figure({MakeAnim({0, 10, 15, 3}), MakeAnim({5, 10, 15, 3}), MakeAnim({5, 20, 15, 3}),
                              MakeAnim({6, 10, 15, 3})});
    qelMath::SetRandomSeed(1234);
    int32 counts[2] = {0, 0};
    for (int32 i = 0; i < 400; i++) {
        const anim_s* anim = Track(actor)->FindAnim(5);
        ASSERT_NE(anim, nullptr);
        ASSERT_EQ(anim->id, 5);
        counts[anim->numFrames == 20 ? 1 : 0]++;
    }
    EXPECT_GT(counts[0], 140);
    EXPECT_GT(counts[1], 140);
    EXPECT_EQ(Track(actor)->FindAnim(4), nullptr);
    EXPECT_EQ(Track(actor)->FindAnim(6)->id, 6);
}

TEST_F(AnimTrack, AHiddenOwnerIsFrozen) {
    anim_s anim = MakeAnim({1, 10, 15, 3});
    anim.actions.Push(Action(1, 30));
    qelActor* actor = Figure({anim});
    qelAnimTrackComponent* track = Track(actor);
    track->Set(1, 1.0f, ANF_LOOP);
    actor->Flags |= AF_HIDDEN;
    Ticks(3);
    EXPECT_EQ(track->MainTrack().frame, 0.0f);
    EXPECT_EQ(track->PlayTime(), 0.0f);
    EXPECT_EQ(qelActionEvent::Recorded().Length(), 0u);
    actor->Flags &= ~AF_HIDDEN;
    Ticks(1);
    EXPECT_EQ(track->MainTrack().frame, 1.0f);
    EXPECT_FLOAT_EQ(track->PlayTime(), 0.016666668f);
    EXPECT_EQ(qelActionEvent::Recorded().Length(), 1u);
}

TEST_F(AnimTrack, FrameActionsRunOncePerWholeFrameReachedAndAgainAfterAWrap) {
    anim_s anim = MakeAnim({1, 6, 15, 3});
    anim.actions.Push(Action(2, 30, 1.0f));
    anim.actions.Push(Action(3, 30, 2.0f));
    anim.actions.Push(Action(3, 31, 3.0f));
    qelActor* actor = Figure({anim});
    qelAnimTrackComponent* track = Track(actor);
    const auto ran = [] {
        std::vector<float> args;
        for (const actionEventRecord_t& record : qelActionEvent::Recorded()) args.push_back(record.args[0]);
        qelActionEvent::Recorded().Clear();
        return args;
    };
    // Speed 1 gives 60 frames per second: one whole frame a tick.
    track->Set(1, 1.0f, ANF_LOOP);
    Ticks(1);
    EXPECT_EQ(ran(), std::vector<float>{});
    Ticks(1);
    EXPECT_EQ(ran(), std::vector<float>{1.0f});
    Ticks(1);
    EXPECT_EQ(ran(), (std::vector<float>{2.0f, 3.0f})) << "in file order";
    const qelArray<actionEventRecord_t>& records = qelActionEvent::Recorded();
    Ticks(3);  // frames 4, 5, then the wrap to 1
    EXPECT_EQ(ran(), std::vector<float>{});
    Ticks(1);
    EXPECT_EQ(ran(), std::vector<float>{1.0f}) << "again after the wrap";
    (void)records;

    // Above 60 frames per second whole frames are passed over: frame 3's actions never run.
    track->Set(1, 0.5f, ANF_LOOP);
    Ticks(2);  // frames 2 and 4
    EXPECT_EQ(ran(), std::vector<float>{1.0f});

    // Sent to its end, only the region events (6 and 7) run, whatever their frame.
    anim_s regions = MakeAnim({1, 6, 15, 3});
    regions.actions.Push(Action(0, 6, 10.0f));
    regions.actions.Push(Action(5, 30, 11.0f));
    regions.actions.Push(Action(2, 7, 12.0f));
    qelActor* other = Figure({regions});
    Track(other)->Set(1, 0.0f, 0);
    Track(other)->SetLastFrame(false);
    EXPECT_EQ(ran(), std::vector<float>{});
    EXPECT_EQ(Track(other)->MainTrack().frame, 5.0f);
    EXPECT_TRUE(Track(other)->Stopped());
    Track(other)->SetLastFrame(true);
    EXPECT_EQ(ran(), (std::vector<float>{10.0f, 12.0f}));
}

// A mod's animation may run at any finite rate, played at its own by
// LoadAnimSet: a very negative one runs the frame down without end, and the
// frame actions must still find no frame rather than convert it.
TEST_F(AnimTrack, AVeryNegativeFrameRateRunsNoActionsAndKeepsTicking) {
    anim_s anim = MakeAnim({1, 6, -1.0e30f, 3});
    anim.actions.Push(Action(0, 30, 1.0f));
    anim.actions.Push(Action(5, 30, 2.0f));
    qelActor* actor = Figure({anim});
    ASSERT_EQ(Track(actor)->MainTrack().frameRate, -1.0e30f) << "started at the file's own rate";
    Ticks(4);
    EXPECT_LT(Track(actor)->MainTrack().frame, -1.0e27f);
    EXPECT_EQ(qelActionEvent::Recorded().Length(), 0u);
    EXPECT_EQ(Track(actor)->CurrentFrame(), -2) << "the lowest frame that holds no action";
}

TEST_F(AnimTrack, APuppetOrAPlayerWeaponAnimatesAtFullSpeedUnlessTheGameIsOver) {
    struct Case {
        const char* what;
        qelActor* (*make)();
    };
    const Case cases[] = {
        {"a puppet", [] { return static_cast<qelActor*>(new qelPuppet); }},
        {"a player weapon", [] { return static_cast<qelActor*>(new qelPlayerWeapon); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_game->m_gameSpeedScale = 0.5f;
        m_game->m_gameOver = false;
        qelActor* player = Figure({}, c.make());
        // The test drives the track itself; a puppet's modes would choose
        // their own animation.
        if (player->m_pModeStateComponent) player->EnableComponent("qelModeStateComponent", false);
        // Only a player's current weapon ticks its components.
        auto* weapon = player->IsKindOf(qelPlayerWeapon::s_runtimeClass) ? static_cast<qelPlayerWeapon*>(player) : nullptr;
        if (weapon) m_game->m_players[0].SetWeaponActor(weapon);
        qelActor* other = Figure();
        Track(player)->Set(1, 4.0f, ANF_LOOP);
        Track(other)->Set(1, 4.0f, ANF_LOOP);
        Ticks(1);
        EXPECT_EQ(Track(player)->MainTrack().frame, 0.25f);
        EXPECT_EQ(Track(other)->MainTrack().frame, 0.125f);
        m_game->m_gameOver = true;
        Ticks(1);
        EXPECT_EQ(Track(player)->MainTrack().frame, 0.375f);
        if (weapon) m_game->m_players[0].SetWeaponActor(nullptr);
        player->Remove();
        other->Remove();
        Ticks(1);
    }
}

TEST_F(AnimTrack, AnAnimationWithoutFramesPlaysAsNoneAndBadSpeedsKeepTheRate) {
    qelActor* actor = Figure({MakeAnim({0, 10, 15, 3}), MakeAnim({1, 0, 15, 3})});
    qelAnimTrackComponent* track = Track(actor);
    track->Set(1, 0.0f, ANF_LOOP);
    EXPECT_EQ(track->MainTrack().animation, nullptr);
    EXPECT_EQ(track->PlayingID(), -1);
    Ticks(2);
    EXPECT_EQ(track->MainTrack().frame, 0.0f);
    track->Set(0, 0.0f, ANF_LOOP);
    track->ChangeSpeed(2.0f);
    EXPECT_EQ(track->MainTrack().frameRate, 30.0f);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        track->ChangeSpeed(2.0f);
        track->ChangeSpeed(bad);
        EXPECT_EQ(track->MainTrack().frameRate, 15.0f) << bad;
    }
}

// ---------------------------------------------------------------------------
// Root motion without a region

TEST_F(AnimTrack, RootMotionWithoutARegionIsAddedToTheOriginTurnedByTheYawAndScaled) {
    qelActor* actor = Figure({}, nullptr);
    actor->vScale = qelVec3(2, 2, 2);
    actor->yaw = 0.5f;
    // The pose of the spawn counts for the first tick; the render set takes
    // the scale a tick after the pose does.
    for (int i = 0; i < 3; i++) GameTick();
    actor->vOrigin = qelVec3(100, 50, 7);
    qelAnimTrackComponent* track = Track(actor);
    track->Set(1, 4.0f, ANF_LOOP | ANF_ROOTMOTION);
    GameTick();
    // Node 0 moves by (1, 2, 0.5) a frame in the file: (0.25, 0.5) in a quarter frame.
    const float theta = qelAngle::Wrap(0.5f + 3.14159265f);
    const float x = std::cos(theta) * 0.25f + std::sin(theta) * 0.5f;
    const float y = -std::sin(theta) * 0.25f + std::cos(theta) * 0.5f;
    // The scale is the render set's row lengths, taken with the fast inverse
    // square root (within 0.2%).
    EXPECT_NEAR(actor->vOrigin.x, 100 + 2 * x, 0.004f);
    EXPECT_NEAR(actor->vOrigin.y, 50 + 2 * y, 0.004f);
    EXPECT_EQ(actor->vOrigin.z, 7.0f) << "the vertical part is dropped";
    // The root's yaw rises by 0.01 a frame: the owner turns by previous minus new.
    EXPECT_NEAR(actor->yaw, 0.5f - 0.0025f, 1e-6f);

    // No accumulation: nothing moves the owner without a movement component.
    track->Set(1, 4.0f, ANF_LOOP | ANF_ROOTMOTION | ANF_NOACCUMULATION);
    const qelVec3 before = actor->vOrigin;
    GameTick();
    EXPECT_EQ(actor->vOrigin, before);
}

TEST_F(AnimTrack, TheHeightOffsetFollowsTheRootAndStaysAboveTheFloor) {
    qelActor* actor = MakeActor(m_mesh, WriteAnims({MakeAnim({1, 10, 15, 3})}, "anims/height.anim"), true);
    auto* world = static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
    world->height = 20.0f;
    world->currentHeightOffset = 3.0f;
    qelAnimTrackComponent* track = Track(actor);
    track->Set(1, 4.0f, ANF_LOOP | ANF_ROOTMOTION);
    GameTick();
    // Node 0's z at frame 0.25 is 0.125; the scale is 1.
    // The z scale of the render set (1), to the fast inverse square root's 0.2%.
    EXPECT_NEAR(world->heightOffset, 0.125f + 3.0f - 10.0f, 0.00025f);
    world->m_flags |= WCF_TRACK_GROUND;
    actor->vOrigin.z = 2.0f;
    world->floorHeight = 0.0f;
    GameTick();
    EXPECT_NEAR(world->heightOffset, -2.0f, 1e-5f) << "raised so that the feet stay on the floor";
}

TEST_F(AnimTrack, PrintInfoWritesTheStateThenTheBaseLines) {
    qelActor* actor = Figure();
    qelAnimTrackComponent* track = Track(actor);
    track->Set(2, 4.0f, ANF_LOOP);
    GameTick();
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    track->PrintInfo(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    EXPECT_EQ(text,
              "------------Anim State-------------\nanimID = 2\nflags = 2\nprevFlags = 0\ncurrentFrame = -1\n"
              "playTime = 0.016667\ntrackTime = 0.100000\n\n**** qelAnimTrackComponent ****\nactive = 1\n");
}

}  // namespace animTrackTest
