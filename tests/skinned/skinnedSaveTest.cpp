// Both components through a save of the object list: the same bytes again
// after loading, a blending track restored fully blended in, and damaged or
// changed records that fail the load or restore no animation.

#include "core/blockArchive.h"
#include "game/saves/saveManager.h"
#include "skinned/skinnedTestSupport.h"
#include "support/recordingSystem.h"

using namespace skinnedtest;

namespace skinnedSaveTest {

std::string Bytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

qelBlockArchive SaveList() {
    qelBlockArchive save(qelBlockArchive::NEW);
    qelSaveManager::WriteGameObjects(save);
    return save;
}

class SkinnedSave : public SkinnedTest {
protected:
    void SetUp() override {
        SkinnedTest::SetUp();
        m_mesh = WriteMesh(TwentyNodes(), "models/saved.skinnedmesh");
        m_anims = WriteAnims({MakeAnim({0, 10, 15, 20}), MakeAnim({1, 24, 24, 20})}, "anims/saved.anim");
    }
    // The list read back into an emptied game; the one restored actor.
    qelActor* Reload(const qelBlockArchive& save, bool expectLoaded = true) {
        m_game->RemoveAllGameObjects();
        qelBlockArchive reading(save);
        EXPECT_EQ(g_pSaveManager->ReadGameObjects(reading), expectLoaded);
        qActorIterator it;
        qelActor* actor = it.GetNext();
        if (actor) actor->SpawnComponents();
        return actor;
    }

    std::string m_mesh;
    std::string m_anims;
};

TEST_F(SkinnedSave, BothComponentsRoundTripToTheSameBytes) {
    qelActor* actor = MakeActor(m_mesh, m_anims, true, qelVec3(3, 4, 5));
    qelRenderMeshComponent* render = Render(actor);
    Track(actor)->Blend(1, 2.0f, 2.0f, ANF_LOOP | ANF_ROOTMOTION);
    render->AddAttachedMesh(m_mesh.c_str());
    render->SetAttachedMeshVisibility(0, true);
    render->SetRotationOffset(2, 0.5f, 0, 0, 1);
    render->SetScale(3, qelVec3(2, 2, 2));
    render->CanFlinch() = true;
    render->Flags() |= RMCF_HEADTRACK | RMCF_WAGGLE;
    render->HeadTrackPos() = qelVec3(50, 60, 0);
    render->ToggleHotPoint(5, true);
    for (int i = 0; i < 5; i++) GameTick();
    render->Flinch(2, qelVec3(10, 0, 0), qelVec3(0, 1, 0));
    GameTick();
    ASSERT_FALSE(Track(actor)->Blending());
    const qelBlockArchive first = SaveList();

    qelActor* restored = Reload(first);
    ASSERT_NE(restored, nullptr);
    qelRenderMeshComponent* again = Render(restored);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->Mesh(), nullptr);
    EXPECT_EQ(again->AnimTrack(), Track(restored));
    EXPECT_EQ(Track(restored)->PlayingID(), 1);
    EXPECT_EQ(again->NodeOverrides()[3].scale, qelVec3(1, 1, 1)) << "scales are not saved";
    EXPECT_EQ(again->AttachedMeshes().Length(), 1u);
    EXPECT_TRUE(again->AttachedMeshes()[0].visible);
    EXPECT_EQ(again->FlinchChain()[1], 1);
    restored->Flags &= ~AF_DESERIALIZED;
    EXPECT_EQ(Bytes(SaveList()), Bytes(first));
    // The compute set was restored from the render set: the next tick's copy keeps the pose.
    EXPECT_EQ(again->ComputeSet().nodeMatrices[4], again->RenderSet().nodeMatrices[4]);
    GameTick();
}

TEST_F(SkinnedSave, ABlendingTrackLoadsFullyBlendedIn) {
    qelActor* actor = MakeActor(m_mesh, m_anims, true);
    Track(actor)->Blend(1, 0.0f, 8.0f, ANF_LOOP);
    GameTick();
    ASSERT_TRUE(Track(actor)->Blending());
    qelActor* restored = Reload(SaveList());
    ASSERT_NE(restored, nullptr);
    qelAnimTrackComponent* track = Track(restored);
    EXPECT_FALSE(track->Blending());
    EXPECT_EQ(track->PrevFlags() & ANF_BLEND, 0);
    EXPECT_EQ(track->MainTrack().blendWeight, 1.0f);
    EXPECT_EQ(track->MainTrack().blendFraction, 1.0f);
    EXPECT_EQ(track->MainTrack().m_pBlendingFromTrack.Get(), nullptr);
    EXPECT_EQ(track->MainTrack().frameCount, 24);
    GameTick();
}

TEST_F(SkinnedSave, ChangedFilesAndDamagedRecords) {
    // Saved without any animation: an empty name and index -1, restored as none.
    qelActor* bare = MakeActor(m_mesh, "", true);
    ASSERT_EQ(Track(bare)->AnimBlock(), nullptr);
    qelActor* restored = Reload(SaveList());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(Track(restored)->PlayingID(), -1);
    GameTick();

    // The animation file now holds one animation: the stored index 1 restores none.
    qelActor* actor = MakeActor(m_mesh, m_anims, true);
    Track(actor)->Set(1, 0.0f, ANF_LOOP);
    GameTick();
    const qelBlockArchive save = SaveList();
    m_game->RemoveAllGameObjects();
    qelAnimManager::Shutdown();
    WriteAnims({MakeAnim({0, 10, 15, 20})}, "anims/saved.anim");
    restored = Reload(save);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(Track(restored)->MainTrack().animation, nullptr);
    EXPECT_EQ(Track(restored)->PlayingID(), -1);
    for (int i = 0; i < 3; i++) GameTick();

    // The mesh file now has three nodes: the saved node records do not fit it.
    m_game->RemoveAllGameObjects();
    WriteMesh(ThreeNodes(), "models/saved.skinnedmesh");
    RecordingSystem warnings;
    EXPECT_EQ(Reload(save, false), nullptr);
    ASSERT_FALSE(warnings.Warnings().empty());
    EXPECT_NE(warnings.Warnings().back().find("node records unlike the mesh"), std::string::npos);
}

// Saves can be edited: a track whose rate or frame is not a finite number
// fails the load instead of playing it.
TEST_F(SkinnedSave, ANonFiniteRateOrFrameFailsTheLoad) {
    for (const bool rate : {true, false}) {
        SCOPED_TRACE(rate ? "rate" : "frame");
        qelActor* actor = MakeActor(m_mesh, m_anims, true);
        Track(actor)->Set(1, 0.0f, ANF_LOOP);
        (rate ? Track(actor)->MainTrack().frameRate : Track(actor)->MainTrack().frame) = NAN;
        const qelBlockArchive save = SaveList();
        RecordingSystem warnings;
        EXPECT_EQ(Reload(save, false), nullptr);
        ASSERT_FALSE(warnings.Warnings().empty());
        EXPECT_NE(warnings.Warnings().back().find("not a finite number"), std::string::npos)
            << warnings.Warnings().back();
        m_game->RemoveAllGameObjects();
    }
}

}  // namespace skinnedSaveTest
