// The mesh writer's primitives: closed solids of the right volume wound
// outward, unit normals on the outer side, texture coordinates in world
// units over the scale, faces split by the step; and the unsound lines that
// fail the tool naming themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "meshWriter.h"
#include "support/tempDir.h"

namespace meshPrimitivesTest {

// The tests pass short text descriptions to ParseMeshDescription() and check the resulting
// vertices and indices by geometry instead of against stored meshes. One table holds sound
// primitives with their expected volume, bounds and texture scale; a single parameterised test
// measures them with the small vector helpers. A second table pairs unsound lines with the exact
// error text expected. Separate tests cover quads, node numbers, the 16-bit index limit and the
// command-line tool, which must fail without leaving an output file.
struct vec_t {
    double x, y, z;
};
vec_t Sub(const vec_t& a, const vec_t& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Right-handed: for a triangle a, b, c the product of b - a and c - a points to the side from
// which the corners run counter-clockwise. The winding and volume checks depend on that sign.
vec_t CrossOf(const vec_t& a, const vec_t& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double DotOf(const vec_t& a, const vec_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const vec_t& a) { return std::sqrt(DotOf(a, a)); }

vec_t Position(const qelMeshFormat::skinnedVertex_t& v) { return {v.xyz[0], v.xyz[1], v.xyz[2]}; }
vec_t Normal(const qelMeshFormat::skinnedVertex_t& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

// One sound description with the measurements expected of it. texScale has to repeat the texscale
// line inside the text, or be 128 where the text has none.
struct PrimitiveCase {
    const char* name;
    std::string lines;  // after "staticmesh" and "section m/a"
    double volume;
    vec_t mins, maxs;
    double texScale;
    size_t vertices;         // 0: not counted
    const char* risesToward;  // a ramp's high side, or nullptr
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failing case
// would be shown as raw bytes.
void PrintTo(const PrimitiveCase& c, std::ostream* out) { *out << c.name; }

// The volume of a prism over a regular polygon whose corners lie on the radius, made of one
// triangle per side. For 3 sides, radius 32 and height 48 this is 1.5 x 1024 x 0.8660 x 48, about
// 63850, well below the volume of the round cylinder.
double CylinderVolume(double sides, double radius, double height) {
    return sides / 2.0 * radius * radius * std::sin(2.0 * M_PI / sides) * height;
}

std::vector<PrimitiveCase> PrimitiveCases() {
    // A ramp is half of its bounding box: 2097152 / 2 = 1048576, whichever side it rises toward.
    const double ramp = 256.0 * 128.0 * 64.0 / 2.0;
    // A cylinder's first corner points along +x. With 3 sides around (10, 20) and radius 32, x
    // therefore runs from 10 - 16 = -6 to 42, and y reaches 32 x 0.8660 to either side of 20. With
    // 12 or 24 sides there are corners on both axes, so the bounds are the full radius. The plain
    // box has 24 vertices because each of its 6 faces keeps 4 corners of its own.
    return {
        {"Box", "box 0 0 0 512 256 128\n", 512.0 * 256.0 * 128.0, {0, 0, 0}, {512, 256, 128}, 128, 24, nullptr},
        // A 512-unit face split by 128 has 5 x 5 vertices.
        {"BoxInSteps", "step 128\nbox -256 -256 0 256 256 512\n", 512.0 * 512.0 * 512.0, {-256, -256, 0},
         {256, 256, 512}, 128, 6 * 25, nullptr},
        {"RampUpX", "ramp 0 0 0 256 128 64 +x\n", ramp, {0, 0, 0}, {256, 128, 64}, 128, 0, "+x"},
        {"RampDownX", "ramp 0 0 0 256 128 64 -x\n", ramp, {0, 0, 0}, {256, 128, 64}, 128, 0, "-x"},
        {"RampUpY", "ramp 0 0 0 256 128 64 +y\n", ramp, {0, 0, 0}, {256, 128, 64}, 128, 0, "+y"},
        {"RampDownYInStepsAndScaled", "texscale 64\nstep 24\nramp 0 0 0 256 128 64 -y\n", ramp, {0, 0, 0},
         {256, 128, 64}, 64, 0, "-y"},
        {"TriangularCylinder", "cylinder 10 20 -8 32 48 3\n", CylinderVolume(3, 32, 48), {10 - 16, 20 - 32 * 0.8660254, -8},
         {42, 20 + 32 * 0.8660254, 40}, 128, 0, nullptr},
        {"Cylinder", "texscale 32\ncylinder 0 0 0 100 200 12\n", CylinderVolume(12, 100, 200), {-100, -100, 0},
         {100, 100, 200}, 32, 0, nullptr},
        {"CylinderInSteps", "step 30\ncylinder 0 0 64 40 96 24\n", CylinderVolume(24, 40, 96), {-40, -40, 64},
         {40, 40, 160}, 128, 0, nullptr},
    };
}

class MeshPrimitives : public testing::TestWithParam<PrimitiveCase> {};

TEST_P(MeshPrimitives, ClosedOutwardSolidsWithUnitNormalsAndWorldTextureUnits) {
    const PrimitiveCase& c = GetParam();
    qelMeshDescription mesh;
    std::string error;
    ASSERT_TRUE(ParseMeshDescription("staticmesh\nsection m/a\n" + c.lines, mesh, error)) << error;
    ASSERT_EQ(mesh.sections.size(), 1u);
    const std::vector<uint16>& indices = mesh.sections[0].indices;
    // Three indices make one triangle; the loop below steps by three and reads t + 1 and t + 2
    // without another check.
    ASSERT_EQ(indices.size() % 3, 0u);
    if (c.vertices != 0) {
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
    }

    // Both bounds start from a real vertex rather than from zero, since a solid such as the
    // cylinder raised to z = 64 does not contain the origin.
    vec_t mins = Position(mesh.vertices[0]), maxs = mins;
    for (const auto& v : mesh.vertices) {
        const vec_t p = Position(v);
        mins = {std::min(mins.x, p.x), std::min(mins.y, p.y), std::min(mins.z, p.z)};
        maxs = {std::max(maxs.x, p.x), std::max(maxs.y, p.y), std::max(maxs.z, p.z)};
        EXPECT_NEAR(Length(Normal(v)), 1.0, 1e-5);
    }
    for (auto [got, want] : {std::pair{mins, c.mins}, std::pair{maxs, c.maxs}}) {
        EXPECT_NEAR(got.x, want.x, 1e-3);
        EXPECT_NEAR(got.y, want.y, 1e-3);
        EXPECT_NEAR(got.z, want.z, 1e-3);
    }

    double volume = 0.0;
    for (size_t t = 0; t < indices.size(); t += 3) {
        const auto& va = mesh.vertices[indices[t]];
        const auto& vb = mesh.vertices[indices[t + 1]];
        const auto& vc = mesh.vertices[indices[t + 2]];
        const vec_t a = Position(va), b = Position(vb), cc = Position(vc);
        // Adds the signed volume of the tetrahedron between the origin and the triangle. Over a
        // closed surface wound outward the parts beyond the solid cancel, wherever the origin
        // lies, and the enclosed volume remains; a triangle wound the other way counts with the
        // opposite sign.
        volume += DotOf(a, CrossOf(b, cc)) / 6.0;
        const vec_t face = CrossOf(Sub(b, a), Sub(cc, a));
        // Has to come before the convexity check, which divides by this length.
        ASSERT_GT(Length(face), 0.0) << "triangle " << t / 3 << " has no area";
        // Every primitive is convex: wound outward, no vertex lies in front
        // of any triangle.
        for (const auto& v : mesh.vertices) {
            // Dividing by the length of face turns the product into a distance in world units, so
            // the 0.01 allowed for rounding means the same for small and large triangles.
            ASSERT_LE(DotOf(Sub(Position(v), a), face) / Length(face), 1e-2) << "triangle " << t / 3;
        }
        const qelMeshFormat::skinnedVertex_t* corners[3] = {&va, &vb, &vc};
        for (int i = 0; i < 3; i++) {
            // Only the side is compared, not the exact direction, so a vertex normal may lean away
            // from its triangle's own normal, as on a rounded surface.
            EXPECT_GT(DotOf(Normal(*corners[i]), face), 0.0) << "triangle " << t / 3;
            // Texture coordinates are world units over the scale along each edge.
            const auto& from = *corners[i];
            const auto& to = *corners[(i + 1) % 3];
            // The distance in texture space times the scale must equal the edge's length: at a
            // scale of 64, an edge of 128 units spans 2 in texture coordinates. Since the
            // diagonals are tested too, a skewed or stretched mapping fails.
            const double st = std::hypot(to.st[0] - from.st[0], to.st[1] - from.st[1]) * c.texScale;
            EXPECT_NEAR(st, Length(Sub(Position(to), Position(from))), 1e-2) << "triangle " << t / 3;
        }
    }
    // The tolerance is relative, as the volumes in the table differ by several orders of
    // magnitude.
    EXPECT_NEAR(volume, c.volume, c.volume * 1e-5);

    if (c.risesToward == nullptr) return;
    // The top edge stands on the named side.
    const std::string side = c.risesToward;
    const double top = c.maxs.z;
    for (const auto& v : mesh.vertices) {
        // Only vertices at the full height are of interest; those along the slope and at the base
        // may lie anywhere across the ramp.
        if (std::fabs(v.xyz[2] - top) > 1e-3) continue;
        const double along = side[1] == 'x' ? v.xyz[0] : v.xyz[1];
        // The second character of the side picks the axis and the first picks the end. For "-y"
        // the top vertices must lie at the lowest y, which is 0 in the table.
        const double edge = side[1] == 'x' ? (side[0] == '+' ? c.maxs.x : c.mins.x)
                                           : (side[0] == '+' ? c.maxs.y : c.mins.y);
        EXPECT_NEAR(along, edge, 1e-3);
    }
}

// The case names become part of the test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, MeshPrimitives, testing::ValuesIn(PrimitiveCases()),
                         [](const testing::TestParamInfo<PrimitiveCase>& info) { return info.param.name; });

TEST(MeshPrimitive, AQuadIsOneFaceSplitByTheStepWithItsFrontAsWound) {
    qelMeshDescription mesh;
    std::string error;
    // A 512-unit square on the slope x = z, counter-clockwise seen from +x -z;
    // its corners are rounded a hair outward, as a description's are.
    ASSERT_TRUE(ParseMeshDescription("staticmesh\nsection m/a\nstep 128\ntexscale 256\n"
                                     "quad 0 0 0  0 512 0  362.0387 512 362.0387  362.0387 0 362.0387\n",
                                     mesh, error))
        << error;
    // The sloping edge measures 362.0387 x sqrt(2), about 512.00004, slightly more than four steps
    // of 128. It must still be cut into 4 cells and not 5, which gives 5 x 5 vertices.
    EXPECT_EQ(mesh.vertices.size(), 25u);
    EXPECT_EQ(mesh.sections[0].indices.size(), 4u * 4u * 2u * 3u);
    // The first edge runs along +y and the second along +x +z; their cross product points to +x
    // -z, so the order of the corners alone decides the front.
    for (const auto& v : mesh.vertices) {
        EXPECT_NEAR(v.normal[0], std::sqrt(0.5), 1e-5);
        EXPECT_NEAR(v.normal[1], 0.0, 1e-5);
        EXPECT_NEAR(v.normal[2], -std::sqrt(0.5), 1e-5);
    }
    // The texture spans 512 units over 256 both ways.
    float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
    for (const auto& v : mesh.vertices) {
        for (int i = 0; i < 2; i++) low[i] = std::min(low[i], v.st[i]), high[i] = std::max(high[i], v.st[i]);
    }
    // 512 units at a scale of 256 make 2. Only the span is compared, so the origin of the texture
    // may lie anywhere.
    EXPECT_NEAR(high[0] - low[0], 2.0, 1e-4);
    EXPECT_NEAR(high[1] - low[1], 2.0, 1e-4);
}

TEST(MeshPrimitive, PrimitivesFollowTheVerticesOfTheSectionAndEndWithTheirNode) {
    qelMeshDescription mesh;
    std::string error;
    ASSERT_TRUE(ParseMeshDescription("skinnedmesh\nnode 0 0 -1\nnode 0 0 0\nsection m/a\n"
                                     "vertex 0 0 0 0 0 0 0 1\nbox 0 0 0 8 8 8 1\nsection m/b\ncylinder 0 0 0 4 4 3\n",
                                     mesh, error))
        << error;
    // One vertex written by hand, 24 for the box, and 26 for the three-sided cylinder.
    ASSERT_EQ(mesh.vertices.size(), 1u + 24u + 2u * 4u + 6u * 3u);
    // The trailing 1 on the box line is the node, and all 24 of its vertices take it. The cylinder
    // line ends without a node, so its vertices get 0.
    for (size_t i = 1; i <= 24; i++) EXPECT_EQ(mesh.vertices[i].node, 1) << i;
    for (size_t i = 25; i < mesh.vertices.size(); i++) EXPECT_EQ(mesh.vertices[i].node, 0) << i;
    // Each section's indices name only its own primitive's vertices.
    for (uint16 index : mesh.sections[0].indices) EXPECT_TRUE(index >= 1 && index <= 24) << index;
    // Indices count from the start of the mesh and not from the start of the section, so the
    // second section begins at 25.
    for (uint16 index : mesh.sections[1].indices) EXPECT_GE(index, 25) << index;
}

TEST(MeshPrimitive, ASectionTakesExactly65536Vertices) {
    // 255 x 255 cells: 256 x 256 vertices, the last index 65535.
    const std::string full = "staticmesh\nsection m/a\nstep 1\nquad 0 0 0 255 0 0 255 255 0 0 255 0\n";
    qelMeshDescription mesh;
    std::string error;
    ASSERT_TRUE(ParseMeshDescription(full, mesh, error)) << error;
    EXPECT_EQ(mesh.vertices.size(), 65536u);
    EXPECT_EQ(*std::max_element(mesh.sections[0].indices.begin(), mesh.sections[0].indices.end()), 65535);
    EXPECT_FALSE(ParseMeshDescription(full + "step none\nbox 0 0 0 1 1 1\n", mesh, error));
    // Searching backwards from position 0 can match only at the very start, so this tests what the
    // message begins with.
    EXPECT_EQ(error.rfind("line 6: ", 0), 0u) << error;
    // One vertex before it, and the same quad would need index 65536.
    const std::string oneMore = "staticmesh\nsection m/a\nvertex 0 0 0 0 0 0 0 1\nstep 1\n"
                                "quad 0 0 0 255 0 0 255 255 0 0 255 0\n";
    EXPECT_FALSE(ParseMeshDescription(oneMore, mesh, error));
    EXPECT_EQ(error.rfind("line 5: the primitive takes its section past 65536 vertices", 0), 0u) << error;
}

// One description whose last line must be refused. Lines before it, such as a step setting, are
// sound and only prepare the failure.
struct MendCase {
    const char* name;
    std::string lines;  // after "staticmesh" and "section m/a": the last one is wrong
    const char* reason;  // nullptr: the line cannot be read at all
};

void PrintTo(const MendCase& c, std::ostream* out) { *out << c.name; }

std::vector<MendCase> MendCases() {
    const char* const past = "the primitive takes its section past 65536 vertices";
    // Values that cannot be read and values that are read but not allowed give different messages:
    // 1e999 and nan in a box cannot be read, while "texscale inf" is read and then refused as a
    // value. "step 1" on a 200-unit box needs 201 x 201 = 40401 vertices for one face, so two
    // faces already pass the limit. The side count of 9000000000 and the step of 1e-30 must reach
    // the same error, although such counts go beyond 32 bits.
    return {
        {"BoxZeroWide", "box 0 0 0 0 10 10", "the size is zero or negative"},
        {"BoxNegativeHigh", "box 0 0 0 10 10 -10", "the size is zero or negative"},
        {"BoxNotFinite", "box 0 0 0 10 10 1e999", nullptr},
        {"BoxNotANumber", "box 0 0 0 10 nan 10", nullptr},
        {"RampFlat", "ramp 0 0 0 10 10 0 +x", "the size is zero or negative"},
        {"RampRisingUp", "ramp 0 0 0 10 10 10 +z", "a ramp rises toward +x, -x, +y or -y"},
        {"RampWithoutSide", "ramp 0 0 0 10 10 10", nullptr},
        {"CylinderWithoutRadius", "cylinder 0 0 0 0 10 8", "the size is zero or negative"},
        {"CylinderNegativeHeight", "cylinder 0 0 0 10 -5 8", "the size is zero or negative"},
        {"CylinderOfTwoSides", "cylinder 0 0 0 10 10 2", "a cylinder needs at least 3 sides"},
        {"CylinderOfNegativeSides", "cylinder 0 0 0 10 10 -4", "a cylinder needs at least 3 sides"},
        {"CylinderOfTooManySides", "cylinder 0 0 0 10 10 40000", past},
        {"CylinderOfHugeSides", "cylinder 0 0 0 10 10 9000000000", past},
        {"QuadBent", "quad 0 0 0 10 0 0 10 10 5 0 10 0", "the quad's corners do not lie in one plane"},
        {"QuadOnALine", "quad 0 0 0 10 0 0 20 0 0 30 0 0", "the quad has no area"},
        {"QuadOfThreeCorners", "quad 0 0 0 10 0 0 10 10 0", nullptr},
        {"StepZero", "step 0", "the value must be a number above 0"},
        {"StepNegative", "step -8", "the value must be a number above 0"},
        {"StepNotANumber", "step wide", nullptr},
        {"TexscaleZero", "texscale 0", "the value must be a number above 0"},
        {"TexscaleNegative", "texscale -128", "the value must be a number above 0"},
        {"TexscaleInfinite", "texscale inf", "the value must be a number above 0"},
        {"TexscaleNone", "texscale none", nullptr},
        {"StepTooFine", "step 1\nbox 0 0 0 200 200 200", past},
        {"StepFarTooFine", "step 1e-30\nbox 0 0 0 200 200 200", past},
        {"NodeOutOfRange", "box 0 0 0 1 1 1 65536", nullptr},
        {"LeftOver", "box 0 0 0 1 1 1 2 3", nullptr},
    };
}

class MeshPrimitiveMends : public testing::TestWithParam<MendCase> {};

TEST_P(MeshPrimitiveMends, AnUnsoundLineFailsNamingItself) {
    const MendCase& c = GetParam();
    const std::string text = "staticmesh\nsection m/a\n" + c.lines + "\n";
    // Two header lines come first, then one for each line break inside the case, then the failing
    // line: "step 1" followed by a box gives 2 + 1 + 1 = 4.
    const int line = 2 + static_cast<int>(std::count(c.lines.begin(), c.lines.end(), '\n')) + 1;
    // Takes the text after the last line break, or the whole of it when the case is a single line,
    // because the message quotes only the line that failed.
    const std::string last = c.lines.substr(c.lines.rfind('\n') == std::string::npos ? 0 : c.lines.rfind('\n') + 1);
    qelMeshDescription mesh;
    std::string error;
    EXPECT_FALSE(ParseMeshDescription(text, mesh, error));
    // A line that cannot be read is quoted directly after "cannot read", while a known reason is
    // followed by a colon and then the quote.
    const std::string reason = c.reason == nullptr ? "cannot read " : std::string(c.reason) + ": ";
    EXPECT_EQ(error, "line " + std::to_string(line) + ": " + reason + "\"" + last + "\"");
}

INSTANTIATE_TEST_SUITE_P(Table, MeshPrimitiveMends, testing::ValuesIn(MendCases()),
                         [](const testing::TestParamInfo<MendCase>& info) { return info.param.name; });

TEST(MeshPrimitive, APrimitiveBeforeAnySectionFails) {
    qelMeshDescription mesh;
    std::string error;
    // The box itself is sound; it fails because its triangles would have no section to belong to.
    EXPECT_FALSE(ParseMeshDescription("staticmesh\nbox 0 0 0 1 1 1\n", mesh, error));
    EXPECT_EQ(error, "line 2: a primitive needs a section first: \"box 0 0 0 1 1 1\"");
}

TEST(MeshPrimitive, TheToolFailsOnABentQuadAndWritesNothing) {
    TempDir dir;
    // The third corner is raised to z = 1 while the other three lie at 0, so the corners share no
    // plane.
    const std::string description =
        dir.Write("bent.txt", "staticmesh\nsection m/a\nquad 0 0 0 64 0 0 64 64 1 0 64 0\n");
    const std::string output = dir.File("bent.staticmesh");
    // The shell sends the tool's error output to a file, so the message can be read after the
    // process has ended.
    const std::string command =
        std::string(QEL_MESH_TOOL) + " " + description + " " + output + " 2>" + dir.File("stderr.txt");
    // A nonzero status would also come from a tool that could not be started, so the message is
    // checked as well.
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string message = dir.Read("stderr.txt");
    EXPECT_NE(message.find("line 3: the quad's corners do not lie in one plane"), std::string::npos) << message;
    // The output must not exist at all after a failure, not even as an empty or partial mesh that
    // a later step could pick up.
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace meshPrimitivesTest
