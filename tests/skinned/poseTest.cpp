// Poses: golden node matrices of a three-node chain worked out here, the
// cheat scalings, flinch, the waggle table, head tracking, and the pose
// job's skip of a removed owner.

#include <cmath>

#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace poseTest {

// Row-major 4x4 with row vectors, written out here apart from qelMatrix.
struct Mat {
    float m[16];
};

Mat Identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// The matrix of a turn by a about z as the math library writes a
// quaternion's (the textbook rotation matrix, row by row), then moved by t.
Mat TurnZ(float a, float tx = 0, float ty = 0, float tz = 0) {
    const float c = std::cos(a), s = std::sin(a);
    return {{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1}};
}

Mat Times(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            for (int k = 0; k < 4; k++) r.m[i * 4 + j] += a.m[i * 4 + k] * b.m[k * 4 + j];
        }
    }
    return r;
}

void ExpectNear(const qelMatrix& actual, const Mat& expected, const char* what) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(actual.m[i], expected.m[i], 2e-4f) << what << " element " << i;
}

float RowLength(const qelMatrix& m, int row) { return std::sqrt(m.GetRow(row).UnitSq()); }

class Pose : public SkinnedTest {
protected:
    void SetUp() override {
        SkinnedTest::SetUp();
        m_anims = WriteAnims({MakeAnim({0, 10, 15, 3})}, "anims/three.anim");
    }
    qelActor* Chain(const qelMeshDescription& mesh = ThreeNodes()) {
        const std::string name = "models/chain" + std::to_string(m_meshes++) + ".skinnedmesh";
        return MakeActor(WriteMesh(mesh, name), m_anims);
    }
    // Frame 0.5 of animation 0 (speed 4: a quarter frame a tick).
    void ToHalfFrame(qelActor* actor) {
        Track(actor)->Set(0, 4.0f, ANF_LOOP);
        GameTick();
        GameTick();
        ASSERT_EQ(Track(actor)->MainTrack().frame, 0.5f);
    }

    std::string m_anims;
    int32 m_meshes = 0;
};

// At frame f node n stands at (n + f, 2f, 3n + f / 2) from its parent,
// turned by 0.05 f about z (keys one frame apart, interpolated).
std::vector<Mat> Golden(float f) {
    std::vector<Mat> world;
    Mat parent = Identity();
    for (int n = 0; n < 3; n++) {
        world.push_back(Times(TurnZ(0.05f * f, n + f, 2 * f, 3.0f * n + 0.5f * f), parent));
        parent = world.back();
    }
    return world;
}

TEST_F(Pose, GoldenMatricesOfAThreeNodeChain) {
    qelActor* actor = Chain();
    actor->yaw = 0.3f;
    actor->vOrigin = qelVec3(5, 6, 7);
    ToHalfFrame(actor);
    const renderMeshPose_t& pose = Render(actor)->ComputeSet();
    const std::vector<Mat> world = Golden(0.5f);
    for (uint32 n = 0; n < 3; n++) {
        ExpectNear(pose.nodeMatrices[n], world[n], "node");
        const qelVec3 position = pose.transforms[n].position;
        EXPECT_NEAR(position.x, world[n].m[12], 1e-4f);
        EXPECT_NEAR(position.y, world[n].m[13], 1e-4f);
        EXPECT_NEAR(position.z, world[n].m[14], 1e-4f);
        // Model-space rotation: n + 1 turns of 0.025 about z.
        const qelQuat rotation = pose.transforms[n].rotation;
        EXPECT_NEAR(rotation.z, std::sin(0.0125f * float(n + 1)), 1e-5f);
        EXPECT_NEAR(rotation.w, std::cos(0.0125f * float(n + 1)), 1e-5f);
    }
    // The model: a half turn, then the yaw; moved to the origin.
    ExpectNear(pose.model, TurnZ(3.14159265f + 0.3f, 5, 6, 7), "model");
    ExpectNear(pose.rotation, TurnZ(3.14159265f + 0.3f), "rotation");
    // The tick before posed frame 0.25: the previous records and the render set hold it.
    const std::vector<Mat> before = Golden(0.25f);
    EXPECT_NEAR(pose.transforms[2].prevPosition.x, before[2].m[12], 1e-4f);
    for (uint32 n = 0; n < 3; n++) ExpectNear(Render(actor)->RenderSet().nodeMatrices[n], before[n], "render set");
}

TEST_F(Pose, TinyModeShrinksTheModelAndTheBounds) {
    qelActor* actor = Chain();
    actor->vScale = qelVec3(2, 2, 2);
    ToHalfFrame(actor);
    Track(actor)->Pause();  // the same node matrices for both
    GameTick();
    GameTick();
    const qelBBox full = Render(actor)->RenderSet().bounds;
    Render(actor)->Flags() |= RMCF_TINYMODE;
    GameTick();
    GameTick();
    const renderMeshPose_t& pose = Render(actor)->RenderSet();
    for (int row = 0; row < 3; row++) EXPECT_NEAR(RowLength(pose.model, row), 0.7f, 1e-5f) << row;
    const qelVec3 fullSize = full.max - full.min, tinySize = pose.bounds.max - pose.bounds.min;
    EXPECT_NEAR(tinySize.x, fullSize.x * 0.35f, 1e-4f);
    EXPECT_NEAR(tinySize.y, fullSize.y * 0.35f, 1e-4f);
    EXPECT_NEAR(tinySize.z, fullSize.z * 0.35f, 1e-4f);
    EXPECT_GT(fullSize.z, 10.0f);
}

TEST_F(Pose, CheatScalings) {
    // Node 1 is the head (type 1).
    qelActor* actor = Chain();
    ToHalfFrame(actor);
    const renderMeshPose_t normal = Render(actor)->ComputeSet();

    m_game->m_cheatFlags = CHEAT_BIGHEADS;
    qelActor* big = Chain();
    ToHalfFrame(big);
    const renderMeshPose_t& bigPose = Render(big)->ComputeSet();
    EXPECT_NEAR(RowLength(bigPose.nodeMatrices[0], 0), 1.0f, 1e-5f);
    EXPECT_NEAR(RowLength(bigPose.nodeMatrices[1], 0), 2.0f, 1e-5f) << "the head";
    EXPECT_NEAR(RowLength(bigPose.nodeMatrices[2], 0), 2.0f, 1e-5f) << "what hangs below it";
    // Node 2 stands twice as far from the head.
    const qelVec3 normalStep = normal.transforms[2].position - normal.transforms[1].position;
    const qelVec3 bigStep = bigPose.transforms[2].position - bigPose.transforms[1].position;
    EXPECT_NEAR(bigStep.x, 2 * normalStep.x, 1e-4f);
    EXPECT_NEAR(bigStep.z, 2 * normalStep.z, 1e-4f);
    EXPECT_NEAR(bigPose.transforms[1].rotation.w, 2 * normal.transforms[1].rotation.w, 1e-5f)
        << "a scaled node's rotation record is scaled";

    // Stick mode needs the cheat and the component's flag.
    m_game->m_cheatFlags = CHEAT_STICKMODE;
    qelActor* stick = Chain();
    Render(stick)->Flags() |= RMCF_STICKMODE;
    ToHalfFrame(stick);
    const renderMeshPose_t& stickPose = Render(stick)->ComputeSet();
    for (uint32 n = 0; n < 3; n++) {
        EXPECT_NEAR(RowLength(stickPose.nodeMatrices[n], 1), 0.5f, 1e-5f) << n;
        // Children keep their full-size positions.
        EXPECT_NEAR(stickPose.transforms[n].position.x, normal.transforms[n].position.x, 1e-4f) << n;
        EXPECT_NEAR(stickPose.transforms[n].position.z, normal.transforms[n].position.z, 1e-4f) << n;
    }
    m_game->m_cheatFlags = 0;
    qelActor* plain = Chain();
    Render(plain)->Flags() |= RMCF_STICKMODE;
    ToHalfFrame(plain);
    EXPECT_NEAR(RowLength(Render(plain)->ComputeSet().nodeMatrices[2], 1), 1.0f, 1e-5f) << "the flag alone";
}

TEST_F(Pose, FlinchChainsTimingAndAxis) {
    qelMeshDescription mesh = ThreeNodes();
    mesh.nodes.push_back(Node(0, 3));  // node 3: type 3, never flinches
    qelActor* actor = Chain(mesh);
    qelActor* still = Chain(mesh);
    qelRenderMeshComponent* render = Render(actor);
    // A hit one unit along x from node 1, pushing along y.
    const qelVec3 node1 = (render->RenderSet().nodeMatrices[1] * render->RenderSet().model).GetTranslation();
    const qelVec3 hit = node1 + qelVec3(1, 0, 0);
    render->Flinch(1, hit, qelVec3(0, 1, 0));
    EXPECT_EQ(render->FlinchTimer(), 0.0f) << "not while CanFlinch is false";
    render->CanFlinch() = true;
    render->Flinch(3, qelVec3(1, 0, 0), qelVec3(0, 1, 0));
    EXPECT_EQ(render->FlinchTimer(), 0.0f) << "type 3";
    render->Flinch(7, qelVec3(1, 0, 0), qelVec3(0, 1, 0));
    EXPECT_EQ(render->FlinchTimer(), 0.0f);

    render->Flinch(1, hit, qelVec3(0, 1, 0));
    EXPECT_EQ(render->FlinchTimer(), 25.0f);
    EXPECT_EQ(std::vector<int8>(render->FlinchChain(), render->FlinchChain() + 4), (std::vector<int8>{1, 0, -1, -1}));
    // P = (1, 0, 0), X = P x (0, 1, 0) = z, f = 1: the axis is z (fast inverse square roots).
    EXPECT_NEAR(render->FlinchAxis().z, 1.0f, 2e-3f);
    EXPECT_NEAR(render->FlinchAxis().x, 0.0f, 1e-6f);

    // Refused until the timer has dropped to 22.222221: three ticks at speed 1.
    GameTick();
    GameTick();
    render->Flinch(2, qelVec3(1, 0, 0), qelVec3(0, 1, 0));
    EXPECT_EQ(render->FlinchChain()[0], 1);
    GameTick();
    render->Flinch(2, qelVec3(1, 0, 0), qelVec3(0, 1, 0));
    EXPECT_EQ(std::vector<int8>(render->FlinchChain(), render->FlinchChain() + 4), (std::vector<int8>{2, 1, 0, -1}));

    // The flinch turns the chain's nodes other than the root.
    EXPECT_TRUE(Render(actor)->ComputeSet().nodeMatrices[2].m[0] != Render(still)->ComputeSet().nodeMatrices[2].m[0]);
    EXPECT_EQ(Render(actor)->ComputeSet().nodeMatrices[0].m[0], Render(still)->ComputeSet().nodeMatrices[0].m[0]);
}

TEST_F(Pose, TheWaggleTableHoldsTheGivenValuesOnAClosedCurveInZeroToOne) {
    const float* table = qelRenderMeshComponent::WaggleTable();
    const float start[12] = {0.5118f, 0.6133f, 0.7257f, 0.8109f, 0.837f, 0.7398f,
                             0.6093f, 0.4077f, 0.2169f, 0.0785f, 0.0395f, 0.0f};
    const float end[4] = {0.3902f, 0.4721f, 0.5217f, 0.5553f};
    for (int i = 0; i < 12; i++) EXPECT_EQ(table[i], start[i]) << i;
    for (int i = 0; i < 4; i++) EXPECT_EQ(table[116 + i], end[i]) << i;
    EXPECT_EQ(table[20], 1.0f);
    for (int i = 0; i < 120; i++) {
        EXPECT_GE(table[i], 0.0f) << i;
        EXPECT_LE(table[i], 1.0f) << i;
        // Smooth: no step between neighbours (the last wraps to the first) larger than the given ones.
        EXPECT_LT(std::fabs(table[(i + 1) % 120] - table[i]), 0.21f) << i;
    }
    // Waggle turns a type-2 node's drawn matrix and keeps its position.
    qelMeshDescription mesh = ThreeNodes();
    mesh.nodes[2].flags = 2;
    qelActor* still = Chain(mesh);
    qelActor* waggling = Chain(mesh);
    Render(waggling)->Flags() |= RMCF_WAGGLE;
    GameTick();  // the spawn's pose stands for the first tick
    GameTick();
    const qelMatrix& a = Render(still)->ComputeSet().nodeMatrices[2];
    const qelMatrix& b = Render(waggling)->ComputeSet().nodeMatrices[2];
    EXPECT_EQ(a.GetTranslation(), b.GetTranslation());
    EXPECT_NE(a.GetRow(1), b.GetRow(1));
}

TEST_F(Pose, HeadTrackingTurnsAQuarterOfTheWayATickSharedByTheHeadNodes) {
    WriteMesh(TwentyNodes(), "models/head.skinnedmesh");
    qelActor* actor = MakeActor("models/head.skinnedmesh", WriteAnims({MakeAnim({0, 10, 15, 20})}, "anims/h.anim"));
    qelRenderMeshComponent* render = Render(actor);
    render->Flags() |= RMCF_HEADTRACK;
    // Facing +y, a point 45 degrees to the right at eye height.
    render->HeadTrackPos() = qelVec3(100, 100, 0);
    const float target = 3.14159265f / 4;
    for (int k = 1; k <= 4; k++) {
        GameTick();
        EXPECT_NEAR(2 * render->HeadYaw(), target * (1 - std::pow(0.75f, float(k))), 1e-5f) << k;
        EXPECT_NEAR(render->HeadPitch(), 0.0f, 1e-6f);
    }
    // Cleared, the angles decay toward 0 plus the pitch offset.
    render->Flags() &= ~RMCF_HEADTRACK;
    render->HeadPitchOffset() = 0.4f;
    const float yaw = render->HeadYaw();
    GameTick();
    EXPECT_NEAR(render->HeadYaw(), yaw * 0.75f, 1e-6f);
    EXPECT_NEAR(2 * render->HeadPitch(), 0.4f * 0.25f, 1e-6f);
}

TEST_F(Pose, ARemovedOwnersTaskDoesNothing) {
    StartJobs(true);
    qelActor* actor = Chain();
    qelActor* other = Chain();
    JobTask_WaitAndFree();
    m_game->TickGameObjects();
    ASSERT_EQ(JobTask_NumPending(), 2);
    actor->vOrigin = qelVec3(40, 0, 0);
    other->vOrigin = qelVec3(40, 0, 0);
    actor->Remove();
    ASSERT_TRUE(actor->IsStale());
    JobTask_Submit();
    JobTask_WaitAndFree();
    EXPECT_EQ(Render(actor)->ComputeSet().model.GetTranslation(), qelVec3(0, 0, 0));
    EXPECT_EQ(Render(other)->ComputeSet().model.GetTranslation(), qelVec3(40, 0, 0));
}

TEST_F(Pose, AChildListThatLoopsBackIsCutAndEachNodeIsPosedOnce) {
    // The file's child lists name node 0 again below node 2 and node 1 twice.
    qelMeshDescription mesh = ThreeNodes();
    mesh.children = {{1, 1}, {2}, {0}};
    qelActor* actor = Chain(mesh);
    ToHalfFrame(actor);
    const std::vector<Mat> world = Golden(0.5f);
    for (uint32 n = 0; n < 3; n++) ExpectNear(Render(actor)->ComputeSet().nodeMatrices[n], world[n], "node");
}

}  // namespace poseTest
