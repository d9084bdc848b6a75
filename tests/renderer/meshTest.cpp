// Static and skinned meshes written by the mesh writer and read back through
// the registry over real GL: layouts, bounds, sections, nodes, mesh sets, and
// damaged files refused with a warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "math/matrix.h"
#include "meshWriter.h"
#include "renderer/image.h"
#include "renderer/matrixStack.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/rendererGL.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/toolProgram.h"

using namespace gltest;
using namespace rendertest;

namespace meshTest {

using qelMeshFormat::skinnedVertex_t;

// A terse vertex for the tables below: the normal is fixed at (0, 0, 1) and the member after the
// node is 0, so a test spells out just position, texture coordinates and node.
skinnedVertex_t Vertex(float x, float y, float z, float u = 0, float v = 0, uint16 node = 0) {
    return {{x, y, z}, {u, v}, {0, 0, 1}, node, 0};
}

// Each test gets a working directory, m_baseDir, and freshly initialised managers. Files are
// written under that directory and loaded by their name relative to it. A test deletes the meshes
// it loaded itself, before TearDown shuts the resources down.
class MeshGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
        g_materialManager.Init();
    }
    // Takes down in the reverse order of SetUp: the materials are cleared while the render
    // resources are still up.
    void TearDown() override {
        g_materialManager.Clear();
        g_pRenderResources->Shutdown();
    }

    // Returns the relative name rather than the full path, so that a call can stand inside a case
    // table and its result go straight to a Load call. A failed write is recorded by EXPECT and
    // does not stop the test.
    std::string Write(const qelMeshDescription& mesh, const std::string& name) {
        std::filesystem::create_directories((m_baseDir.Path() / name).parent_path());
        EXPECT_TRUE(WriteMeshFile(mesh, m_baseDir.File(name).c_str()));
        return name;
    }
    // The file cut to its first bytes.
    void Truncate(const std::string& name, int64 keep) {
        // A `keep` above the present size would lengthen the file with zero bytes instead of
        // cutting it, so callers pass less than Size() gives.
        std::filesystem::resize_file(m_baseDir.File(name), static_cast<uintmax_t>(keep));
    }
    int64 Size(const std::string& name) {
        return static_cast<int64>(std::filesystem::file_size(m_baseDir.File(name)));
    }

    // A plane at z = c of two triangles in two sections.
    static qelMeshDescription Plane(float c) {
        qelMeshDescription mesh;
        // The v of the first two vertices is 0.25 and not 0 or 1, which makes a change to v
        // between description and loaded mesh show up as a plain number.
        mesh.vertices = {Vertex(0, 0, c, 0, 0.25f), Vertex(2, 0, c, 1, 0.25f), Vertex(0, 3, c, 0, 1),
                         Vertex(2, 3, c, 1, 1)};
        // The records hold 3, 0 and 6 indices, 9 in all. The empty one sits in the middle, so the
        // section after it shows whether the running first index survives a section with no
        // triangles.
        mesh.sections = {{"materials/a", {0, 1, 2}}, {"materials/b", {}}, {"materials/c", {1, 3, 2, 0, 1, 2}}};
        return mesh;
    }

    // Three nodes: a root with two children; vertices on nodes 1 and 2.
    static qelMeshDescription Skeleton() {
        qelMeshDescription mesh;
        mesh.skinned = true;
        // First head node, last head node and head count. The first differs from the other two, so
        // a mix-up of the first two values is seen.
        mesh.head[0] = 1, mesh.head[1] = 2, mesh.head[2] = 2;
        // The braces zero the members not set below. Just the parents are given here; the child
        // lists are left empty, yet the loaded mesh has them, so they are derived from the parents
        // on the way.
        qelMeshFormat::skinnedNode_t root{}, arm{}, hand{};
        root.parent = -1;
        arm.parent = 0, arm.kind = 5, arm.flags = 0x04, arm.value = 7, arm.partMask = -1;
        hand.parent = 0, hand.kind = 1;
        mesh.nodes = {root, arm, hand};
        // Node 2 is followed by 4 and 5; the neighbouring values differ, so that a reader taking
        // one member for the next is caught.
        mesh.hotPoints = {{{1, 2, 3}, 9, 2, 4, 5, 0}};
        // Node 0 carries no vertex. The last vertex is on node 2, and its node is what the file
        // ends with, which the byte order test relies on.
        mesh.vertices = {Vertex(0, 0, 0, 0, 0.25f, 1), Vertex(1, 0, 0, 1, 0, 2), Vertex(0, 1, 0, 0, 1, 2)};
        mesh.sections = {{"materials/skin", {0, 1, 2}}};
        return mesh;
    }
};
// The one value false makes each TEST_P run once; gtest needs this instantiation to have a
// parameter to run them with.
INSTANTIATE_TEST_SUITE_P(Emulated, MeshGL, testing::Values(false), ModeName);

TEST_P(MeshGL, StaticMeshReadsSectionsVerticesAndBounds) {
    Write(Plane(5.0f), "models/plane.staticmesh");
    qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh("models/plane.staticmesh", RBU_STATIC, false);
    ASSERT_NE(mesh, nullptr);
    // The registry goes by name: asking again with another buffer usage hands back the first mesh
    // and does not build a second one.
    EXPECT_EQ(g_pRenderResources->LoadStaticMesh("models/plane.staticmesh", RBU_DYNAMIC, false), mesh);
    EXPECT_EQ(mesh->m_vertexCount, 4);
    EXPECT_EQ(mesh->m_indexCount, 9);
    EXPECT_EQ(mesh->m_loaded, 1);
    EXPECT_TRUE(mesh->m_pVertexBuffer.IsValid());
    EXPECT_TRUE(mesh->m_pIndexBuffer.IsValid());
    // Flat in z: four units either side; x and y as the vertices span.
    EXPECT_FLOAT_EQ(mesh->m_mins[2], 1.0f);
    EXPECT_FLOAT_EQ(mesh->m_maxs[2], 9.0f);
    EXPECT_FLOAT_EQ(mesh->m_mins[0], 0.0f);
    EXPECT_FLOAT_EQ(mesh->m_maxs[1], 3.0f);
    // The description gave this vertex v = 0.25 and the mesh holds 1 - 0.25 = 0.75: v is turned
    // over between the two.
    EXPECT_FLOAT_EQ(mesh->m_vertices[0].st[1], 0.75f);

    // What is expected of each section. The empty one keeps first index 0 and inverted bounds,
    // minimum 1e30 above maximum -1e30, which is where a min/max search starts before it has seen
    // a vertex. The third starts at 0 + 3 = 3, right after the first one's indices.
    const struct {
        int32 first, count;
        float minX, maxX;
    } sections[] = {{0, 3, 0, 2}, {0, 0, 1e30f, -1e30f}, {3, 6, 0, 2}};
    ASSERT_EQ(mesh->m_sections.Length(), 3u);
    for (uint32 s = 0; s < 3; s++) {
        EXPECT_EQ(mesh->m_sections[s].firstIndex, sections[s].first) << s;
        EXPECT_EQ(mesh->m_sections[s].indexCount, sections[s].count) << s;
        EXPECT_FLOAT_EQ(mesh->m_sections[s].mins[0], sections[s].minX) << s;
        EXPECT_FLOAT_EQ(mesh->m_sections[s].maxs[0], sections[s].maxX) << s;
        EXPECT_TRUE(mesh->m_sections[s].material.IsValid()) << s;
    }
    // Indices of all sections lie end to end in one array: entry 3 is the first index of the third
    // section and entry 8 its last. They are kept as written, with no offset added per section.
    EXPECT_EQ(mesh->m_indices[3], 1);
    EXPECT_EQ(mesh->m_indices[8], 2);
    // Two loads of one name count once, and the three materials the sections hold are not part of
    // this count.
    EXPECT_EQ(g_pRenderResources->NumResources(), 1);

    // No triangles at all: sections only, no vertices or buffers.
    qelMeshDescription empty;
    empty.sections = {{"materials/a", {}}};
    Write(empty, "models/empty.staticmesh");
    qelStaticMesh* bare = g_pRenderResources->LoadStaticMesh("models/empty.staticmesh", RBU_STATIC, false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->m_vertexCount, 0);
    EXPECT_FALSE(bare->m_pVertexBuffer.IsValid());
    // A file that does not exist gives null, unlike the mesh without triangles above, which is a
    // valid mesh.
    EXPECT_EQ(g_pRenderResources->LoadStaticMesh("models/missing.staticmesh", RBU_STATIC, false), nullptr);
    delete bare;
    delete mesh;
}

TEST_P(MeshGL, DamagedStaticMeshesAreRefusedAndLeaveTheTable) {
    const std::string good = Write(Plane(0.0f), "models/good.staticmesh");
    // The three cut files below are written from the same description as this one, so its size is
    // theirs too and the cut can be worked out before they exist.
    const int64 size = Size(good);
    qelMeshDescription badIndex = Plane(0.0f);
    // With 4 vertices the valid indices are 0 to 3, so 4 is the smallest index that must be
    // refused.
    badIndex.sections[2].indices[5] = 4;  // equal to the vertex count
    qelMeshDescription negative = Plane(0.0f);
    negative.sections.clear();
    // Building the table writes the files: every Write call in it has run before the loop starts.
    // `keep` counts from the front of the file, so a smaller number means heavier damage.
    struct {
        std::string name;
        int64 keep;  // bytes kept; 0 keeps the whole file
    } cases[] = {{Write(Plane(0.0f), "models/cut_vertices.staticmesh"), size - 10},
                 {Write(Plane(0.0f), "models/cut_indices.staticmesh"), 32 + 12 + 4 + 6 + 2},
                 {Write(Plane(0.0f), "models/cut_header.staticmesh"), 20},
                 {Write(badIndex, "models/index_equal_v.staticmesh"), 0}};
    for (const auto& c : cases) {
        if (c.keep) Truncate(c.name, c.keep);
        // Made anew for each case, so the warnings counted below belong to this file alone.
        RecordingSystem system;
        EXPECT_EQ(g_pRenderResources->LoadStaticMesh(c.name.c_str(), RBU_STATIC, false), nullptr) << c.name;
        // ASSERT, because the next line reads the first warning and must not do so when there is
        // none.
        ASSERT_EQ(system.Warnings().size(), 1u) << c.name;
        EXPECT_NE(system.Warnings()[0].find(c.name), std::string::npos) << c.name;
        // Refused again, not handed out half-built.
        EXPECT_EQ(g_pRenderResources->LoadStaticMesh(c.name.c_str(), RBU_STATIC, false), nullptr) << c.name;
    }
    // Eight refused loads later the table is empty: a mesh that fails to load does not keep its
    // place under its name.
    EXPECT_EQ(g_pRenderResources->NumResources(), 0);
}

// Reads back what Skeleton() describes, member by member. Most values there are distinct, so a
// wrong offset in the reader shows as a wrong number here.
TEST_P(MeshGL, SkinnedMeshReadsNodesHotPointsSectionsAndVertices) {
    qelMeshDescription description = Skeleton();
    Write(description, "models/guy.skinnedmesh");
    qelSkinnedMesh* mesh = g_pRenderResources->LoadSkinnedMesh("models/guy.skinnedmesh", false);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(g_pRenderResources->LoadSkinnedMesh("models/guy.skinnedmesh", false), mesh);
    EXPECT_EQ(mesh->m_headFirst, 1);
    EXPECT_EQ(mesh->m_headLast, 2);
    EXPECT_EQ(mesh->m_headCount, 2);
    ASSERT_EQ(mesh->m_nodes.Length(), 3u);
    ASSERT_EQ(mesh->m_children.Length(), 3u);
    ASSERT_EQ(mesh->m_children[0].Length(), 2u);
    // The root's children come in node order, 1 then 2.
    EXPECT_EQ(mesh->m_children[0][1], 2);
    // Kind 5, flags 0x04, parent 0 are held parent first.
    const auto* arm = reinterpret_cast<const uint8*>(&mesh->m_nodes[1]) + 24;
    // These three checks go through raw bytes from offset 24 of the node, so they pin the order in
    // memory: parent, flags, kind. Moving a member or putting one in front of them breaks the test
    // even where access by name would still work.
    EXPECT_EQ(arm[0], 0);
    EXPECT_EQ(arm[1], 0x04);
    EXPECT_EQ(arm[2], 5);
    EXPECT_EQ(mesh->m_nodes[1].value, 7);
    EXPECT_EQ(mesh->m_nodes[1].partMask, -1);
    // A node also knows its own place in the array.
    EXPECT_EQ(mesh->m_nodes[2].index, 2);
    // The root's -1 must come back as -1 and not as 255, so the parent is read as a signed value.
    EXPECT_EQ(mesh->m_nodes[0].parent, -1);
    ASSERT_EQ(mesh->m_hotPoints.Length(), 1u);
    EXPECT_EQ(mesh->m_hotPoints[0].node, 2);
    EXPECT_EQ(mesh->m_hotPoints[0].particle2, 5);
    EXPECT_FLOAT_EQ(mesh->m_hotPoints[0].xyz[2], 3.0f);
    ASSERT_EQ(mesh->m_sections.Length(), 1u);
    EXPECT_EQ(mesh->m_sections[0].indexCount, 3);
    // Each section of a skinned mesh has its own index buffer, where a static mesh has one for the
    // whole mesh.
    EXPECT_TRUE(mesh->m_sections[0].indexBuffer.IsValid());
    EXPECT_TRUE(mesh->VertexBuffer().IsValid());
    EXPECT_EQ(mesh->m_loaded, 1);
    delete mesh;
}

TEST_P(MeshGL, SkinnedMeshFileEdgeCases) {
    // No hot-point group: the skipped value follows the group count at once.
    qelMeshDescription noHotPoints = Skeleton();
    noHotPoints.hotPoints.clear();
    Write(noHotPoints, "models/nohot.skinnedmesh");
    qelSkinnedMesh* plain = g_pRenderResources->LoadSkinnedMesh("models/nohot.skinnedmesh", false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_hotPoints.Length(), 0u);
    // Sections come after the hot points in the file, so a right count here shows that the reader
    // was still in step after the missing group.
    EXPECT_EQ(plain->m_sections[0].indexCount, 3);

    // A section that ends at once has no index buffer.
    qelMeshDescription emptySection = Skeleton();
    emptySection.sections.push_back({"materials/none", {}});
    Write(emptySection, "models/emptysection.skinnedmesh");
    qelSkinnedMesh* two = g_pRenderResources->LoadSkinnedMesh("models/emptysection.skinnedmesh", false);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->m_sections.Length(), 2u);
    EXPECT_FALSE(two->m_sections[1].indexBuffer.IsValid());

    // The node index is little-endian: the bytes 02 01 are node 0x0102. It
    // lies beyond the skeleton, so the file is refused; the byte order is
    // seen in the writer's output.
    qelMeshDescription farNode = Skeleton();
    // 0x0102 is 258, whose two bytes differ; a small node such as 2 would leave the high byte 0.
    farNode.vertices[2].node = 0x0102;
    const std::string name = Write(farNode, "models/farnode.skinnedmesh");
    std::ifstream in(m_baseDir.File(name), std::ios::binary);
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function named bytes.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the subtraction below, which would wrap round to a huge unsigned index on a file
    // shorter than two bytes.
    ASSERT_GE(bytes.size(), 2u);
    // The file ends with the node of the last vertex: the low byte comes second to last and the
    // high byte last.
    EXPECT_EQ(static_cast<uint8>(bytes[bytes.size() - 2]), 0x02);
    EXPECT_EQ(static_cast<uint8>(bytes[bytes.size() - 1]), 0x01);
    delete two;
    delete plain;
}

TEST_P(MeshGL, MeshSetsNameAlternativeMeshesWithoutGaps) {
    std::filesystem::create_directories(m_baseDir.Path() / "defs");
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next call. mesh_2 is left out of the set on purpose of the check below.
    std::ofstream(m_baseDir.File("defs/skinnedMeshSetInfo.txt"))
        << "\"models/set.skinnedmesh\"\n{\n    mesh_1 \"models/a.skinnedmesh\"\n    mesh_3 \"models/c.skinnedmesh\"\n}\n";
    // SetUp ran Init before this file existed; a second Init is needed for the set to be known
    // when the mesh is loaded.
    g_pRenderResources->Init();
    Write(Skeleton(), "models/set.skinnedmesh");
    qelSkinnedMesh* mesh = g_pRenderResources->LoadSkinnedMesh("models/set.skinnedmesh", false);
    ASSERT_NE(mesh, nullptr);
    // The names are taken from mesh_1 upwards and end at the first number missing: without mesh_2,
    // mesh_3 is not reached and one name remains. The named file itself is not needed for this, as
    // it is not written here.
    ASSERT_EQ(mesh->m_meshSet.Length(), 1u);
    EXPECT_STREQ(mesh->m_meshSet[0].c_str(), "models/a.skinnedmesh");
    delete mesh;
}

TEST_P(MeshGL, DamagedSkinnedMeshesAreRefused) {
    // Hands out a fresh Skeleton() with one change applied, so each case strays from a mesh that
    // loads in the way its name tells. The skeleton has 3 nodes and 3 vertices: node 3 and index 3
    // are the first out of range, and -1 is the lowest value that a parent or head may have.
    const auto with = [](auto change) {
        qelMeshDescription mesh = Skeleton();
        change(mesh);
        return mesh;
    };
    const struct {
        const char* name;
        qelMeshDescription mesh;
        int64 cut;  // bytes cut off the end
    } cases[] = {
        {"no_nodes", with([](qelMeshDescription& m) { m.nodes.clear(), m.children.clear(); }), 0},
        {"child_out", with([](qelMeshDescription& m) { m.children = {{1, 3}, {}, {}}; }), 0},
        {"parent_out", with([](qelMeshDescription& m) { m.nodes[2].parent = 3; }), 0},
        {"parent_below_root", with([](qelMeshDescription& m) { m.nodes[2].parent = -2; }), 0},
        {"root_own_parent", with([](qelMeshDescription& m) { m.nodes[0].parent = 0; }), 0},
        {"parent_loop", with([](qelMeshDescription& m) { m.nodes[1].parent = 2, m.nodes[2].parent = 1; }), 0},
        {"head_first_out", with([](qelMeshDescription& m) { m.head[0] = 3; }), 0},
        {"head_last_out", with([](qelMeshDescription& m) { m.head[1] = 100; }), 0},
        {"head_below_none", with([](qelMeshDescription& m) { m.head[0] = -2; }), 0},
        {"hot_point_node", with([](qelMeshDescription& m) { m.hotPoints[0].node = 3; }), 0},
        {"two_groups", with([](qelMeshDescription& m) { m.hotPointGroups = 2; }), 0},
        {"vertex_node", with([](qelMeshDescription& m) { m.vertices[0].node = 3; }), 0},
        {"index_equal_v", with([](qelMeshDescription& m) { m.sections[0].indices[2] = 3; }), 0},
        {"node_beyond_matrices",
         with([](qelMeshDescription& m) {
             // The added nodes are copies of the last one, children of the root. With 130 of them
             // node 128 does exist, so the vertex does not fail for naming a missing node.
             m.nodes.resize(130, m.nodes[2]);
             m.vertices[0].node = 128;
         }),
         0},
        // The pose has room for fewer than 128 node matrices.
        {"nodes_128", with([](qelMeshDescription& m) { m.nodes.resize(128, m.nodes[2]); }), 0},
        {"unended_section", with([](qelMeshDescription& m) { m.vertices.clear(), m.sections[0].indices = {0}; }),
         4 + 2},
        {"cut_vertices", Skeleton(), 5},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("models/") + c.name + ".skinnedmesh";
        Write(c.mesh, name);
        // `cut` counts from the end, the opposite of `keep` in the static mesh table, and 0 leaves
        // the file whole.
        if (c.cut) Truncate(name, Size(name) - c.cut);
        RecordingSystem system;
        EXPECT_EQ(g_pRenderResources->LoadSkinnedMesh(name.c_str(), false), nullptr) << name;
        // Every case is tried, so that one failure does not hide the next.
        EXPECT_EQ(system.Warnings(), std::vector<std::string>{name + " is damaged and was not loaded\n"});
        // The second load is refused as well, so the first one left no half-read mesh to be found
        // under the name.
        EXPECT_EQ(g_pRenderResources->LoadSkinnedMesh(name.c_str(), false), nullptr) << name;
    }
}

// Three vertices of one triangle, on the nodes given.
std::string Triangle(int a, int b, int c) {
    return "section m/a\ntri 0 1 2\nvertex 0 0 0  0 0  0 0 1  " + std::to_string(a) +
           "\nvertex 1 0 0  1 0  0 0 1  " + std::to_string(b) + "\nvertex 0 1 0  0 1  0 0 1  " + std::to_string(c) +
           "\n";
}

// A root and `count` - 1 nodes below it.
std::string Nodes(int count) {
    std::string lines = "node 0 0 -1\n";
    for (int n = 1; n < count; n++) lines += "node 0 0 0\n";
    return lines;
}

// A skinned mesh of `count` vertices on the root whose one triangle names
// the last of them: past index 65534 it names the section's end mark.
std::string ManyVertices(int count) {
    // Four lines come before the vertices. With 65535 vertices the triangle names index 65534,
    // still an ordinary index; with 65536 it names 65535, which the reader takes for the end of
    // the section.
    std::string lines = "skinnedmesh\nnode 0 0 -1\nsection m/a\ntri 0 1 " + std::to_string(count - 1) + "\n";
    lines.reserve(lines.size() + size_t(count) * 24);
    for (int v = 0; v < count; v++) lines += "vertex " + std::to_string(v % 7) + " 0 0  0 0  0 0 1  0\n";
    return lines;
}

// Each skeleton the game's reader refuses is refused by the writer tool
// too, naming the line at fault, and the old mesh stays; written without the
// tool's checks, the reader does refuse it. The largest skeletons it takes
// pass both.
TEST_P(MeshGL, TheWriterToolRefusesTheSkeletonsTheReaderRefuses) {
    // The table holds the tool's exact messages, so a change of wording in the tool must be made
    // here too. In the case of 70000 vertices the second text is cut at its first "vertex", which
    // drops its header lines, and 65536 + 4464 vertices remain: the line named is the same, the
    // total differs.
    const struct {
        const char* name;
        std::string description;
        std::string fault;  // empty: taken
    } cases[] = {
        {"no_node", "skinnedmesh\n" + Triangle(0, 0, 0),
         "line 1: a skinned mesh needs a \"node\" line, and there is none"},
        {"vertex_bone_7", "skinnedmesh\nnode 0 0 -1\n" + Triangle(0, 7, 0),
         "line 6: vertex on node 7, but the skeleton has 1 node"},
        {"parent_past", "skinnedmesh\nnode 0 0 -1\nnode 0 0 2\n" + Triangle(0, 0, 1),
         "line 3: node 1 has parent 2, but the skeleton has 2 nodes (a root has -1)"},
        {"parent_below_root", "skinnedmesh\nnode 0 0 -1\nnode 0 0 -2\n" + Triangle(0, 0, 1),
         "line 3: node 1 has parent -2, but the skeleton has 2 nodes (a root has -1)"},
        {"parent_loop", "skinnedmesh\nnode 0 0 -1\nnode 0 0 2\nnode 0 0 1\n" + Triangle(0, 1, 2),
         "line 3: the parents of node 1 lead back to it; every chain of parents must end at a root (-1)"},
        {"own_parent", "skinnedmesh\nnode 0 0 0\n" + Triangle(0, 0, 0),
         "line 2: the parents of node 0 lead back to it; every chain of parents must end at a root (-1)"},
        {"hot_point_missing", "skinnedmesh\nnode 0 0 -1\nhotpoint 0 1 2 3\nhotpoint 3 0 0 0\n" + Triangle(0, 0, 0),
         "line 4: hot point on node 3, but the skeleton has 1 node"},
        {"head_missing", "skinnedmesh\nhead 0 5 1\nnode 0 0 -1\n" + Triangle(0, 0, 0),
         "line 2: head node 5, but the skeleton has 1 node (no head is -1)"},
        {"nodes_128", "skinnedmesh\n" + Nodes(128) + Triangle(0, 0, 127),
         "line 129: node 127 is one too many: a skeleton holds at most 127 nodes"},
        {"nodes_127", "skinnedmesh\nhead -1 126 1\n" + Nodes(127) + "hotpoint 126 0 0 0\n" + Triangle(0, 126, 1), ""},
        // The vertex lines start at line 5: vertex 65535 is on line 65540.
        {"vertices_65536", ManyVertices(65536),
         "line 65540: vertex 65535 is one too many: a skinned mesh holds at most 65535 vertices (index 65535 ends a "
         "section), and this one has 65536"},
        {"vertices_70000", ManyVertices(65536) + ManyVertices(4464).substr(ManyVertices(4464).find("vertex")),
         "line 65540: vertex 65535 is one too many: a skinned mesh holds at most 65535 vertices (index 65535 ends a "
         "section), and this one has 70000"},
        {"vertices_65535", ManyVertices(65535), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string description = m_baseDir.Write(std::string(c.name) + ".txt", c.description);
        // The output exists beforehand with text that is no mesh. A refusal must leave it
        // untouched, and a success must replace it, or the load below would fail.
        const std::string output = m_baseDir.Write(std::string("models/") + c.name + ".skinnedmesh", "the old mesh");
        const int status = RunToolProgram(QEL_MESH_TOOL, m_baseDir, description + " " + output);
        // The tool is given the path in the file system, the registry the name relative to the
        // base directory.
        const std::string loaded = std::string("models/") + c.name + ".skinnedmesh";
        RecordingSystem system;
        if (c.fault.empty()) {
            EXPECT_EQ(status, 0) << m_baseDir.Read("stderr.txt");
            qelSkinnedMesh* mesh = g_pRenderResources->LoadSkinnedMesh(loaded.c_str(), false);
            EXPECT_NE(mesh, nullptr);
            delete mesh;
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(m_baseDir.Read("stderr.txt"),
                  "qelmesh: " + description + ": " + c.fault + "; " + output + " is left as it was\n");
        EXPECT_EQ(m_baseDir.Read(loaded), "the old mesh");
        // The parser accepts each faulty description, since it checks single lines; the checks
        // across lines are the tool's. Parsing and writing here directly goes round them and puts
        // the faulty mesh before the reader.
        qelMeshDescription unchecked;
        std::string error;
        ASSERT_TRUE(ParseMeshDescription(c.description, unchecked, error)) << error;
        // A name of its own keeps this file apart from the output that the tool was to leave
        // alone.
        const std::string name = Write(unchecked, std::string("models/unchecked_") + c.name + ".skinnedmesh");
        EXPECT_EQ(g_pRenderResources->LoadSkinnedMesh(name.c_str(), false), nullptr);
        EXPECT_EQ(system.Warnings(), std::vector<std::string>{name + " is damaged and was not loaded\n"});
    }
}

TEST_P(MeshGL, AStaticMeshIsDrawnWithItsMaterialsTexture) {
    // A texture of two texels, red then green, on a quad over most of the view.
    qelImage halves(2, 1);
    const uint8 texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    // Two texels of four bytes, red then green, both opaque.
    std::memcpy(halves.m_pData, texels, sizeof(texels));
    std::filesystem::create_directories(m_baseDir.Path() / "textures");
    ASSERT_TRUE(halves.WritePNGFile(m_baseDir.File("textures/halves.png").c_str()));
    std::filesystem::create_directories(m_baseDir.Path() / "materials");
    // The section's name "materials/mesh/halves" is made of this file's path without its extension
    // and the material's name in it. Nearest filtering and clamping keep the halves pure red and
    // pure green, with no blend in the middle or at the edges. Back faces are culled, so the
    // winding of the quad's triangles matters.
    std::ofstream(m_baseDir.File("materials/mesh.qmat"))
        << "material halves { cull back sampler \"diffuse\" 0 \"textures/halves.png\" "
           "{ filter nearest wrap clamp } }\n";

    std::string error;
    qelMeshDescription quad;
    ASSERT_TRUE(ParseMeshDescription(R"(staticmesh
section materials/mesh/halves
tri 0 1 2
tri 2 1 3
vertex -0.8 -0.8 0  0 0  0 0 1
vertex  0.8 -0.8 0  1 0  0 0 1
vertex -0.8  0.8 0  0 1  0 0 1
vertex  0.8  0.8 0  1 1  0 0 1
)",
                                     quad, error))
        << error;
    Write(quad, "models/quad.staticmesh");
    qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh("models/quad.staticmesh", RBU_STATIC, false);
    ASSERT_NE(mesh, nullptr);

    qelMatrix identity;
    identity.Identity();
    // With both matrices identity the positions are already clip coordinates: a quad from -0.8 to
    // 0.8 covers the view from 10% to 90% each way.
    g_pMatrixStack->LoadProjection(identity);
    g_pMatrixStack->LoadModelView(identity);
    mesh->Draw();
    const std::vector<uint8> pixels = ReadViewport();
    SaveReadback(pixels, W, H, "static_mesh");
    // A quarter across is x = -0.5, where u = (-0.5 + 0.8) / 1.6, about 0.19: the red texel. Three
    // quarters across gives about 0.81, the green one. The pixel near the corner lies outside the
    // quad and keeps the background.
    EXPECT_EQ(At(pixels, W, W / 4, H / 2), RED);
    EXPECT_EQ(At(pixels, W, 3 * W / 4, H / 2), GREEN);
    EXPECT_EQ(At(pixels, W, 2, 2), BLACK);
    delete mesh;
}

// Runs the built tool as a program and loads its output, covering the path from text to mesh. The
// numbers of a node line are kind, flags, parent, value and part mask; the last two may be left
// out.
TEST_P(MeshGL, TheWriterToolTurnsADescriptionIntoAMesh) {
    const std::string description = m_baseDir.File("guy.txt");
    std::ofstream(description) << R"(# a root with one child and a hot point
skinnedmesh
head -1 -1 0
node 0 0 -1
node 5 4 0 7 -1
hotpoint 1  0 0 2  3 1 2
section materials/guy/skin
tri 0 1 2
vertex 0 0 0  0 0.25  0 0 1  0
vertex 1 0 0  1 0     0 0 1  1
vertex 0 1 0  0 1     0 0 1  1
)";
    std::filesystem::create_directories(m_baseDir.Path() / "models");
    const std::string command =
        std::string(QEL_MESH_TOOL) + " " + description + " " + m_baseDir.File("models/tool.skinnedmesh");
    // The tool must report success by exit status 0; nothing below makes sense without its file,
    // hence ASSERT.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    qelSkinnedMesh* mesh = g_pRenderResources->LoadSkinnedMesh("models/tool.skinnedmesh", false);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->m_nodes.Length(), 2u);
    EXPECT_EQ(mesh->m_nodes[1].kind, 5);
    EXPECT_EQ(mesh->m_nodes[1].flags, 4);
    EXPECT_EQ(mesh->m_nodes[1].value, 7);
    // The child's box holds its two vertices.
    EXPECT_FLOAT_EQ(mesh->m_nodes[1].maxs[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh->m_nodes[1].maxs[1], 1.0f);
    ASSERT_EQ(mesh->m_children[0].Length(), 1u);
    EXPECT_EQ(mesh->m_children[0][0], 1);
    ASSERT_EQ(mesh->m_hotPoints.Length(), 1u);
    // The hot point line gives node, position and then three numbers, of which the second, 1, is
    // this one.
    EXPECT_EQ(mesh->m_hotPoints[0].particle1, 1);
    EXPECT_EQ(mesh->m_sections[0].indexCount, 3);
    EXPECT_EQ(mesh->m_loaded, 1);
    // A line the writer cannot read names itself.
    std::ofstream(description) << "staticmesh\nvertex 1 2\n";
    EXPECT_NE(std::system(command.c_str()), 0);
    delete mesh;
}

TEST_P(MeshGL, PrimitivesFromTheToolLoadUpToTheLastIndex) {
    // A box, a 255 x 254-cell floor and a 28 x 7-cell one below it: 24 +
    // 65,280 + 232 vertices, the last index 65,535, which the loader must
    // take as it is.
    const std::string description = m_baseDir.File("prims.txt");
    // A grid of cells needs one more vertex than cells each way: 256 x 255 = 65,280 and 29 x 8 =
    // 232. The box has 4 for each of its 6 faces, 24. Together that is 65,536, the most that
    // 16-bit indices can address.
    std::ofstream(description) << "staticmesh\nsection materials/a\nbox -8 -8 -8 8 8 8\n"
                                  "section materials/b\nstep 1\nquad 0 0 0 255 0 0 255 254 0 0 254 0\n"
                                  "quad 0 0 -1 28 0 -1 28 7 -1 0 7 -1\n";
    std::filesystem::create_directories(m_baseDir.Path() / "models");
    const std::string command =
        std::string(QEL_MESH_TOOL) + " " + description + " " + m_baseDir.File("models/prims.staticmesh");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh("models/prims.staticmesh", RBU_STATIC, false);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_vertexCount, 65536);
    ASSERT_EQ(mesh->m_sections.Length(), 2u);
    // Six faces of two triangles of three indices, 36.
    EXPECT_EQ(mesh->m_sections[0].indexCount, 6 * 2 * 3);
    // Two triangles for each cell of both floors: (64,770 + 196) x 6 = 389,796 indices, far more
    // than the vertices, so this count cannot be held in 16 bits.
    EXPECT_EQ(mesh->m_sections[1].indexCount, (255 * 254 + 28 * 7) * 2 * 3);
    // The mesh's box spans both sections, down to the bottom of the box and out to the far floor
    // edges, while the second section's box runs just from -1 to 0.
    EXPECT_FLOAT_EQ(mesh->m_mins[2], -8.0f);
    EXPECT_FLOAT_EQ(mesh->m_maxs[0], 255.0f);
    EXPECT_FLOAT_EQ(mesh->m_maxs[1], 254.0f);
    EXPECT_FLOAT_EQ(mesh->m_sections[1].mins[2], -1.0f);
    EXPECT_FLOAT_EQ(mesh->m_sections[1].maxs[2], 0.0f);
    uint16 largest = 0;
    for (uint32 i = 0; i < mesh->m_indices.Length(); i++) largest = std::max(largest, mesh->m_indices[i]);
    // In a static mesh 65535 is an ordinary index, unlike in a skinned one, where it ends a
    // section.
    EXPECT_EQ(largest, 65535);
    delete mesh;
}

TEST(MeshWriter, AValueOutsideItsFieldFailsNamingTheLine) {
    // Each line follows a valid skinned mesh of one section and one node;
    // a value lies outside its field's range, or something is left over.
    const char* const lines[] = {
        "tri 0 1 65536",
        "tri 0 1 65538",
        "tri 0 1 -1",
        "tri 0 1 2 3",
        "tri 0 1 2.5",
        "node 300 0 -1",
        "node 0 256 -1",
        "node 0 0 128",
        "node 0 0 -129",
        "node 0 0 -1 2147483648",
        "node 0 0 -1 0 -2147483649",
        "vertex 0 0 0  0 0  0 0 1  65536",
        "hotpoint 65536 0 0 0",
        "hotpoint 0 0 0 0  0 70000",
        "head 0 128 1",
        "head 0 0 -129",
    };
    for (const char* line : lines) {
        qelMeshDescription mesh;
        std::string error;
        const std::string text = std::string("skinnedmesh\nsection m/a\nnode 0 0 -1\n") + line + "\n";
        EXPECT_FALSE(ParseMeshDescription(text, mesh, error)) << line;
        EXPECT_EQ(error, std::string("line 4: cannot read \"") + line + "\"") << line;
    }
    // The largest values of each field are taken as they are.
    qelMeshDescription mesh;
    std::string error;
    // Parent 127 and index 65535 name a node and a vertex that do not exist here; the parser takes
    // them, as it checks the range of a value and not what it refers to.
    ASSERT_TRUE(ParseMeshDescription("skinnedmesh\nsection m/a\ntri 0 1 65535\nnode 255 255 127 -2147483648 "
                                     "2147483647\nhead -1 127 -128\n",
                                     mesh, error))
        << error;
    EXPECT_EQ(mesh.sections[0].indices[2], 65535);
    EXPECT_EQ(mesh.nodes[0].kind, 255);
    EXPECT_EQ(mesh.nodes[0].parent, 127);
    EXPECT_EQ(mesh.nodes[0].value, std::numeric_limits<int32>::min());
    EXPECT_EQ(mesh.head[2], -128);
}

TEST(MeshWriter, TheToolFailsOnAWrappedValueAndWritesNothing) {
    TempDir dir;
    // 65538 - 65536 = 2, so a wrapped value would give the plain triangle 0 1 2 and go unnoticed.
    const std::string description = dir.Write("wrap.txt", "staticmesh\nsection m/a\ntri 0 1 65538\n");
    const std::string output = dir.File("wrap.staticmesh");
    const std::string command =
        std::string(QEL_MESH_TOOL) + " " + description + " " + output + " 2>" + dir.File("stderr.txt");
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string message = dir.Read("stderr.txt");
    EXPECT_NE(message.find("line 3: cannot read \"tri 0 1 65538\""), std::string::npos) << message;
    // There was no file at this path before, so the refusal must not leave even an empty one.
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(MeshWriter, TheToolRefusesADescriptionOfNoTriangleAndKeepsTheOldMesh) {
    TempDir dir;
    const std::string output = dir.Write("kept.staticmesh", "the old mesh");
    // Two different faults: without any section line the first message is given, while sections
    // that hold no triangle get the second.
    const struct {
        const char* text;
        const char* fault;
    } cases[] = {
        {"", "no section: the description gives no triangle"},
        {"# nothing yet\n\n", "no section: the description gives no triangle"},
        {"staticmesh\n", "no section: the description gives no triangle"},
        {"skinnedmesh\nsection m/a\nsection m/b\n", "no section holds a triangle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string description = dir.Write("empty.txt", c.text);
        const std::string command =
            std::string(QEL_MESH_TOOL) + " " + description + " " + output + " 2>" + dir.File("stderr.txt");
        EXPECT_NE(std::system(command.c_str()), 0);
        EXPECT_EQ(dir.Read("stderr.txt"),
                  "qelmesh: " + description + ": " + c.fault + "; " + output + " is left as it was\n");
        // All cases share one output file, so it is checked after each run and a case that
        // overwrites it is the one named in the trace.
        EXPECT_EQ(dir.Read("kept.staticmesh"), "the old mesh");
    }
}

}  // namespace meshTest
