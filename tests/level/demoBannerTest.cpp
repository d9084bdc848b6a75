// The demo level's banner: its mesh and frames from the package, and forty
// ticks of its morph drawn once a tick from the level's first tick, written
// to test-output/morph_banner.txt as "tick frame blend x y z" (vertex 0 as
// the vertex buffer holds it).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/actors/actor.h"
#include "game/components/morpherComponent.h"
#include "game/components/staticMeshComponent.h"
#include "level/levelTestSupport.h"
#include "renderer/staticMesh.h"

using namespace leveltest;

namespace demoBannerTest {

constexpr int32 BANNER = 1303;

class DemoBanner : public PackedDemoLevelTest {};

qelMeshFormat::staticVertex_t FirstVertex(qelStaticMesh& mesh) {
    qelMeshFormat::staticVertex_t vertex{};
    qelRHIBuffer* buffer = mesh.m_pVertexBuffer.Get();
    buffer->Bind();
    if (const void* data = buffer->AllocateAndMap(RBA_READ, false)) {
        vertex = *static_cast<const qelMeshFormat::staticVertex_t*>(data);
        buffer->Unmap();
    }
    buffer->Unbind();
    return vertex;
}

TEST_F(DemoBanner, ItsMorphChangesFrameEveryFourTicks) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    qelActor* banner = nullptr;
    for (qelActor* actor : Actors()) {
        if (actor->Type == BANNER) banner = actor;
    }
    ASSERT_NE(banner, nullptr);
    auto* shown = static_cast<qelStaticMeshComponent*>(banner->m_pStaticMeshComponent);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->Mesh(), nullptr);
    EXPECT_STREQ(shown->Mesh()->GetName(), "models/effects/banner.staticmesh");
    EXPECT_EQ(shown->Flags(), qelStaticMeshComponent::SMF_DYNAMIC_VERTICES);
    auto* morpher = static_cast<qelMorpherComponent*>(banner->FindComponent(&qelMorpherComponent::s_runtimeClass));
    ASSERT_NE(morpher, nullptr);
    banner->m_events.Invoke("OnPostBeginLevel");
    EXPECT_EQ(morpher->FrameCount(), 4);
    EXPECT_EQ(m_levelSystem.Warnings(), std::vector<std::string>());

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/morph_banner.txt");
    std::vector<int32> frames;
    std::vector<float> depths;
    const int32 first = m_game->m_tick;
    ASSERT_EQ(first, 0) << "the level's first tick";
    for (int32 tick = first; tick < first + 40; tick++) {
        m_game->m_tick = tick;
        const int32 frame = morpher->CurrentFrame();
        const float blend = morpher->Blend();
        banner->Draw(nullptr);
        const qelMeshFormat::staticVertex_t vertex = FirstVertex(*shown->Mesh());
        char line[160];
        std::snprintf(line, sizeof(line), "%d %d %.4f %.4f %.4f %.4f\n", tick - first, frame, blend, vertex.xyz[0],
                      vertex.xyz[1], vertex.xyz[2]);
        out << line;
        frames.push_back(frame);
        depths.push_back(vertex.xyz[1]);
    }
    // Frame before each draw: the first step adds the one tick since -1,
    // so frame 0 shows for four draws, then 1, 2, 3, 1 ...
    std::vector<int32> expected;
    const int32 cycle[] = {1, 2, 3};
    for (int32 i = 0; i < 40; i++) expected.push_back(i < 4 ? 0 : cycle[((i - 4) / 4) % 3]);
    EXPECT_EQ(frames, expected);
    // Vertex 0 (the top left corner) swings between the frames' waves:
    // 2 + 2 sin(phase) units out from the banner's plane, phase 0, 1/4, 1/2
    // and 3/4 turn: 2, 4, 2 and 0.
    float least = 0.0f, most = -100.0f;
    for (float y : depths) least = std::min(least, y), most = std::max(most, y);
    EXPECT_LT(least, -3.5f);
    EXPECT_GT(most, -0.5f);
}

}  // namespace demoBannerTest
