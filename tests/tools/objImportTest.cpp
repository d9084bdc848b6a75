// "convertobj": OBJ and MTL texts written here as loose files under the base
// path, converted, and the static mesh read back byte by byte by the test's
// own reader of the format.

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/pakFile.h"
#include "support/fullDisk.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "support/writerTemporaries.h"
#include "tools/obj/objImport.h"
#include "zipWriter.h"

namespace objImportTest {

// One vertex as it lies in the file: 32 bytes with nothing between the floats. Equality compares
// bits and not numbers, so a -0.0 where 0.0 is expected counts as a difference, and so does the
// smallest rounding.
struct vertex_t {
    float values[8];  // x y z, u v, normal x y z
    bool operator==(const vertex_t& other) const { return std::memcmp(values, other.values, sizeof(values)) == 0; }
};

// The indices are held as int, wider than the file's 16 bits, so expected lists can be written as
// plain numbers. They count into the one vertex block that the sections share.
struct section_t {
    std::string name;
    std::vector<int> indices;
};

// A static mesh file as the test reads it: the sections' names and indices,
// then one block of vertices.
struct meshFile_t {
    int version = 0;
    std::vector<section_t> sections;
    std::vector<vertex_t> vertices;
    size_t size = 0;
};

// Copies the next value out with memcpy, since names of varying length leave the numbers behind
// them unaligned. Past the end it returns zero but still moves at on, so a file that stops inside
// a value leaves at beyond the size, where ReadMesh's last check sees it.
template <typename T>
T Take(const std::string& bytes, size_t& at) {
    T value{};
    if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

// Walks the format once from front to back: version, six floats, section count, then for each
// section a terminated name, a triangle count and three 16-bit indices a triangle, and last the
// vertex count and the vertices. A mismatch is recorded as a failure of the running test, yet the
// mesh read so far still goes back to the caller.
meshFile_t ReadMesh(const std::string& bytes) {
    meshFile_t mesh;
    mesh.size = bytes.size();
    size_t at = 0;
    mesh.version = Take<int32>(bytes, at);
    // The six floats are passed over here; SplitsAPositionUsedWithTwoNormals compares them as part
    // of a whole file.
    at += 24;
    const int32 sections = Take<int32>(bytes, at);
    for (int32 s = 0; s < sections && at < bytes.size(); s++) {
        section_t section;
        // Reads up to the terminator. c_str() ends with one of its own, so a name cut off by the
        // end of the file still stops there, and at then lands one past the size.
        section.name = bytes.c_str() + at;
        at += section.name.size() + 1;
        const int32 triangles = Take<int32>(bytes, at);
        // The bound on at keeps a wrong count from running on after the bytes are used up.
        for (int32 i = 0; i < 3 * triangles && at < bytes.size(); i++) section.indices.push_back(Take<uint16>(bytes, at));
        mesh.sections.push_back(section);
    }
    const int32 vertices = Take<int32>(bytes, at);
    for (int32 v = 0; v < vertices && at < bytes.size(); v++) {
        vertex_t vertex;
        for (float& value : vertex.values) value = Take<float>(bytes, at);
        mesh.vertices.push_back(vertex);
    }
    // Bytes left over after the counted vertices show here, and so does a read that went past the
    // end.
    EXPECT_EQ(at, bytes.size()) << "the file holds exactly what its counts say";
    return mesh;
}

// Fixture for the conversions: a temporary folder stands as the base path, the file system runs on
// it, and the recording system keeps what the commands print. A test writes loose files, runs a
// console command, then compares the messages and the mesh on disk. Several conversions may share
// one test, so Forget() goes before a command whose messages are to be compared alone.
class ObjImport : public testing::Test {
protected:
    // The cvars and the recording system are members, so they are in place before Init runs and
    // the file system starts with the temporary folder as its base path.
    void SetUp() override {
        g_pPakFile->Init();
        // Drops whatever Init printed, because tests compare the messages exactly.
        m_system.Forget();
        // The textures the fixtures' libraries name, next to their OBJ files.
        for (const char* texture : {"models/crate.png", "models/crate.tga", "models/iron.tga", "models/spare.png",
                                    "skins/skin.tga"}) {
            // The content is no picture at all. Conversions that name these files are expected to
            // give no warning, so what counts is that the file is there.
            Write(texture, "picture");
        }
    }
    // Runs before the members are destroyed, so the file system shuts down while the base path and
    // its folder still stand.
    void TearDown() override { g_pPakFile->Shutdown(); }

    // Makes the folders on the way and replaces a file already there. Binary mode keeps the line
    // feeds as written. The stream is a temporary that closes at the end of its statement, so the
    // file is complete before a command reads it.
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((m_base / name).parent_path());
        std::ofstream(m_base / name, std::ios::binary) << text;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_base / name); }
    meshFile_t Mesh(const std::string& name) const { return ReadMesh(ReadWholeFile(m_base / name)); }
    // Nothing but the fixtures: no mesh and no temporary left.
    std::vector<std::string> MeshFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_base)) {
            const std::string name = entry.path().filename().string();
            // Looks for the extension anywhere in the name, so a temporary with more letters after
            // it would be listed too, and so would a folder. The names come without their folders
            // and in whatever order the directory gives them.
            if (name.find(".staticmesh") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    // The order of these members matters: m_base is taken from m_root, and m_basePath from m_base.
    // They are destroyed in reverse, so the cvars' guards end before the folder's.
    TempDir m_root;
    const std::filesystem::path m_base = m_root.Path();
    RecordingSystem m_system;
    ScopedCvar m_basePath{qf_basepath, m_base.string().c_str()};
    ScopedCvar m_developer{developer, "1"};
};

// A square of four positions, four texture coordinates and two normals.
const char* const SQUARE =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 -1\n";

// The section takes its name from the texture and not from the material: with the path
// materials/props this gives materials/props/crate, and the word wood does not reach the mesh.
const char* const WOOD_MTL = "newmtl wood\nmap_Kd crate.png\n";

// Takes the numbers as the mesh file holds them, so positions are already scaled, 256 to one OBJ
// unit: a corner at 1 1 0 is written V(256, 256, 0, ...). Texture coordinates and normals are not
// scaled.
vertex_t V(float x, float y, float z, float u, float v, float nx, float ny, float nz) {
    return {{x, y, z, u, v, nx, ny, nz}};
}

// Each row gives a command, the mesh it must write and that mesh's whole content. The rows also
// show the output going beside its OBJ, and the material path joined to the texture's name without
// its extension: tex/a and skin.tga give tex/a/skin.
TEST_F(ObjImport, ConvertsWhatTheCommandAndTheFilesSay) {
    Write("models/crate.mtl", "newmtl wood\nmap_Kd crate.png\n");
    Write("models/quad.obj", std::string("mtllib crate.mtl\n") + SQUARE + "usemtl wood\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
    // Three equal corners make one vertex used three times, and the triangle is kept although it
    // has no area. The position 1 2 3 becomes 256 512 768, while 0.25 0.5 passes unchanged.
    Write("models/one.obj", "mtllib crate.mtl\nv 1 2 3\nvt 0.25 0.5\nvn 0 1 0\nusemtl wood\nf 1/1/1 1/1/1 1/1/1\n");
    Write("skins/skin.mtl", "# a comment\nnewmtl body\nKd 1 1 1\nmap_Kd skin.tga\n");
    Write("skins/figure.obj", "mtllib skin.mtl\nv 0 0 0\nvt 0 0\nvn 0 0 1\nusemtl body\nf 1/1/1 1/1/1 1/1/1\n");
    // No face uses the material spare, but it still gets a section, an empty one, and no warning.
    // The square's fourth position is not used in that OBJ either, and it leaves no vertex behind.
    Write("models/two.mtl", "newmtl wood\nmap_Kd crate.png\nnewmtl spare\nmap_Kd spare.png\n");
    Write("models/unused.obj", std::string("mtllib two.mtl\n") + SQUARE + "usemtl wood\nf 1/1/1 2/2/1 3/3/1\n");
    struct {
        const char* command;
        const char* output;
        std::vector<section_t> sections;
        std::vector<vertex_t> vertices;
    } cases[] = {
        // A quad is two triangles from its first corner.
        {"convertobj models/quad.obj materials/props", "models/quad.staticmesh",
         {{"materials/props/crate", {0, 1, 2, 0, 2, 3}}},
         {V(0, 0, 0, 0, 0, 0, 0, 1), V(256, 0, 0, 1, 0, 0, 0, 1), V(256, 256, 0, 1, 1, 0, 0, 1),
          V(0, 256, 0, 0, 1, 0, 0, 1)}},
        {"convertobj models/one.obj m", "models/one.staticmesh", {{"m/crate", {0, 0, 0}}},
         {V(256, 512, 768, 0.25f, 0.5f, 0, 1, 0)}},
        {"convertobj skins/figure.obj tex/a", "skins/figure.staticmesh", {{"tex/a/skin", {0, 0, 0}}},
         {V(0, 0, 0, 0, 0, 0, 0, 1)}},
        {"convertobj models/unused.obj materials/props", "models/unused.staticmesh",
         {{"materials/props/crate", {0, 1, 2}}, {"materials/props/spare", {}}},
         {V(0, 0, 0, 0, 0, 0, 0, 1), V(256, 0, 0, 1, 0, 0, 0, 1), V(256, 256, 0, 1, 1, 0, 0, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        m_system.Forget();
        Cmd_ExecuteString(c.command, 0);
        // The whole output is compared, so a warning beside the success line would fail too.
        EXPECT_EQ(m_system.All(), "convertobj: wrote " + (m_base / c.output).string() + "\n");
        const meshFile_t mesh = Mesh(c.output);
        EXPECT_EQ(mesh.version, 2);
        // Stops here on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(mesh.sections.size(), c.sections.size());
        for (size_t s = 0; s < c.sections.size(); s++) {
            EXPECT_EQ(mesh.sections[s].name, c.sections[s].name);
            EXPECT_EQ(mesh.sections[s].indices, c.sections[s].indices);
        }
        EXPECT_EQ(mesh.vertices, c.vertices);
    }

    m_system.Forget();
    // One argument, none and three: each must answer with the usage line.
    for (const char* command : {"convertobj models/quad.obj", "convertobj", "convertobj a b c"}) {
        Cmd_ExecuteString(command, 0);
    }
    EXPECT_EQ(m_system.All(), "convertobj <file.obj> <material path>\n"
                              "convertobj <file.obj> <material path>\n"
                              "convertobj <file.obj> <material path>\n");
}

// The two faces have positions 1 and 3 in common but use different normals. A vertex holds one
// normal, so those corners cannot be shared and the mesh has six vertices instead of four. The
// first file is compared byte for byte; the two meshes after it look at when corners are shared.
TEST_F(ObjImport, SplitsAPositionUsedWithTwoNormals) {
    Write("models/crate.mtl", "newmtl wood\nmap_Kd crate.png\n");
    Write("models/crate.obj", std::string("mtllib crate.mtl\n") + SQUARE +
                                  "usemtl wood\nf 1/1/1 2/2/1 3/3/1\nf 1/1/2 3/3/2 4/4/2\n");
    Cmd_ExecuteString("convertobj models/crate.obj materials/props", 0);
    EXPECT_EQ(m_system.All(), "convertobj: wrote " + (m_base / "models/crate.staticmesh").string() + "\n");

    // The bytes as the format lays them out, built here field by field.
    std::string expected;
    // Appends the bytes as they lie in memory, so the expected file has the byte order of the
    // machine that runs the test.
    auto put = [&](const void* data, size_t size) { expected.append(static_cast<const char*>(data), size); };
    auto put32 = [&](int32 value) { put(&value, 4); };
    put32(2);
    const float zeros[6] = {};
    put(zeros, sizeof(zeros));
    put32(1);
    // 21 letters and the terminator that ends a name in the file.
    put("materials/props/crate", 22);
    put32(2);
    // No two of the six corners agree in all three indices, so they are numbered in the order they
    // are met.
    for (uint16 index = 0; index < 6; index++) put(&index, 2);
    put32(6);
    // Positions 1 and 3 are split: the second face's copies carry normal 2.
    const vertex_t vertices[] = {V(0, 0, 0, 0, 0, 0, 0, 1),        V(256, 0, 0, 1, 0, 0, 0, 1),
                                 V(256, 256, 0, 1, 1, 0, 0, 1),    V(0, 0, 0, 0, 0, 0, 0, -1),
                                 V(256, 256, 0, 1, 1, 0, 0, -1),   V(0, 256, 0, 0, 1, 0, 0, -1)};
    for (const vertex_t& v : vertices) put(v.values, sizeof(v.values));
    // 4 + 24 + 4 + 22 + 4 + 12 + 4 + 6 * 32 = 266. This checks the expectation itself, so a slip
    // in building it shows here and not as a difference in the converter's file.
    ASSERT_EQ(expected.size(), 266u);
    EXPECT_EQ(ReadWholeFile(m_base / "models/crate.staticmesh"), expected);

    // Corners equal in all three indices share one vertex; a position used
    // three ways becomes three vertices.
    Write("models/shared.obj", std::string("mtllib crate.mtl\n") + SQUARE +
                                   "usemtl wood\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 1/1/2 2/2/2 3/4/2\n");
    Cmd_ExecuteString("convertobj models/shared.obj materials/props", 0);
    const meshFile_t shared = Mesh("models/shared.staticmesh");
    ASSERT_EQ(shared.sections.size(), 1u);
    // The second face reuses vertices 0 and 2 and adds one. The third has normal 2 throughout, so
    // its three corners are new: 3 + 1 + 3 = 7 vertices.
    EXPECT_EQ(shared.sections[0].indices, (std::vector<int>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    ASSERT_EQ(shared.vertices.size(), 7u);
    EXPECT_EQ(shared.vertices[4], V(0, 0, 0, 0, 0, 0, 0, -1));
    EXPECT_EQ(shared.vertices[5], V(256, 0, 0, 1, 0, 0, 0, -1));
    // Corner 3/4/2 takes its position from entry 3 and its texture coordinate from entry 4, so the
    // two lists have to be indexed apart.
    EXPECT_EQ(shared.vertices[6], V(256, 256, 0, 0, 1, 0, 0, -1));

    // Six triangles round one centre, their normals taken in turn from three:
    // the centre becomes three vertices, one for each normal, however its
    // corners interleave.
    std::string fan = "mtllib crate.mtl\nv 0 0 0\nvt 0 0\nvn 1 0 0\nvn 0 1 0\nvn 0 0 1\nusemtl wood\n";
    // Step k adds the rim position k + 2 and a triangle from the centre that names this position
    // twice. For k = 4 that is "v 5 1 0" and "f 1/1/2 6/1/1 6/1/1". The centre's normal goes 1, 2,
    // 3, 1, 2, 3 while the rim stays with normal 1.
    for (int k = 0; k < 6; k++) {
        fan += "v " + std::to_string(k + 1) + " 1 0\nf 1/1/" + std::to_string(k % 3 + 1) + " " + std::to_string(k + 2) +
               "/1/1 " + std::to_string(k + 2) + "/1/1\n";
    }
    Write("models/fan.obj", fan);
    Cmd_ExecuteString("convertobj models/fan.obj materials/props", 0);
    const meshFile_t fanMesh = Mesh("models/fan.staticmesh");
    ASSERT_EQ(fanMesh.sections.size(), 1u);
    const std::vector<int>& indices = fanMesh.sections[0].indices;
    ASSERT_EQ(indices.size(), 18u);
    const vertex_t normals[3] = {V(0, 0, 0, 0, 0, 1, 0, 0), V(0, 0, 0, 0, 0, 0, 1, 0), V(0, 0, 0, 0, 0, 0, 0, 1)};
    for (int k = 0; k < 6; k++) {
        // The index is checked before it is used as a subscript, so a wrong mesh fails the test
        // and does not read outside the vector.
        ASSERT_LT(size_t(indices[size_t(3 * k)]), fanMesh.vertices.size());
        EXPECT_EQ(fanMesh.vertices[size_t(indices[size_t(3 * k)])], normals[k % 3]) << "triangle " << k;
        // Triangle 4 must use the same centre vertex as triangle 1, so entry 12 of the indices
        // equals entry 3, although corners with other normals came in between.
        EXPECT_EQ(indices[size_t(3 * k)], indices[size_t(3 * (k % 3))]) << "triangle " << k;
    }
    // Three centre vertices, and one for each rim position, whose two corners in a triangle are
    // equal.
    EXPECT_EQ(fanMesh.vertices.size(), 3u + 6u);
    // There was no Forget() on the way, so this covers all three conversions of the test.
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
}

// Sections follow the order of the "newmtl" lines and not of use: iron's face comes first in the
// OBJ, yet crate is section 0. The sections' vertices stand one after the other in the block, and
// a corner used by both is written for both, so two triangles with two common corners give six
// vertices. Indices count from the start of the block, which is why iron's begin at 3.
TEST_F(ObjImport, SeveralMaterialsShareOneVertexBlock) {
    Write("models/two.mtl", "newmtl wood\nmap_Kd crate.png\nnewmtl iron\nmap_Kd iron.tga\n");
    Write("models/two.obj", std::string("mtllib two.mtl\n") + SQUARE +
                                "usemtl iron\nf 1/1/1 2/2/1 3/3/1\nusemtl wood\nf 1/1/1 3/3/1 4/4/1\n");
    Cmd_ExecuteString("convertobj models/two.obj materials/props", 0);
    const meshFile_t mesh = Mesh("models/two.staticmesh");
    ASSERT_EQ(mesh.sections.size(), 2u);
    EXPECT_EQ(mesh.sections[0].name, "materials/props/crate");
    EXPECT_EQ(mesh.sections[0].indices, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(mesh.sections[1].name, "materials/props/iron");
    EXPECT_EQ(mesh.sections[1].indices, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(mesh.vertices, (std::vector<vertex_t>{V(0, 0, 0, 0, 0, 0, 0, 1), V(256, 256, 0, 1, 1, 0, 0, 1),
                                                    V(0, 256, 0, 0, 1, 0, 0, 1), V(0, 0, 0, 0, 0, 0, 0, 1),
                                                    V(256, 0, 0, 1, 0, 0, 0, 1), V(256, 256, 0, 1, 1, 0, 0, 1)}));
}

TEST_F(ObjImport, KeepsFacesWhoseMaterialNoLibraryDeclares) {
    Write("models/crate.mtl", WOOD_MTL);
    const std::string tri = "f 1/1/1 2/2/1 3/3/1\n";
    // Faces without a material go to "_default", which gets no material path and comes after the
    // library's sections: in "early" that face is first in the file but has indices 3 to 5. A name
    // no "newmtl" declares becomes a section of its own, also after the declared ones. It is put
    // under the material path unless it already begins with it, as materials/props/stone does.
    struct {
        const char* name;
        std::string obj;
        std::vector<section_t> sections;
        std::vector<std::string> warnings;  // after "convertobj: models/<name>.obj"
    } cases[] = {
        {"no_library", std::string(SQUARE) + tri + "f 1/1/1 3/3/1 4/4/1\n",
         {{"_default", {0, 1, 2, 0, 2, 3}}},
         {": 2 triangles have no material; they are given \"_default\"\n"}},
        {"early", std::string("mtllib crate.mtl\n") + SQUARE + tri + "usemtl wood\nf 1/1/1 3/3/1 4/4/1\n",
         {{"materials/props/crate", {0, 1, 2}}, {"_default", {3, 4, 5}}},
         {": 1 triangle has no material; it is given \"_default\"\n"}},
        {"undeclared", std::string("mtllib crate.mtl\n") + SQUARE + "usemtl stone\n" + tri,
         {{"materials/props/crate", {}}, {"materials/props/stone", {0, 1, 2}}},
         {": no \"newmtl\" declares the material stone; its 1 triangle keeps that name\n"}},
        {"undeclared_own", std::string(SQUARE) + "usemtl materials/props/stone\n" + tri + "usemtl iron\n" + tri + tri,
         {{"materials/props/stone", {0, 1, 2}}, {"materials/props/iron", {3, 4, 5, 3, 4, 5}}},
         {": no \"newmtl\" declares the material materials/props/stone; its 1 triangle keeps that name\n",
          ": no \"newmtl\" declares the material iron; its 2 triangles keep that name\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = std::string("models/") + c.name + ".obj";
        Write(obj, c.obj);
        m_system.Forget();
        Cmd_ExecuteString(("convertobj " + obj + " materials/props").c_str(), 0);
        std::vector<std::string> warnings;
        // The table holds just the end of each warning, since the OBJ's name is made from the
        // case's.
        for (const std::string& warning : c.warnings) warnings.push_back("convertobj: " + obj + warning);
        EXPECT_EQ(m_system.Warnings(), warnings);
        const meshFile_t mesh = Mesh(std::string("models/") + c.name + ".staticmesh");
        ASSERT_EQ(mesh.sections.size(), c.sections.size());
        for (size_t s = 0; s < c.sections.size(); s++) {
            EXPECT_EQ(mesh.sections[s].name, c.sections[s].name);
            EXPECT_EQ(mesh.sections[s].indices, c.sections[s].indices);
        }
    }
    // The faces without a material keep their corners: the square's four.
    const meshFile_t noLibrary = Mesh("models/no_library.staticmesh");
    EXPECT_EQ(noLibrary.vertices, (std::vector<vertex_t>{V(0, 0, 0, 0, 0, 0, 0, 1), V(256, 0, 0, 1, 0, 0, 0, 1),
                                                         V(256, 256, 0, 1, 1, 0, 0, 1), V(0, 256, 0, 0, 1, 0, 0, 1)}));
}

// Signed area of a triangle in the plane of its outline's two axes.
double TwiceArea(const float* a, const float* b, const float* c, int u, int v) {
    // The cross product of the sides a to b and a to c, positive when the corners run from axis u
    // towards axis v. In mesh units (0, 0), (256, 0), (0, 256) gives 65536, which is 1 in OBJ
    // units and so an area of one half.
    return (double(b[u]) - a[u]) * (double(c[v]) - a[v]) - (double(b[v]) - a[v]) * (double(c[u]) - a[u]);
}

// Whether the point (x, y) lies inside the outline (crossings of a ray to +x).
bool InsideOutline(const std::vector<std::pair<double, double>>& outline, double x, double y) {
    bool inside = false;
    // j trails i by one corner and starts at the last, so the side that closes the outline is
    // included. An empty outline runs no step and counts as outside.
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const auto& [xi, yi] = outline[i];
        const auto& [xj, yj] = outline[j];
        // The first half holds only where the side's ends lie on different sides of y, so the
        // division by yj - yi is never by zero. With the L of the next test, a ray from (0.5, 0.5)
        // crosses just the side at x = 2, so the point is inside; from (1.5, 1.5) it crosses none.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// The test does not fix which diagonals are chosen. It asks for four triangles that turn the way
// the outline runs, have their centres inside it and together have its area, so a converter that
// cuts the L in another order may still pass.
TEST_F(ObjImport, CutsAConcavePolygonWithinItsOutline) {
    Write("models/crate.mtl", WOOD_MTL);
    // An L of area 3 (in OBJ units) whose first corner cannot see its third,
    // laid in two planes and run both ways round.
    const std::vector<std::pair<double, double>> ell = {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}};
    // The normal in the file stays 0 0 1. In the xz cases it lies in the plane of the face itself,
    // so the way the outline runs cannot be read from it.
    struct {
        const char* name;
        int u, v;       // the axes (0 x, 1 y, 2 z) the outline's two numbers go to
        bool reversed;  // run clockwise
    } cases[] = {{"ell_xy", 0, 1, false}, {"ell_xz", 0, 2, false}, {"ell_xz_reversed", 0, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> outline = ell;
        if (c.reversed) std::reverse(outline.begin(), outline.end());
        std::string obj = "mtllib crate.mtl\nvt 0 0\nvn 0 0 1\nusemtl wood\n";
        for (const auto& [a, b] : outline) {
            // The axis that neither number goes to keeps 0.5, so the face's plane does not pass
            // through the origin.
            double xyz[3] = {0.5, 0.5, 0.5};
            xyz[c.u] = a;
            xyz[c.v] = b;
            obj += "v " + std::to_string(xyz[0]) + " " + std::to_string(xyz[1]) + " " + std::to_string(xyz[2]) + "\n";
        }
        obj += "f 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1 6/1/1\n";
        const std::string name = std::string("models/") + c.name + ".obj";
        Write(name, obj);
        m_system.Forget();
        Cmd_ExecuteString(("convertobj " + name + " materials/props").c_str(), 0);
        EXPECT_EQ(m_system.All(),
                  "convertobj: wrote " + (m_base / "models" / (std::string(c.name) + ".staticmesh")).string() + "\n");
        const meshFile_t mesh = Mesh(std::string("models/") + c.name + ".staticmesh");
        ASSERT_EQ(mesh.sections.size(), 1u);
        const std::vector<int>& indices = mesh.sections[0].indices;
        // A polygon of n corners is cut into n - 2 triangles: six corners give four, with twelve
        // indices.
        ASSERT_EQ(indices.size(), 12u) << "four triangles";
        double area = 0.0;
        for (size_t t = 0; t < 4; t++) {
            const float* corners[3];
            for (size_t k = 0; k < 3; k++) {
                ASSERT_LT(size_t(indices[3 * t + k]), mesh.vertices.size());
                corners[k] = mesh.vertices[size_t(indices[3 * t + k])].values;
            }
            // Each triangle turns as the outline runs and lies inside it.
            const double twice = TwiceArea(corners[0], corners[1], corners[2], c.u, c.v) / (256.0 * 256.0);
            EXPECT_GT(c.reversed ? -twice : twice, 0.0) << "triangle " << t;
            area += std::fabs(twice) / 2.0;
            // The mean of the three corners, in OBJ units. It is held against ell even when the
            // outline was reversed, because counting crossings does not depend on the direction.
            const double x = (double(corners[0][c.u]) + corners[1][c.u] + corners[2][c.u]) / (3 * 256.0);
            const double y = (double(corners[0][c.v]) + corners[1][c.v] + corners[2][c.v]) / (3 * 256.0);
            EXPECT_TRUE(InsideOutline(ell, x, y)) << "triangle " << t << " centred at " << x << " " << y;
        }
        // The area tells a right cut from a plain fan. A fan from the first corner (2, 1) would
        // come to 0.5 + 0.5 + 2 + 1 = 4, with its first triangle outside the L and turned
        // backwards.
        EXPECT_NEAR(area, 3.0, 1e-6);
    }
}

// Faces with no outline to follow, whose every turn may still go one way:
// each is a fan from its first corner, with a warning naming its line and
// what is wrong with it. A convex face with a corner on one of its sides
// is none of them.
TEST_F(ObjImport, WarnsOfEachFaceWithNoOutlineToFollow) {
    Write("models/crate.mtl", WOOD_MTL);
    // Points on a circle, taken step places at a time. ring(5, 2, 1.0) goes to 0, 144, 288, 72 and
    // 216 degrees and so draws a pentagram. All its turns go one way, and looking at turns alone
    // would not tell it from a convex polygon.
    auto ring = [](int corners, int step, double radius) {
        std::vector<std::pair<double, double>> points;
        for (int k = 0; k < corners; k++) {
            const double angle = 6.283185307179586 * k * step / corners;
            points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        }
        return points;
    };
    // Once round at radius 1 and again at radius 2: eight different places, but the side from the
    // last corner back to the first has to cross the side that led from the inner ring to the
    // outer.
    std::vector<std::pair<double, double>> twice = ring(4, 1, 1.0);
    for (const auto& point : ring(4, 1, 2.0)) twice.push_back(point);
    const std::string crosses = "crosses itself";
    struct {
        const char* name;
        std::vector<std::pair<double, double>> corners;  // in the xz plane
        std::vector<int> face;                           // into the corners, from 1
        std::string fault;                               // empty: no warning
    } cases[] = {
        {"out_of_order", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 2, 4, 3}, crosses},
        {"pentagram", ring(5, 2, 1.0), {1, 2, 3, 4, 5}, crosses},
        {"wound_twice", twice, {1, 2, 3, 4, 5, 6, 7, 8}, crosses},
        {"on_a_line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {1, 2, 3, 4}, "has no area: its corners lie on one line"},
        {"closing_corner_repeated", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 2, 3, 4, 1},
         "has no outline to follow: two of its corners are at one place"},
        {"corner_on_a_side", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}, {1, 2, 3, 4, 5}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string obj = "mtllib crate.mtl\nvt 0 0\nvn 0 1 0\nusemtl wood\n";
        // The corners lie in the xz plane with y at 0, so the two numbers of a corner end up as
        // values 0 and 2 of a mesh vertex.
        for (const auto& [x, z] : c.corners) obj += "v " + std::to_string(x) + " 0 " + std::to_string(z) + "\n";
        std::string face = "f";
        for (int k : c.face) face += " " + std::to_string(k) + "/1/1";
        // The same face stands there twice, to see a warning for each with its own line number.
        obj += face + "\n" + face + "\n";
        const int firstFaceLine = 5 + static_cast<int>(c.corners.size());
        const std::string name = std::string("models/") + c.name + ".obj";
        Write(name, obj);
        m_system.Forget();
        Cmd_ExecuteString(("convertobj " + name + " materials/props").c_str(), 0);
        std::vector<std::string> warnings;
        for (int line : {firstFaceLine, firstFaceLine + 1}) {
            if (c.fault.empty()) continue;
            // The warning counts the corners the face names and not the different places:
            // "closing_corner_repeated" has four positions but is called a polygon of 5 corners.
            warnings.push_back("convertobj: " + name + " line " + std::to_string(line) + ": a polygon of " +
                               std::to_string(c.face.size()) + " corners " + c.fault +
                               "; it is cut into triangles from its first corner\n");
        }
        EXPECT_EQ(m_system.Warnings(), warnings);
        const meshFile_t mesh = Mesh(std::string("models/") + c.name + ".staticmesh");
        ASSERT_EQ(mesh.sections.size(), 1u);
        // A face of n corners gives n - 2 triangles even where these have no area: "on_a_line"
        // gives two for each of its two faces, 12 indices in all.
        const size_t triangles = c.face.size() - 2;
        ASSERT_EQ(mesh.sections[0].indices.size(), 2 * 3 * triangles);
        // The convex face may be cut from another corner, so only its count of triangles is fixed.
        if (c.fault.empty()) continue;
        // A fan: every triangle starts at the face's first corner.
        for (size_t t = 0; t < 2 * triangles; t++) {
            const float* first = mesh.vertices[size_t(mesh.sections[0].indices[3 * t])].values;
            EXPECT_FLOAT_EQ(first[0], float(c.corners[size_t(c.face[0] - 1)].first * 256.0)) << "triangle " << t;
            EXPECT_FLOAT_EQ(first[2], float(c.corners[size_t(c.face[0] - 1)].second * 256.0)) << "triangle " << t;
        }
    }
}

// One OBJ text as an author's tool writes it, the triangles it must give
// (each corner's position and texture coordinate, in OBJ units), the
// section's name and the warnings.
struct corner_t {
    float x, y, z, u, v;
};
struct objCase_t {
    const char* name;
    std::string obj;
    std::string mtl;
    std::vector<std::vector<corner_t>> triangles;  // empty: nothing written
    std::string section;
    std::vector<std::string> warnings;             // after "convertobj: models/<name>.obj"
};

// googletest finds this function through the namespace of its argument and prints the case's name
// in place of the struct's bytes.
void PrintTo(const objCase_t& c, std::ostream* out) { *out << c.name; }

const char* const WOOD = "newmtl wood\nmap_Kd crate.png\n";
const char* const NORMAL = "vn 0 0 1\n";

// A case's name serves as file name and as test name, so names must differ and keep to letters,
// digits and underscores. In "relative" the second face has four positions and two texture
// coordinates before it: -4/-2 is entry 1 of both, -1/-1 the entries just added, and -2 position
// 3. A corner without a texture coordinate gets 0 0, and a material named under the material path
// keeps its name.
const objCase_t OBJ_CASES[] = {
    {"quad", std::string("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n") + NORMAL +
                 "usemtl wood\nf 1/1/1 2/2/1 3/3/1 4/4/1\n",
     WOOD,
     {{{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}}, {{0, 0, 0, 0, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}}},
     "materials/props/crate",
     {}},
    {"hexagon", std::string("v 2 0 0\nv 4 0 0\nv 5 2 0\nv 4 4 0\nv 2 4 0\nv 1 2 0\nvt 0.5 0.5\n") + NORMAL +
                    "usemtl wood\nf 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1 6/1/1\n",
     WOOD,
     {{{2, 0, 0, 0.5f, 0.5f}, {4, 0, 0, 0.5f, 0.5f}, {5, 2, 0, 0.5f, 0.5f}},
      {{2, 0, 0, 0.5f, 0.5f}, {5, 2, 0, 0.5f, 0.5f}, {4, 4, 0, 0.5f, 0.5f}},
      {{2, 0, 0, 0.5f, 0.5f}, {4, 4, 0, 0.5f, 0.5f}, {2, 4, 0, 0.5f, 0.5f}},
      {{2, 0, 0, 0.5f, 0.5f}, {2, 4, 0, 0.5f, 0.5f}, {1, 2, 0, 0.5f, 0.5f}}},
     "materials/props/crate",
     {}},
    // A dart whose first corner cannot see its third: the only diagonal
    // inside its outline joins its second and fourth corners.
    {"concave", std::string("v 4 0 0\nv 1 1 0\nv 0 4 0\nv 0 0 0\nvt 0 0\n") + NORMAL +
                    "usemtl wood\nf 1/1/1 2/1/1 3/1/1 4/1/1\n",
     WOOD,
     {{{0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {1, 1, 0, 0, 0}}, {{1, 1, 0, 0, 0}, {0, 4, 0, 0, 0}, {0, 0, 0, 0, 0}}},
     "materials/props/crate",
     {}},
    // A polygon that crosses itself has no outline to follow: a fan, named
    // for each face.
    {"crossing", std::string("v 0 0 0\nv 2 2 0\nv 2 0 0\nv 0 1 0\nvt 0 0\n") + NORMAL +
                     "usemtl wood\nf 1/1/1 2/1/1 3/1/1 4/1/1\nf 1/1/1 2/1/1 3/1/1 4/1/1\n",
     WOOD,
     {{{0, 0, 0, 0, 0}, {2, 2, 0, 0, 0}, {2, 0, 0, 0, 0}}, {{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
      {{0, 0, 0, 0, 0}, {2, 2, 0, 0, 0}, {2, 0, 0, 0, 0}}, {{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}},
     "materials/props/crate",
     {" line 9: a polygon of 4 corners crosses itself; it is cut into triangles from its first corner\n",
      " line 10: a polygon of 4 corners crosses itself; it is cut into triangles from its first corner\n"}},
    // Below 0 an index counts back from the last entry read on the lines before.
    {"relative", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n") + NORMAL +
                     "usemtl wood\nf -3/-1/-1 -2/-1/-1 -1/-1/-1\nv 5 5 0\nvt 1 1\nf -4/-2/1 -1/-1/1 -2/1/1\n",
     WOOD,
     {{{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, {{0, 0, 0, 0, 0}, {5, 5, 0, 1, 1}, {0, 1, 0, 0, 0}}},
     "materials/props/crate",
     {}},
    {"no_coordinates", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + NORMAL + "usemtl wood\nf 1//1 2//1 3//1\n",
     WOOD,
     {{{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}},
     "materials/props/crate",
     {}},
    {"exponents", "v 1e-3 2.5E2 -3e+1\nv 1E0 0 0\nv 0 1e0 0\nvt 5e-1 2.5e-1\nvn 0 0 1e0\nusemtl wood\nf 1/1/1 2/1/1 3/1/1\n",
     WOOD,
     {{{0.001f, 250, -30, 0.5f, 0.25f}, {1, 0, 0, 0.5f, 0.25f}, {0, 1, 0, 0.5f, 0.25f}}},
     "materials/props/crate",
     {}},
    {"no_faces", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + NORMAL + "usemtl wood\n", WOOD, {}, "",
     {" has no faces; nothing is written\n"}},
    // The mesh is still written; it would draw with the default texture.
    {"missing_texture", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n") + NORMAL + "usemtl wood\nf 1/1/1 2/1/1 3/1/1\n",
     "newmtl wood\nmap_Kd absent.png\n",
     {{{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}},
     "materials/props/absent",
     {": the texture models/absent.png of material wood is not found\n"}},
    // A material of the game, untextured, as "exportobj" writes it: its own name.
    {"own_name", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n") + NORMAL +
                     "usemtl materials/props/crate\nf 1/1/1 2/1/1 3/1/1\n",
     "newmtl materials/props/crate\nKd 1 1 1\n",
     {{{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}},
     "materials/props/crate",
     {}},
};

// Adds a row of the table as parameter to the same fixture, so the folder, the textures and the
// helpers are those of ObjImport.
class ObjImportCases : public ObjImport, public testing::WithParamInterface<objCase_t> {};

TEST_P(ObjImportCases, GivesItsTrianglesPositionsAndWarnings) {
    const objCase_t& c = GetParam();
    const std::string obj = std::string("models/") + c.name + ".obj";
    // The "mtllib" line names the library without a folder, and it is found beside the OBJ in
    // models.
    const std::string library = std::string(c.name) + ".mtl";
    Write("models/" + library, c.mtl);
    Write(obj, "mtllib " + library + "\n" + c.obj);
    Cmd_ExecuteString(("convertobj " + obj + " materials/props").c_str(), 0);
    std::vector<std::string> warnings;
    for (const std::string& warning : c.warnings) warnings.push_back("convertobj: " + obj + warning);
    EXPECT_EQ(m_system.Warnings(), warnings);
    const std::string output = std::string("models/") + c.name + ".staticmesh";
    // There is no mesh to open in this case; the whole base folder is searched for one instead,
    // and the test ends.
    if (c.triangles.empty()) {
        EXPECT_EQ(MeshFiles(), std::vector<std::string>{});
        return;
    }
    const meshFile_t mesh = Mesh(output);
    ASSERT_EQ(mesh.sections.size(), 1u);
    EXPECT_EQ(mesh.sections[0].name, c.section);
    const std::vector<int>& indices = mesh.sections[0].indices;
    ASSERT_EQ(indices.size(), 3 * c.triangles.size());
    for (size_t i = 0; i < indices.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_LT(size_t(indices[i]), mesh.vertices.size());
        const float* v = mesh.vertices[size_t(indices[i])].values;
        // Three indices make a triangle: i = 4 is the second corner of the second triangle,
        // triangles[1][1]. The corners are compared in order, so the table also fixes which corner
        // of a triangle comes first.
        const corner_t& want = c.triangles[i / 3][i % 3];
        // EXPECT_FLOAT_EQ allows a few steps in the last place, for numbers such as 0.001 that a
        // float cannot hold exactly.
        EXPECT_FLOAT_EQ(v[0], want.x * 256.0f);
        EXPECT_FLOAT_EQ(v[1], want.y * 256.0f);
        EXPECT_FLOAT_EQ(v[2], want.z * 256.0f);
        EXPECT_FLOAT_EQ(v[3], want.u);
        EXPECT_FLOAT_EQ(v[4], want.v);
    }
}

// The last argument names each test after its case, so a failure shows "hexagon" and not a number.
INSTANTIATE_TEST_SUITE_P(Texts, ObjImportCases, testing::ValuesIn(OBJ_CASES),
                         [](const testing::TestParamInfo<objCase_t>& info) { return std::string(info.param.name); });

// Reserves the full length first, since it is used for hundreds of thousands of lines. times must
// not be negative: turned into a size_t it would ask for a huge length.
std::string Repeat(const std::string& line, int times) {
    std::string text;
    text.reserve(line.size() * size_t(times));
    for (int i = 0; i < times; i++) text += line;
    return text;
}

// On a full disk the mesh is not written: the system's reason, the old mesh
// whole, no temporary left.
TEST_F(ObjImport, AFullDiskSaysWhyAndTheOldMeshStays) {
    RUN_ON_A_FULL_DISK();
    // The small disk is mounted over the models folder and hides the pictures SetUp wrote there.
    // The OBJ, its library and the old mesh are written after the mount, to lie on that disk, and
    // before Fill(), while it still has room.
    MOUNT_FULL_FOLDER(full, m_base / "models", 1 << 20);
    Write("models/crate.mtl", WOOD_MTL);
    Write("models/quad.obj", std::string("mtllib crate.mtl\n") + SQUARE + "usemtl wood\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
    Write("models/quad.staticmesh", "the old mesh");
    full.Fill();
    Cmd_ExecuteString("convertobj models/quad.obj materials/props", 0);
    const std::string wanted = "convertobj: could not write " + (m_base / "models/quad.staticmesh").string() +
                               ": " + full.Reason() + "\n";
    // The texture the material names is not there either: a warning of its own before.
    const std::vector<std::string> warnings = m_system.Warnings();
    // back() on an empty vector is undefined, so the test stops here if nothing was said.
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), wanted) << m_system.All();
    EXPECT_EQ(ReadWholeFile(m_base / "models/quad.staticmesh"), "the old mesh");
    EXPECT_EQ(WriterTemporaries(m_base / "models"), "");
}

TEST_F(ObjImport, RefusesWhatItCannotTakeAndWritesNothing) {
    Write("models/crate.mtl", "newmtl wood\nmap_Kd crate.png\n");
    // The "map_Kd" line stands before there is a material it could belong to.
    Write("models/uneven.mtl", "map_Kd crate.png\nnewmtl wood\n");
    const std::string head = std::string("mtllib crate.mtl\n") + SQUARE + "usemtl wood\n";  // 12 lines
    // 65,537 positions, each used once.
    std::string many = "mtllib crate.mtl\nvt 0 0\nvn 0 0 1\nusemtl wood\n";
    // The file's 16-bit indices reach 65535, so 65,536 vertices are the most they can tell apart,
    // and this makes one more. Each face names one position three times and so adds exactly one
    // vertex.
    for (int v = 1; v <= 65537; v++) many += "v " + std::to_string(v) + " 0 0\n";
    for (int v = 1; v <= 65537; v++) {
        many += "f " + std::to_string(v) + "/1/1 " + std::to_string(v) + "/1/1 " + std::to_string(v) + "/1/1\n";
    }
    std::string names;
    // The loop includes the limit itself, which makes one name more than is allowed; the fault is
    // then on the last line.
    for (uint32 n = 0; n <= qelObjImport::MAX_MATERIALS; n++) names += "usemtl n" + std::to_string(n) + "\n";
    std::string longWord(600, 'a');
    // A star of 257 corners, every other one drawn in: not convex.
    std::string star = "mtllib crate.mtl\nvt 0 0\nvn 0 0 1\nusemtl wood\n";
    std::string starFace = "f";
    for (int k = 0; k < 257; k++) {
        const double radius = k % 2 ? 1.0 : 2.0;
        star += "v " + std::to_string(radius * std::cos(k * 6.283185307 / 257)) + " " +
                std::to_string(radius * std::sin(k * 6.283185307 / 257)) + " 0\n";
        starFace += " " + std::to_string(k + 1) + "/1/1";
    }
    star += starFace + "\n";
    struct {
        const char* name;
        std::string text;
        std::string warning;
    } cases[] = {
        {"no_normal", head + "f 1/1/1 2/2 3/3/1\n", " line 13: the face corner \"2/2\" has no normal index\n"},
        {"no_index", head + "f 1 2 3\n", " line 13: the face corner \"1\" has no normal index\n"},
        {"empty_normal", head + "f 1/1/1 2/2/1 3/3/\n", " line 13: the face corner \"3/3/\" has no normal index\n"},
        {"words", head + "f a b c\n", " line 13: the face corner \"a\" does not start with a position index\n"},
        {"word_index", head + "f 1/1/1 2/x/1 3/3/1\n",
         " line 13: the face corner \"2/x/1\" has something other than a number for an index\n"},
        {"trailing", head + "f 1/1/1 2/2/1 3/3/1x\n",
         " line 13: the face corner \"3/3/1x\" has more after its normal index\n"},
        {"two_corners", head + "f 1/1/1 2/2/1\n", " line 13: a face of 2 corners; a face needs at least 3\n"},
        {"no_corners", head + "f\n", " line 13: a face of 0 corners; a face needs at least 3\n"},
        {"star", star, " line 262: a polygon of 257 corners is not convex; one of at most 256 is cut\n"},
        {"zero", head + "f 0/1/1 2/2/1 3/3/1\n", " line 13: index 0 names none of the 4 entries read\n"},
        {"negative", head + "f 1/1/1 2/-5/1 3/3/1\n", " line 13: index -5 names none of the 4 entries read\n"},
        {"beyond", head + "f 1/1/1 2/2/1 3/3/3\n", " line 13: index 3 names none of the 2 entries read\n"},
        {"ahead", head + "f 1/1/1 2/2/1 5/3/1\nv 5 5 5\n", " line 13: index 5 names none of the 4 entries read\n"},
        {"huge", head + "f 1/1/1 2/2/1 99999999999999999999/3/1\n",
         " line 13: index 99999999999999999999 names none of the 4 entries read\n"},
        {"not_number", head + "v 1 two 3\n", " line 13: \"two\" is not a number in range\n"},
        {"infinite", head + "v 1 2 " + std::string(60, '9') + "\n", " line 13: \"" + std::string(60, '9') +
                                                                        "\" is not a number in range\n"},
        {"texture_first", "# texture first\nmtllib uneven.mtl\n" + std::string(SQUARE),
         " line 2: models/uneven.mtl has a \"map_Kd\" line before any \"newmtl\"\n"},
        {"no_faces", head, " has no faces; nothing is written\n"},
        {"long_word", head + "g " + longWord + "\n", " line 13: a word longer than 511 characters\n"},
        {"entries", "vt 0 0\n" + Repeat("vt 0 0\n", 300000), " line 300001: more than 300000 texture coordinates\n"},
        {"vertices", many, ": the mesh needs more than 65536 vertices\n"},
        {"material_names", names, " line 65537: more than 65536 material names\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = std::string("models/") + c.name + ".obj";
        Write(obj, c.text);
        m_system.Forget();
        Cmd_ExecuteString(("convertobj " + obj + " materials/props").c_str(), 0);
        // One warning and no more: the conversion has to end at the first fault and not go on to
        // report what follows from it.
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"convertobj: " + obj + c.warning});
        // Looked at after each case, so a mesh left behind is reported under the case that left
        // it.
        EXPECT_EQ(MeshFiles(), std::vector<std::string>{});
    }

    // A missing library: the two warnings and no file, where the first 28
    // bytes of a mesh were once left behind.
    Write("models/nolib.obj", "mtllib absent.mtl\n" + std::string(SQUARE));
    m_system.Forget();
    Cmd_ExecuteString("convertobj models/nolib.obj materials/props", 0);
    // First the parser names the file it could not open, then the converter names the OBJ line
    // that asked for it. This OBJ has no faces either, but no warning says so, since the
    // conversion ends at the library.
    EXPECT_EQ(m_system.Warnings(), (std::vector<std::string>{"qelParser::Open: models/absent.mtl not found\n",
                                                              "convertobj: models/nolib.obj line 1: absent.mtl not "
                                                              "found\n"}));
    // The second of two libraries on one line is looked for by its own name.
    Write("models/second.obj", "mtllib crate.mtl absent.mtl\n" + std::string(SQUARE));
    m_system.Forget();
    Cmd_ExecuteString("convertobj models/second.obj materials/props", 0);
    EXPECT_EQ(m_system.Warnings(), (std::vector<std::string>{"qelParser::Open: models/absent.mtl not found\n",
                                                              "convertobj: models/second.obj line 1: absent.mtl not "
                                                              "found\n"}));
    m_system.Forget();
    Cmd_ExecuteString("convertobj models/missing.obj materials/props", 0);
    // For the OBJ itself the parser's warning stands alone; the converter adds none of its own.
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"qelParser::Open: models/missing.obj not found\n"});
    EXPECT_EQ(MeshFiles(), std::vector<std::string>{});
}

TEST_F(ObjImport, OutputStaysUnderTheBasePath) {
    Write("models/crate.mtl", "newmtl wood\nmap_Kd crate.png\n");
    Write("models/crate.obj", std::string("mtllib crate.mtl\n") + SQUARE + "usemtl wood\nf 1/1/1 2/2/1 3/3/1\n");
    // An absolute path, a path that climbs out of the base folder (sub/.. cancels out and the
    // second .. leaves it), and a name with nothing in front of its extension.
    const struct {
        const char* command;
        const char* warning;
    } cases[] = {
        {"convertobj /tmp/escape.obj materials/props", "convertobj: \"/tmp/escape.obj\" does not name a mesh below the base path\n"},
        {"convertobj \"sub/../../escape.obj\" materials/props",
         "convertobj: \"sub/../../escape.obj\" does not name a mesh below the base path\n"},
        {"convertobj .obj materials/props", "convertobj: \".obj\" does not name a mesh below the base path\n"},
    };
    for (const auto& c : cases) {
        m_system.Forget();
        Cmd_ExecuteString(c.command, 0);
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{c.warning}) << c.command;
    }
    m_system.Forget();
    // Calls Convert itself and not the console command, which lets the test see its return value
    // as well.
    EXPECT_FALSE(qelObjImport().Convert("models/crate.obj", ""));
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"convertobj: the material path is empty\n"});
    // This has to come before the folder below is made, because MeshFiles goes by the name and
    // would list that folder too.
    EXPECT_EQ(MeshFiles(), std::vector<std::string>{});

    // An output that cannot be created: a folder stands where the file would go.
    std::filesystem::create_directories(m_base / "models/crate.staticmesh");
    m_system.Forget();
    Cmd_ExecuteString("convertobj models/crate.obj materials/props", 0);
    // The reason is the system's own text for the error code, so it is asked from strerror and not
    // written out.
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"convertobj: could not write " + (m_base / "models/crate.staticmesh").string() +
                                       ": " + std::strerror(EISDIR) + "\n"});
    // A conversion that fails at the output must also clean up the temporary it may have written.
    EXPECT_EQ(WriterTemporaries(m_base), "");

}

// A modder's OBJ that only a package holds: the mesh goes under the base
// path, in a folder made for it.
TEST_F(ObjImport, MakesTheFolderOfAnObjFromAPackage) {
    ZipWriter zip;
    zip.Add("models/modonly/thing.obj", std::string("mtllib thing.mtl\n") + SQUARE + "usemtl wood\nf 1/1/1 2/2/1 3/3/1\n");
    // Without a "map_Kd" line the section takes the material's own name under the material path,
    // here m/wood.
    zip.Add("models/modonly/thing.mtl", "newmtl wood\nKd 1 1 1\n");
    TempDir packages;
    // The package lies in a temporary folder of its own, so nothing of it is under the base path
    // until the conversion writes there.
    g_pPakFile->LoadZipFile(zip.WriteTo(packages.File("mod.qpf")).c_str(), false);
    // Makes sure that the folder the mesh is later found in was made by the conversion.
    ASSERT_FALSE(Exists("models/modonly"));
    m_system.Forget();
    Cmd_ExecuteString("convertobj models/modonly/thing.obj m", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    const meshFile_t mesh = Mesh("models/modonly/thing.staticmesh");
    ASSERT_EQ(mesh.sections.size(), 1u);
    EXPECT_EQ(mesh.sections[0].name, "m/wood");
    EXPECT_EQ(mesh.sections[0].indices.size(), 3u);

    // Where the folder cannot be made, the warning says why.
    zip.Add("blocked/thing.obj", std::string("mtllib thing.mtl\n") + SQUARE + "usemtl wood\nf 1/1/1 2/2/1 3/3/1\n");
    zip.Add("blocked/thing.mtl", "newmtl wood\n");
    // The file system is started afresh and given the second package. The new Init pairs with the
    // Shutdown in TearDown.
    g_pPakFile->Shutdown();
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(zip.WriteTo(packages.File("mod2.qpf")).c_str(), false);
    // A plain file stands where the folder should go, so making the folder fails with ENOTDIR,
    // while the OBJ itself can still be read from the package.
    Write("blocked", "a file where the folder would be");
    m_system.Forget();
    Cmd_ExecuteString("convertobj blocked/thing.obj m", 0);
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"convertobj: could not write " + (m_base / "blocked/thing.staticmesh").string() +
                                       ": " + std::strerror(ENOTDIR) + "\n"});
}

// The mesh goes beside the OBJ, named without its file name's last
// extension only, whatever dots its folders hold.
TEST_F(ObjImport, WritesBesideTheObjWithoutItsLastExtension) {
    Write("models/v1.0/crate.mtl", WOOD_MTL);
    // SetUp puts its pictures straight into models; a library in this folder looks beside itself,
    // so it needs a picture here to stay without a warning.
    Write("models/v1.0/crate.png", "picture");
    const std::string obj = std::string("mtllib crate.mtl\n") + SQUARE + "usemtl wood\nf 1/1/1 2/2/1 3/3/1\n";
    // The folder's name has a dot of its own. "plain" has no extension, so cutting the path at its
    // last dot would give models/v1 and put the mesh in the wrong place. "chair.high.obj" must
    // lose just ".obj", or it would write over the mesh of "chair.obj".
    const struct {
        const char* obj;
        const char* mesh;
    } cases[] = {
        {"models/v1.0/chair.obj", "models/v1.0/chair.staticmesh"},
        {"models/v1.0/chair.high.obj", "models/v1.0/chair.high.staticmesh"},
        {"models/v1.0/plain", "models/v1.0/plain.staticmesh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obj);
        Write(c.obj, obj);
        m_system.Forget();
        Cmd_ExecuteString((std::string("convertobj ") + c.obj + " materials/props").c_str(), 0);
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
        EXPECT_EQ(Mesh(c.mesh).sections.size(), 1u);
    }
    std::vector<std::string> written = MeshFiles();
    // The directory gives its entries in no fixed order, so they are sorted before they are
    // compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"chair.high.staticmesh", "chair.staticmesh", "plain.staticmesh"}));
}

// What the tools' rule refuses is named before the OBJ is read, and every
// file stays as it was: a read-only mesh (even for root), the OBJ itself,
// and a folder given for the OBJ.
TEST_F(ObjImport, RefusesAnOutputItMayNotWriteAndAFolderForTheObj) {
    Write("models/crate.mtl", WOOD_MTL);
    const std::string obj = std::string("mtllib crate.mtl\n") + SQUARE + "usemtl wood\nf 1/1/1 2/2/1 3/3/1\n";
    Write("models/kept.obj", obj);
    Write("models/kept.staticmesh", "the old mesh");
    // Root may write to a file whatever its permission bits say, so the refusal has to come from
    // looking at the bits and not from a failed write.
    std::filesystem::permissions(m_base / "models/kept.staticmesh", std::filesystem::perms(0444));
    // An OBJ text under the mesh's extension: the output's name then comes out the same as the
    // input's, and writing it would destroy the model.
    Write("models/self.staticmesh", obj);
    const std::string base = m_base.string();
    const struct {
        const char* command;
        std::string warning;
    } cases[] = {
        {"convertobj models/kept.obj m",
         "convertobj: could not write " + base + "/models/kept.staticmesh: Permission denied\n"},
        {"convertobj models/self.staticmesh m",
         "convertobj: could not write " + base + "/models/self.staticmesh: it is the OBJ model itself\n"},
        {"convertobj models m", "convertobj: models is a folder, not an OBJ model\n"},
        {"convertobj models/ m", "convertobj: models/ is a folder, not an OBJ model\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        m_system.Forget();
        Cmd_ExecuteString(c.command, 0);
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{c.warning});
    }
    EXPECT_EQ(ReadWholeFile(m_base / "models/kept.staticmesh"), "the old mesh");
    // The permissions are compared too, since a mesh replaced by a new file could have the old
    // text and lose its read-only bits.
    EXPECT_EQ(std::filesystem::status(m_base / "models/kept.staticmesh").permissions(), std::filesystem::perms(0444));
    EXPECT_EQ(ReadWholeFile(m_base / "models/self.staticmesh"), obj);
    EXPECT_EQ(WriterTemporaries(m_base), "");
    // The name a mesh would get if the folder models were taken for an OBJ.
    EXPECT_FALSE(Exists("models.staticmesh"));
}

// A library named again is read once: its missing texture is one warning,
// and its materials are not declared again.
TEST_F(ObjImport, ReadsALibraryNamedAgainOnce) {
    // "lost" comes first and has no picture, so reading the library again would repeat its warning
    // and a "wood" declared twice could add a section. The OBJ names the library twice on one
    // line, once in capitals and once after its face. A file LOST.mtl is not written here, so the
    // different case must still count as the same library.
    Write("models/lost.mtl", "newmtl lost\nmap_Kd lost.png\nnewmtl wood\nmap_Kd crate.png\n");
    Write("models/again.obj", std::string("mtllib lost.mtl lost.mtl\nmtllib LOST.mtl\n") + SQUARE +
                                  "usemtl wood\nf 1/1/1 2/2/1 3/3/1\nmtllib lost.mtl\n");
    Cmd_ExecuteString("convertobj models/again.obj materials/props", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"convertobj: models/again.obj: the texture "
                                                            "models/lost.png of material lost is not found\n"});
    const meshFile_t mesh = Mesh("models/again.staticmesh");
    // Both materials are there once, in the library's order; "lost" keeps its section although its
    // picture is missing and no face uses it.
    ASSERT_EQ(mesh.sections.size(), 2u);
    EXPECT_EQ(mesh.sections[0].name, "materials/props/lost");
    EXPECT_EQ(mesh.sections[1].name, "materials/props/crate");
    EXPECT_EQ(mesh.sections[1].indices.size(), 3u);
}

// Libraries declaring more materials than a mesh may have are refused at
// the first one past the limit, naming the library and its line.
TEST_F(ObjImport, RefusesMaterialsPastTheLimit) {
    const uint32 limit = qelObjImport::MAX_MATERIALS;
    std::string mtl;
    // The longest line, such as "newmtl m65536" with its line feed, has 14 bytes, so 16 for each
    // is enough and the text does not have to grow.
    mtl.reserve(size_t(limit + 1) * 16);
    for (uint32 m = 0; m <= limit; m++) mtl += "newmtl m" + std::to_string(m) + "\n";
    Write("models/many.mtl", mtl);
    Write("models/many.obj", std::string("mtllib many.mtl\n") + SQUARE + "usemtl m0\nf 1/1/1 2/2/1 3/3/1\n");
    Cmd_ExecuteString("convertobj models/many.obj materials/props", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"convertobj: models/many.mtl line " +
                                                            std::to_string(limit + 1) + ": more than " +
                                                            std::to_string(limit) + " materials\n"});
    EXPECT_EQ(MeshFiles(), std::vector<std::string>{});
}

// The engine's plain string hash, written out here: names built to share it
// would all fall in one bucket of a table hashed by it.
uint32 PlainStringHash(const std::string& text) {
    uint32 hash = 0;
    // Whether a plain char is signed depends on the platform; the cast to int8 makes bytes above
    // 127 count as negative everywhere. The multiplication wraps at 32 bits, as unsigned numbers
    // do.
    for (char c : text) hash = hash * 65599u + static_cast<uint32>(static_cast<int8>(c));
    return hash;
}

// 2^blocks names of the same length, each the two blocks in the order of
// its number's bits.
std::vector<std::string> NamesOfBlocks(const std::string& zero, const std::string& one, int blocks) {
    // With two blocks the names are zero zero, zero one, one zero, one one: the highest bit of n
    // picks the first block. If both blocks have one length and one hash, the joined names share a
    // hash too, because this hash of a joined text depends on just the hashes and lengths of its
    // parts. blocks must stay below 32 for the shift.
    std::vector<std::string> names;
    for (uint32 n = 0; n < (1u << blocks); n++) {
        std::string name;
        for (int b = blocks - 1; b >= 0; b--) name += (n >> b) & 1 ? one : zero;
        names.push_back(name);
    }
    return names;
}

double ThreadSeconds() {
    // Processor time of the calling thread and not the time of day, so waiting while other
    // programs run is not counted. Work done on another thread would not be counted either.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Adds the timing to the fixture; the files, the console command and the reading of the mesh stay
// those of ObjImport.
class ObjImportCost : public ObjImport {
protected:
    // A library that declares every name, and an OBJ with one face in the
    // first; the processor time of its conversion, the least of two runs.
    double ConversionSeconds(const std::vector<std::string>& names) {
        // names must hold at least one entry, as the face uses names[0]. Every name becomes a
        // section of the mesh, so the cost of declaring and finding names outweighs that of the
        // single triangle.
        std::string mtl;
        for (const std::string& name : names) mtl += "newmtl " + name + "\n";
        Write("models/many.mtl", mtl);
        Write("models/many.obj",
              std::string("mtllib many.mtl\n") + SQUARE + "usemtl " + names[0] + "\nf 1/1/1 2/2/1 3/3/1\n");
        // The smaller of the two times is the one less disturbed by the machine, for instance by a
        // first run with cold caches.
        double least = 1e9;
        for (int run = 0; run < 2; run++) {
            const double start = ThreadSeconds();
            Cmd_ExecuteString("convertobj models/many.obj materials/props", 0);
            least = std::min(least, ThreadSeconds() - start);
            // Counting the sections shows that the run did the full work; a conversion that gave
            // up early would look fast. It stands after the second clock reading and is not timed.
            EXPECT_EQ(Mesh("models/many.staticmesh").sections.size(), names.size());
        }
        return least;
    }
};

// Material names are read from a file: ones built to share a hash must not
// make each lookup walk them all, which made the conversion quadratic.
TEST_F(ObjImportCost, MaterialNamesBuiltToShareAHashCostNoMoreThanOrdinaryOnes) {
    // The two checks hold the test's own ground: the first pair of blocks must share a hash and
    // the second pair must not, or the comparison below would say nothing.
    ASSERT_EQ(PlainStringHash("zbolhh"), PlainStringHash("aqpnax"));
    ASSERT_NE(PlainStringHash("zbolhh"), PlainStringHash("aqpnay"));
    // 14 blocks give 2^14 = 16384 names of 84 letters. Both lists have the same number of names
    // and the same lengths, and differ only in the last letter of the second block, so the hash is
    // what sets their costs apart.
    const std::vector<std::string> colliding = NamesOfBlocks("zbolhh", "aqpnax", 14);
    const std::vector<std::string> ordinary = NamesOfBlocks("zbolhh", "aqpnay", 14);
    for (const std::string& name : colliding) ASSERT_EQ(PlainStringHash(name), PlainStringHash(colliding[0]));
    const double ordinarySeconds = ConversionSeconds(ordinary);
    const double collidingSeconds = ConversionSeconds(colliding);
    // Covers the four conversions together; one that was refused would have left a warning here.
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    // The same work either way; the margin is for a busy machine.
    EXPECT_LT(collidingSeconds, 3 * ordinarySeconds) << ordinarySeconds << " s for ordinary names";
}

// "exportobj" sets a repeated name apart as "<name>@<section>" after the name
// itself in one library; only there is the mark taken off. A material of
// the game's whose own name ends so keeps it.
TEST_F(ObjImport, TakesTheExportersMarkOffOnlyWhereItSetANameApart) {
    // The name lamp is declared in the first library and lamp@3 in the second, so the mark does
    // not follow its name in one library and stays. gear@2 has no gear before it and stays as
    // well. crate@1 comes after crate in the same library and loses its mark.
    Write("models/first.mtl", "newmtl materials/props/lamp\n");
    Write("models/second.mtl", "newmtl materials/props/crate\nnewmtl materials/props/crate@1\n"
                               "newmtl materials/props/gear@2\nnewmtl materials/props/lamp@3\n");
    std::string obj = std::string("mtllib first.mtl second.mtl\n") + SQUARE;
    // Each of the five materials gets a face, so that each section can be seen to keep its
    // triangle whatever becomes of its name.
    for (const char* name : {"materials/props/lamp", "materials/props/crate", "materials/props/crate@1",
                             "materials/props/gear@2", "materials/props/lamp@3"}) {
        obj += std::string("usemtl ") + name + "\nf 1/1/1 2/2/1 3/3/1\n";
    }
    Write("models/marks.obj", obj);
    Cmd_ExecuteString("convertobj models/marks.obj materials/props", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    const meshFile_t mesh = Mesh("models/marks.staticmesh");
    std::vector<std::string> names;
    for (const section_t& section : mesh.sections) {
        names.push_back(section.name);
        EXPECT_EQ(section.indices.size(), 3u) << section.name;
    }
    // crate appears twice: taking the mark off changes the name and does not join the two
    // sections.
    EXPECT_EQ(names, (std::vector<std::string>{"materials/props/lamp", "materials/props/crate",
                                               "materials/props/crate", "materials/props/gear@2",
                                               "materials/props/lamp@3"}));
}

// Words OBJ writers put on lines the converter does not read: each line is
// passed over whole, so an object or group named "f" is no face; every
// library of an "mtllib" line is read.
TEST_F(ObjImport, ReadsEachLibraryAndPassesOverNamesOfObjectsAndGroups) {
    Write("models/crate.mtl", WOOD_MTL);
    Write("models/iron.mtl", "newmtl iron\nmap_Kd iron.tga\n");
    // "g f 1/1/1" even has a word in the form of a face corner. Were the line not passed over
    // whole, the f would start a face of one corner, and that is refused.
    Write("models/names.obj", std::string("mtllib crate.mtl iron.mtl\n") + SQUARE +
                                  "o f\ng f 1/1/1\nusemtl iron\nf 1/1/1 2/2/1 3/3/1\nusemtl wood\nf 1/1/1 3/3/1 4/4/1\n");
    Cmd_ExecuteString("convertobj models/names.obj materials/props", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    const meshFile_t mesh = Mesh("models/names.staticmesh");
    ASSERT_EQ(mesh.sections.size(), 2u);
    // The order is that of the libraries on the "mtllib" line, crate before iron, although the OBJ
    // uses iron first.
    EXPECT_EQ(mesh.sections[0].name, "materials/props/crate");
    EXPECT_EQ(mesh.sections[0].indices.size(), 3u);
    EXPECT_EQ(mesh.sections[1].name, "materials/props/iron");
    EXPECT_EQ(mesh.sections[1].indices.size(), 3u);
}

}  // namespace objImportTest
