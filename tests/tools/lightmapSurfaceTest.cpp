// The lightmap builder's layout: texel grids and texture axes of surfaces,
// texel sizes from placement flags, page packing and stored texels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tools/lightmap/lightmap.h"
#include "tools/lightmapFixtures.h"

using namespace qelLightmap;
using lightmapfixture::triangle_t;

namespace lightmapSurfaceTest {

constexpr float PAGE = 2048.0f;

// A surface as BuildMeshSurfaces leaves it: corners, plane and bounds.
lightmapSurface_t SurfaceOf(const triangle_t& triangle) {
    lightmapSurface_t surface;
    for (int32 c = 0; c < 3; c++) {
        surface.corners[c] = triangle.corners[c];
        surface.bounds.AddPoint(triangle.corners[c]);
    }
    const qelVec3* p = surface.corners;
    surface.normal = (p[1] - p[0]).Cross(p[2] - p[1]);
    surface.normal.NormalizeExact();
    surface.distance = surface.normal.Dot(p[0]);
    return surface;
}

struct surfaceCase_t {
    const char* name;
    triangle_t triangle;
    int32 texelSize;
    int32 width, height;
    qelVec3 sAxis, tAxis;
};

void PrintTo(const surfaceCase_t& c, std::ostream* os) { *os << c.name; }

class LightmapSurfaceParams : public testing::TestWithParam<surfaceCase_t> {};

const surfaceCase_t SURFACE_CASES[] = {
    // (max - min) / T + 1 texels on each in-plane axis.
    {"sixteen unit square at T 16", {{{0, 0, 0}, {16, 0, 0}, {16, 16, 0}}}, 16, 2, 2,
     {1.0f / 16, 0, 0}, {0, 1.0f / 16, 0}},
    {"same square at T 8", {{{0, 0, 0}, {16, 0, 0}, {16, 16, 0}}}, 8, 3, 3, {1.0f / 8, 0, 0}, {0, 1.0f / 8, 0}},
    // Bounds are snapped outwards to the texel grid: 5..27 becomes 0..32.
    {"off the grid", {{{5, 5, 0}, {27, 5, 0}, {27, 15, 0}}}, 16, 3, 2, {1.0f / 16, 0, 0}, {0, 1.0f / 16, 0}},
    // A normal of equal x and y takes axis 0: the block spans y and z.
    {"x and y tie", {{{0, 0, 0}, {-32, 32, 0}, {-32, 32, 16}}}, 16, 3, 2, {0, 1.0f / 16, 0}, {0, 0, 1.0f / 16}},
    {"wall facing y", {{{0, 0, 0}, {0, 0, 48}, {64, 0, 48}}}, 16, 5, 4, {1.0f / 16, 0, 0}, {0, 0, 1.0f / 16}},
    // 40,000 / 16 + 1 = 2,501 columns, held to 2,048 by shrinking the s axis.
    {"longer than a page", {{{0, 0, 0}, {40000, 0, 0}, {40000, 16, 0}}}, 16, 2048, 2,
     {(1.0f / 16) * 2048.0f / 2501.0f, 0, 0}, {0, 1.0f / 16, 0}},
};

TEST_P(LightmapSurfaceParams, BlockAndAxes) {
    const surfaceCase_t& c = GetParam();
    qelLightmapBuilder builder;
    lightmapSurface_t surface = SurfaceOf(c.triangle);
    builder.BuildSurfaceParams(surface, c.texelSize);
    EXPECT_EQ(surface.width, c.width);
    EXPECT_EQ(surface.height, c.height);
    for (int32 axis = 0; axis < 3; axis++) {
        EXPECT_FLOAT_EQ(surface.sAxis[axis], c.sAxis[axis]) << axis;
        EXPECT_FLOAT_EQ(surface.tAxis[axis], c.tAxis[axis]) << axis;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LightmapSurfaceParams, testing::ValuesIn(SURFACE_CASES));

TEST(LightmapSurface, CornerTextureCoordinatesFollowTheBlockPosition) {
    qelLightmapBuilder builder;
    // A first block fills x 0..9, so the square lands at x 10.
    builder.NewPage();
    int32 x = 0, y = 0, page = 0;
    ASSERT_TRUE(builder.AllocBlock(10, 4, x, y, page));
    lightmapSurface_t surface = SurfaceOf({{{32, 48, 0}, {64, 48, 0}, {64, 64, 0}}});
    builder.BuildSurfaceParams(surface, 16);
    builder.AllocateSurface(surface);
    EXPECT_EQ(surface.page, 0);
    EXPECT_EQ(surface.x, 10);
    EXPECT_EQ(surface.y, 0);
    // u = ((p - min) . s + x + 0.5) / 2048 with min (32, 48) and s = (1/16, 0, 0).
    const float expected[3][2] = {{10.5f / PAGE, 0.5f / PAGE}, {12.5f / PAGE, 0.5f / PAGE}, {12.5f / PAGE, 1.5f / PAGE}};
    for (int32 c = 0; c < 3; c++) {
        EXPECT_FLOAT_EQ(surface.texCoords[c][0], expected[c][0]) << c;
        EXPECT_FLOAT_EQ(surface.texCoords[c][1], expected[c][1]) << c;
    }
}

class LightmapLayout : public testing::Test {
protected:
    LightmapLayout()
        : m_package({{"materials/lmtest.qmat", lightmapfixture::MATERIALS},
                     {"meshes/tilted.staticmesh",
                      lightmapfixture::MeshBytes({{{{0, 0, 0}, {100, 0, 30}, {100, 80, 60}}}}, "materials/lmtest/stone")}}) {}
    MountedPackage m_package;
};

TEST_F(LightmapLayout, PlacementFlagsHalveTheTexelSizeDownToTwo) {
    const struct {
        uint32 flags;
        int32 texelSize;
    } cases[] = {{0, 16}, {0x20, 8}, {0x40, 4}, {0x60, 2}};
    qelMapData map = lightmapfixture::OneCellMap();
    for (const auto& c : cases) lightmapfixture::Place(map, "meshes/tilted.staticmesh", qelVec3(), c.flags);
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadSections(map));
    ASSERT_EQ(builder.Sections()[0].meshes.Length(), 4u);
    for (uint32 i = 0; i < 4; i++) EXPECT_EQ(builder.Sections()[0].meshes[i].texelSize, cases[i].texelSize) << i;
}

TEST_F(LightmapLayout, EveryTexelLiesOnItsTiltedTriangleJustAboveIt) {
    qelMapData map = lightmapfixture::OneCellMap();
    lightmapfixture::Place(map, "meshes/tilted.staticmesh", qelVec3(300, 200, 10));
    qelLightmapBuilder builder;
    ASSERT_TRUE(builder.LoadSections(map));
    builder.PrepareSection(builder.Sections()[0]);
    const lightmapSurface_t& surface = *lightmapfixture::Surfaces(builder).at(0);
    // The plane through the placed corners (300, 200, 10), (400, 200, 40), (400, 280, 70).
    const qelVec3 p0(300, 200, 10), p1(400, 200, 40), p2(400, 280, 70);
    qelVec3 normal = (p1 - p0).Cross(p2 - p1);
    normal.NormalizeExact();
    ASSERT_EQ(builder.Texels().Length(), static_cast<uint32>(surface.width * surface.height));
    for (const lightmapTexel_t& texel : builder.Texels()) {
        EXPECT_NEAR(normal.Dot(texel.position - p0), 0.01f, 0.005f);
    }
    // Neighbouring texels are one texel apart across x (to the fast inverse
    // square root's 0.2 percent) and not at all across y.
    const lightmapTexel_t& first = builder.Texels()[0];
    const lightmapTexel_t& next = builder.Texels()[1];
    EXPECT_NEAR(next.position.x - first.position.x, 16.0f, 0.04f);
    EXPECT_NEAR(next.position.y - first.position.y, 0.0f, 1e-3f);
}

TEST(LightmapPages, BlocksPackLeftmostFirstAndFillAPageToItsLastRow) {
    qelLightmapBuilder builder;
    builder.NewPage();
    int32 x = -1, y = -1, page = -1;
    // Every column at 4: of equal candidates the leftmost wins.
    ASSERT_TRUE(builder.AllocBlock(2048, 4, x, y, page));
    ASSERT_TRUE(builder.AllocBlock(10, 1, x, y, page));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 4);
    ASSERT_TRUE(builder.AllocBlock(10, 1, x, y, page));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 4);
    // Columns 20.. at 4: a block of the rows left exactly (4 + 2044 = 2048) fits.
    ASSERT_TRUE(builder.AllocBlock(100, 2044, x, y, page));
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(page, 0);
    // One row more than any column has left: the page is full for it.
    EXPECT_FALSE(builder.AllocBlock(2048, 2044, x, y, page));
    lightmapSurface_t surface = SurfaceOf({{{0, 0, 0}, {16, 0, 0}, {16, 16, 0}}});
    builder.BuildSurfaceParams(surface, 16);
    surface.height = 2044;
    surface.width = 2048;
    builder.AllocateSurface(surface);
    EXPECT_EQ(builder.PageCount(), 2);
    EXPECT_EQ(surface.page, 1);
    EXPECT_EQ(surface.x, 0);
    EXPECT_EQ(surface.y, 0);
}

TEST(LightmapPages, StoredTexelIsClampedTruncatedAndOpaqueWhereItsBlockLies) {
    qelLightmapBuilder builder;
    lightmapSurface_t surface = SurfaceOf({{{0, 0, 0}, {16, 0, 0}, {16, 16, 0}}});
    builder.BuildSurfaceParams(surface, 16);
    builder.AllocateSurface(surface);
    surface.x = 7;  // as a block further along the page
    surface.y = 3;
    lightmapTexel_t texel;
    texel.surface = &surface;
    texel.x = 1;
    texel.y = 1;
    texel.color[0] = 1.5f;
    texel.color[1] = 0.5f;
    texel.color[2] = -1.0f;
    builder.StoreTexel(texel);
    const uint8* pixels = builder.Textures()[0];
    const int64 offset = ((3 + 1) * 2048 + 7 + 1) * 4;
    EXPECT_EQ(pixels[offset + 0], 255);
    EXPECT_EQ(pixels[offset + 1], 127);
    EXPECT_EQ(pixels[offset + 2], 0);
    EXPECT_EQ(pixels[offset + 3], 255);
    // Nothing else was written: the rest of the page is still (0, 0, 0, 0).
    int64 written = 0;
    for (int64 i = 0; i < int64{2048} * 2048 * 4; i++) written += pixels[i] != 0;
    EXPECT_EQ(written, 3);  // red, green and alpha
}

}  // namespace lightmapSurfaceTest