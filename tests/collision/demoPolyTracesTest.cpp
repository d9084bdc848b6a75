// 360 polygon traces of 2,000 units across the packed demo level, one a
// degree (yaw 0 along +y, 90 along +x), level from 40 units above the
// player start, against the static meshes' triangles and the joints of the
// figure and of the rideable creature that wears its mesh; written to
// test-output/demo_polytraces.txt. Each intercept is checked against the
// level as its files lay it out, worked out here in doubles: the brick
// walls' faces toward the start (y -24, y 824, x -24), the start block's face
// (x 232), the slope rising 128 over x 800..1200, the pillar's sixteen sides
// (radius 32 about 420 560) and the cylinders of the figure and the
// creature (radius 16, height 72 at their origins).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_meshTriangles.h"
#include "game/collision/cmodel_trace.h"
#include "level/levelTestSupport.h"
#include "support/scopedCvar.h"

using namespace leveltest;

namespace demoPolyTracesTest {

constexpr int32 PLAYER_START_TYPE = 100;
constexpr int32 FIGURE_TYPE = 2000;
// The rideable creature wears the figure's mesh.
constexpr int32 CREATURE_TYPE = 1304;
constexpr int32 FIGURE_NODES = 20;
constexpr double FIGURE_RADIUS = 16.0;
constexpr double FIGURE_HEIGHT = 72.0;
constexpr double RAY_LENGTH = 2000.0;
constexpr double EYE_HEIGHT = 40.0;
constexpr double TOLERANCE = 0.01;

struct Point {
    double x, y, z;
};

// A face of the level that a level ray can meet: an upright rectangle
// facing the start (x or y constant), the slope's ramp, or the pillar.
struct Face {
    const char* name;
    int32 axis;  // 0: x constant, 1: y constant, 2: the ramp, 3: the pillar
    double at;
    double lo, hi;  // the span along the other horizontal axis
    uint32 clipResult;
};

// The brick walls (one mesh placed at (400 400)) face the start floor 24
// beyond its edges: the south and north ones span x -56..816, the west one
// y -24..824 between them; the block is 64 wide about (200 400); the ramp
// spans y 0..800.
const Face FACES[] = {
    {"south wall", 1, -24.0, -56.0, 816.0, CR_EDGE},
    {"north wall", 1, 824.0, -56.0, 816.0, CR_EDGE},
    {"west wall", 0, -24.0, -24.0, 824.0, CR_EDGE},
    {"block", 0, 232.0, 368.0, 432.0, CR_EDGE},
    {"slope", 2, 0.0, 0.0, 800.0, CR_FLOOR},
    {"pillar", 3, 0.0, 0.0, 0.0, CR_EDGE},
};

// The pillar's mesh: a prism of sixteen sides, corner k at angle 2 pi k / 16.
constexpr double PILLAR_X = 420.0, PILLAR_Y = 560.0, PILLAR_RADIUS = 32.0;
constexpr int32 PILLAR_SIDES = 16;

bool MeetPillar(const Point& eye, const Point& direction, double& along) {
    bool met = false;
    for (int32 k = 0; k < PILLAR_SIDES; k++) {
        const double a0 = 2.0 * M_PI * k / PILLAR_SIDES, a1 = 2.0 * M_PI * (k + 1) / PILLAR_SIDES;
        const double x0 = PILLAR_X + PILLAR_RADIUS * std::cos(a0), y0 = PILLAR_Y + PILLAR_RADIUS * std::sin(a0);
        const double ex = PILLAR_RADIUS * (std::cos(a1) - std::cos(a0));
        const double ey = PILLAR_RADIUS * (std::sin(a1) - std::sin(a0));
        // eye + t d = corner + s e, solved for t and s.
        const double det = direction.x * -ey - direction.y * -ex;
        if (std::fabs(det) < 1e-12) continue;
        const double rx = x0 - eye.x, ry = y0 - eye.y;
        const double t = (rx * -ey - ry * -ex) / det;
        const double u = (direction.x * ry - direction.y * rx) / det;
        if (t <= 0.0 || t > RAY_LENGTH || u < 0.0 || u > 1.0) continue;
        if (!met || t < along) along = t;
        met = true;
    }
    return met;
}

// Where the ray meets the face at the eye's height, as a distance along it.
bool Meet(const Face& face, const Point& eye, const Point& direction, double& along) {
    double at = face.at;
    int32 axis = face.axis;
    if (axis == 3) return MeetPillar(eye, direction, along);
    if (axis == 2) {
        // The ramp climbs from z 0 at x 800 to z 128 at x 1200.
        at = 800.0 + eye.z * 400.0 / 128.0;
        axis = 0;
    }
    const double eyeAxis = axis == 0 ? eye.x : eye.y;
    const double dirAxis = axis == 0 ? direction.x : direction.y;
    if (dirAxis == 0.0) return false;
    along = (at - eyeAxis) / dirAxis;
    if (along <= 0.0 || along > RAY_LENGTH) return false;
    const double across = axis == 0 ? eye.y + direction.y * along : eye.x + direction.x * along;
    return across >= face.lo - TOLERANCE && across <= face.hi + TOLERANCE;
}

class DemoPolyTraces : public LoadedDemoLevelTest {};

TEST_F(DemoPolyTraces, PolygonTracesFromThePlayerStart) {
    const mapActorEntry_t* playerStart = nullptr;
    for (const mapActorEntry_t& actor : m_map.actors) {
        if (actor.header.type == PLAYER_START_TYPE) playerStart = &actor;
    }
    ASSERT_NE(playerStart, nullptr);
    qelActor* figure = nullptr;
    qelActor* creature = nullptr;
    qelActor* source = nullptr;
    for (qelActor* actor : Actors()) {
        if (actor->Type == FIGURE_TYPE) figure = actor;
        if (actor->Type == CREATURE_TYPE) creature = actor;
        if (actor->vOrigin.x == playerStart->header.origin[0] && actor->vOrigin.y == playerStart->header.origin[1]) {
            source = actor;
        }
    }
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(creature, nullptr);
    // The play loop spawns the level's components once it is loaded; two
    // ticks then pose the figure and link it where it stands.
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    m_game->TickGameObjects();
    m_game->TickGameObjects();
    const Point figureAt{figure->vOrigin.x, figure->vOrigin.y, figure->vOrigin.z};
    const Point creatureAt{creature->vOrigin.x, creature->vOrigin.y, creature->vOrigin.z};

    const Point eye{playerStart->header.origin[0], playerStart->header.origin[1],
                    playerStart->header.origin[2] + EYE_HEIGHT};
    const qelVec3 start(static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z));

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/demo_polytraces.txt");
    out << "# angle clipResult x y z boneID\n";
    qelCModelTrace state;
    qelClipInfo clip;
    int32 figureHits = 0;
    int32 creatureHits = 0;
    int32 faceHits[std::size(FACES)] = {};
    for (int32 degree = 0; degree < 360; degree++) {
        const double yaw = degree * M_PI / 180.0;
        const Point direction{std::sin(yaw), std::cos(yaw), 0.0};
        const qelVec3 end(static_cast<float>(eye.x + direction.x * RAY_LENGTH),
                          static_cast<float>(eye.y + direction.y * RAY_LENGTH), start.z);
        state.Trace(clip, nullptr, start, end, CF_POLYCOLLISION | CF_COLLIDEJOINTS, source, 0.0f);
        const qelVec3& v = clip.vInterceptVector;
        char line[128];
        std::snprintf(line, sizeof(line), "%d %u %.3f %.3f %.3f %d\n", degree, clip.clipResult, v.x, v.y, v.z,
                      clip.wBoneID);
        out << line;

        SCOPED_TRACE(line);
        const Point q{v.x, v.y, v.z};
        const double along = (q.x - eye.x) * direction.x + (q.y - eye.y) * direction.y;
        const double across = (q.x - eye.x) * direction.y - (q.y - eye.y) * direction.x;
        EXPECT_NEAR(across, 0.0, TOLERANCE) << "on the ray";
        EXPECT_NEAR(q.z, eye.z, TOLERANCE) << "level";
        if (clip.clipResult == CR_OBJECT) {
            // The nearer of the two meshes was hit.
            const bool onCreature = std::hypot(q.x - creatureAt.x, q.y - creatureAt.y) <
                                    std::hypot(q.x - figureAt.x, q.y - figureAt.y);
            const Point& at = onCreature ? creatureAt : figureAt;
            (onCreature ? creatureHits : figureHits)++;
            EXPECT_LE(std::hypot(q.x - at.x, q.y - at.y), FIGURE_RADIUS + TOLERANCE) << "in the mesh";
            EXPECT_GE(q.z, at.z);
            EXPECT_LE(q.z, at.z + FIGURE_HEIGHT);
            EXPECT_GE(clip.wBoneID, 0);
            EXPECT_LT(clip.wBoneID, FIGURE_NODES);
            continue;
        }
        // The nearest face the ray meets, if any.
        const Face* nearest = nullptr;
        double nearestAlong = RAY_LENGTH;
        for (const Face& face : FACES) {
            double d = 0.0;
            if (Meet(face, eye, direction, d) && d < nearestAlong) {
                nearest = &face;
                nearestAlong = d;
            }
        }
        if (!nearest) {
            EXPECT_EQ(clip.clipResult, static_cast<uint32>(CR_NONE)) << "nothing in the way";
            EXPECT_NEAR(along, RAY_LENGTH, TOLERANCE) << "a miss runs the whole way";
            continue;
        }
        SCOPED_TRACE(nearest->name);
        EXPECT_EQ(clip.clipResult, nearest->clipResult);
        EXPECT_NEAR(along, nearestAlong, TOLERANCE) << "on the face toward the start";
        faceHits[nearest - FACES]++;
    }
    EXPECT_GE(figureHits, 1) << "the figure is hit";
    EXPECT_GE(creatureHits, 1) << "the creature is hit";
    for (uint32 f = 0; f < std::size(FACES); f++) EXPECT_GT(faceHits[f], 0) << FACES[f].name;
}

// What a trace found, field by field.
struct traceResult_t {
    bool hit;
    uint32 clipResult;
    float fraction;
    qelVec3 intercept, normal, waterPoint;
    bool water;
    int32 impactType;
    const qelMaterial* material;

    bool operator==(const traceResult_t& o) const {
        return hit == o.hit && clipResult == o.clipResult && fraction == o.fraction && intercept == o.intercept &&
               normal == o.normal && waterPoint == o.waterPoint && water == o.water && impactType == o.impactType &&
               material == o.material;
    }
};

traceResult_t TraceOnce(qelCModelTrace& state, const qelVec3& start, const qelVec3& end, uint32 flags) {
    qelClipInfo clip;
    const bool hit = state.Trace(clip, nullptr, start, end, CF_POLYCOLLISION | CF_NOCLIPACTORS | flags, nullptr, 0.0f);
    return {hit, clip.clipResult, clip.fraction, clip.vInterceptVector, clip.vContactNormal, clip.vWaterPoint,
            clip.bHitWater, clip.impactType, clip.pMaterial};
}

TEST_F(DemoPolyTraces, KeptTrianglesFindWhatTheMeshesFind) {
    constexpr int32 SEGMENTS = 1500;
    const gridInfo_t& grid = World().m_gridInfo;
    ASSERT_GT(grid.size.x, 0.0f);
    std::mt19937 random(125);
    std::uniform_real_distribution<float> x(grid.min.x - 100.0f, grid.max.x + 100.0f);
    std::uniform_real_distribution<float> y(grid.min.y - 100.0f, grid.max.y + 100.0f);
    std::uniform_real_distribution<float> z(-50.0f, 400.0f);
    const uint32 flagSets[] = {0, CF_NOBACKFACECULLING, CF_NOBACKFACECULLING | CF_COLLIDEWATER};
    qelCModelTrace state;
    int32 hits = 0;
    int32 backFaceHits = 0;
    // Every third segment starts inside the pillar, whose sides it meets
    // from behind on its way out.
    const qelVec3 inPillar(static_cast<float>(PILLAR_X), static_cast<float>(PILLAR_Y), 40.0f);
    for (int32 i = 0; i < SEGMENTS; i++) {
        const qelVec3 start = i % 3 == 0 ? inPillar : qelVec3(x(random), y(random), z(random));
        const qelVec3 end(x(random), y(random), z(random));
        float culledFraction = 1.0f;
        for (uint32 flags : flagSets) {
            traceResult_t fresh;
            {
                const ScopedCvar plain(cm_plaintriangles, "1");
                fresh = TraceOnce(state, start, end, flags);
            }
            const traceResult_t kept = TraceOnce(state, start, end, flags);
            ASSERT_TRUE(kept == fresh) << "segment " << i << " flags " << flags << ": kept " << kept.fraction
                                       << " against " << fresh.fraction;
            hits += kept.hit ? 1 : 0;
            if (flags == 0) culledFraction = kept.fraction;
            // Nearer without culling: a face met from behind stopped it.
            if (flags == CF_NOBACKFACECULLING && kept.fraction < culledFraction) backFaceHits++;
        }
    }
    // The comparison means something only when the segments meet the level.
    EXPECT_GE(hits, SEGMENTS / 4);
    EXPECT_GE(backFaceHits, SEGMENTS / 10);
}

}  // namespace demoPolyTracesTest