// The scene's occlusion queries: the re-issue rule, the proxies and their
// camera rules, the actors' boxes, the cached shadows, the pass's timing and,
// on a row of three grid cells under real GL, which cells a wall hides.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/worldLocal.h"
#include "math/mathlib.h"
#include "renderer/debugDraw.h"
#include "renderer/matrixStack.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/scene/sceneOcclusion.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "forwardingResources.h"
#include "rendererGL.h"
#include "rhi/opengl/rhiQueriesGL.h"
#include "sceneTestView.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "support/tempDir.h"
#include "system/timer.h"

namespace sceneOcclusionTest {

// A query whose answers the test sets.
class ScriptedQuery : public qelRHIOcclusionQuery {
public:
    // Nothing here touches GL: the answers are plain fields, and the reads and resets counters let
    // a test prove which calls the scene made or left out.
    explicit ScriptedQuery(qelRefResourceList& list) : qelRHIOcclusionQuery(list) {}
    bool IsSupported() override { return supported; }
    bool IsPending() override { return pending; }
    bool GetResult(int32) override {
        reads++;
        return occluded;
    }
    void Reset() override { resets++; }

    bool supported = true;
    bool pending = false;
    bool occluded = false;
    int32 reads = 0;
    int32 resets = 0;
};

// Puts the random table's read position and the entries a test writes back.
class ScopedRandomTable {
public:
    ScopedRandomTable() : m_position(g_occlusionRandom.Position()) {}
    // Puts back the entries written through Next() and then the read position, so the draws of
    // later tests don't depend on what this one wrote.
    ~ScopedRandomTable() {
        for (const auto& [index, value] : m_saved) g_occlusionRandom.SetEntry(index, value);
        g_occlusionRandom.SetPosition(m_position);
    }
    // Sets the entry the next draw reads.
    void Next(float value) {
        // The position is brought into the table's range and set again, so that the entry saved,
        // the entry overwritten and the entry read by the next draw are the same one.
        const int32 at = g_occlusionRandom.Position() % qelOcclusionRandomTable::SIZE;
        g_occlusionRandom.SetPosition(at);
        // The old value is fetched by drawing it, which moves the read position; that is why the
        // position is set back to the entry once more after the write.
        m_saved.emplace_back(at, g_occlusionRandom.Next());
        g_occlusionRandom.SetEntry(at, value);
        g_occlusionRandom.SetPosition(at);
    }

private:
    int32 m_position;
    std::vector<std::pair<int32, float>> m_saved;
};

// One row of the re-issue table: the state the query is put in, the two tuning values passed to
// the rule, the random number it will find, and what it must do with them.
struct ReissueCase {
    const char* name;
    bool supported;
    // -1 stands for a query whose result has not been read yet; that is what separates the two
    // pending rows.
    int32 lastCount;
    bool pending;
    float fraction;
    float multiplier;
    float unit;
    float random;  // at the read position
    bool issued;
    // Whether the rule must use up a random entry. It is separate from the verdict, because some
    // rows issue without drawing and others draw and still issue whatever the number is.
    bool drawsRandom;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ReissueCase; failures then show the row's name instead of its raw bytes.
void PrintTo(const ReissueCase& c, std::ostream* os) { *os << c.name; }

class ReissueRule : public testing::TestWithParam<ReissueCase> {};

TEST_P(ReissueRule, IssuesDeclinesOrWaits) {
    const ReissueCase& c = GetParam();
    ScopedRandomTable table;
    table.Next(c.random);
    // Read after Next(), which may have wrapped the position; taken earlier, it could not serve as
    // the base for the count of draws below.
    const int32 before = g_occlusionRandom.Position();
    qelRefResourceList list;
    qelRefCountPtr<ScriptedQuery> query(new ScriptedQuery(list));
    query->supported = c.supported;
    query->m_lastSampleCount = c.lastCount;
    query->pending = c.pending;
    query->m_fVisibleFraction = c.fraction;

    EXPECT_EQ(qelRenderScene_ShouldIssueQuery(query.Get(), c.multiplier, c.unit), c.issued);
    // Only a rule that drew and still declined asks for a fresh verdict.
    EXPECT_EQ(query->m_bSkipNextResult, !c.issued && c.drawsRandom);
    // A rule that settles the matter without chance must leave the table alone, and one that draws
    // must take exactly one entry, or the numbers later queries get would shift.
    EXPECT_EQ(g_occlusionRandom.Position(), before + (c.drawsRandom ? 1 : 0));
}

// The last two rows close in on the limit from both sides: t / m = 0.02 / 0.5 = 0.04, so a draw of
// 0.039 issues and 0.041 declines. The rows that are never read or have fraction 0 get draws of
// 0.9 and 0.99, to show that a high number cannot stop them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReissueRule,
    testing::Values(ReissueCase{"unsupported", false, -1, false, 0.0f, 2.0f, 0.01f, 0.0f, false, false},
                    ReissueCase{"read before and still pending", true, 10, true, 0.0f, 2.0f, 0.01f, 0.0f, false, false},
                    ReissueCase{"pending but never read", true, -1, true, 0.0f, 2.0f, 0.01f, 0.9f, true, true},
                    ReissueCase{"unit 0 every frame", true, 500, false, 0.9f, 2.0f, 0.0f, 0.99f, true, false},
                    ReissueCase{"last fraction 0 every frame", true, 0, false, 0.0f, 2.0f, 0.01f, 0.99f, true, true},
                    ReissueCase{"half the window, r 0", true, 500, false, 0.5f, 2.0f, 0.01f, 0.0f, true, true},
                    ReissueCase{"half the window, r 0.5", true, 500, false, 0.5f, 2.0f, 0.01f, 0.5f, false, true},
                    // t = 2 x 0.01 = 0.02; a fraction of 0.01 gives m = 0.5.
                    ReissueCase{"t 0.02, r just under", true, 5, false, 0.01f, 2.0f, 0.01f, 0.039f, true, true},
                    ReissueCase{"t 0.02, r just over", true, 5, false, 0.01f, 2.0f, 0.01f, 0.041f, false, true}),
    [](const testing::TestParamInfo<ReissueCase>& info) {
        // Test names may hold only letters, digits and underscores, so "half the window, r 0.5"
        // becomes "half_the_window__r_0_5". Row names must still differ after this replacement, as
        // test names have to be unique.
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for a negative value, which a plain
            // char can hold.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(OcclusionRandom, TheReadPositionWrapsAtTheTableEnd) {
    ScopedRandomTable table;
    // The guard above is created first, so it has the original position to go back to. The 0.25
    // goes into the last entry, and the second draw has to come from entry 0, which leaves the
    // position at 1.
    g_occlusionRandom.SetPosition(qelOcclusionRandomTable::SIZE - 1);
    table.Next(0.25f);
    EXPECT_EQ(qelRenderScene_NextRandom(), 0.25f);
    EXPECT_EQ(qelRenderScene_NextRandom(), 0.0f);  // entry 0 is always 0
    EXPECT_EQ(g_occlusionRandom.Position(), 1);
}

// Meshes made in memory, handed out under any name; everything else goes to
// the renderer's own resources.
class MemoryMeshes : public ForwardingResources {
public:
    // The base class receives the current g_pRenderResources before the body replaces it with this
    // object; in the other order the forwarding would lead back here. The destructor puts the real
    // one back.
    MemoryMeshes()
        : ForwardingResources(g_pRenderResources),
          m_skinned(new qelSkinnedMesh(m_list, "skinned")),
          m_static(new qelStaticMesh(m_list, "static")) {
        g_pRenderResources = this;
    }
    ~MemoryMeshes() override { g_pRenderResources = m_real; }

    // The name is ignored and the same mesh object comes back each time, so components made in one
    // test share it, and bounds written to m_static or m_skinned are seen through all of them.
    qelStaticMesh* LoadStaticMesh(const char*, rhiBufferUsage_t, bool) override { return m_static.Get(); }
    qelSkinnedMesh* LoadSkinnedMesh(const char*, bool) override { return m_skinned.Get(); }

    // Must stay declared ahead of the two meshes: members are built in declaration order and
    // destroyed in reverse, so the list exists before the meshes that are constructed with it and
    // goes after these references.
    qelResourceNode m_list;
    qelRefCountPtr<qelSkinnedMesh> m_skinned;
    qelRefCountPtr<qelStaticMesh> m_static;
};

// The boxes the actor walk hands to the box query, with their queries.
class BoxRecordingScene : public qelRenderSceneLocal {
public:
    // Stands in for the real box query and reports success without drawing. Both vectors grow
    // together, so boxes[i] belongs to queries[i].
    bool QueryBoxOcclusion(qelRenderView&, qelRHIOcclusionQuery* query, const qelBBox& box) override {
        boxes.push_back(box);
        queries.push_back(query);
        return true;
    }
    std::vector<qelBBox> boxes;
    std::vector<qelRHIOcclusionQuery*> queries;
};

// Runs the actor walk on hand-made meshes. m_meshes comes first among the members, so the replaced
// resources are still in place while the scene and the view are destroyed.
class ActorOcclusion : public testing::Test {
protected:
    void SetUp() override {
        qelMeshFormat::skinnedNode_t node{};
        // The braces zero the node, which would make it its own parent, since it sits at index 0;
        // -1 leaves it without one.
        node.parent = -1;
        const float mins[3] = {-1, -2, -3};
        const float maxs[3] = {4, 5, 6};
        std::copy(mins, mins + 3, node.mins);
        std::copy(maxs, maxs + 3, node.maxs);
        m_meshes.m_skinned->m_nodes.Push(node);
        // Chosen apart from the node's box: on x the mesh covers -10..-5 and the node -1..4, so a
        // result that left either of them out would have a different extent.
        const float meshMins[3] = {-10, 0, 0};
        const float meshMaxs[3] = {-5, 1, 1};
        std::copy(meshMins, meshMins + 3, m_meshes.m_skinned->m_mins);
        std::copy(meshMaxs, meshMaxs + 3, m_meshes.m_skinned->m_maxs);
        SceneTest_SetUpView(m_view, 64);
    }
    void TearDown() override {
        // The fixture owns every actor given to Visible(). Components are released before their
        // actor is deleted, and the scene's list is then emptied, as it would otherwise hold
        // dangling pointers.
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            delete actor;
        }
        m_scene.m_actors[qelRenderSceneLocal::AL_VISIBLE].Clear();
        // One test hides the actors through this global, so the defaults are put back for the
        // tests that follow.
        g_renderSceneSwitches = qelRenderSceneSwitches();
    }

    // Takes ownership of the actor, puts it on the list that the occlusion walk goes through, and
    // returns it with its own type so calls can be nested.
    template <typename A = qelActor>
    A* Visible(A* actor) {
        m_actors.push_back(actor);
        m_scene.m_actors[qelRenderSceneLocal::AL_VISIBLE].Push(actor);
        return actor;
    }
    qelRenderMeshComponent* WithRenderMesh(qelActor* actor) {
        auto* component = static_cast<qelRenderMeshComponent*>(actor->AddComponent(&qelRenderMeshComponent::s_runtimeClass));
        // Any name will do, because MemoryMeshes hands out its skinned mesh whatever is asked for.
        component->InitBoneOffsets("any");
        return component;
    }
    qelStaticMeshComponent* WithStaticMesh(qelActor* actor, const qelBBox& bounds) {
        auto* component = static_cast<qelStaticMeshComponent*>(actor->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        component->SetMesh("any");
        // Written after SetMesh so that the test's box is the last value stored, whatever the mesh
        // brought with it.
        component->Bounds() = bounds;
        return component;
    }

    MemoryMeshes m_meshes;
    BoxRecordingScene m_scene;
    qelRenderView m_view;
    std::vector<qelActor*> m_actors;
};

// Compares with a tolerance of a few units in the last place, since the half turn in the posed box
// goes through floating-point trigonometry and need not land on whole numbers.
void ExpectBox(const qelBBox& box, const qelBBox& expected) {
    for (int32 axis = 0; axis < 3; axis++) {
        EXPECT_FLOAT_EQ(box.min[axis], expected.min[axis]) << "min " << axis;
        EXPECT_FLOAT_EQ(box.max[axis], expected.max[axis]) << "max " << axis;
    }
}

TEST_F(ActorOcclusion, ARenderMeshUnitesItsPosedBoundsWithTheMeshBoundsGrownBy8) {
    qelActor* actor = Visible(new qelActor);
    actor->vOrigin = qelVec3(100, 200, 300);
    qelRenderMeshComponent* component = WithRenderMesh(actor);
    // The pose is computed after vOrigin is set, because the expected box is in world space. On x
    // the union -4..10 grows to -12..18 and moves by 100 to 88..118; on z -3..6 grows to -11..14
    // and moves by 300 to 289..314.
    component->UpdateTransform();
    component->SavePreviousPose();

    m_scene.QueryActorOcclusion(m_view);
    ASSERT_EQ(m_scene.boxes.size(), 1u);
    // Facing yaw 0 the mesh is turned half round about z: (x, y) -> (-x, -y).
    // Node box (-4, -5, -3)..(1, 2, 6), mesh box (5, -1, 0)..(10, 0, 1), both
    // about the origin; their union grown by 8.
    ExpectBox(m_scene.boxes[0], qelBBox(qelVec3(88, 187, 289), qelVec3(118, 210, 314)));
    EXPECT_EQ(m_scene.queries[0], component->OcclusionQuery());
}

TEST_F(ActorOcclusion, AStaticMeshGivesItsBoundsGrownBy8AndWeaponsAreNeverQueried) {
    qelActor* actor = Visible(new qelActor);
    qelStaticMeshComponent* component = WithStaticMesh(actor, qelBBox(qelVec3(0, 0, 0), qelVec3(10, 20, 30)));
    // The weapon gets the same bounds as the queried actor, so only its type can be the reason it
    // is left out.
    WithStaticMesh(Visible(new qelPlayerWeapon), qelBBox(qelVec3(0, 0, 0), qelVec3(10, 20, 30)));
    Visible(new qelActor);  // no mesh at all

    m_scene.QueryActorOcclusion(m_view);
    ASSERT_EQ(m_scene.boxes.size(), 1u);
    // Each side moves out by 8: 0..10 on x becomes -8..18, 0..20 on y becomes -8..28 and 0..30 on
    // z becomes -8..38.
    ExpectBox(m_scene.boxes[0], qelBBox(qelVec3(-8, -8, -8), qelVec3(18, 28, 38)));
    EXPECT_EQ(m_scene.queries[0], component->OcclusionQuery());

    // The same actors are walked again with only the switch changed. The earlier recording is
    // cleared first, so an empty list means that this walk asked for nothing.
    g_renderSceneSwitches.bHideDrawActors = true;
    m_scene.boxes.clear();
    m_scene.QueryActorOcclusion(m_view);
    EXPECT_TRUE(m_scene.boxes.empty());
}

TEST_F(ActorOcclusion, ABrokenBoxIsReportedAndOnlyAFiniteOneIsStillQueried) {
    // The assertion report is written to the working directory, so the test moves to one of its
    // own; there the first report is assert_0000.txt and the second assert_0001.txt.
    ScopedWorkDir work;
    // Inverted by more than the growth on x: still inverted once grown.
    WithStaticMesh(Visible(new qelActor), qelBBox(qelVec3(30, 0, 0), qelVec3(0, 20, 30)));
    m_scene.QueryActorOcclusion(m_view);
    // On x the box runs from 30 to 0, and growing it by 8 gives 22 to 8, still inverted. It is
    // finite, though, so it is reported and then queried all the same.
    ASSERT_EQ(m_scene.boxes.size(), 1u);
    const std::string dump = work.Dir().Read("assert_0000.txt");
    EXPECT_NE(dump.find("Condition: bounds.IsInclosed()\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("renderer/scene/sceneOcclusion.cpp"), std::string::npos) << dump;

    m_scene.boxes.clear();
    // Takes the inverted actor out of the next walk, where it would be reported and queried again.
    // m_actors still holds it, so TearDown deletes it.
    m_scene.m_actors[qelRenderSceneLocal::AL_VISIBLE].Clear();
    // Two ways of not being finite: comparisons with NaN are false, while a box from -INFINITY to
    // 10 is in proper order and gets past a check of min against max. Neither may reach the box
    // query.
    WithStaticMesh(Visible(new qelActor), qelBBox(qelVec3(std::nanf(""), 0, 0), qelVec3(10, 20, 30)));
    WithStaticMesh(Visible(new qelActor), qelBBox(qelVec3(-INFINITY, 0, 0), qelVec3(10, 20, 30)));
    m_scene.QueryActorOcclusion(m_view);
    EXPECT_TRUE(m_scene.boxes.empty());
    EXPECT_FALSE(work.Dir().Read("assert_0001.txt").empty());  // the NaN box is reported too
}

TEST(OcclusionVerdict, OnlyAnActiveSceneHidesAndTheCameraNearTheCellKeepsIt) {
    qelRenderSceneLocal scene;
    qelRenderView view;
    SceneTest_SetUpView(view, 64);
    qelRefResourceList list;
    qelRefCountPtr<ScriptedQuery> query(new ScriptedQuery(list));
    query->occluded = true;
    // The camera (at the origin) 20 units off the box's side.
    const qelBBox box(qelVec3(20, -100, -100), qelVec3(220, 100, 100));

    // The query would answer occluded, yet with m_bOcclusionActive clear the cell is kept without
    // asking it. That way a verdict left from an earlier pass cannot hide anything while queries
    // are off.
    EXPECT_TRUE(scene.IsOcclusionVisible(view, query.Get(), box, 32.0f));
    EXPECT_EQ(query->reads, 0);  // the flag is clear: no verdict is read

    scene.m_bOcclusionActive = 1;
    // The camera is 20 units from the box. A margin of 32 reaches it, so the cell is kept and the
    // query reset; a margin of 16 does not, so the verdict is read and hides the cell, with no
    // further reset.
    EXPECT_TRUE(scene.IsOcclusionVisible(view, query.Get(), box, 32.0f));
    EXPECT_EQ(query->resets, 1);
    EXPECT_FALSE(scene.IsOcclusionVisible(view, query.Get(), box, 16.0f));
    EXPECT_EQ(query->resets, 1);

    query->occluded = false;
    EXPECT_TRUE(scene.IsOcclusionVisible(view, query.Get(), box, 16.0f));
}

// Counts the occlusion queries GL is asked to begin (the timers' are not).
int s_beginQueries = 0;
decltype(qglBeginQuery) s_realBeginQuery = nullptr;
// Installed in place of qglBeginQuery and passes every call on, so queries still work while they
// are counted. s_realBeginQuery must be set before the first call.
void CountingBeginQuery(GLenum target, GLuint id) {
    if (target == GL_SAMPLES_PASSED) s_beginQueries++;
    s_realBeginQuery(target, id);
}

// Counts from zero for as long as it lives. Only one may exist at a time: a nested one would save
// the counting function as the real one, and that would then call itself without end. The GL entry
// points must be loaded before it is made.
class ScopedQueryCount {
public:
    ScopedQueryCount() {
        s_beginQueries = 0;
        s_realBeginQuery = qglBeginQuery;
        qglBeginQuery = CountingBeginQuery;
    }
    ~ScopedQueryCount() { qglBeginQuery = s_realBeginQuery; }
};

// Fills in just these two functions, so its answer about query support is the base class's own,
// which the tests rely on being no.
class NoQueriesContext : public qelRHIContext {
public:
    void Init() override {}
    void NoOp() override {}
};

class ScopedContext {
public:
    // Swaps the global context pointer without owning either context; the one passed in must
    // outlive this object.
    explicit ScopedContext(qelRHIContext* context) : m_saved(qelRHI::cCtx) { qelRHI::cCtx = context; }
    ~ScopedContext() { qelRHI::cCtx = m_saved; }

private:
    qelRHIContext* m_saved;
};

// What decides whether a view uses queries.
struct QueryCondition {
    const char* name;
    const char* cvar;
    bool context;  // the context supports queries
    int32 players;
};

// Each row breaks one condition and leaves the other two in force, so a failure points to the
// check that went missing.
constexpr QueryCondition QUERIES_OFF[] = {
    {"cvar off", "0", true, 1},
    {"no context support", "1", false, 1},
    {"two local players", "1", true, 2},
};

NoQueriesContext s_noQueries;

class ScopedCondition {
public:
    // Sets all three conditions at once. The cvar and the context go back when it ends, but the
    // player count stays in the game object, so each condition writes its own.
    ScopedCondition(const QueryCondition& c, StandInGame& game)
        : m_cvar(r_useocclusionquery, c.cvar), m_context(c.context ? qelRHI::cCtx : &s_noQueries) {
        game.m_localPlayers = c.players;
    }

private:
    ScopedCvar m_cvar;
    ScopedContext m_context;
};

// A timer that is not the platform's, running a second per reading.
class StandInTimer : public qelTimer {
public:
    // Two readings lie 1000 / 1000 = 1 second apart, so a pass timed with this clock would show up
    // as at least 1000 ms and could not be taken for zero.
    uint64 GetPerformanceCounter() override { return m_count += 1000; }
    uint64 GetPerformanceFrequency() override { return 1000; }
    uint64 m_count = 0;
};

// Calls the pass directly, without a frame around it, so SetUp itself loads the viewport and the
// matrices that a frame's start would set: slot 0 holds the projection and slot 1 the model view.
class OcclusionPass : public rendertest::RendererGLTest {
protected:
    void SetUp() override {
        rendertest::RendererGLTest::SetUp();
        SceneTest_SetUpView(m_view, 64);
        State().SetViewport(0, 0, gltest::W, gltest::H);
        g_pMatrixStack->Load(0, m_view.m_current.projection);
        g_pMatrixStack->Load(1, m_view.m_current.modelView);
    }

    // Blocks until GL has finished all its work. Without it, a result read straight after the pass
    // could still be pending, and the outcome would depend on the driver's speed.
    void Finish() { qglFinish(); }

    qelRenderSceneLocal m_scene;
    qelRenderView m_view;
};

INSTANTIATE_TEST_SUITE_P(Modes, OcclusionPass, testing::Bool(), gltest::ModeName);

TEST_P(OcclusionPass, ThePassNeedsTheCvarTheContextAndOneLocalPlayer) {
    ScopedGame<> game;
    const QueryCondition on = {"on", "1", true, 1};
    {
        ScopedCondition condition(on, game.Game());
        EXPECT_TRUE(m_scene.UseOcclusionQueries());
        EXPECT_EQ(m_scene.m_bOcclusionActive, 1);
    }
    for (const QueryCondition& c : QUERIES_OFF) {
        ScopedCondition condition(c, game.Game());
        // Set by hand so that the 0 checked below has to come from the call, not from a flag that
        // was clear anyway.
        m_scene.m_bOcclusionActive = 1;
        EXPECT_FALSE(m_scene.UseOcclusionQueries()) << c.name;
        EXPECT_EQ(m_scene.m_bOcclusionActive, 0) << c.name;
    }
}

TEST_P(OcclusionPass, ProxiesAroundTheCameraAreKeptWithoutAQuery) {
    ScopedQueryCount count;
    qelRefCountPtr<qelRHIOcclusionQuery> query(State().CreateOcclusionQuery());
    ASSERT_TRUE(m_scene.BeginOcclusionQueries(m_view));
    // The camera on the box's face counts as inside.
    EXPECT_FALSE(m_scene.QueryBoxOcclusion(m_view, query.Get(), qelBBox(qelVec3(0, -100, -10), qelVec3(50, 0, 10))));
    qelFrustum around(qelBBox(qelVec3(-10, -10, -10), qelVec3(10, 10, 10)));
    // The two functions answer this case differently: with the camera inside, the box query
    // returns false and the volume query true. Neither starts a GL query, as the count shows.
    EXPECT_TRUE(m_scene.QueryVolumeOcclusion(m_view, query.Get(), around));
    EXPECT_EQ(s_beginQueries, 0);

    // In front of the camera (the view looks along -y).
    EXPECT_TRUE(m_scene.QueryBoxOcclusion(m_view, query.Get(), qelBBox(qelVec3(-10, -100, -10), qelVec3(10, -80, 10))));
    EXPECT_EQ(s_beginQueries, 1);
    m_scene.FinishOcclusionQueries(m_view);
}

TEST_P(OcclusionPass, ANewQueryAnswersOccludedUntilItsFirstPass) {
    // The flag is set by hand because a scene without it calls everything visible. The box's
    // nearest face is 80 units from the camera, beyond the margin of 32, so the query's own answer
    // decides.
    m_scene.m_bOcclusionActive = 1;
    qelRefCountPtr<qelRHIOcclusionQuery> query(State().CreateOcclusionQuery());
    const qelBBox box(qelVec3(-10, -100, -10), qelVec3(10, -80, 10));
    EXPECT_FALSE(m_scene.IsOcclusionVisible(m_view, query.Get(), box, 32.0f));

    ASSERT_TRUE(m_scene.BeginOcclusionQueries(m_view));
    EXPECT_TRUE(m_scene.QueryBoxOcclusion(m_view, query.Get(), box));
    m_scene.FinishOcclusionQueries(m_view);
    Finish();
    EXPECT_TRUE(m_scene.IsOcclusionVisible(m_view, query.Get(), box, 32.0f));
    EXPECT_GT(query->m_lastSampleCount, 0);
}

TEST_P(OcclusionPass, APassThatCannotBeginDrawsAndIssuesNothing) {
    ScopedQueryCount count;
    Clear(1, 1, 1);
    qelRefCountPtr<qelRHIOcclusionQuery> query(State().CreateOcclusionQuery());
    // A sub-render may not start the pass. The calls that follow must then do nothing at all:
    // begin no query, leave the skip flag alone and leave the white clear colour at the centre of
    // the view, where the box lies.
    m_scene.m_bSubRender = 1;
    EXPECT_FALSE(m_scene.BeginOcclusionQueries(m_view));
    const qelBBox box(qelVec3(-50, -100, -50), qelVec3(50, -80, 50));
    EXPECT_FALSE(m_scene.QueryBoxOcclusion(m_view, query.Get(), box));
    EXPECT_FALSE(m_scene.QueryVolumeOcclusion(m_view, query.Get(), qelFrustum(box)));
    m_scene.FinishOcclusionQueries(m_view);
    EXPECT_EQ(s_beginQueries, 0);
    EXPECT_FALSE(query->m_bSkipNextResult);
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(gltest::At(pixels, gltest::W, gltest::W / 2, gltest::H / 2), (gltest::Pixel{255, 255, 255, 255}));
}

TEST_P(OcclusionPass, CachedShadowsGetAQueryAndAreRetestedWhenTheCameraComesNear) {
    ScopedQueryCount count;
    // Both volumes lie behind the camera (the view looks along -y): their
    // proxies pass no samples. The near one is 40 units away, the far 100.
    shadowCacheEntry_t nearEntry;
    nearEntry.volume = qelFrustum(qelBBox(qelVec3(-20, 40, -20), qelVec3(20, 80, 20)));
    shadowCacheEntry_t farEntry;
    farEntry.volume = qelFrustum(qelBBox(qelVec3(-20, 100, -20), qelVec3(20, 140, 20)));
    // The address of the local entry serves as the key, which is all the lookup below needs to
    // find it again.
    m_scene.m_shadowCache.Add(&nearEntry, nearEntry);
    m_scene.m_shadowCache.Add(&farEntry, farEntry);

    // No query is asked for by hand here: beginning and finishing the pass is enough to create one
    // for each cached shadow and issue it, hence the count of 2.
    ASSERT_TRUE(m_scene.BeginOcclusionQueries(m_view));
    m_scene.FinishOcclusionQueries(m_view);
    EXPECT_EQ(s_beginQueries, 2);
    Finish();
    // Looks the entry up afresh on each call and casts to the GL class, which is where
    // m_bNeverIssued can be reached.
    auto query = [&](const void* key) {
        return static_cast<qelRHIOcclusionQueryGL*>(m_scene.m_shadowCache.Find(key)->value.query.Get());
    };
    ASSERT_NE(query(&nearEntry), nullptr);
    ASSERT_NE(query(&farEntry), nullptr);

    // The reset distance lies between the two volumes: the one 40 units away goes back to never
    // issued, while the one 100 units away keeps its result of 0 samples.
    m_scene.ResetShadowQueriesAtView(m_view);
    EXPECT_TRUE(query(&nearEntry)->m_bNeverIssued);
    EXPECT_FALSE(query(&farEntry)->m_bNeverIssued);
    EXPECT_EQ(query(&farEntry)->m_lastSampleCount, 0);
    // The cached queries are GL objects. m_scene is a fixture member and is destroyed only after
    // TearDown, so they are released here, while the context is still up.
    m_scene.m_shadowCache.Clear();
}

TEST_P(OcclusionPass, ThePassTimeIsAddedOnlyUnderThePlatformTimer) {
    // Reading the time also empties it, so this call drops whatever earlier passes added. The read
    // after the first pass does the same for the second, where exactly 0.0 is expected.
    g_occlusionProcessTime.GetMilliseconds();
    ASSERT_TRUE(m_scene.BeginOcclusionQueries(m_view));
    m_scene.FinishOcclusionQueries(m_view);
    EXPECT_GT(g_occlusionProcessTime.GetMilliseconds(), 0.0);

    StandInTimer standIn;
    qelTimer* saved = g_pTimer;
    g_pTimer = &standIn;
    ASSERT_TRUE(m_scene.BeginOcclusionQueries(m_view));
    m_scene.FinishOcclusionQueries(m_view);
    const double standInTime = g_occlusionProcessTime.GetMilliseconds();
    g_pTimer = saved;
    EXPECT_EQ(standInTime, 0.0);
}

// A row of three grid cells along +x, 400 units each, the camera in cell 0
// looking along the row; a wall standing in cell 1 hides cell 2. Each cell
// holds one placement numbered by its column, so the meshes the scene is
// given name the cells whose contents were added.
class WalledScene : public qelRenderSceneLocal {
public:
    // Replaces the scene's own start of a frame with the least the test needs. Scissor and write
    // masks are set before the clear because GL applies them to clears too; a mask left off would
    // keep the old wall's depth in the buffer.
    void BeginFrame(qelRenderView& view) override {
        qelRHIState* state = qelRHI::cState;
        state->SetViewport(0, 0, gltest::W, gltest::H);
        state->SetScissor(false);
        state->SetColorMask(1);
        state->SetDepthMask(1);
        state->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        state->Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
        g_pMatrixStack->Load(0, view.m_current.projection);
        g_pMatrixStack->Load(1, view.m_current.modelView);
        added.clear();
        ResetShadowQueriesAtView(view);
    }
    void AddStaticMesh(qelRenderView&, qelStaticMesh*, qelStaticMeshPlacement* placement, const qelMatrix&,
                       const qelBBox&) override {
        // The index equals the cell's column, so the list reads as the cells that were walked
        // into, in order. BeginFrame empties it for each frame.
        added.push_back(placement->index);
    }
    // The wall's depth is what the proxies are tested against.
    void DrawStaticSurfaces(qelRenderView&) override {
        if (!wall) return;
        qelRHIState* state = qelRHI::cState;
        // The test has to be on as well as the mask: GL writes no depth while depth testing is
        // disabled, and the wall would then hide nothing.
        state->SetDepthTest(true);
        state->SetDepthMask(1);
        state->SetDepthFunc(RCF_LEQUAL);
        qelRHI::cShaderManager->BindDefaultShader();
        // A slab at x 400..410 inside cell 1, which spans 200..600. A corner of cell 2 at (600,
        // 200, 100) is seen from the origin through about (400, 133, 67), well within the slab's
        // 1000 units to each side, so no part of that cell shows past it.
        const float box[6] = {400, -1000, -1000, 410, 1000, 1000};
        Draw_DebugSolidBox(box, qelColor4b{128, 128, 128, 255});
    }
    void RenderFrame(qelRenderView&) override {}

    std::vector<int32> added;
    bool wall = true;
};

// Run() points the global g_pWorld at a world on its own stack, so the pointer is saved here and
// put back both there and in TearDown.
class WalledRow : public rendertest::RendererGLTest {
protected:
    void SetUp() override {
        rendertest::RendererGLTest::SetUp();
        m_savedWorld = g_pWorld;
    }
    void TearDown() override {
        g_pWorld = m_savedWorld;
        rendertest::RendererGLTest::TearDown();
    }

    // Turned a quarter round about z, whichever way makes it look along +x.
    static void LookAlongPlusX(qelRenderView& view) {
        // Which sign of yaw looks along +x depends on the view's conventions, so both are tried
        // and the near plane's normal decides. Its y part need only be below a tenth of x, since
        // rounding keeps it from being exactly zero.
        for (float yaw : {qelMath::PI / 2, -qelMath::PI / 2}) {
            view.m_orientation = qelQuat(0.0f, 0.0f, yaw);
            view.Setup();
            view.BuildFrustum();
            const float* near = view.m_planes[VP_NEAR];
            if (near[0] > 0.0f && std::fabs(near[0]) > 10.0f * std::fabs(near[1])) return;
        }
        ADD_FAILURE() << "no quarter turn looks along +x";
    }

    // The cells added in each frame; the wall stands until wallGoneFrom.
    std::vector<std::vector<int32>> Run(int32 frames, int32 wallGoneFrom) {
        // Declared before the scene and the render world, so it is destroyed after both of them.
        qelWorldLocal world;
        // Three columns by one row over x -200..1000: 1200 / 3 = 400 units a cell. The camera at
        // the origin is 200 units into the first, so its column is 0.
        world.m_gridInfo.blockSize[0] = 3;
        world.m_gridInfo.blockSize[1] = 1;
        world.m_gridInfo.min = qelVec2(-200, -200);
        world.m_gridInfo.max = qelVec2(1000, 200);
        world.m_gridInfo.size = qelVec2(1200, 400);
        for (int32 c = 0; c < 3; c++) {
            qelGridSection* section = world.m_gridBounds.PushNew();
            const float x = -200.0f + 400.0f * c;
            section->bounds = qelBBox(qelVec3(x, -200, -100), qelVec3(x + 400, 200, 100));
            qelStaticMeshPlacement* placement = section->placements.PushNew();
            placement->index = c;
            // The placements lie at x 50..150, 450..550 and 850..950. The middle one is behind the
            // wall, yet cell 1 stays in the expected lists, because the cell itself begins at x
            // 200, in front of the wall.
            placement->map.boundsMin = qelVec3(x + 250, -50, -50);
            placement->map.boundsMax = qelVec3(x + 350, 50, 50);
        }
        g_pWorld = &world;
        WalledScene scene;
        std::vector<std::vector<int32>> added;
        {
            qelRenderWorld renderWorld(scene);
            qelRenderView camera;
            SceneTest_SetUpView(camera, 64);
            LookAlongPlusX(camera);
            qelPlayer player;
            player.m_pView = &camera;
            player.m_viewport = {0, 0, 64, 64};
            for (int32 frame = 1; frame <= frames; frame++) {
                // Frames count from 1, so 4 gives a wall in frames 1 to 3 and none after, while 99
                // keeps it for the whole run.
                scene.wall = frame < wallGoneFrom;
                renderWorld.Draw(player);
                EXPECT_EQ(renderWorld.m_cameraColumn, 0);
                added.push_back(scene.added);
                // Makes each frame's query results ready before the next frame reads them, so the
                // delay in the expected lists is a fixed number of frames and not a matter of GPU
                // speed.
                qglFinish();
            }
        }
        // Comes after the inner block has destroyed the render world that draws through this
        // scene, and while the GL context is still alive to free the scene's queries.
        scene.Shutdown();
        g_pWorld = m_savedWorld;
        return added;
    }

    qelWorld* m_savedWorld = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Modes, WalledRow, testing::Bool(), gltest::ModeName);

using Frames = std::vector<std::vector<int32>>;

// Sets no condition of its own, so it needs the cvar's and the context's standing values to allow
// queries.
TEST_P(WalledRow, AHiddenCellIsDroppedAndComesBackAFrameAfterItsFirstVisibleResult) {
    const struct {
        const char* name;
        int32 frames;
        int32 wallGoneFrom;
        Frames expected;
    } cases[] = {
        // Frame 1 has no verdict yet: the pass that gives one runs after the walk.
        {"walled", 5, 99, {{0, 1, 2}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}},
        // Frame 4 reads frame 3's result; frame 5 reads the first one that
        // sees cell 2 and clears its mark without its contents.
        {"reopened", 6, 4, {{0, 1, 2}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1, 2}}},
    };
    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/occlusion_cells.txt");
    for (const auto& c : cases) {
        const Frames added = Run(c.frames, c.wallGoneFrom);
        EXPECT_EQ(added, c.expected) << c.name;
        for (size_t frame = 0; frame < added.size(); frame++) {
            // One line per frame: the case, the frame counted from 1, then its cells. The first
            // line reads "walled 1 0 1 2".
            out << c.name << ' ' << frame + 1;
            for (int32 cell : added[frame]) out << ' ' << cell;
            out << '\n';
        }
    }
}

TEST_P(WalledRow, WithoutQueriesEveryCellIsAddedAndNothingIsIssued) {
    ScopedGame<> game;
    for (const QueryCondition& c : QUERIES_OFF) {
        // The wall stands in all three frames and still hides cell 2 from the camera, so finding
        // it in every list shows that visibility played no part. The count starts again from zero
        // for each condition.
        ScopedCondition condition(c, game.Game());
        ScopedQueryCount count;
        EXPECT_EQ(Run(3, 99), (Frames{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}})) << c.name;
        EXPECT_EQ(s_beginQueries, 0) << c.name;
    }
}

}  // namespace sceneOcclusionTest
