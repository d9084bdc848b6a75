// The lightmap builder's light: lights and sun read from the map's actors,
// each light shape's reach and falloff, and the occlusion trace.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recordingSystem.h"
#include "tools/lightmap/lightmap.h"
#include "tools/lightmapFixtures.h"

using namespace qelLightmap;

namespace lightmapLightTest {

// The lights' volumes reach 2048 x 0.5 = 1024 units from the origin.
constexpr float REACH = 1024.0f;

// One row puts a single texel near a single light; the expected values follow from attenuation
// times the cosine between the normal and the direction to the light, times the colour.
struct lightCase_t {
    const char* name;
    // Keys and values alternate in one flat list. The switch bLightmap is left to each row, so
    // that its absence can be a case too.
    std::vector<std::string> properties;  // besides colour and brightness
    // 1 is the volume's face: 0.5 on x becomes 0.5 x 1024 = 512 units from the light.
    qelVec3 local;                        // where the texel lies, in the volume's units
    qelVec3 normal;
    // Above 0 in just two rows, to show the sum held to 1 (0.8 + 0.5 gives 1) and the inverse
    // light's difference held to 0 (0.3 - 0.5 gives 0).
    float before;                         // each channel's light before
    float expected[3];
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace;
// without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const lightCase_t& c, std::ostream* os) { *os << c.name; }

// Colour (0.5, 0.25, 0.125), brightness 1; the light at the origin. A
// normal of -x faces the light from a texel on +x.
const lightCase_t LIGHT_CASES[] = {
    // distance = (0.5^2)^0.25 = 0.7071; falloff 0: attenuation 1.
    {"point, falloff 0", {"bLightmap", "1"}, {0.5f, 0, 0}, {-1, 0, 0}, 0, {0.5f, 0.25f, 0.125f}},
    // 1 - 0.7071 < falloff 0.5: attenuation 0.2929 / 0.5 = 0.5858.
    {"point, falloff 0.5", {"bLightmap", "1", "falloff", "0.5"}, {0.5f, 0, 0}, {-1, 0, 0}, 0,
     {0.2929f, 0.1464f, 0.0732f}},
    {"on the volume's face", {"bLightmap", "1"}, {1.0f, 0, 0}, {-1, 0, 0}, 0, {0, 0, 0}},
    {"point at distance 1", {"bLightmap", "1", "falloff", "0.5"}, {0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}, 0, {0, 0, 0}},
    {"facing away", {"bLightmap", "1"}, {0.5f, 0, 0}, {1, 0, 0}, 0, {0, 0, 0}},
    {"facing away, ambience 1", {"bLightmap", "1", "ambience", "1"}, {0.5f, 0, 0}, {1, 0, 0}, 0,
     {0.5f, 0.25f, 0.125f}},
    {"without bLightmap", {"bVertex", "1"}, {0.5f, 0, 0}, {-1, 0, 0}, 0, {0, 0, 0}},
    {"bLightmap 0", {"bLightmap", "0"}, {0.5f, 0, 0}, {-1, 0, 0}, 0, {0, 0, 0}},
    {"adds up to 1", {"bLightmap", "1"}, {0.5f, 0, 0}, {-1, 0, 0}, 0.8f, {1.0f, 1.0f, 0.925f}},
    {"inverse darkens down to 0", {"bLightmap", "1", "bInverse", "1"}, {0.5f, 0, 0}, {-1, 0, 0}, 0.3f,
     {0.0f, 0.05f, 0.175f}},
    // Box: distance = max |L| = 0.5, attenuation 0.5 / 1; lambert 2 / sqrt(5).
    {"box", {"bLightmap", "1", "shape", "1", "falloff", "1"}, {0.5f, 0.25f, 0}, {-1, 0, 0}, 0,
     {0.2236f, 0.1118f, 0.0559f}},
    // Spot along +x: on its axis distance 0, attenuation 1.
    {"spot on its axis", {"bLightmap", "1", "shape", "2", "falloff", "1"}, {0.5f, 0, 0}, {-1, 0, 0}, 0,
     {0.5f, 0.25f, 0.125f}},
    // r = 0.25 at x = 0.5: distance 0.5, attenuation 0.5.
    {"spot off its axis", {"bLightmap", "1", "shape", "2", "falloff", "1"}, {0.5f, 0.25f, 0}, {-1, 0, 0}, 0,
     {0.2236f, 0.1118f, 0.0559f}},
    {"spot outside its cone", {"bLightmap", "1", "shape", "2"}, {0.3f, 0.4f, 0}, {-1, 0, 0}, 0, {0, 0, 0}},
    {"spot behind it", {"bLightmap", "1", "shape", "2"}, {-0.5f, 0, 0}, {1, 0, 0}, 0, {0, 0, 0}},
};

class LightmapLightCases : public testing::TestWithParam<lightCase_t> {};

// No sections are loaded, so there is no geometry to block the light and the result depends on
// shape, falloff and angle alone.
TEST_P(LightmapLightCases, LightAtTheTexel) {
    const lightCase_t& c = GetParam();
    std::vector<std::string> properties = {"color", "0.5 0.25 0.125", "brightness", "1"};
    properties.insert(properties.end(), c.properties.begin(), c.properties.end());
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::AddLight(map, "qelLightComponent", properties, qelVec3(), 0.5f);
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadLights(map));
    // Holds for the rows without bLightmap or with it at 0 as well: such a light is still loaded,
    // and its zero result has to come from ProcessTexel.
    ASSERT_EQ(builder.Lights().Length(), 1u);
    lightmapSurface_t surface;
    surface.normal = c.normal;
    lightmapTexel_t texel;
    // The texel keeps a pointer, so the surface must outlive the ProcessTexel call.
    texel.surface = &surface;
    texel.position = c.local * REACH;
    // ProcessTexel works on the colour already in the texel, so the starting value must be set
    // before the call.
    for (float& channel : texel.color) channel = c.before;
    builder.ProcessTexel(texel);
    for (int32 i = 0; i < 3; i++) EXPECT_NEAR(texel.color[i], c.expected[i], 0.002f) << i;
}

// ValuesIn copies the table when this line is initialised, so the table has to be defined above it
// in the same file. The tests are numbered by row, so reordering rows renumbers them.
INSTANTIATE_TEST_SUITE_P(Table, LightmapLightCases, testing::ValuesIn(LIGHT_CASES));

// The game gives a light whose block names no brightness the property's
// default of 1; the bake takes the same.
TEST(LightmapLights, ABlockWithoutABrightnessLightsWithTheGamesDefaultOfOne) {
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::AddLight(map, "qelLightComponent", {"color", "0.5 0.25 0.125", "bLightmap", "1"}, qelVec3(), 0.5f);
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadLights(map));
    ASSERT_EQ(builder.Lights().Length(), 1u);
    lightmapSurface_t surface;
    surface.normal = qelVec3(-1, 0, 0);
    lightmapTexel_t texel;
    texel.surface = &surface;
    // 512 units out on the axis with falloff 0, attenuation and cosine are both 1. The texel then
    // receives colour times brightness, which equals the plain colour only if the brightness is 1.
    texel.position = qelVec3(0.5f * REACH, 0, 0);
    builder.ProcessTexel(texel);
    const float expected[3] = {0.5f, 0.25f, 0.125f};
    for (int32 i = 0; i < 3; i++) EXPECT_NEAR(texel.color[i], expected[i], 0.002f) << i;
}

struct sunCase_t {
    const char* name;
    std::vector<std::string> properties;
    // In radians: the 1.5707964 in the rows is a quarter turn, a sun straight overhead.
    float yaw, pitch;
    qelVec3 normal;
    float expected[3];
};

void PrintTo(const sunCase_t& c, std::ostream* os) { *os << c.name; }

// Each lit channel is colour times the cosine between normal and sun: for the demo's sun, green is
// 0.95 x 0.96675 = 0.91841. The ceiling's cosine is -1, which must give 0 and not negative light.
// A sun that names no colour adds nothing.
const sunCase_t SUN_CASES[] = {
    {"overhead on a floor", {"color", "1 0.5 0.25"}, 0, 1.5707964f, {0, 0, 1}, {1, 0.5f, 0.25f}},
    // Direction normalise(-cos 0.9 sin 0.6, -cos 0.9 cos 0.6, 3 sin 0.9): z 0.96675.
    {"the demo's sun on a floor", {"color", "1 0.95 0.85"}, 0.6f, 0.9f, {0, 0, 1},
     {0.96675f, 0.91841f, 0.82174f}},
    {"on a ceiling", {"color", "1 1 1"}, 0, 1.5707964f, {0, 0, -1}, {0, 0, 0}},
    {"no colour", {}, 0, 1.5707964f, {0, 0, 1}, {0, 0, 0}},
    {"bNoLightmap", {"color", "1 1 1", "bNoLightmap", "1"}, 0, 1.5707964f, {0, 0, 1}, {0, 0, 0}},
};

class LightmapSunCases : public testing::TestWithParam<sunCase_t> {};

TEST_P(LightmapSunCases, SunAtTheTexel) {
    const sunCase_t& c = GetParam();
    qelMapData map = lightmapfixture::OneCellMap();
    mapActorEntry_t* sun = lightmapfixture::AddLight(map, "qelSunLightComponent", c.properties);
    // The angles are written into the map's own entry, so this must come before LoadLights reads
    // it.
    sun->header.yaw = c.yaw;
    sun->header.pitch = c.pitch;
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadLights(map));
    lightmapSurface_t surface;
    surface.normal = c.normal;
    lightmapTexel_t texel;
    // Position and starting colour are left at their defaults: a sun has a direction but no place,
    // and the expected values hold only if a new texel starts black.
    texel.surface = &surface;
    builder.ProcessTexel(texel);
    for (int32 i = 0; i < 3; i++) EXPECT_NEAR(texel.color[i], c.expected[i], 1e-4f) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, LightmapSunCases, testing::ValuesIn(SUN_CASES));

// A zero vector has no length to normalise by. The comparison is exact, so a NaN from such a
// division would fail it too, as NaN equals nothing.
TEST(LightmapLights, ASunOfZeroDirectionAddsNothing) {
    qelLightmapBuilder builder;
    // White, so that a result of 0 cannot be put down to the colour.
    const float white[3] = {1, 1, 1};
    builder.SetSun(white, qelVec3(), false);
    for (const qelVec3& normal : {qelVec3(0, 0, 1), qelVec3(0, 0, -1), qelVec3(1, 0, 0)}) {
        lightmapSurface_t surface;
        surface.normal = normal;
        lightmapTexel_t texel;
        texel.surface = &surface;
        builder.ProcessTexel(texel);
        for (float channel : texel.color) EXPECT_EQ(channel, 0.0f);
    }
}

TEST(LightmapLights, AnUnknownShapeIsLeftOutWithAWarningNamingItsActor) {
    RecordingSystem system;
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::AddLight(map, "qelLightComponent", {"bLightmap", "1", "shape", "3"});
    // Shape 2 is a known one. It shows that a bad light costs only itself: the load still succeeds
    // and its neighbour is kept.
    lightmapfixture::AddLight(map, "qelLightComponent", {"bLightmap", "1", "shape", "2"});
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadLights(map));
    EXPECT_EQ(builder.Lights().Length(), 1u);
    ASSERT_EQ(system.Warnings().size(), 1u);
    // The type and TID are not passed above; they are what the fixture's AddLight gives its
    // actors, so a change there has to be followed here.
    EXPECT_NE(system.Warnings()[0].find("actor type 1003 at TID 7 has shape 3"), std::string::npos)
        << system.Warnings()[0];
}

// Each actor has one bad value in a different field, so three warnings mean that each check fired
// once.
TEST(LightmapLights, ALightWithANonFiniteOriginScaleOrAngleIsLeftOutWithAWarning) {
    RecordingSystem system;
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::AddLight(map, "qelLightComponent", {"bLightmap", "1"})->header.origin[1] = NAN;
    lightmapfixture::AddLight(map, "qelLightComponent", {"bLightmap", "1"})->header.scale[2] = INFINITY;
    lightmapfixture::AddLight(map, "qelSunLightComponent", {"color", "1 1 1"})->header.pitch = NAN;
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadLights(map));
    EXPECT_EQ(builder.Lights().Length(), 0u);
    // The sun keeps the zero direction, the one ASunOfZeroDirectionAddsNothing shows to add no
    // light.
    EXPECT_EQ(builder.SunDirection(), qelVec3());
    EXPECT_EQ(system.Warnings().size(), 3u);
}

// A wall across x = 100 between (0, 0, 0) and (200, 0, 0).
struct traceCase_t {
    const char* name;
    const char* mesh;
    uint32 flags;
    // The end is not stored; the test mirrors it from this point across the wall's plane.
    qelVec3 start;
    // True when nothing on the segment blocks light.
    bool clear;
};

void PrintTo(const traceCase_t& c, std::ostream* os) { *os << c.name; }

// The stone wall blocks from both sides, whichever way its triangles are wound. The rows expected
// to be clear miss the wall, carry the placement flag or use a material that does not block.
const traceCase_t TRACE_CASES[] = {
    {"front face", "meshes/front.staticmesh", 0, {200, 0, 0}, false},
    {"back face", "meshes/front.staticmesh", 0, {0, 0, 0}, false},
    {"reversed wall from behind", "meshes/back.staticmesh", 0, {200, 0, 0}, false},
    {"beside the wall", "meshes/front.staticmesh", 0, {0, 110, 0}, true},
    {"Ignore Lightmap", "meshes/front.staticmesh", PLACEMENT_IGNORE_LIGHTMAP, {0, 0, 0}, true},
    {"translucent", "meshes/glass.staticmesh", 0, {0, 0, 0}, true},
    {"masked", "meshes/leaves.staticmesh", 0, {0, 0, 0}, true},
    {"water", "meshes/pond.staticmesh", 0, {0, 0, 0}, true},
};

class LightmapTraceCases : public testing::TestWithParam<traceCase_t> {
protected:
    // The meshes differ only in winding and material name, so a difference between two rows with
    // the same segment comes from one of these.
    LightmapTraceCases()
        : m_package({{"materials/lmtest.qmat", lightmapfixture::MATERIALS},
                     {"meshes/front.staticmesh", Wall(false, "stone")},
                     {"meshes/back.staticmesh", Wall(true, "stone")},
                     {"meshes/glass.staticmesh", Wall(false, "glass")},
                     {"meshes/leaves.staticmesh", Wall(false, "leaves")},
                     {"meshes/pond.staticmesh", Wall(false, "pond")}}) {}
    // Static, because the constructor calls it while m_package is still being built.
    static std::string Wall(bool reversed, const char* material) {
        return lightmapfixture::MeshBytes(lightmapfixture::Wall(reversed), std::string("materials/lmtest/") + material);
    }
    // A member, so that the files stay available until the test body has loaded and traced them.
    MountedPackage m_package;
};

TEST_P(LightmapTraceCases, SegmentThroughTheWall) {
    const traceCase_t& c = GetParam();
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::Place(map, c.mesh, qelVec3(100, 0, 0), c.flags);
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadSections(map));
    qelVec3 end = c.start;
    // Mirrors x about 100 and keeps y and z: a start at 200 ends at 0, and (0, 110, 0) ends at
    // (200, 110, 0).
    end.x = 200.0f - c.start.x;
    // A value no trace gives, so the check below also shows that Trace sets the fraction when the
    // way is clear.
    float fraction = -1.0f;
    EXPECT_EQ(builder.Trace(c.start, end, fraction), c.clear);
    // The wall at x = 100 is halfway along the 200 units from either end, hence 0.5 in both
    // directions; a clear segment reports its full length, 1.
    EXPECT_FLOAT_EQ(fraction, c.clear ? 1.0f : 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Table, LightmapTraceCases, testing::ValuesIn(TRACE_CASES));

}  // namespace lightmapLightTest
