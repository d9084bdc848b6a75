// The particle's draw matrix: the size factor, the orientation of each
// attach code in a turned view and its cache, and the draw matrix's rows
// and position for sprites and static meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"
#include "renderer/sprite.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

extern qelCvar g_desiredlocalplayers;

namespace particleDrawMatrixTest {

constexpr float EPSILON = 1e-5f;

void ExpectVec(const qelVec3& actual, const qelVec3& expected, float tolerance = EPSILON) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class ParticleDrawMatrixTest : public testing::Test {
protected:
    ParticleDrawMatrixTest() {
        m_info.frames = 1000;
        m_info.extraScale = 1.0f;
        m_particle = qelObject::ConstructObject<qelParticle>();
        m_particle->m_pInfo = &m_info;
        m_particle->vOrigin = qelVec3(100.0f, 200.0f, 300.0f);
        m_particle->vScale = qelVec3(1.0f, 2.0f, 3.0f);
        m_particle->m_life = 500.0f;
        SetView(0.7f, -0.4f, 47.5f);
        m_floor.m_floorPlane = qelPlane(0.0f, 0.0f, 1.0f, 0.0f);
        m_floor.m_ceilingPlane = qelPlane(0.0f, 0.6f, -0.8f, -100.0f);
    }
    ~ParticleDrawMatrixTest() override { m_game->RemoveAllGameObjects(); }

    // The view as the puppet's camera sets it: yaw and pitch, then its matrices.
    void SetView(float yaw, float pitch, float fov) {
        m_view.m_origin = qelVec3(10.0f, 20.0f, 30.0f);
        m_view.m_yaw = yaw;
        m_view.m_pitch = pitch;
        m_view.m_fov = fov;
        m_view.m_orientation = qelQuat(-pitch, 0.0f, qelAngle::Wrap(yaw + qelMath::PI));
        m_view.SetupModelView();
    }
    // The depth of a direction in the eye's frame: 0 for one across the view.
    float EyeDepth(const qelVec3& direction) const { return m_view.m_current.rotation.TransformVector(direction).z; }

    qelMatrix Draw() { return m_particle->GetOrientationMatrix(m_view); }

    ScopedGame<StandInGame> m_game;
    particleInfo_s m_info;
    qelParticle* m_particle = nullptr;
    qelRenderView m_view;
    qelRegion m_floor;
};

TEST_F(ParticleDrawMatrixTest, DrawScale) {
    struct ScaleCase {
        float fov;
        uint8 userScale;
        float nearScale, farScale, distance;
        float expected;
    };
    const auto user = [](float nearScale, float farScale, float d) {
        const float f = std::min(std::max(0.0f, d - 16.0f) / 2032.0f, 1.0f);
        return ((farScale - nearScale) * f + nearScale) * d * 0.002f * 0.1f;
    };
    const ScaleCase cases[] = {
        {47.5f, 0, 0, 0, 0, 0.1f},
        {74.0f, 0, 0, 0, 0, 0.141842f},
        {90.0f, 0, 0, 0, 0, 0.167105f},
        {47.5f, 1, 1.0f, 1.0f, 10.0f, 10.0f * 0.002f * 0.1f},
        {47.5f, 1, 1.0f, 1.0f, 3000.0f, 3000.0f * 0.002f * 0.1f},
        {47.5f, 1, 0.0f, 5.0f, 16.0f, 0.0f},               // f 0 at 16
        {47.5f, 1, 5.0f, 0.0f, 2048.0f, 0.0f},             // f 1 at 2048
        {47.5f, 1, 5.0f, 0.0f, 4000.0f, 0.0f},             // and beyond
        {47.5f, 1, 1.0f, 3.0f, 1024.0f, user(1.0f, 3.0f, 1024.0f)},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fov << " " << c.distance);
        SetView(0.0f, 0.0f, c.fov);
        m_info.bUserScale = c.userScale;
        m_info.nearScale = c.nearScale;
        m_info.farScale = c.farScale;
        m_particle->vOrigin = m_view.m_origin + qelVec3(0.0f, c.distance * 0.6f, c.distance * 0.8f);
        EXPECT_NEAR(m_particle->GetDrawScale(m_view), c.expected, 1e-6f);
        if (c.userScale) {
            EXPECT_NEAR(m_particle->m_viewDistance, c.distance, c.distance * 1e-6f);
        }
    }
}

TEST_F(ParticleDrawMatrixTest, OrientationByCodeInATurnedView) {
    m_particle->m_pRegion = &m_floor;
    m_particle->m_direction = qelVec3(0.0f, 3.0f, 4.0f);
    m_particle->m_rotation = qelQuat(0.3f, qelVec3(0.0f, 0.0f, 1.0f));
    qelParticle* parent = qelObject::ConstructObject<qelParticle>();
    parent->m_direction = qelVec3(1.0f, 0.0f, 0.0f);
    m_particle->m_parentParticle.Assign(parent);

    m_particle->m_attachCode = -4;
    const qelMatrix face = m_particle->GetAlignmentMatrix(m_view);
    EXPECT_NEAR(EyeDepth(face.GetRow(0)), 0.0f, EPSILON);
    EXPECT_NEAR(EyeDepth(face.GetRow(2)), 0.0f, EPSILON);

    m_particle->m_attachCode = -6;
    const qelMatrix upright = m_particle->GetAlignmentMatrix(m_view);
    ExpectVec(upright.GetRow(2), qelVec3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(EyeDepth(upright.GetRow(0)), 0.0f, EPSILON);
    EXPECT_NEAR(upright.GetRow(0).z, 0.0f, EPSILON);

    m_particle->m_attachCode = -5;
    const qelMatrix quarter = m_particle->GetAlignmentMatrix(m_view);
    ExpectVec(quarter.GetRow(0), qelVec3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(std::fabs(quarter.GetRow(1).z), 1.0f, EPSILON);
    EXPECT_NEAR(std::fabs(quarter.GetRow(2).y), 1.0f, EPSILON);

    m_particle->m_attachCode = -3;
    for (const qelPlane& floor : {qelPlane(0.0f, 0.0f, 1.0f, 0.0f), qelPlane(0.0f, 0.70710677f, 0.70710677f, 5.0f)}) {
        m_floor.m_floorPlane = floor;
        const qelMatrix flat = m_particle->GetAlignmentMatrix(m_view);
        ExpectVec(flat.GetRow(0), qelVec3(1.0f, 0.0f, 0.0f));
        ExpectVec(flat.GetRow(1), qelVec3(0.0f, 0.0f, -1.0f));
        ExpectVec(flat.GetRow(2), qelVec3(0.0f, 1.0f, 0.0f));
    }

    m_particle->m_attachCode = -2;
    const qelMatrix ceiling = m_particle->GetAlignmentMatrix(m_view);
    // Turned back by the quarter turn, the ceiling's normal is the forward row.
    const qelMatrix back = ceiling * qelMatrix(-qelMath::HALF_PI, 0);
    ExpectVec(back.GetRow(1), qelVec3(0.0f, 0.6f, -0.8f));

    m_particle->m_attachCode = -8;
    ExpectVec(m_particle->GetAlignmentMatrix(m_view).GetRow(1), qelVec3(0.0f, 0.6f, 0.8f));
    m_particle->m_attachCode = -7;
    ExpectVec(m_particle->GetAlignmentMatrix(m_view).GetRow(1), qelVec3(1.0f, 0.0f, 0.0f));
    m_particle->m_parentParticle.Release();
    ExpectVec(m_particle->GetAlignmentMatrix(m_view).GetRow(1), qelVec3(0.0f, 0.6f, 0.8f));

    const qelMatrix spawn(m_particle->m_rotation);
    for (int8 code : {int8(-1), int8(-9), int8(3)}) {
        m_particle->m_attachCode = code;
        EXPECT_EQ(m_particle->GetAlignmentMatrix(m_view), spawn) << int(code);
    }
    // Without a region of its own or its owner's, every code takes the spawn rotation.
    m_particle->m_pRegion = nullptr;
    for (int8 code = -8; code <= 0; code++) {
        m_particle->m_attachCode = code;
        EXPECT_EQ(m_particle->GetAlignmentMatrix(m_view), spawn) << int(code);
    }
}

TEST_F(ParticleDrawMatrixTest, CachedOrientationsRebuildOnlyWhenTheirInputChanges) {
    m_particle->m_pRegion = &m_floor;
    const qelMatrix marked(1.0f, 2);
    struct CacheCase {
        int8 code;
        std::function<void()> change;  // null: rebuilt at every call
    };
    const CacheCase cases[] = {
        {-3, [&] { m_floor.m_floorPlane.d += 1.0f; }},
        {-2, [&] { m_floor.m_ceilingPlane.normal = qelVec3(0.0f, 0.0f, -1.0f); }},
        {-1, [&] { m_particle->m_rotation = qelQuat(0.5f, qelVec3(1.0f, 0.0f, 0.0f)); }},
        {-8, nullptr},
        {-7, nullptr},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(int(c.code));
        m_particle->m_attachCode = c.code;
        m_particle->m_direction = qelVec3(0.0f, 1.0f, 0.0f);
        const qelMatrix built = m_particle->GetAlignmentMatrix(m_view);
        m_particle->m_orientation = marked;
        if (c.change) {
            EXPECT_EQ(m_particle->GetAlignmentMatrix(m_view), marked);
            c.change();
        }
        EXPECT_NE(m_particle->GetAlignmentMatrix(m_view), marked);
        if (!c.change) {
            EXPECT_EQ(m_particle->GetAlignmentMatrix(m_view), built);
        }
    }
}

TEST_F(ParticleDrawMatrixTest, GoldenRowsOfASpriteAndAStaticMesh) {
    // Field of view 47.5: size factor 0.1. Scale (1, 2, 3); spawn rotation
    // identity, no region: the orientation is the identity.
    const qelVec3 origin = m_particle->vOrigin;
    const qelMatrix sprite = Draw();
    const float u = 0.1f * 3.0f * 0.1f;
    ExpectVec(sprite.GetRow(0), qelVec3(u, 0.0f, 0.0f));
    ExpectVec(sprite.GetRow(1), qelVec3(0.0f, u * 10.24f, 0.0f));
    ExpectVec(sprite.GetRow(2), qelVec3(0.0f, 0.0f, u * 2.0f));
    ExpectVec(sprite.GetTranslation(), origin);

    // A mesh: 25/256 per unit, turned by (pi/2, 0, pi): x to -x, y to z, z to y.
    m_info.staticmesh = "models/box.staticmesh";
    const qelMatrix mesh = Draw();
    const float v = 0.1f * 3.0f * 25.0f / 256.0f;
    ExpectVec(mesh.GetRow(0), qelVec3(-v, 0.0f, 0.0f));
    ExpectVec(mesh.GetRow(1), qelVec3(0.0f, 0.0f, v * 10.24f));
    ExpectVec(mesh.GetRow(2), qelVec3(0.0f, v * 2.0f, 0.0f));
    ExpectVec(mesh.GetTranslation(), origin);

    for (const bool isMesh : {false, true}) {
        m_info.staticmesh = isMesh ? "models/box.staticmesh" : "";
        const qelMatrix once = Draw();
        m_info.extraScale = 2.0f;
        const qelMatrix twice = Draw();
        m_info.extraScale = 1.0f;
        for (int32 row = 0; row < 3; row++) ExpectVec(twice.GetRow(row), once.GetRow(row) * 2.0f);
        ExpectVec(twice.GetTranslation(), once.GetTranslation());
    }
}

TEST_F(ParticleDrawMatrixTest, PivotLiftAndWallBackOff) {
    const qelVec3 origin = m_particle->vOrigin;
    // rotation.x moves the pivot along the quad's width (unscaled).
    m_particle->m_angles = qelVec3(2.0f, 0.0f, 0.0f);
    ExpectVec(Draw().GetTranslation(), origin - qelVec3(2.0f, 0.0f, 0.0f));
    m_particle->m_angles = qelVec3(0.0f, 0.0f, 0.0f);

    // Bottom lift: 2 / 1 x 64 pixels x 3 x 0.1 = 38.4; the quad stands on its
    // position, and turned a quarter about y it turns about its bottom edge.
    qelSprite sheet;
    qelSprite::frame_t frame;
    frame.height = 64;
    sheet.m_frames.Push(frame);
    m_info.bAlignOnBottom = 1;
    m_particle->m_pSprite = &sheet;
    ExpectVec(Draw().GetTranslation(), origin + qelVec3(0.0f, 0.0f, 38.4f), 1e-4f);
    m_particle->m_angles = qelVec3(0.0f, 0.0f, qelMath::HALF_PI);
    ExpectVec(Draw().GetTranslation(), origin + qelVec3(-38.4f, 0.0f, 0.0f), 1e-4f);
    m_particle->m_angles = qelVec3(0.0f, 0.0f, 0.0f);

    // A frame outside the sheet or a width of 0 lifts nothing.
    for (int32 frameIndex : {1, 100, -1}) {
        m_particle->m_spriteFrame = frameIndex;
        ExpectVec(Draw().GetTranslation(), origin);
    }
    m_particle->m_spriteFrame = 0;
    m_particle->vScale.x = 0.0f;
    const qelMatrix flat = Draw();
    EXPECT_TRUE(flat.IsFinite());
    ExpectVec(flat.GetTranslation(), origin);
    m_particle->vScale.x = 1.0f;
    m_info.bAlignOnBottom = 0;

    // Alignment 4 with a wall response backs off the wall along the spawn
    // rotation's forward row.
    m_info.alignment = 4;
    m_info.onCollideWall = 1;
    ExpectVec(Draw().GetTranslation(), origin - qelVec3(0.0f, 5.12f, 0.0f));
    m_info.onCollideWall = 0;
    ExpectVec(Draw().GetTranslation(), origin);
}

TEST_F(ParticleDrawMatrixTest, AStuckParticleWobblesAboutItsEmbeddedEnd) {
    m_info.stickDepth = 20.0f;
    m_particle->m_flags = FXF_STICK_STATIC;
    m_particle->m_settle = 0.0f;
    const qelMatrix still = Draw();
    m_particle->m_settle = 96.0f;
    const qelMatrix wobbling = Draw();
    EXPECT_FALSE(wobbling == still);
    // The embedded end (0, -stickDepth / 2, 0) of the particle's own frame stays put.
    const qelVec3 end(0.0f, -10.0f, 0.0f);
    ExpectVec(wobbling.TransformPoint(end), still.TransformPoint(end), 1e-3f);
    // t = (96 / 128)^2; the turn about x is sin(t x 7 turns) x t x 5 degrees.
    const float t = 0.5625f;
    const float a2 = std::sin(t * 2520.0f * qelMath::PI / 180.0f) * t * 5.0f * qelMath::PI / 180.0f;
    // The wobble in the particle's own frame: its z row leans by a2.
    const qelMatrix wobble = wobbling * still.Inverse();
    EXPECT_NEAR(std::acos(std::min(wobble.GetRow(2).z, 1.0f)), std::fabs(a2), 1e-3f);
}

TEST_F(ParticleDrawMatrixTest, AttachedToANonPlayerOwnerSitsHalfItsHeightUp) {
    auto* owner = qelObject::ConstructObject<qelActor>();
    owner->vOrigin = qelVec3(-50.0f, 0.0f, 10.0f);
    auto* world = static_cast<qelWorldComponent*>(owner->AddComponent(&qelWorldComponent::s_runtimeClass));
    ASSERT_NE(world, nullptr);
    world->height = 80.0f;
    m_particle->SetOwner(owner);
    m_particle->m_flags = FXF_ATTACH_TO_PLAYER;
    ExpectVec(Draw().GetTranslation(), qelVec3(-50.0f, 0.0f, 50.0f));
}

TEST_F(ParticleDrawMatrixTest, AttachedToTheLocalPuppetRidesItsViewAndHalfItsWeaponsYaw) {
    ScopedCvar players(g_desiredlocalplayers, "1");
    m_game->SetupLocalPlayers();
    qelPlayer* player = m_game->GetLocalPlayer(0);
    ASSERT_NE(player, nullptr);
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    player->AttachPuppet(puppet, 0);
    player->m_pView = &m_view;
    auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
    weapon->yaw = 0.8f;
    player->SetWeaponActor(weapon);
    ASSERT_TRUE(m_game->IsLocalPlayerActor(puppet));
    SetView(3.0f, 0.2f, 47.5f);
    m_particle->SetOwner(puppet);
    m_particle->m_flags = FXF_ATTACH_TO_PLAYER;
    m_particle->m_spawnOffset = qelVec3(1.0f, 10.0f, -2.0f);

    // Yaw 3 + 0.4 wraps to 3.4 - 2 pi; pitch turn (x) then yaw turn (z).
    const float yaw = 3.4f - 2.0f * qelMath::PI;
    const float sx = std::sin(0.1f), cx = std::cos(0.1f), sz = std::sin(yaw / 2.0f), cz = std::cos(yaw / 2.0f);
    const qelQuat q(sx * cz, -sx * sz, cx * sz, cx * cz);
    const qelVec3 expected = m_view.m_origin + qelMatrix(q).TransformVector(m_particle->m_spawnOffset);
    ExpectVec(Draw().GetTranslation(), expected, 1e-4f);

    player->SetWeaponActor(nullptr);
    player->m_pView = nullptr;
    player->AttachPuppet(nullptr, 0);
}

TEST_F(ParticleDrawMatrixTest, AParticleStuckToAJointFollowsIt) {
    auto* target = qelObject::ConstructObject<qelActor>();
    auto* mesh = static_cast<qelRenderMeshComponent*>(target->AddComponent(&qelRenderMeshComponent::s_runtimeClass));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(target->m_pRenderMeshComponent, mesh);
    // The pose as the mesh's tick leaves it: node 1 turned a quarter about z
    // (x to y) and 50 up, the whole mesh 100 along x.
    renderMeshPose_t& pose = const_cast<renderMeshPose_t&>(mesh->RenderSet());
    pose.nodeMatrices.Push(qelMatrix());
    qelMatrix joint;
    joint.SetRow(0, qelVec3(0.0f, 1.0f, 0.0f));
    joint.SetRow(1, qelVec3(-1.0f, 0.0f, 0.0f));
    joint.SetTranslation(qelVec3(0.0f, 0.0f, 50.0f));
    pose.nodeMatrices.Push(joint);
    pose.model.SetTranslation(qelVec3(100.0f, 0.0f, 0.0f));

    m_particle->m_flags = FXF_STICK_CHAR;
    m_particle->SetTarget(target);
    m_particle->m_joint = 1;
    m_particle->m_stickOffset = qelVec3(1.0f, 0.0f, 0.0f);
    ExpectVec(Draw().GetTranslation(), qelVec3(100.0f, 1.0f, 50.0f));
    pose.nodeMatrices[1][3][2] = 60.0f;
    ExpectVec(Draw().GetTranslation(), qelVec3(100.0f, 1.0f, 60.0f));
    // A joint the pose does not have leaves the particle where it is.
    m_particle->m_joint = 2;
    ExpectVec(Draw().GetTranslation(), m_particle->vOrigin);
    m_particle->SetTarget(nullptr);
}

// A frame index outside the sheet (a changed sprite, an old save) counts as
// height 0 and raises no assertion: the child exits cleanly only then.
TEST(ParticleFrameHeightDeathTest, AFrameOutsideTheSheetIsHeightZero) {
    qelSprite sheet;
    qelSprite::frame_t frame;
    frame.height = 64;
    sheet.m_frames.Push(frame);
    EXPECT_EQ(qelParticle::FrameHeight(&sheet, 0), 64.0f);
    EXPECT_EQ(qelParticle::FrameHeight(nullptr, 0), 0.0f);
    EXPECT_EXIT(
        {
            setenv("QEL_MESSAGEBOX_ANSWER", "Exit", 1);
            for (int32 index : {1, 100, -1}) {
                if (qelParticle::FrameHeight(&sheet, index) != 0.0f) std::exit(2);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace particleDrawMatrixTest
