// Collider movement on a map made by the map builder: a flat floor square
// (0..400 x 0..400 at height 0), a 45-degree slope down to the east
// (400..600, falling to -200), a Death Pit beyond it, a Block square to the
// north, a climbable steep wall rising to the south (300 up over 100) and
// a plain steep wall rising to the west. Expected points are worked out
// from these coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <utility>

#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_collider.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "level/levelTestSupport.h"
#include "math/matrix.h"
#include "support/actorSoundLog.h"
#include "tools/map/mapBuilder.h"

using namespace leveltest;

namespace colliderTest {

constexpr const char* MAP = "levels/collider.map";

constexpr const char* DESCRIPTION = R"(
point a 0 0 0
point b 400 0 0
point c 400 400 0
point d 0 400 0
point s1 600 0 -200
point s2 600 400 -200
point p1 800 0 -200
point p2 800 400 -200
point n1 400 600 0
point n2 0 600 0
point w1 0 -100 300
point w2 400 -100 300
point x1 -100 0 300
point x2 -100 400 300
point h1 1000 0 0
point h2 1200 0 0
point h3 1200 200 0
point h4 1000 200 0
point r1 1400 0 0
point r2 1400 200 0
regionset floor {
}
regionset slope {
 "Floor Impact ID" 3
}
regionset pit {
 flag "Death Pit"
}
regionset block {
 flag "Block"
}
regionset climb {
 flag "Wall"
 flag "Climb"
}
regionset wall {
 flag "Wall"
}
regionset players {
 flag "Block Players"
}
regionset shallow {
 flag "Water"
 flag "Shallow Water"
}
rectangle floor a b c d
rectangle slope b s1 s2 c
rectangle pit s1 p1 p2 s2
rectangle block d c n1 n2
rectangle climb w1 w2 b a
rectangle wall x1 a d x2
rectangle shallow h1 h2 h3 h4
rectangle players h2 r1 r2 h3
)";

constexpr float SQRT_HALF = 0.70710678f;

// Records the order of the named events it is bound to.
class EventLog : public qelBindable {
public:
    void Enter(void*) { events.push_back("enter"); }
    void Exit(void*) { events.push_back("exit"); }
    void HitScanFromHandler(void*) {
        qelClipInfo clip;
        scanner->HitScan(clip, scanner->GetOwner()->vOrigin + qelVec3(0, 0, 20),
                         scanner->GetOwner()->vOrigin + qelVec3(0, 300, 20), CF_RAYCAST | CF_COLLIDEFLOOR);
        scans++;
    }

    std::vector<std::string> events;
    qelWorldComponent* scanner = nullptr;
    int32 scans = 0;
};

void ExpectNear(const qelVec3& actual, const qelVec3& expected, const char* what, float tolerance = 2e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class ColliderMap : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        qelMapDescription description;
        const std::string text = DESCRIPTION;
        MapDescription_Parse("collider.txt", text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        ASSERT_TRUE(builder.Build(description, map)) << builder.Error().c_str();
        WriteMap(MAP, map);
        ASSERT_TRUE(World().LoadMap(MAP)) << Messages();
    }
    void TearDown() override {
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            delete actor;
        }
        LevelTest::TearDown();
    }

    // The map's regions overlap only along borders: the one holding x, y.
    static qelRegion* RegionAt(float x, float y) {
        return World().FindRegionAtPoint(nullptr, qelVec3(x, y, 1000.0f));
    }
    // A plain actor with a world component, in its region, ticked once.
    template <typename Actor = qelActor>
    qelWorldComponent* AddActor(const qelVec3& origin, float radius = 10.0f, float height = 48.0f) {
        return AddCylinderActor<Actor>(m_actors, origin, radius, height, RegionAt(origin.x, origin.y));
    }
    // The state as a move of the component by d fills it.
    void Prepare(qelWorldComponent* world, const qelVec3& d, uint32 flags) {
        m_clip.Clear();
        qelCModelTrace& state = world->m_cmodel;
        state.m_pClipInfo = &m_clip;
        state.m_pCollider = world;
        state.m_pMoverActor = world->GetOwner();
        state.m_flags = flags;
        state.m_bGround = false;
        state.m_start = world->GetOwner()->vOrigin;
        state.m_end = state.m_start + d;
        state.m_velocity = d;
        state.m_height = world->height;
        state.m_pStartRegion = world->m_pRegion;
        state.m_regionList.Clear();
        state.m_fixList.Clear();
    }
    bool Move(qelWorldComponent* world, const qelVec3& d, uint32 flags) {
        return qelCModelCollider::Move(world->m_cmodel, m_clip, world, world->m_pRegion, d, flags);
    }
    void Bind(qelWorldComponent* world, EventLog& log) {
        world->m_delegates.Add(qelMakeDelegate("OnEnterRegion", &log, &EventLog::Enter));
        world->m_delegates.Add(qelMakeDelegate("OnExitRegion", &log, &EventLog::Exit));
    }

    std::vector<qelActor*> m_actors;
    qelClipInfo m_clip;
};

struct SlideCase {
    const char* name;
    qelVec3 start;
    qelVec3 displacement;
    uint32 flags;
    qelVec3 end;
};
void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.name; }

// Without CF_USEWALLRADIUS the Block edge stops the centre at y = 400.
const SlideCase SLIDE_CASES[] = {
    // Hit at 0.5: 40% of the 200 into the wall (80) is traced again.
    {"half", {200, 300, 0}, {30, 200, 0}, CF_CLIPEDGES, {230, 380, 0}},
    // Hit at 0.1: the part into the wall is gone.
    {"tenth", {200, 300, 0}, {30, 1000, 0}, CF_CLIPEDGES, {230, 300, 0}},
    // Hit at 0.05: 1.05 of it is taken away, 100 back from the wall.
    {"below a tenth", {200, 300, 0}, {30, 2000, 0}, CF_CLIPEDGES, {230, 200, 0}},
    // Floor first (at 0.25) then the Block edge: along the crease, +x.
    // Pass 1: (20, 40, -3); pass 2 against both: (20, 16, -1.2), then
    // onto the crease (1, 0, 0).
    {"crease", {200, 380, 5}, {20, 40, -20}, CF_CLIPEDGES | CF_COLLIDEFLOOR, {220, 380, 5}},
};

class Slides : public ColliderMap, public ::testing::WithParamInterface<SlideCase> {};

// The Block edge's plane as the floor region stores it: its normal is
// unit only within 0.2 percent, and the slide follows that normal.
const qelPlane& BlockEdge() {
    qelRegion* region = World().FindRegionAtPoint(nullptr, qelVec3(200, 390, 1000));
    for (const qelPlane& plane : region->m_edgePlanes) {
        if (plane.normal.y < -0.9f) return plane;
    }
    ADD_FAILURE() << "no edge toward the Block square";
    return region->m_edgePlanes[0];
}

// Where one hit on the Block edge sends the move: the part against the
// edge's normal taken away times (1 - fraction) + 0.1, in doubles.
qelVec3 AfterBlockEdge(const qelVec3& start, const qelVec3& d) {
    const qelPlane& edge = BlockEdge();
    const double nx = edge.normal.x, ny = edge.normal.y, nz = edge.normal.z;
    const double along = nx * d.x + ny * d.y + nz * d.z;
    const double fraction = (nx * start.x + ny * start.y + nz * start.z - edge.d) / -along;
    const double keep = along * ((1.0 - fraction) + 0.1);
    return qelVec3(static_cast<float>(start.x + d.x - nx * keep), static_cast<float>(start.y + d.y - ny * keep),
                   static_cast<float>(start.z + d.z - nz * keep));
}

TEST_P(Slides, EndWhereTheSlideLeads) {
    const SlideCase& c = GetParam();
    qelWorldComponent* mover = AddActor(c.start);
    ASSERT_TRUE(Move(mover, c.displacement, c.flags));
    qelVec3 expected = c.end;
    if (!(c.flags & CF_COLLIDEFLOOR)) {
        expected = AfterBlockEdge(c.start, c.displacement);
        // The normal's error moves the end by at most 0.2 percent of the part into the wall.
        EXPECT_NEAR(expected.y, c.end.y, 0.004f * std::fabs(c.displacement.y)) << c.name;
    }
    ExpectNear(mover->GetOwner()->vOrigin, expected, c.name, 0.01f);
    EXPECT_EQ(mover->m_pRegion, RegionAt(c.end.x, c.end.y));
}

INSTANTIATE_TEST_SUITE_P(Table, Slides, ::testing::ValuesIn(SLIDE_CASES));

TEST_F(ColliderMap, AZeroMoveReturnsAtOnceButNotOnAPlatform) {
    qelWorldComponent* mover = AddActor({200, 200, 0});
    m_clip.clipResult = CR_EDGE;
    m_clip.fraction = 0.25f;
    mover->m_cmodel.m_pClipInfo = nullptr;
    EXPECT_TRUE(Move(mover, qelVec3(), CF_CHARACTER));
    EXPECT_EQ(m_clip.clipResult, 0u);
    EXPECT_EQ(m_clip.fraction, 1.0f);
    EXPECT_EQ(mover->m_cmodel.m_pClipInfo, nullptr) << "no pass ran";
    mover->m_flags |= WCF_ON_PLATFORM;
    EXPECT_TRUE(Move(mover, qelVec3(), CF_CHARACTER));
    EXPECT_EQ(mover->m_cmodel.m_pClipInfo, &m_clip) << "on a platform the move runs";
    EXPECT_EQ(mover->m_cmodel.m_flags & CF_TRACKGROUND, 0u) << "a platform rider does not track the ground";
    ExpectNear(mover->GetOwner()->vOrigin, {200, 200, 0}, "in place");
}

struct PlanesCase {
    const char* name;
    std::vector<qelVec3> planes;
    qelVec3 velocity;
    float overbounce;
    bool moves;
    qelVec3 result;
};

TEST(SlidePlanes, CreasesAndAThirdPlane) {
    const qelVec3 floor(0, 0, 1), north(0, -1, 0), east(-1, 0, 0);
    const PlanesCase cases[] = {
        {"none against", {floor}, {20, 40, 3}, 0.6f, true, {20, 40, 3}},
        {"one", {north}, {20, 40, 0}, 0.6f, true, {20, 16, 0}},
        // Against the floor (-3 * 0.4 left), then the north wall (y 40 -> 16),
        // still into the floor: along the crease (1, 0, 0).
        {"crease", {floor, north}, {20, 40, -3}, 0.6f, true, {20, 0, 0}},
        {"third wall", {floor, north, east}, {20, 40, -3}, 0.6f, false, {0, 0, 0}},
        // The third plane faces away from the crease: it stays.
        {"third away", {floor, north, qelVec3(1, 0, 0)}, {20, 40, -3}, 0.6f, true, {20, 0, 0}},
    };
    for (const PlanesCase& c : cases) {
        qelCModelTrace state;
        state.m_velocity = c.velocity;
        EXPECT_EQ(qelCModelCollider::ClipVelocity(state, c.planes.data(), static_cast<int32>(c.planes.size()),
                                                  c.overbounce),
                  c.moves)
            << c.name;
        ExpectNear(state.m_velocity, c.result, c.name, 1e-4f);
    }
}

TEST_F(ColliderMap, ATestMoveIntoABlockReportsAndLeavesTheOwner) {
    qelWorldComponent* mover = AddActor({200, 300, 0});
    qelRegion* region = mover->m_pRegion;
    ASSERT_TRUE(Move(mover, {0, 200, 0}, CF_CLIPEDGES | CF_TESTONLY));
    EXPECT_EQ(m_clip.clipResult, static_cast<uint32>(CR_EDGE));
    EXPECT_NEAR(m_clip.fraction, 0.5f, 1e-4f);
    // One pass only: the 40% left after the hit (80 of 200) is not traced
    // again; the edge normal is unit within 0.2 percent.
    ExpectNear(m_clip.vInterceptVector, AfterBlockEdge({200, 300, 0}, {0, 200, 0}), "would-be position", 0.01f);
    EXPECT_NEAR(m_clip.vInterceptVector.y, 380.0f, 0.8f);
    EXPECT_EQ(m_clip.pContactRegion, RegionAt(200, 380));
    ExpectNear(mover->GetOwner()->vOrigin, {200, 300, 0}, "owner unmoved", 0.0f);
    EXPECT_EQ(mover->m_pRegion, region);
}

TEST_F(ColliderMap, NonFiniteDisplacementsMoveNothing) {
    qelWorldComponent* mover = AddActor({200, 200, 0});
    for (const qelVec3& d : {qelVec3(NAN, 0, 0), qelVec3(0, INFINITY, 0), qelVec3(0, 0, -INFINITY)}) {
        m_clip.clipResult = CR_EDGE;
        EXPECT_FALSE(Move(mover, d, CF_CHARACTER));
        EXPECT_EQ(m_clip.clipResult, 0u);
        ExpectNear(mover->GetOwner()->vOrigin, {200, 200, 0}, "unmoved", 0.0f);
    }
    qelClipInfo clip;
    mover->HitScan(clip, {200, 200, 20}, {NAN, 200, 20}, CF_RAYCAST);
    EXPECT_EQ(clip.clipResult, 0u);
    EXPECT_EQ(clip.fraction, 1.0f);
    EXPECT_FALSE(mover->TracePoint({200, INFINITY, 0}, CF_CHARACTER));
}

// --- Ground --------------------------------------------------------------

TEST_F(ColliderMap, AStepDownTheSlopeKeepsItsLengthAlongTheFloor) {
    qelWorldComponent* mover = AddActor({450, 200, -50});
    // Across 10, with a little fall: the end lies under the floor.
    Prepare(mover, {10, 0, -12}, CF_CLIPEDGES | CF_TRACKGROUND);
    qelCModelCollider::TrackGround(mover->m_cmodel, mover->m_pRegion);
    EXPECT_TRUE(mover->m_cmodel.m_bGround);
    ExpectNear(mover->m_cmodel.m_end, {450 + 10 * SQRT_HALF, 200, -50 - 10 * SQRT_HALF}, "on the floor");
    const qelVec3& v = mover->m_cmodel.m_velocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 10.0f, 2e-3f);
}

TEST_F(ColliderMap, ADeathPitSetsNoGround) {
    for (auto [x, ground] : {std::pair{200.0f, true}, std::pair{700.0f, false}}) {
        qelWorldComponent* mover = AddActor({x, 200, x > 600 ? -200.0f : 0.0f});
        Prepare(mover, {5, 0, -1}, CF_CLIPEDGES | CF_TRACKGROUND);
        qelCModelCollider::TrackGround(mover->m_cmodel, mover->m_pRegion);
        EXPECT_EQ(mover->m_cmodel.m_bGround, ground) << x;
    }
}

struct SteepCase {
    const char* name;
    float x, y, z;  // on the wall's floor
    float yaw;
    uint32 flags;
    bool ground;
};
void PrintTo(const SteepCase& c, std::ostream* os) { *os << c.name; }

// The climb wall's floor rises 3 per unit to the south (z = -3y); the
// plain wall's to the west (z = -3x). A step into the wall lies behind it.
const SteepCase STEEP_CASES[] = {
    {"climb, facing in", 200, -50, 150, 3.14159265f, CF_ALLOWCLIMB, true},
    {"climb, facing out", 200, -50, 150, 0.0f, CF_ALLOWCLIMB, false},
    {"climb, facing out, walking walls", 200, -50, 150, 0.0f, CF_ALLOWCLIMB | CF_WALKWALLS, false},
    {"climb without climbing, walking walls", 200, -50, 150, 0.0f, CF_WALKWALLS, true},
    {"wall", -50, 200, 150, 0.0f, CF_ALLOWCLIMB, false},
    {"wall, walking walls", -50, 200, 150, 0.0f, CF_WALKWALLS, true},
};

class SteepGround : public ColliderMap, public ::testing::WithParamInterface<SteepCase> {};

TEST_P(SteepGround, FollowedOnlyAsAllowed) {
    const SteepCase& c = GetParam();
    qelWorldComponent* mover = AddActor({c.x, c.y, c.z});
    mover->GetOwner()->yaw = c.yaw;
    const qelVec3 into = c.x < 0 ? qelVec3(-5, 0, 0) : qelVec3(0, -5, 0);
    Prepare(mover, into, CF_CLIPEDGES | CF_TRACKGROUND | c.flags);
    mover->m_cmodel.m_bGround = true;
    qelCModelCollider::TrackGround(mover->m_cmodel, mover->m_pRegion);
    EXPECT_EQ(mover->m_cmodel.m_bGround, c.ground);
}

INSTANTIATE_TEST_SUITE_P(Table, SteepGround, ::testing::ValuesIn(STEEP_CASES));

// --- Commit --------------------------------------------------------------

TEST_F(ColliderMap, TheClimbRegionIsReportedBelowItsTop) {
    // The wall's top is 300.
    for (auto [z, reported] : {std::pair{150.0f, true}, std::pair{298.9f, true}, std::pair{299.0f, false}}) {
        qelWorldComponent* mover = AddActor({200, -50, z});
        ASSERT_TRUE(mover->m_pRegion->IsSteep());
        Prepare(mover, qelVec3(), CF_CLIPEDGES | CF_ALLOWCLIMB);
        qelCModelCollider::CommitMove(mover->m_cmodel);
        EXPECT_EQ(m_clip.pClimbRegion, reported ? mover->m_pRegion : nullptr) << z;
    }
}

TEST_F(ColliderMap, WalkingWallsStepsOntoTheSteepNeighbourWithItsEvents) {
    qelWorldComponent* mover = AddActor({10, 200, 0});
    EventLog log;
    Bind(mover, log);
    ASSERT_TRUE(Move(mover, {-20, 0, 0}, CF_CLIPEDGES | CF_TRACKGROUND | CF_WALKWALLS));
    EXPECT_EQ(mover->m_pRegion, RegionAt(-5, 200)) << "the wall triangle along the floor's edge";
    ExpectNear(mover->GetOwner()->vOrigin, {0, 200, 0}, "where the floor meets the wall", 0.02f);
    EXPECT_EQ(log.events, (std::vector<std::string>{"exit", "enter"}));
}

TEST_F(ColliderMap, AnOriginOffASteepRegionIsPushedBackOntoIt) {
    qelWorldComponent* mover = AddActor({-50, 200, 150});
    qelRegion* wall = mover->m_pRegion;
    // Deep behind the wall's floor and outside its edge.
    mover->GetOwner()->vOrigin = qelVec3(-50, 200, 0);
    Prepare(mover, qelVec3(), 0);
    qelCModelCollider::CommitMove(mover->m_cmodel);
    const qelVec3& o = mover->GetOwner()->vOrigin;
    // z = -3x is the floor: distance along its unit normal (3, 0, 1)/sqrt 10.
    EXPECT_GE((3 * o.x + o.z) / std::sqrt(10.0f), -0.011f);
    EXPECT_TRUE(o.x >= -100 && o.x <= 0 && o.y >= 0 && o.y <= 400) << o.x << " " << o.y;
    EXPECT_EQ(mover->m_pRegion, wall);
}

// --- Settling ------------------------------------------------------------

// Inside the triangle of the three points (either winding), in doubles.
bool InsideTriangle(const qelRegion& r, double x, double y) {
    double sign = 0.0;
    for (int32 i = 0; i < 3; i++) {
        const mapPoint_t& a = *r.m_pPoints[i];
        const mapPoint_t& b = *r.m_pPoints[(i + 1) % 3];
        const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        if (std::fabs(cross) < 1e-9) continue;
        if (sign == 0.0) sign = cross;
        if (sign * cross < 0.0) return false;
    }
    return true;
}

TEST_F(ColliderMap, AnEndOutsideEveryWalkedRegionSettlesTowardTheCentroid) {
    for (bool testOnly : {false, true}) {
        qelWorldComponent* mover = AddActor({390, 200, 0});
        qelRegion* region = mover->m_pRegion;
        const qelVec3 end(430, 200, 0);
        mover->GetOwner()->vOrigin = end;
        Prepare(mover, qelVec3(), CF_CLIPEDGES | (testOnly ? static_cast<uint32>(CF_TESTONLY) : 0u));
        qelCModelCollider::SettleInRegion(mover->m_cmodel);
        const mapPoint_t* p[3] = {region->m_pPoints[0], region->m_pPoints[1], region->m_pPoints[2]};
        const double cx = (p[0]->x + p[1]->x + p[2]->x) / 3.0, cy = (p[0]->y + p[1]->y + p[2]->y) / 3.0;
        if (testOnly) {
            // One step (at the end itself) and then the region at the point.
            ExpectNear(mover->GetOwner()->vOrigin, end, "test only", 0.0f);
            EXPECT_EQ(mover->m_pRegion, RegionAt(430, 200));
            continue;
        }
        int32 n = 0;
        while (n < 100 && !InsideTriangle(*region, end.x + (cx - end.x) * n / 100.0, end.y + (cy - end.y) * n / 100.0)) n++;
        ASSERT_LT(n, 100);
        EXPECT_NEAR(mover->GetOwner()->vOrigin.x, end.x + (cx - end.x) * n / 100.0, 1e-3);
        EXPECT_NEAR(mover->GetOwner()->vOrigin.y, end.y + (cy - end.y) * n / 100.0, 1e-3);
        EXPECT_EQ(mover->m_pRegion, region);
    }
}

// --- Events and re-entry --------------------------------------------------

TEST_F(ColliderMap, RegionEventsFireOnceOnASetChange) {
    qelWorldComponent* mover = AddActor({200, 100, 0});
    EventLog log;
    Bind(mover, log);
    // Across the floor's diagonal: two regions of one set.
    ASSERT_TRUE(Move(mover, {0, 200, 0}, CF_CHARACTER));
    mover->Tick();
    EXPECT_TRUE(log.events.empty());
    ASSERT_TRUE(Move(mover, {195, 0, 0}, CF_CHARACTER));
    mover->Tick();
    ASSERT_TRUE(Move(mover, {30, 0, -40}, CF_CHARACTER));
    EXPECT_EQ(mover->m_pRegion, RegionAt(420, 300));
    EXPECT_EQ(log.events, (std::vector<std::string>{"exit", "enter"}));
}

TEST_F(ColliderMap, AHitScanFromARegionHandlerLeavesTheMoveAsItWas) {
    qelVec3 origins[2];
    qelClipInfo clips[2];
    EventLog logs[2];
    for (int32 run = 0; run < 2; run++) {
        qelWorldComponent* mover = AddActor({380, 300, 0});
        EventLog& log = logs[run];
        log.scanner = mover;
        if (run == 1) {
            mover->m_delegates.Add(qelMakeDelegate("OnEnterRegion", &log, &EventLog::HitScanFromHandler));
            mover->m_delegates.Add(qelMakeDelegate("OnExitRegion", &log, &EventLog::HitScanFromHandler));
        }
        ASSERT_TRUE(Move(mover, {60, 150, -30}, CF_CLIPEDGES | CF_TRACKGROUND));
        origins[run] = mover->GetOwner()->vOrigin;
        clips[run] = m_clip;
        if (run == 1) {
            EXPECT_EQ(log.scans, 2);
        }
        // The next run's mover starts where this one did: take this one
        // out of the world so that it does not block the next.
        mover->Release();
    }
    ExpectNear(origins[1], origins[0], "origin", 0.0f);
    EXPECT_EQ(clips[1].clipResult, clips[0].clipResult);
    EXPECT_EQ(clips[1].fraction, clips[0].fraction);
    ExpectNear(clips[1].vInterceptVector, clips[0].vInterceptVector, "intercept", 0.0f);
    EXPECT_EQ(clips[1].pContactRegion, clips[0].pContactRegion);
}

// --- The world component's moves and queries --------------------------------

TEST_F(ColliderMap, ShallowWaterSplashesEveryTwentyFourthTick) {
    qelWorldComponent* mover = AddActor({1100, 100, 0});
    ASSERT_TRUE(mover->m_flags & WCF_IN_SHALLOW_WATER);
    recorders::ActorSoundLog sounds;
    std::vector<int32> splashTicks;
    for (int32 tick = 0; tick < 60; tick++) {
        mover->GetOwner()->gameTicks = tick;
        // Steps of length 1 and more splash; a shorter one does not.
        const float step = tick == 48 ? 0.5f : 1.0f;
        mover->MoveAndCollide(m_clip, {0, tick % 2 ? step : -step, -0.5f}, CF_CHARACTER);
        mover->Tick();
        if (sounds.played.size() > splashTicks.size()) splashTicks.push_back(tick);
    }
    EXPECT_EQ(splashTicks, (std::vector<int32>{0, 24}));
    for (int32 sound : sounds.played) EXPECT_EQ(sound, 929);
}

TEST_F(ColliderMap, NearPositionsWithinReachKeepTheOrigin) {
    qelWorldComponent* mover = AddActor({200, 200, 0});
    qelVec3 position;
    // Squared distance 0.0009.
    EXPECT_EQ(mover->GetNearPositionAndRegion({200.02f, 200.02f, 0.01f}, position, CF_NEARREGIONTEST), mover->m_pRegion);
    ExpectNear(position, {200, 200, 0}, "origin kept", 0.0f);
    // Toward the slope: the region there, the owner left where it was.
    const int16 index = mover->GetNearPositionAndRegionIndex({450, 200, -50}, position);
    EXPECT_EQ(index, World().RegionIndex(RegionAt(450, 200)));
    ExpectNear(position, {450, 200, -50}, "reached", 0.01f);
    ExpectNear(mover->GetOwner()->vOrigin, {200, 200, 0}, "not moved", 0.0f);
    mover->SetNearestPosition({450, 200, -50});
    ExpectNear(mover->GetOwner()->vOrigin, {450, 200, -50}, "placed", 0.01f);
    EXPECT_EQ(mover->m_pRegion, RegionAt(450, 200));
}

TEST_F(ColliderMap, APuppetNeverTracesIntoBlockPlayersRegions) {
    qelWorldComponent* actor = AddActor({1150, 100, 0});
    qelWorldComponent* puppet = AddActor<qelPuppet>({1150, 50, 0});
    for (uint32 flags : {static_cast<uint32>(CF_CHARACTER), CF_CLIPEDGES | CF_ALLOWPLAYERRESTRICTED}) {
        qelClipInfo clip;
        EXPECT_FALSE(actor->TracePoint({1300, 100, 0}, flags, &clip)) << std::hex << flags;
        EXPECT_TRUE(puppet->TracePoint({1300, 50, 0}, flags, &clip)) << std::hex << flags;
        EXPECT_EQ(clip.clipResult, static_cast<uint32>(CR_EDGE));
        EXPECT_LT(clip.vInterceptVector.x, 1200.0f);
        ExpectNear(puppet->GetOwner()->vOrigin, {1150, 50, 0}, "a trace moves nothing", 0.0f);
    }
}

TEST_F(ColliderMap, TraceAtAngleAtDistanceZeroProbesAtTheRadius) {
    qelWorldComponent* mover = AddActor({200, 200, 0}, 12.0f);
    const float angle = 0.5f;
    EXPECT_FALSE(mover->TraceAtAngle(angle, 0.0f, CF_CLIPEDGES));
    const qelCModelTrace& state = mover->m_cmodel;
    ExpectNear(state.m_start + state.m_velocity, {200 + 12 * std::sin(angle), 200 + 12 * std::cos(angle), 0}, "probe");
    // Toward the Block square, 300 * 10.24 away: blocked.
    EXPECT_TRUE(mover->TraceAtAngle(0.0f, 30.0f, CF_CLIPEDGES));
}

TEST_F(ColliderMap, RotationAndLocalToWorldAgainstPlainSums) {
    qelWorldComponent* world = AddActor({100, 150, 0});
    qelActor* owner = world->GetOwner();
    owner->yaw = 0.7f;
    owner->pitch = 0.2f;
    owner->vScale = qelVec3(2, 3, 0.5f);
    world->m_tilt = qelQuat(0.1f, -0.2f, 0.05f, 0.97f);
    world->m_tilt.NormalizeExact();
    const qelQuat p = owner->GetRotation(), t = world->m_tilt;
    const qelQuat r = world->GetRotation();
    EXPECT_NEAR(r.x, p.w * t.x + p.x * t.w + p.y * t.z - p.z * t.y, 1e-6f);
    EXPECT_NEAR(r.y, p.w * t.y - p.x * t.z + p.y * t.w + p.z * t.x, 1e-6f);
    EXPECT_NEAR(r.z, p.w * t.z + p.x * t.y - p.y * t.x + p.z * t.w, 1e-6f);
    EXPECT_NEAR(r.w, p.w * t.w - p.x * t.x - p.y * t.y - p.z * t.z, 1e-6f);
    // The engine's rotation matrix of a quaternion, rows m0..m2, m4..m6, m8..m10.
    const double x = r.x, y = r.y, z = r.z, w = r.w;
    const double m[3][3] = {{w * w + x * x - y * y - z * z, 2 * x * y - 2 * w * z, 2 * w * y + 2 * x * z},
                            {2 * w * z + 2 * x * y, w * w - x * x + y * y - z * z, 2 * y * z - 2 * w * x},
                            {2 * x * z - 2 * w * y, 2 * w * x + 2 * y * z, w * w - x * x - y * y + z * z}};
    const qelVec3 q(4, -5, 6);
    const double s[3] = {q.x * 2.0, q.y * 3.0, q.z * 0.5};
    const qelVec3 out = world->LocalToWorld(q);
    EXPECT_NEAR(out.x, s[0] * m[0][0] + s[1] * m[1][0] + s[2] * m[2][0] + 100, 1e-4);
    EXPECT_NEAR(out.y, s[0] * m[0][1] + s[1] * m[1][1] + s[2] * m[2][1] + 150, 1e-4);
    EXPECT_NEAR(out.z, s[0] * m[0][2] + s[1] * m[1][2] + s[2] * m[2][2] + 0, 1e-4);
}

}  // namespace colliderTest