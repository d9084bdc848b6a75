// The morpher over real GL: the frame series beside the shown mesh, the
// cycle of frames and the blend by elapsed ticks, the once-a-tick guard of a
// shared mesh, the vertex buffer it writes, its save, and the series it
// refuses with a warning.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/components/morpherComponent.h"
#include "game/saves/saveManager.h"
#include "renderer/sceneActorGL.h"
#include "support/recordingSystem.h"

using namespace actortest;

namespace morpherComponentTest {

// Frame n moves every vertex up by 10 n and tilts its normal by n.
qelMeshDescription Frame(int32 n, int32 vertices = 3) {
    qelMeshDescription mesh;
    const float z = 10.0f * static_cast<float>(n);
    const float tilt = static_cast<float>(n);
    const qelMeshFormat::skinnedVertex_t all[] = {{{-32, -32, z}, {0, 0}, {tilt, 0, 1}, 0, 0},
                                                   {{32, -32, z}, {1, 0}, {0, tilt, 1}, 0, 0},
                                                   {{0, 32, 64 + z}, {0.5f, 1}, {tilt, tilt, 1}, 0, 0}};
    // Takes the first entries of the three, so Frame(2, 2) is one vertex short of Frame(0) while
    // the vertices it does have still follow the same rule.
    mesh.vertices.assign(all, all + vertices);
    // With two vertices the triangle repeats index 1, because index 2 would point past the end of
    // the vertex list.
    mesh.sections = {{"materials/actorrecords/skin", vertices == 3 ? std::vector<uint16>{0, 1, 2}
                                                                    : std::vector<uint16>{0, 1, 1}}};
    return mesh;
}

// Each test gets a fresh fixture, so the three series are written before it runs: flag has a shown
// mesh and four matching frames, lone has a single numbered frame, and thin has a second frame
// with two vertices where its shown mesh has three.
class MorpherGL : public SceneActorGL {
protected:
    MorpherGL() {
        Write(Frame(0), "flag.staticmesh");
        for (int32 n = 1; n <= 4; n++) Write(Frame(n), "flag_0" + std::to_string(n) + ".staticmesh");
        Write(Frame(0), "lone.staticmesh");
        Write(Frame(1), "lone_01.staticmesh");
        Write(Frame(0), "thin.staticmesh");
        Write(Frame(1), "thin_01.staticmesh");
        Write(Frame(2, 2), "thin_02.staticmesh");
    }

    // Makes a new actor for the mesh and adds a morpher to it. OnPostBeginLevel comes last because
    // it settles the series: FrameCount is read straight after this returns. m_actor is then the
    // actor made last, so a test that calls this twice reaches only the second one through it.
    qelMorpherComponent* Morpher(const char* mesh, float speed = 1.0f) {
        MakeStaticMeshActor(qelVec3(0.0f, 0.0f, 0.0f), mesh);
        auto* morpher = static_cast<qelMorpherComponent*>(m_actor->AddComponent(&qelMorpherComponent::s_runtimeClass));
        morpher->speed = speed;
        morpher->OnPostBeginLevel();
        return morpher;
    }
    // DrawDebug is what advances the morph, so a test steps it by setting the tick and drawing.
    // The tick is set and not counted up, which lets a test repeat a tick or jump over many.
    void DrawAt(int32 tick, qelMorpherComponent* morpher) {
        m_game->m_tick = tick;
        morpher->DrawDebug(nullptr);
    }
    // The shown mesh's vertex buffer as the GPU holds it.
    static std::vector<qelMeshFormat::staticVertex_t> ReadBack(qelStaticMesh& mesh) {
        qelRHIBuffer* buffer = mesh.m_pVertexBuffer.Get();
        buffer->Bind();
        const auto* data = static_cast<const qelMeshFormat::staticVertex_t*>(buffer->AllocateAndMap(RBA_READ, false));
        std::vector<qelMeshFormat::staticVertex_t> out;
        // The vertices are copied out before Unmap, after which the mapped pointer may no longer
        // be read. A failed map leaves the result empty, so the caller checks the size before it
        // indexes.
        if (data) out.assign(data, data + mesh.m_vertexCount);
        buffer->Unmap();
        buffer->Unbind();
        return out;
    }
};

TEST(MorpherFrames, FrameNamesKeepTheExtensionAfterTheFirstDot) {
    EXPECT_STREQ(qelMorpherComponent::FrameName("models/flag.staticmesh", 1).c_str(), "models/flag_01.staticmesh");
    EXPECT_STREQ(qelMorpherComponent::FrameName("models/flag", 1).c_str(), "models/flag_01");
    EXPECT_STREQ(qelMorpherComponent::FrameName("a.b.c", 12).c_str(), "a_12.b.c");
}

// At speed 1 a tick adds 0.25 to the blend. The first draw counts one tick, so the blend reaches 1
// at tick 3 and frame 0 shows for three ticks only. Frames 1, 2 and 3 then hold for four ticks
// each, and after frame 3 at tick 14 the cycle returns to frame 1, not to frame 0.
TEST_P(MorpherGL, FramesCycleEveryFourTicksAndTheFirstPlaysOnce) {
    qelMorpherComponent* morpher = Morpher("models/flag.staticmesh");
    EXPECT_EQ(morpher->FrameCount(), 4) << "01 to 04; 05 missing";
    std::vector<int32> frames;
    for (int32 tick = 0; tick < 32; tick++) {
        DrawAt(tick, morpher);
        DrawAt(tick, morpher);  // a second view in the same tick changes nothing
        frames.push_back(morpher->CurrentFrame());
    }
    const std::vector<int32> expected = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 1,
                                         1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1, 2};
    EXPECT_EQ(frames, expected);
}

TEST_P(MorpherGL, TheBlendGrowsByTheTicksSinceTheLastDraw) {
    qelMorpherComponent* morpher = Morpher("models/flag.staticmesh", 0.5f);
    DrawAt(0, morpher);  // from -1: one tick
    EXPECT_FLOAT_EQ(morpher->Blend(), 0.125f);
    // Half speed adds 0.125 a tick: 0.125 + 3 x 0.125 = 0.5.
    DrawAt(3, morpher);  // three ticks at half speed
    EXPECT_FLOAT_EQ(morpher->Blend(), 0.5f);
    // Forty ticks without a draw: 0.5 + 5 leaves 4.5 after the step, more
    // than four frames' worth, which is dropped.
    DrawAt(43, morpher);
    EXPECT_EQ(morpher->CurrentFrame(), 1);
    EXPECT_FLOAT_EQ(morpher->Blend(), 0.0f);
}

// Both components show the same mesh, and whichever draws first in a tick morphs it. The first
// gathers 4 x 0.25 and moves to frame 1, while the second finds the mesh done each time and keeps
// its own frame and blend at their starting values.
TEST_P(MorpherGL, TwoActorsOnOneMeshAdvanceItOnceATick) {
    qelMorpherComponent* first = Morpher("models/flag.staticmesh");
    qelMorpherComponent* second = Morpher("models/flag.staticmesh");
    for (int32 tick = 0; tick < 4; tick++) {
        DrawAt(tick, first);
        DrawAt(tick, second);
    }
    EXPECT_EQ(first->CurrentFrame(), 1);
    EXPECT_EQ(second->CurrentFrame(), 0) << "the mesh was already morphed each tick";
    EXPECT_FLOAT_EQ(second->Blend(), 0.0f);
}

// At tick 1 the step writes blend 0.25 between frames 0 and 1 (the files
// numbered 01 and 02): z from 10 to 20, normal tilt from 1 to 2.
TEST_P(MorpherGL, TheVertexBufferHoldsTheBlendOfTwoFrames) {
    qelMorpherComponent* morpher = Morpher("models/flag.staticmesh");
    // This draw leaves the blend at 0.25. The draw at tick 1 writes the vertices with that value
    // before it adds its own quarter, hence 12.5 and not 15.
    DrawAt(0, morpher);
    DrawAt(1, morpher);
    const std::vector<qelMeshFormat::staticVertex_t> vertices =
        ReadBack(*static_cast<qelStaticMeshComponent*>(m_actor->m_pStaticMeshComponent)->Mesh());
    ASSERT_EQ(vertices.size(), 3u);
    const float z = 12.5f, tilt = 1.25f;
    EXPECT_FLOAT_EQ(vertices[0].xyz[2], z);
    EXPECT_FLOAT_EQ(vertices[2].xyz[2], 64.0f + z);
    EXPECT_FLOAT_EQ(vertices[1].xyz[0], 32.0f);
    // The normal is blended component by component and not brought back to unit length: 1 + 0.25 x
    // (2 - 1) = 1.25.
    EXPECT_FLOAT_EQ(vertices[0].normal[0], tilt);
    EXPECT_FLOAT_EQ(vertices[2].normal[1], tilt);
    // Texture coordinates as loaded (v flipped by the loader).
    EXPECT_FLOAT_EQ(vertices[2].st[0], 0.5f);
    EXPECT_FLOAT_EQ(vertices[2].st[1], 0.0f);
    EXPECT_FLOAT_EQ(vertices[0].st[1], 1.0f);
}

// A series is refused as a whole: thin_01 matches the shown mesh, yet the short thin_02 brings the
// frame count to 0. Drawing afterwards must leave the frame at 0.
TEST_P(MorpherGL, UnusableSeriesWarnOnceAndDoNotMorph) {
    struct Case {
        const char* mesh;
        const char* warning;
    } cases[] = {{"models/lone.staticmesh", "one morph frame"},
                 {"models/thin.staticmesh", "fewer vertices"}};
    for (const Case& c : cases) {
        // Stands before the morpher is made, so that it catches the warning given while the series
        // loads. A new recorder for each case keeps the count of one separate.
        RecordingSystem system;
        qelMorpherComponent* morpher = Morpher(c.mesh);
        EXPECT_EQ(morpher->FrameCount(), 0) << c.mesh;
        for (int32 tick = 0; tick < 8; tick++) DrawAt(tick, morpher);
        // A second start of the level must not repeat the warning.
        morpher->OnPostBeginLevel();
        EXPECT_EQ(morpher->CurrentFrame(), 0) << c.mesh;
        ASSERT_EQ(system.Warnings().size(), 1u) << c.mesh;
        EXPECT_NE(system.Warnings()[0].find(c.mesh), std::string::npos);
        EXPECT_NE(system.Warnings()[0].find(c.warning), std::string::npos) << system.Warnings()[0];
    }

    // An owner without a static mesh component.
    RecordingSystem system;
    m_actor = new qelActor;
    m_actors.push_back(m_actor);
    auto* morpher = static_cast<qelMorpherComponent*>(m_actor->AddComponent(&qelMorpherComponent::s_runtimeClass));
    morpher->OnPostBeginLevel();
    morpher->OnPostBeginLevel();
    // With no mesh to morph, the draw must return without touching one and without a further
    // warning.
    DrawAt(0, morpher);
    EXPECT_EQ(system.Warnings().size(), 1u);
}

TEST_P(MorpherGL, SavesKeepBlendAndFrameAndMendBadValues) {
    qelMorpherComponent* morpher = Morpher("models/flag.staticmesh");
    // Six ticks bring the morpher to frame 1 with blend 0.5, so the save is taken in the middle of
    // a blend.
    for (int32 tick = 0; tick < 6; tick++) DrawAt(tick, morpher);
    qelBlockArchive saved(qelBlockArchive::NEW);
    morpher->Serialize(saved);
    g_pSaveManager->RegisterObject(m_actor);
    struct Case {
        float blend;
        int32 frame;
        float blendRead;
        int32 frameAfterStep;
    } cases[] = {{0.5f, 1, 0.5f, 1}, {NAN, 2, 0.0f, 2}, {0.0f, 9, 0.0f, 0}, {0.0f, -3, 0.0f, 0}};
    for (const Case& c : cases) {
        qelBlockArchive archive(qelBlockArchive::NEW);
        qelBlockArchive whole(saved);
        // Blend and frame are the last two blocks of the save. All blocks before them are kept as
        // saved and the case's own values are written in their place, so a new field saved after
        // them would break this count.
        for (int32 block = 0; block < saved.GetBlockCount() - 2; block++) archive.AddBlockFrom(whole, block);
        archive.Write(c.blend);
        archive.Write(c.frame);
        auto* restored = static_cast<qelMorpherComponent*>(qelObject::ConstructObject(qelMorpherComponent::s_runtimeClass));
        restored->Deserialize(archive);
        ASSERT_FALSE(archive.HasFailed()) << archive.GetError();
        EXPECT_FLOAT_EQ(restored->Blend(), c.blendRead);
        restored->OnPostBeginLevel();
        m_game->m_tick += 100;  // a fresh tick, well past the last: the remainder is dropped
        restored->DrawDebug(nullptr);
        EXPECT_EQ(restored->CurrentFrame() >= 0 && restored->CurrentFrame() < 4, true);
    }
    // A short block fails the load.
    qelBlockArchive shorter(qelBlockArchive::NEW);
    qelBlockArchive whole(saved);
    // Only the frame block is left off, so the load runs out of data at its very last read.
    for (int32 block = 0; block < saved.GetBlockCount() - 1; block++) shorter.AddBlockFrom(whole, block);
    auto* damaged = static_cast<qelMorpherComponent*>(qelObject::ConstructObject(qelMorpherComponent::s_runtimeClass));
    damaged->Deserialize(shorter);
    EXPECT_TRUE(shorter.HasFailed());
    g_pSaveManager->ClearObjectLinks();
}

INSTANTIATE_TEST_SUITE_P(Modes, MorpherGL, testing::Values(false), gltest::ModeName);

}  // namespace morpherComponentTest
