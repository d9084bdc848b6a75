// A platform given no size of its own takes it from its posed render mesh.
// The mesh is one node whose box is -1..1 on every axis; the owner's scale
// (20, 30, 40) at yaw 0 makes the posed bounds 40 x 60 x 80 about the
// origin, so the half sizes are 20 and 30 and the top 40.

#include "skinned/skinnedTestSupport.h"

#include "game/components/platformComponent.h"

using namespace skinnedtest;

namespace platformMeshBoxTest {

void ExpectBox(const qelBBox& actual, const qelBBox& expected, const char* what) {
    for (int axis = 0; axis < 3; axis++) {
        EXPECT_NEAR(actual.min[axis], expected.min[axis], 1e-3f) << what << " min " << axis;
        EXPECT_NEAR(actual.max[axis], expected.max[axis], 1e-3f) << what << " max " << axis;
    }
}

class PlatformMeshBox : public SkinnedTest {
protected:
    static constexpr float X = 600, Y = 150, Z = 20;

    void SetUp() override {
        SkinnedTest::SetUp();
        const std::string mesh = WriteMesh(MeshOf({Node(-1)}), "models/slab.skinnedmesh");
        m_actor = MakeActor(mesh, "", true, qelVec3(X, Y, Z));
        m_actor->vScale = qelVec3(20, 30, 40);
        m_platform = static_cast<qelPlatformComponent*>(m_actor->AddComponent(&qelPlatformComponent::s_runtimeClass));
    }
    void Pose() {
        GameTick();
        GameTick();
        const qelBBox& posed = Render(m_actor)->RenderSet().bounds;
        ASSERT_NEAR(posed.max.z - posed.min.z, 80.0f, 1e-3f) << "the mesh is posed";
    }
    void Shape(int32 kind, float radius, float width, float length, float height) {
        m_platform->collisionType = kind;
        m_platform->collisionRadius = radius;
        m_platform->collisionWidth = width;
        m_platform->collisionLength = length;
        m_platform->collisionHeight = height;
    }

    qelActor* m_actor = nullptr;
    qelPlatformComponent* m_platform = nullptr;
};

TEST_F(PlatformMeshBox, OnlyAShapeWithoutSizeAndTopTakesHalfTheMeshsExtents) {
    Pose();
    const qelBBox mesh(qelVec3(-20, -30, 0), qelVec3(20, 30, 40));
    const struct {
        const char* name;
        int32 kind;
        float radius, width, length, height;
        qelBBox expected;
    } cases[] = {
        {"cylinder of radius 0", PCT_CYLINDER, 0, 0, 0, 0, mesh},
        {"box of no size", PCT_BOX, 0, 0, 0, 0, mesh},
        {"no shape of its own", 7, 0, 50, 50, 0, mesh},
        {"cylinder with a height", PCT_CYLINDER, 0, 0, 0, 10, {{0, 0, 0}, {0, 0, 10}}},
        {"box with a width", PCT_BOX, 0, 50, 0, 0, {{-25, 0, 0}, {25, 0, 0}}},
        {"cylinder with a radius", PCT_CYLINDER, 8, 0, 0, 0, {{-8, -8, 0}, {8, 8, 0}}},
        {"no shape, with a height", 7, 0, 0, 0, 10, {{0, 0, 0}, {0, 0, 10}}},
    };
    for (const auto& c : cases) {
        Shape(c.kind, c.radius, c.width, c.length, c.height);
        ExpectBox(m_platform->GetLocalBox(), c.expected, c.name);
    }
    // A moving floor never takes the mesh's box; without a region it has
    // no shape at all.
    Shape(PCT_FLOOR_REGION, 0, 0, 0, 0);
    ExpectBox(m_platform->GetLocalBox(), qelBBox(qelVec3(0, 0, 0), qelVec3(0, 0, 0)), "moving floor");
    // The offset moves the mesh's box; the turn by pi mirrors it in x and y.
    Shape(PCT_CYLINDER, 0, 0, 0, 0);
    m_platform->collisionOffset = qelVec3(5, 10, 2);
    ExpectBox(m_platform->GetBounds(), qelBBox(qelVec3(X - 25, Y - 40, Z + 2), qelVec3(X + 15, Y + 20, Z + 42)),
              "offset and turned");
    // Its top is the surface.
    EXPECT_NEAR(m_platform->GetSurfaceHeight({X, Y, 0}), Z + 42, 1e-3f);
}

TEST_F(PlatformMeshBox, ARenderMeshWithoutAMeshGivesNoSize) {
    m_actor = MakeActor("", "", true, qelVec3(X, Y, Z));
    m_platform = static_cast<qelPlatformComponent*>(m_actor->AddComponent(&qelPlatformComponent::s_runtimeClass));
    GameTick();
    ASSERT_GT(Render(m_actor)->RenderSet().bounds.min.z, Render(m_actor)->RenderSet().bounds.max.z) << "empty bounds";
    Shape(PCT_CYLINDER, 0, 0, 0, 0);
    ExpectBox(m_platform->GetLocalBox(), qelBBox(qelVec3(0, 0, 0), qelVec3(0, 0, 0)), "no mesh");
}

}  // namespace platformMeshBoxTest