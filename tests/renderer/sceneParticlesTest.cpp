// The particle pass's numbers: the distance fade by visibility type, the
// sprite quad and its mirrored quarters as the batch receives them, the
// softening distance, and the point light a particle adds.

#include <gtest/gtest.h>

#include <vector>

#include "game/particles/particle.h"
#include "renderer/batchedVertices.h"
#include "renderer/scene/renderSceneLocal.h"

namespace sceneParticlesTest {

using L = qelRenderSceneLocal;

// D = 10000 and a full alpha, as alpha bytes.
TEST(SceneParticles, TheDistanceFadeByVisibilityType) {
    // By the rows, type 0 is at half strength at 9000 and gone from 10000 on, type 1 rises from
    // nothing at the eye to full at 5000 and falls to nothing again at 10000, type 2 is at half
    // only at 9500, and type 4 is still full at twice the far distance.
    struct Row {
        int32 type;
        float distance;
        int32 byte;
    } rows[] = {
        {0, 9000.0f, 127}, {0, 10000.0f, 0},  {0, 12000.0f, 0},  {0, 1000.0f, 255},  {1, 0.0f, 0},
        {1, 10000.0f, 0},  {1, 5000.0f, 255}, {1, 2500.0f, 127}, {2, 9500.0f, 127},  {4, 20000.0f, 255},
    };
    for (const Row& row : rows) {
        const float alpha = L::ParticleDistanceAlpha(row.type, 1.0f, 10000.0f, row.distance);
        // The conversion truncates, so half strength is 0.5 x 255 = 127.5 and gives byte 127, not
        // 128.
        EXPECT_EQ(static_cast<int32>(static_cast<uint8>(alpha * 255.0f)), row.byte) << row.type << " " << row.distance;
    }
    // No far distance: the alpha as it is, clamped.
    EXPECT_EQ(L::ParticleDistanceAlpha(0, 0.5f, 0.0f, 100.0f), 0.5f);
    // A negative far distance counts as none too: type 1 does not fade here, and 2.0 is only cut
    // to 1.0.
    EXPECT_EQ(L::ParticleDistanceAlpha(1, 2.0f, -5.0f, 100.0f), 1.0f);
}

struct vertex_t {
    float x, y, z, s, t;
};

// Copies the vertices out of the shared batch, so they can still be compared after the batch is
// reset.
std::vector<vertex_t> Vertices() {
    std::vector<vertex_t> out;
    for (const qelBatchedVertex* v = g_batchedVertices.m_drawVertices.Begin(); v != g_batchedVertices.m_drawVertices.End(); v++) {
        out.push_back({v->x, v->y, v->z, v->s, v->t});
    }
    return out;
}

void ExpectVertex(const vertex_t& got, const vertex_t& want, int32 i) {
    EXPECT_EQ(got.x, want.x) << i;
    EXPECT_EQ(got.y, want.y) << i;
    EXPECT_EQ(got.z, want.z) << i;
    EXPECT_EQ(got.s, want.s) << i;
    EXPECT_EQ(got.t, want.t) << i;
}

// The frame (0, 0, 32, 16) of a 64 x 64 sheet: u 0 to 0.5, v 0 to 0.25.
TEST(SceneParticles, TheSpriteQuadAndItsMirroredQuarters) {
    qelSprite::frame_t frame;
    frame.width = 32;
    frame.height = 16;
    frame.u0 = 0.0f, frame.u1 = 0.5f, frame.v0 = 0.0f, frame.v1 = 0.25f;
    // The batch is a global. Vertices left in it would shift both the counts and the index values
    // expected below.
    g_batchedVertices.Reset();
    L::AddParticleQuad(frame, false, qelColor4b{1, 2, 3, 4});
    const std::vector<vertex_t> quad = Vertices();
    ASSERT_EQ(quad.size(), 4u);
    // The frame's size is the half extent: 32 x 16 spans x from -32 to 32 and z from -16 to 16.
    // The +x side takes u1 and the lower edge takes v1.
    const vertex_t expected[4] = {{32, 0, -16, 0.5f, 0.25f}, {-32, 0, -16, 0, 0.25f}, {32, 0, 16, 0.5f, 0}, {-32, 0, 16, 0, 0}};
    for (int32 i = 0; i < 4; i++) ExpectVertex(quad[static_cast<size_t>(i)], expected[i], i);
    EXPECT_EQ(std::vector<uint16>(g_batchedVertices.m_indices.Begin(), g_batchedVertices.m_indices.End()),
              (std::vector<uint16>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(g_batchedVertices.m_drawVertices[0].a, 4);
    g_batchedVertices.Reset();

    L::AddParticleQuad(frame, true, qelColor4b{1, 2, 3, 4});
    const std::vector<vertex_t> quarters = Vertices();
    ASSERT_EQ(quarters.size(), 16u);
    // Each quarter carries the whole frame on half the extent. Texture (0, 0) lies at the centre
    // of the sprite, so this quarter and the last one meet there with equal coordinates and mirror
    // each other outwards.
    const vertex_t first[4] = {{32, 0, -16, 0.5f, 0.25f}, {0, 0, -16, 0, 0.25f}, {32, 0, 0, 0.5f, 0}, {0, 0, 0, 0, 0}};
    for (int32 i = 0; i < 4; i++) ExpectVertex(quarters[static_cast<size_t>(i)], first[i], i);
    // The last quarter: (0, 0, 0; s-, t+), (-w, 0, 0; s+, t+), (0, 0, h; s-, t-), (-w, 0, h; s+, t-).
    const vertex_t last[4] = {{0, 0, 0, 0, 0}, {-32, 0, 0, 0.5f, 0}, {0, 0, 16, 0, 0.25f}, {-32, 0, 16, 0.5f, 0.25f}};
    for (int32 i = 0; i < 4; i++) ExpectVertex(quarters[static_cast<size_t>(12 + i)], last[i], 12 + i);
    const std::vector<uint16> indices(g_batchedVertices.m_indices.Begin(), g_batchedVertices.m_indices.End());
    ASSERT_EQ(indices.size(), 24u);
    // The fourth quad starts at index 3 x 6 = 18, and its pattern 0, 1, 2, 2, 1, 3 is moved up by
    // the 12 vertices before it.
    EXPECT_EQ(std::vector<uint16>(indices.begin() + 18, indices.end()), (std::vector<uint16>{12, 13, 14, 14, 13, 15}));
    g_batchedVertices.Reset();
}

TEST(SceneParticles, SofteningShrinksWithScale) {
    EXPECT_EQ(L::ParticleSoftness(8.0f, 0.5f), 64.0f);
    // 1024 / 0.5 would be 2048, but the quotient is held at 1024, which leaves 1024 x 0.5 = 512.
    EXPECT_EQ(L::ParticleSoftness(0.5f, 0.5f), 512.0f);
    EXPECT_EQ(L::ParticleSoftness(4096.0f, 2.0f), 2.0f) << "never below 1 x softness";
}

// A particle 'p' of the way through its life: p = -(delay / life).
TEST(SceneParticles, ALightingParticleAddsAFadingPointLight) {
    particleInfo_s info;
    info.light_color = qelVec3(1.0f, 0.5f, 0.25f);
    info.light_scale = 10.0f;
    info.light_falloff = 1.5f;
    info.light_intensity = 0.3f;
    qelParticle particle;
    particle.m_pInfo = &info;
    particle.vOrigin = qelVec3(1.0f, 2.0f, 3.0f);
    particle.m_life = 100.0f;
    qelRenderView view;
    struct Row {
        const char* what;
        float minTime;
        float progress;
        uint16 flags;
        bool stale;
        float delay;  // set directly when not 0
        int32 lights;
        float g;
    } rows[] = {
        {"minTime 0: full", 0.0f, 0.75f, 0, false, 0.0f, 1, 1.0f},
        {"p 0.75, minTime 0.5", 0.5f, 0.75f, 0, false, 0.0f, 1, 0.5f},
        {"p 0.9, minTime 0.5", 0.5f, 0.9f, 0, false, 0.0f, 1, 0.104f},
        {"stuck in the world", 0.0f, 0.5f, 0x80, false, 0.0f, 0, 0.0f},
        {"stuck to an actor", 0.0f, 0.5f, 0x40, false, 0.0f, 0, 0.0f},
        {"stale", 0.0f, 0.5f, 0, true, 0.0f, 0, 0.0f},
        {"not started", 0.0f, 0.0f, 0, false, 5.0f, 0, 0.0f},
    };
    // The fading rows follow a smooth step over the time left after minTime. For p 0.9 and minTime
    // 0.5 the remaining share is t = 0.1 / 0.5 = 0.2, and 3t² - 2t³ = 0.12 - 0.016 = 0.104.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        qelRenderSceneLocal scene;
        info.light_minTime = row.minTime;
        particle.m_flags = row.flags;
        particle.bStale = row.stale;
        // Progress is stored as a negative delay: p 0.75 of a life of 100 is -75. A positive delay
        // means the particle has not started.
        particle.m_delay = row.delay != 0.0f ? row.delay : -row.progress * particle.m_life;
        scene.AddParticleLight(view, &particle);
        ASSERT_EQ(scene.m_lights.Count(), static_cast<uint32>(row.lights));
        if (row.lights == 0) continue;
        const sceneLight_t& light = scene.m_lights[0];
        EXPECT_NEAR(light.vColor.x, row.g, 1e-5f);
        EXPECT_NEAR(light.vColor.y, row.g * 0.5f, 1e-5f);
        EXPECT_EQ(light.vOrigin, particle.vOrigin);
        // The reach is light_scale times the square root of 2, 10 x 1.41421 = 14.142, and the
        // bounds extend by the same amount around the origin.
        EXPECT_NEAR(light.vExtents.x, 14.142135f, 1e-4f);
        EXPECT_EQ(light.falloff, 1.0f) << "clamped to 0..1";
        EXPECT_EQ(light.ambience, 0.3f);
        EXPECT_NEAR(light.bounds.max.z, 3.0f + 14.142135f, 1e-4f);
        EXPECT_NEAR(light.bounds.min.x, 1.0f - 14.142135f, 1e-4f);
    }
    particle.m_pInfo = nullptr;
    particle.bStale = false;
}

}  // namespace sceneParticlesTest
