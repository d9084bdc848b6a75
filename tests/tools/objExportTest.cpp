// "exportobj" and "exportanimobj" over real GL, and "convertobj" with the
// game's loader: meshes written by the mesh writer or converted here, loaded
// as the game loads them, written out as OBJ and MTL texts in a working
// folder of the test's own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/animation/animManager.h"
#include "math/matrix.h"
#include "meshWriter.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "rhi/rhiResources.h"
#include "support/fullDisk.h"
#include "support/tempDir.h"
#include "tools/obj/objExport.h"
#include "tools/obj/objProgress.h"
#include "tools/progress/heldBuilds.h"

using namespace gltest;
using namespace rendertest;

namespace objExportTest {

using qelMeshFormat::skinnedVertex_t;

// Builds one vertex in mesh units, of which 256 make one unit of the OBJ text. The normal is fixed
// at +Z, so tests that don't look at normals can leave them out. The v given here is the file's; a
// loaded mesh holds 1 - v. Static meshes leave node at 0.
skinnedVertex_t Vertex(float x, float y, float z, float u, float v, uint16 node = 0) {
    return {{x, y, z}, {u, v}, {0, 0, 1}, node, 0};
}

// Only the parent is set; the braces value-initialise the other fields. A parent of -1 marks the
// root, and any other value is an index into the same node list.
qelMeshFormat::skinnedNode_t Node(int8 parent) {
    qelMeshFormat::skinnedNode_t node{};
    node.parent = parent;
    return node;
}

// The default rotation (0, 0, 0, 1) is the identity quaternion, with w last, so a key built from a
// translation alone only moves its node.
animKey_s Key(const qelVec3& translation, const qelQuat& rotation = qelQuat(0, 0, 0, 1)) {
    animKey_s key;
    key.translation = translation;
    key.rotation = rotation;
    return key;
}

// One frame holding the keys, one per node.
anim_s Pose(int32 id, const std::vector<animKey_s>& keys) {
    anim_s anim;
    // The counts must agree with the arrays filled below: one frame means a single key in each
    // node's frames entry and a single yaw value, and numNodes is the number of keys given.
    anim.id = id;
    anim.numFrames = 1;
    anim.numNodes = static_cast<uint32>(keys.size());
    anim.frameRate = 15.0f;
    anim.loopKeyScale = 1.0f;
    for (const animKey_s& key : keys) {
        // Each key goes in twice, as the node's base pose and as its only frame, so both describe
        // the same pose. The order of keys is the order of the mesh's nodes.
        anim.basePose.Push(key);
        qelArray<animKey_s> frames;
        frames.Push(key);
        anim.frames.Push(frames);
    }
    anim.yaw.Push(0.0f);
    return anim;
}

// A quarter turn about an axis, as a unit quaternion.
qelQuat QuarterTurn(float x, float y, float z) {
    // A unit quaternion holds the sine and cosine of half the angle. Half a quarter turn is 45
    // degrees, where both are sqrt(0.5), about 0.7071, so (1, 0, 0) gives (0.7071, 0, 0, 0.7071).
    // The axis has to be of unit length for the result to be a unit quaternion.
    const float s = std::sqrt(0.5f);
    return qelQuat(x * s, y * s, z * s, s);
}

// Gives the matching lines in text order and without their newline. Callers pass the blank after
// the keyword too: "v " keeps out the "vt" and "vn" lines, which "v" alone would let in.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // With a start position of 0, rfind can match only at the line's beginning, so text
        // further along the line does not count.
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The "v" lines' positions.
std::vector<qelVec3> Positions(const std::string& text) {
    std::vector<qelVec3> positions;
    for (const std::string& line : LinesStartingWith(text, "v ")) {
        qelVec3 p;
        // A malformed line fails the test but is still pushed, so the entries keep the numbering
        // of the "v" lines, which "f" lines refer to.
        EXPECT_EQ(std::sscanf(line.c_str(), "v %f %f %f", &p.x, &p.y, &p.z), 3) << line;
        positions.push_back(p);
    }
    return positions;
}

// Prints with %f, thus six decimals as the export writes them, so whole lines can be compared as
// strings. Values that do not round cleanly go through Positions and a tolerance instead.
std::string V(float x, float y, float z) {
    char line[128];
    std::snprintf(line, sizeof(line), "v %f %f %f", x, y, z);
    return line;
}

// Keeps two folders apart: meshes, animations and texts are written under m_baseDir, which the
// commands' file names are relative to, while the exports land in the process's working folder,
// which SetUp makes m_work. What the commands print is collected by m_system.
class ObjExport : public RendererGLTest {
protected:
    // The renderer fixture comes up first because the resources and materials below are set up on
    // top of it. The package supplies the files the tests do not write themselves, such as
    // planks.png and the demo figure.
    void SetUp() override {
        RendererGLTest::SetUp();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        g_pRenderResources->Init();
        g_materialManager.Init();
        // The old folder has to be read before the chdir below; afterwards getcwd would give
        // m_work and TearDown could not go back.
        ASSERT_TRUE(getcwd(m_savedFolder, sizeof(m_savedFolder)));
        ASSERT_EQ(chdir(m_work.Path().c_str()), 0);
        // Drops whatever the start-up printed, so a test can compare m_system.All() with the exact
        // text of its own commands.
        m_system.Forget();
    }
    void TearDown() override {
        // The working folder belongs to the whole process, so without this the next test would
        // start inside this test's temporary folder. It also happens before m_work is destroyed,
        // which is after TearDown. The shutdowns below run in the reverse of SetUp's order.
        EXPECT_EQ(chdir(m_savedFolder), 0);
        qelAnimManager::Shutdown();
        g_materialManager.Clear();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }

    // The name is relative to the base folder, as in the commands, and its parent folders are made
    // on demand. A failed ASSERT here returns from this helper only: the test is marked as failed
    // but goes on.
    void WriteMesh(const qelMeshDescription& mesh, const std::string& name) {
        std::filesystem::create_directories((m_baseDir.Path() / name).parent_path());
        ASSERT_TRUE(WriteMeshFile(mesh, m_baseDir.File(name).c_str()));
    }
    // Writes the animations in the order given, which matters because "exportanimobj" takes its
    // pose from the second one.
    void WriteAnims(const std::vector<anim_s>& anims, const std::string& name) {
        animBlock_s block;
        for (const anim_s& anim : anims) {
            // The ids and the animations are parallel arrays, so both are pushed in the same step
            // to keep entry i of one belonging to entry i of the other.
            block.ids.Push(anim.id);
            *block.anims.PushNew() = anim;
        }
        std::filesystem::create_directories((m_baseDir.Path() / name).parent_path());
        ASSERT_TRUE(qelAnimManager::WriteAnimFile(&block, m_baseDir.File(name).c_str()));
    }
    // Opened as binary so that the bytes on disk are exactly those of the string, with no newline
    // translation.
    void WriteText(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((m_baseDir.Path() / name).parent_path());
        std::ofstream(m_baseDir.Path() / name, std::ios::binary) << text;
    }
    // Reads an exported file through the path of m_work and not through the current folder, so it
    // still works after a test has changed folder.
    std::string Written(const std::string& name) const { return ReadWholeFile(m_work.Path() / name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_work.Path() / name); }
    // Empties the working folder; the folder itself stays, as the working folder.
    void ClearWork() const {
        for (const auto& entry : std::filesystem::directory_iterator(m_work.Path())) {
            // Some cases leave a folder under an output's name and others a file; remove_all takes
            // either.
            std::filesystem::remove_all(entry.path());
        }
    }
    // Lists files and folders at the top level by name only. The comparison with an exact list is
    // what shows that an export left no temporary behind.
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_work.Path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives entries in no particular order, so they are sorted to make
        // the lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Reads a file through the game's file system, as the expected bytes of a copied texture. A
    // file that cannot be opened gives an empty string, the same as an empty file, so a caller
    // that relies on the bytes should check for that first.
    static std::string PackageFile(const char* name) {
        void* data = nullptr;
        const int32 length = g_pPakFile->OpenFile(name, &data, g_tagFile);
        if (length < 0) return "";
        // The bytes are copied into the string before the buffer is given back to the heap. The
        // length is passed explicitly because a PNG contains zero bytes.
        std::string bytes(static_cast<const char*>(data), static_cast<size_t>(length));
        QEL_FREE(data);
        return bytes;
    }

    // A skinned mesh of the nodes (child lists from the parents unless
    // given) with one triangle on the given vertices.
    void WriteSkinned(const std::string& name, std::vector<qelMeshFormat::skinnedNode_t> nodes,
                      std::vector<skinnedVertex_t> vertices, std::vector<std::vector<uint16>> children = {}) {
        qelMeshDescription mesh;
        mesh.skinned = true;
        mesh.nodes = std::move(nodes);
        mesh.children = std::move(children);
        mesh.vertices = std::move(vertices);
        // The triangle uses vertices 0, 1 and 2, so callers must give at least three.
        mesh.sections = {{"materials/props/crate", {0, 1, 2}}};
        WriteMesh(mesh, name);
    }

    // A fresh fixture is made for each test, so no test sees another's exports.
    TempDir m_work;
    // The folder to return to in TearDown. A path that does not fit makes getcwd return null, and
    // the ASSERT in SetUp then stops the test before it changes folder.
    char m_savedFolder[4096] = {};
};
// There is a single parameter value, so each TEST_P above and below runs once.
INSTANTIATE_TEST_SUITE_P(Emulated, ObjExport, testing::Values(false), ModeName);

// The whole MTL entry expected for the crate material. It ends in a blank line, so the texts of
// several entries can simply be joined.
const char* const CRATE_MTL_ENTRY =
    "newmtl materials/props/crate\nmap_Kd planks.png\nKd 1.000000 1.000000 1.000000\n"
    "Ks 1.000000 1.000000 1.000000\n\n";

// Pins the complete OBJ and MTL texts. Positions are divided by 256: the first vertex (256, 512,
// -768) is written as 1 2 -3. Each vertex gets its own v, vt and vn lines, so the three numbers of
// a face corner are equal.
TEST_P(ObjExport, StaticMeshBecomesObjMtlAndTextureCopy) {
    qelMeshDescription mesh;
    mesh.vertices = {Vertex(256, 512, -768, 0.25f, 0.25f), Vertex(512, 0, 0, 1, 0), Vertex(0, 256, 0, 0, 1)};
    // Two sections share one material, and the second lists its corners backwards, so the test
    // sees both how equal names are told apart and that the corner order is kept.
    mesh.sections = {{"materials/props/crate", {0, 1, 2}}, {"materials/props/crate", {2, 1, 0}}};
    WriteMesh(mesh, "models/crate.staticmesh");

    Cmd_ExecuteString("exportobj models/crate.staticmesh", 0);
    EXPECT_EQ(m_system.All(), "exportobj: wrote crate.obj and crate.mtl\n");
    // The loader keeps 1 - v of the file; the export writes the file's v,
    // which is OBJ's.
    EXPECT_EQ(Written("crate.obj"),
              "mtllib crate.mtl\n"
              "v 1.000000 2.000000 -3.000000\nvt 0.250000 0.250000\nvn 0.000000 0.000000 1.000000\n"
              "v 2.000000 0.000000 0.000000\nvt 1.000000 0.000000\nvn 0.000000 0.000000 1.000000\n"
              "v 0.000000 1.000000 0.000000\nvt 0.000000 1.000000\nvn 0.000000 0.000000 1.000000\n"
              "o section_000\nusemtl materials/props/crate\nf 1/1/1 2/2/2 3/3/3\n"
              "o section_001\nusemtl materials/props/crate@1\nf 3/3/3 2/2/2 1/1/1\n");
    // The second section's entry is its own, set apart by its number.
    std::string second = CRATE_MTL_ENTRY;
    // Replacing zero characters inserts: "@1" goes in before the first newline, which turns the
    // first line into "newmtl materials/props/crate@1" and leaves the rest of the entry alone.
    second.replace(second.find('\n'), 0, "@1");
    EXPECT_EQ(Written("crate.mtl"), std::string(CRATE_MTL_ENTRY) + second);
    const std::string planks = PackageFile("textures/props/planks.png");
    // Without this a texture missing from the package would give two empty strings, and the
    // comparison below would pass with nothing copied.
    ASSERT_FALSE(planks.empty());
    EXPECT_EQ(Written("planks.png"), planks);
    // Exactly three files: the texture is there once although two sections use it, and no
    // temporary is left.
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"crate.mtl", "crate.obj", "planks.png"}));

    // Wrong word counts and meshes that are not there or do not load write
    // nothing, each saying so.
    ClearWork();
    // A single character is too short to be a mesh, so the file exists but the loader turns it
    // down. That is a different message from a file that is not there.
    WriteText("models/damaged.staticmesh", "2");
    m_system.Forget();
    // "exportobj" takes exactly one name, so none and two are both wrong. "exportanimobj" takes
    // one or two, so its wrong counts are none and three.
    for (const char* command : {"exportobj", "exportobj a b", "exportobj models/missing.staticmesh",
                                "exportobj models/damaged.staticmesh", "exportanimobj", "exportanimobj a b c",
                                "exportanimobj models/missing.skinnedmesh"}) {
        Cmd_ExecuteString(command, 0);
    }
    // The messages are expected in command order. The damaged mesh gives two lines, first the
    // loader's and then the command's own.
    EXPECT_EQ(m_system.All(),
              "exportobj <file.staticmesh>\nexportobj <file.staticmesh>\n"
              "exportobj: there is no mesh models/missing.staticmesh; nothing is written\n"
              "models/damaged.staticmesh is damaged and was not loaded\n"
              "exportobj: the mesh models/damaged.staticmesh did not load; nothing is written\n"
              "exportanimobj <file.skinnedmesh> <file.anim (optional)>\n"
              "exportanimobj <file.skinnedmesh> <file.anim (optional)>\n"
              "exportanimobj: there is no mesh models/missing.skinnedmesh; nothing is written\n");
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

// A folder or a read-only file (even for root) in a file's place is refused
// with the reason, and a refused export leaves what was there as it was, with
// no half file or temporary beside it.
TEST_P(ObjExport, FilesThatCannotBeCreatedAreWarnings) {
    qelMeshDescription mesh;
    mesh.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(256, 0, 0, 1, 0), Vertex(0, 256, 0, 0, 1)};
    mesh.sections = {{"materials/props/crate", {0, 1, 2}}};
    WriteMesh(mesh, "models/crate.staticmesh");
    const std::string kept = "kept as it was\n";
    // Each case puts an obstacle under one of the three output names: a folder when the flag is
    // true, otherwise a read-only file. Whichever output is blocked, the warning says that both
    // the OBJ and the MTL are left out.
    const struct {
        const char* blocked;
        bool folder;
        const char* warning;
    } cases[] = {
        {"crate.mtl", true, "exportobj: could not write crate.mtl: Is a directory; crate.obj and crate.mtl are not written\n"},
        {"crate.obj", true, "exportobj: could not write crate.obj: Is a directory; crate.obj and crate.mtl are not written\n"},
        {"planks.png", true, "exportobj: could not write planks.png: Is a directory; crate.obj and crate.mtl are not written\n"},
        {"crate.obj", false, "exportobj: could not write crate.obj: Permission denied; crate.obj and crate.mtl are not written\n"},
        {"planks.png", false, "exportobj: could not write planks.png: Permission denied; crate.obj and crate.mtl are not written\n"},
    };
    for (const auto& c : cases) {
        // Adds the case to any failure message, since the assertions are the same lines for all
        // five cases.
        SCOPED_TRACE(std::string(c.blocked) + (c.folder ? " a folder" : " read-only"));
        ClearWork();
        const std::filesystem::path blocked = m_work.Path() / c.blocked;
        if (c.folder) {
            std::filesystem::create_directories(blocked);
        } else {
            // The content is known so that it can be checked afterwards; an export that replaced
            // or truncated the file would change it.
            std::ofstream(blocked, std::ios::binary) << kept;
            std::filesystem::permissions(blocked, std::filesystem::perms::owner_read);
        }
        m_system.Forget();
        // Called directly and not through the command, because the command line does not hand back
        // the result.
        EXPECT_FALSE(qelObjExport::ExportStatic("models/crate.staticmesh"));
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{c.warning});
        // Only the obstacle may remain. For planks.png this means that the OBJ and MTL are missing
        // too, even though nothing stood in their way.
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{c.blocked}) << "nothing else is left";
        if (!c.folder) EXPECT_EQ(Written(c.blocked), kept);
        // Gives the owner full rights again, so that clearing the folder does not depend on
        // whether a read-only file may be deleted.
        std::filesystem::permissions(blocked, std::filesystem::perms::owner_all);
    }
}

// On a full disk an export says the system's reason and leaves the OBJ and
// MTL of an earlier export as they were, with no temporary beside them.
TEST_P(ObjExport, AFullDiskSaysWhyAndTheEarlierExportStays) {
    RUN_ON_A_FULL_DISK();
    qelMeshDescription mesh;
    mesh.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(256, 0, 0, 1, 0), Vertex(0, 256, 0, 0, 1)};
    mesh.sections = {{"materials/props/crate", {0, 1, 2}}};
    WriteMesh(mesh, "models/crate.staticmesh");
    // A process that is already inside a folder when something is mounted over it stays in the old
    // folder underneath. That is why the path has to be entered again below, or the export would
    // write to a disk that is not full.
    MOUNT_FULL_FOLDER(full, m_work.Path(), 1 << 20);
    // The working folder is now the full one.
    ASSERT_EQ(chdir(m_work.Path().c_str()), 0);
    // Both files are written before Fill, while there is still room for them.
    std::ofstream(m_work.Path() / "crate.obj", std::ios::binary) << "the earlier obj\n";
    std::ofstream(m_work.Path() / "crate.mtl", std::ios::binary) << "the earlier mtl\n";
    full.Fill();
    m_system.Forget();
    EXPECT_FALSE(qelObjExport::ExportStatic("models/crate.staticmesh"));
    const std::vector<std::string> warnings = m_system.Warnings();
    // An ASSERT, because warnings[0] is read next. The single warning also shows that the export
    // stops at the first failure and does not complain once per file.
    ASSERT_EQ(warnings.size(), 1u) << m_system.All();
    // Which output runs out of room first is left open: only the beginning of the line, the
    // system's reason and the ending are checked.
    EXPECT_EQ(warnings[0].rfind("exportobj: could not write ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(": " + full.Reason() + "; crate.obj and crate.mtl are not written\n"), std::string::npos)
        << warnings[0];
    EXPECT_EQ(Written("crate.obj"), "the earlier obj\n");
    EXPECT_EQ(Written("crate.mtl"), "the earlier mtl\n");
    // "filler" is the file that takes up the room; besides it only the two earlier files may be
    // there.
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"crate.mtl", "crate.obj", "filler"}));
    // Out of the full folder, so that a tmpfs can be unmounted.
    EXPECT_EQ(chdir(m_work.Path().parent_path().c_str()), 0);
}

// Asked for before the game has started (autoexec.cfg runs before the
// renderer), an export is held as the builds are, and runs once it has.
TEST_P(ObjExport, AnExportAskedForDuringTheStartRunsOnceTheGameHasStarted) {
    qelMeshDescription mesh;
    mesh.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(256, 0, 0, 1, 0), Vertex(0, 256, 0, 0, 1)};
    mesh.sections = {{"materials/props/crate", {0, 1, 2}}};
    WriteMesh(mesh, "models/crate.staticmesh");
    // A single root node is enough here, since this test is about when the export runs and not
    // about the pose.
    WriteSkinned("models/soldier.skinnedmesh", {Node(-1)}, {Vertex(0, 0, 0, 0, 0), Vertex(256, 0, 0, 1, 0),
                                                            Vertex(0, 256, 0, 0, 1)});
    const animKey_s identity = Key(qelVec3(0, 0, 0));
    // Two animations, since the pose is the second's. The file carries the mesh's name because the
    // command below names no animation and then reads anims/soldier.anim for
    // models/soldier.skinnedmesh.
    WriteAnims({Pose(1, {identity}), Pose(2, {identity})}, "anims/soldier.anim");
    // From here on the export commands are kept back. The files above are written beforehand, so
    // the held commands find them when they run.
    HeldBuilds_HoldFromNow();
    // The semicolon separates two commands in one string, which shows that more than one can be
    // held at a time.
    Cmd_ExecuteString("exportobj models/crate.staticmesh; exportanimobj models/soldier.skinnedmesh", 0);
    EXPECT_EQ(m_system.All(), "exportobj: held until the game has started\n"
                              "exportanimobj: held until the game has started\n");
    // Being held means that nothing has been written yet, not just that a message was printed.
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
    m_system.Forget();
    // Runs the held commands, in the order in which they were asked for, before it returns, so
    // their output can be checked straight away.
    HeldBuilds_InterfaceUp();
    EXPECT_EQ(m_system.All(), "exportobj: wrote crate.obj and crate.mtl\n"
                              "exportanimobj: wrote soldier.obj and soldier.mtl\n");
    // Both meshes use the crate material, and the texture they share is there once.
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"crate.mtl", "crate.obj", "planks.png", "soldier.mtl",
                                                     "soldier.obj"}));
}

// A static mesh kept under an ".obj" name, exported in its own folder: the
// OBJ would take the mesh's place, so nothing is written.
TEST_P(ObjExport, AnExportIsNeverWrittenOverTheMeshItReads) {
    qelMeshDescription mesh;
    mesh.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(256, 0, 0, 1, 0), Vertex(0, 256, 0, 0, 1)};
    mesh.sections = {{"materials/props/crate", {0, 1, 2}}};
    WriteMesh(mesh, "models/crate.obj");
    // The bytes are read before the export runs, so any change to the mesh file shows in the
    // comparison afterwards.
    const std::string bytes = ReadWholeFile(m_baseDir.Path() / "models/crate.obj");
    // Moves into the mesh's own folder, where the output name "crate.obj" and the mesh name
    // "models/crate.obj" lead to the same file. The two names differ as text, so the export cannot
    // find the clash by comparing them as given.
    ASSERT_EQ(chdir((m_baseDir.Path() / "models").c_str()), 0);
    Cmd_ExecuteString("exportobj models/crate.obj", 0);
    EXPECT_EQ(m_system.All(), "exportobj: could not write crate.obj: it is the mesh itself\n");
    EXPECT_EQ(ReadWholeFile(m_baseDir.Path() / "models/crate.obj"), bytes);
    // WorkFiles would list m_work, which is not the working folder in this test, so the mesh's
    // folder is listed here.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_baseDir.Path() / "models")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"crate.obj"}) << "no MTL, texture or temporary beside it";
}

// Checks the pose twice: with an identity pose, where positions are only scaled, and with a parent
// and child that both turn and move, where the order of the transforms shows in the result.
TEST_P(ObjExport, SkinnedMeshIsPosedByTheSecondAnimation) {
    // Node 1 hangs below node 0; the vertices: two on the root, one on node 1.
    const std::vector<skinnedVertex_t> vertices = {Vertex(256, 512, -768, 0.25f, 0.25f, 0), Vertex(0, 0, 0, 1, 0, 0),
                                                   Vertex(256, 0, 0, 0, 1, 1)};
    WriteSkinned("models/soldier.skinnedmesh", {Node(-1), Node(0)}, vertices);
    // The turns are about different axes because such turns do not commute: applying the parent
    // before the child would put the third vertex somewhere else.
    const qelQuat aboutX = QuarterTurn(1, 0, 0);
    const qelQuat aboutZ = QuarterTurn(0, 0, 1);
    const animKey_s parent = Key(qelVec3(0, 0, 512), aboutX);
    const animKey_s child = Key(qelVec3(2560, 0, 0), aboutZ);
    const animKey_s identity = Key(qelVec3(0, 0, 0));
    // Entry 0 is not the pose: it would move everything far away.
    const anim_s away = Pose(1, {Key(qelVec3(25600, 0, 0)), Key(qelVec3(25600, 0, 0))});
    // The animation under the mesh's own name is the one used when the command gives no second
    // word; run.anim has to be asked for.
    WriteAnims({away, Pose(2, {identity, identity})}, "anims/soldier.anim");
    WriteAnims({away, Pose(2, {parent, child})}, "anims/run.anim");

    // The identity pose: stored positions / 256, v of the file (1 - v as loaded).
    Cmd_ExecuteString("exportanimobj models/soldier.skinnedmesh", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    const std::string identityObj = Written("soldier.obj");
    // An identity pose leaves the positions as stored, so 256 512 -768 comes out as 1 2 -3. Taking
    // the first animation by mistake would add 25600 / 256 = 100 to x.
    EXPECT_EQ(LinesStartingWith(identityObj, "v "),
              (std::vector<std::string>{V(1, 2, -3), V(0, 0, 0), V(1, 0, 0)}));
    EXPECT_EQ(LinesStartingWith(identityObj, "vt "),
              (std::vector<std::string>{"vt 0.250000 0.250000", "vt 1.000000 0.000000", "vt 0.000000 1.000000"}));
    EXPECT_EQ(LinesStartingWith(identityObj, "f "), std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3"});
    EXPECT_EQ(Written("soldier.mtl"), CRATE_MTL_ENTRY);

    // W = L x P: the child's own turn and move first, then the parent's.
    Cmd_ExecuteString("exportanimobj models/soldier.skinnedmesh anims/run.anim", 0);
    // Applies one key to a point: turn first, then move. It works out the expected places
    // separately from the export, with the key's rotation as a matrix.
    auto place = [&](const qelVec3& p, const animKey_s& key) {
        return qelMatrix(key.rotation).TransformVector(p) + key.translation;
    };
    const qelVec3 onRoot = place(qelVec3(256, 512, -768), parent) * (1.0f / 256.0f);
    // The vertex belongs to node 1, so the inner call applies the child's key and the outer one
    // the parent's. The two vertices on node 0 take the parent's key only.
    const qelVec3 onChild = place(place(qelVec3(256, 0, 0), child), parent) * (1.0f / 256.0f);
    // A turn leaves the origin where it is, so this point shows the parent's translation alone:
    // (0, 0, 512) / 256 = (0, 0, 2).
    const qelVec3 origin = place(qelVec3(0, 0, 0), parent) * (1.0f / 256.0f);
    // The text keeps six decimals; the two ways of summing differ below that.
    const std::vector<qelVec3> posed = Positions(Written("soldier.obj"));
    // In the order in which the mesh stores its vertices, which is also the order of the "v"
    // lines.
    const qelVec3 expected[] = {onRoot, origin, onChild};
    ASSERT_EQ(posed.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        for (int axis = 0; axis < 3; axis++) EXPECT_NEAR(posed[i][axis], expected[i][axis], 1e-5f) << i << " " << axis;
    }
}

// Covers child lists that do not form a tree and animation files that cannot give the pose. In
// each case the command must warn and write nothing.
TEST_P(ObjExport, RefusesPosesItCannotBuild) {
    const std::vector<skinnedVertex_t> vertices = {Vertex(0, 0, 0, 0, 0, 0), Vertex(256, 0, 0, 1, 0, 1),
                                                   Vertex(0, 256, 0, 0, 1, 1)};
    const animKey_s identity = Key(qelVec3(0, 0, 0));
    // The parents alone would make a proper tree; the fault is only in the explicit child lists,
    // where node 0 leads to 1 and 1 back to 0. Following them without a check would not end.
    WriteSkinned("models/cycle.skinnedmesh", {Node(-1), Node(0)}, vertices, {{1}, {0}});
    // Node 2 stands in the lists of both node 0 and node 1, so it is reached twice although there
    // is no cycle.
    WriteSkinned("models/twice.skinnedmesh", {Node(-1), Node(0), Node(0)}, vertices, {{1, 2}, {2}, {}});
    // Without explicit lists this mesh is sound, so the cases that use it can fail only because of
    // the animation.
    WriteSkinned("models/plain.skinnedmesh", {Node(-1), Node(0)}, vertices);
    for (const char* name : {"cycle", "twice", "plain"}) {
        // Three keys cover the largest of these meshes, and each file holds two animations, so the
        // first two cases are refused for their child lists and not for a lack of keys or
        // animations.
        WriteAnims({Pose(1, {identity, identity, identity}), Pose(2, {identity, identity, identity})},
                   std::string("anims/") + name + ".anim");
    }
    // There is only entry 0 here, while the pose is taken from entry 1.
    WriteAnims({Pose(1, {identity, identity})}, "anims/single.anim");
    const struct {
        const char* command;
        std::vector<std::string> warnings;
    } cases[] = {
        {"exportanimobj models/cycle.skinnedmesh", {"exportanimobj: models/cycle.skinnedmesh: the child lists reach "
                                                    "bone 0 twice\n"}},
        {"exportanimobj models/twice.skinnedmesh", {"exportanimobj: models/twice.skinnedmesh: the child lists reach "
                                                    "bone 2 twice\n"}},
        {"exportanimobj models/plain.skinnedmesh anims/single.anim",
         {"exportanimobj: anims/single.anim holds 1 animations; the pose is the second's\n"}},
        {"exportanimobj models/plain.skinnedmesh anims/absent.anim",
         {"exportanimobj: there is no animation anims/absent.anim; nothing is written\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        m_system.Forget();
        Cmd_ExecuteString(c.command, 0);
        EXPECT_EQ(m_system.Warnings(), c.warnings);
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
    }
}

// The fixture of the split: four positions, two triangles with different
// normals that share two of them; the crate's material and texture.
const char* const CRATE_OBJ =
    "mtllib box.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 -1\n"
    "usemtl wood\nf 1/1/1 2/2/1 3/3/1\nf 1/1/2 3/3/2 4/4/2\n";

TEST_P(ObjExport, ConvertedBoxLoadsAndExportsItsPositionsAndTexture) {
    // The OBJ, its library and the picture lie side by side, as the names inside the texts have no
    // folder.
    WriteText("models/box.obj", CRATE_OBJ);
    WriteText("models/box.mtl", "newmtl wood\nKd 0.5 0.5 0.5\nmap_Kd crate.png\n");
    // Ordinary text in place of image data is enough: the conversion is expected to pass without a
    // warning.
    WriteText("models/crate.png", "picture");
    // The second word is the material folder. Together with the picture's name, crate.png without
    // its ending, it gives the material "materials/props/crate"; the OBJ's own name "wood" is not
    // used for it.
    Cmd_ExecuteString("convertobj models/box.obj materials/props", 0);
    ASSERT_EQ(m_system.Warnings(), std::vector<std::string>{});
    ASSERT_TRUE(std::filesystem::exists(m_baseDir.Path() / "models/box.staticmesh"));

    Cmd_ExecuteString("exportobj models/box.staticmesh", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    // Four positions become six vertices, since a vertex has only one normal. Corners (0, 0, 0)
    // and (1, 1, 0) belong to both triangles with opposite normals and so appear twice.
    EXPECT_EQ(LinesStartingWith(Written("box.obj"), "v "),
              (std::vector<std::string>{V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 0, 0), V(1, 1, 0), V(0, 1, 0)}));
    EXPECT_EQ(LinesStartingWith(Written("box.obj"), "f "),
              (std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3", "f 4/4/4 5/5/5 6/6/6"}));
    // The entry comes from the game's material and not from box.mtl: Kd is 1 and not 0.5, and the
    // texture is planks.png.
    EXPECT_EQ(Written("box.mtl"), CRATE_MTL_ENTRY);
    EXPECT_EQ(Written("planks.png"), PackageFile("textures/props/planks.png"));
}

TEST_P(ObjExport, TwoMaterialsLoadAsTwoSections) {
    // The first 14 characters are "mtllib box.mtl", so only the library's name changes. The added
    // line puts a third triangle under a second material.
    WriteText("models/two.obj", std::string(CRATE_OBJ).replace(0, 14, "mtllib two.mtl") +
                                    "usemtl metal\nf 2/2/1 3/3/1 4/4/1\n");
    // The pictures differ only in their ending, so both materials lead to the game material
    // "materials/props/crate". They must still stay two sections.
    WriteText("models/two.mtl", "newmtl wood\nmap_Kd crate.png\nnewmtl metal\nmap_Kd crate.tga\n");
    WriteText("models/crate.png", "picture");
    WriteText("models/crate.tga", "picture");
    Cmd_ExecuteString("convertobj models/two.obj materials/props", 0);
    ASSERT_EQ(m_system.Warnings(), std::vector<std::string>{});
    const qelRefCountPtr<qelStaticMesh> mesh =
        g_pRenderResources->LoadStaticMesh("models/two.staticmesh", RBU_STATIC, false);
    ASSERT_TRUE(mesh.IsValid());
    ASSERT_EQ(mesh->m_sections.Length(), 2u);
    // Six vertices for the two wood triangles and three for the metal one. Corners 2/2/1 and 3/3/1
    // occur under both materials but are not shared between sections.
    EXPECT_EQ(mesh->m_vertexCount, 9);
    for (uint32 s = 0; s < 2; s++) {
        EXPECT_STREQ(mesh->m_sections[s].material->GetName(), "materials/props/crate");
    }
    EXPECT_EQ(mesh->m_sections[0].indexCount, 6);
    EXPECT_EQ(mesh->m_sections[1].indexCount, 3);
    // The second section's triangle is its own three vertices after the first's six.
    EXPECT_EQ(mesh->m_indices[uint32(mesh->m_sections[1].firstIndex)], 6);
    // Vertex 6 is the metal triangle's first corner, 2/2/1, at position (1, 0, 0). One OBJ unit
    // becomes 256 mesh units.
    EXPECT_EQ(mesh->m_vertices[6].xyz[0], 256.0f);
}

TEST_P(ObjExport, PosesTheDemoFigure) {
    // Both the mesh and the animation used for it come from the package; this test writes neither.
    Cmd_ExecuteString("exportanimobj models/figure.skinnedmesh", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    const qelRefCountPtr<qelSkinnedMesh> figure = g_pRenderResources->LoadSkinnedMesh("models/figure.skinnedmesh", false);
    ASSERT_TRUE(figure.IsValid());
    const std::string obj = Written("figure.obj");
    // The buffer's size in bytes over the bytes per vertex gives the vertex count, and the export
    // must write one "v" line for each.
    const size_t vertices = figure->m_pVertexBuffer->m_dwSize / figure->m_pVertexBuffer->m_dwStride;
    EXPECT_EQ(LinesStartingWith(obj, "v ").size(), vertices);
    EXPECT_EQ(LinesStartingWith(obj, "mtllib "), std::vector<std::string>{"mtllib figure.mtl"});
    // The newline after the name makes the match exact: a numbered name such as "skin@1" would not
    // satisfy it.
    EXPECT_NE(Written("figure.mtl").find("newmtl materials/figure/skin\n"), std::string::npos);
    // Posed, the figure stands about 78 units tall with its feet near the
    // ground; unposed, every box would sit at the origin in its node's space.
    float lowest = 1e9f;
    float highest = -1e9f;
    for (const qelVec3& p : Positions(obj)) {
        lowest = std::min(lowest, p.z);
        highest = std::max(highest, p.z);
    }
    // Heights here are in OBJ units with z up. The bounds allow the feet to be 2.56 mesh units
    // below the ground or 12.8 above it.
    EXPECT_GT(lowest, -0.01f);
    EXPECT_LT(lowest, 0.05f);
    // 78 units are about 0.30 in the text; 0.25 is 64 units, which leaves some room without
    // letting a collapsed figure pass.
    EXPECT_GT(highest, 0.25f);
}

// The corners of a loaded mesh's sections, each with its section's material.
struct meshCorner_t {
    qelVec3 position;
    // As loaded, so v is 1 - v of the file.
    float u, v;
    // Empty when the section has no valid material.
    std::string material;
};

// Follows the indices and lists each triangle corner in drawing order, section by section. Two
// meshes that split or number their vertices differently still give equal lists if they draw the
// same triangles in the same order.
std::vector<meshCorner_t> Corners(const qelStaticMesh& mesh) {
    std::vector<meshCorner_t> corners;
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        for (int32 i = 0; i < section.indexCount; i++) {
            // A section's firstIndex counts into the shared index array, and the values there are
            // vertex numbers in the whole mesh, so no per-section offset is added.
            const qelMeshFormat::staticVertex_t& v = mesh.m_vertices[mesh.m_indices[uint32(section.firstIndex + i)]];
            corners.push_back({qelVec3(v.xyz[0], v.xyz[1], v.xyz[2]), v.st[0], v.st[1],
                               section.material.IsValid() ? section.material->GetName() : ""});
        }
    }
    return corners;
}

// The files an export wrote, moved under the base path where "convertobj"
// reads them.
void MoveUnderBase(const std::filesystem::path& work, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        // A rename takes the file out of the working folder, so anything a test wants from it
        // through Written must be read first. It replaces a file of the same name, which lets
        // several exports go to one folder, and it needs both folders on the same file system.
        std::filesystem::rename(entry.path(), folder / entry.path().filename());
    }
}

// A mesh named with a blank: the export's "mtllib" line names the library
// whole, and "convertobj" reads it back as that one library.
TEST_P(ObjExport, AnExportNamedWithABlankConvertsBack) {
    qelMeshDescription mesh;
    mesh.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(256, 0, 0, 1, 0), Vertex(0, 256, 0, 0, 1)};
    mesh.sections = {{"materials/props/crate", {0, 1, 2}}};
    WriteMesh(mesh, "models/my crate.staticmesh");
    // The quotes keep the name with its blank as one word; without them the command would see two
    // and print its usage.
    Cmd_ExecuteString("exportobj \"models/my crate.staticmesh\"", 0);
    EXPECT_EQ(m_system.All(), "exportobj: wrote my crate.obj and my crate.mtl\n");
    // The library's name stands without quotes and runs to the end of the line.
    EXPECT_EQ(Written("my crate.obj").rfind("mtllib my crate.mtl\n", 0), 0u);
    MoveUnderBase(m_work.Path(), m_baseDir.Path() / "again");
    m_system.Forget();
    Cmd_ExecuteString("convertobj \"again/my crate.obj\" materials/props", 0);
    // The comparison is with everything printed, so a warning about a library called "my" would
    // fail here.
    EXPECT_EQ(m_system.All(), "convertobj: wrote " + m_baseDir.File("again/my crate.staticmesh") + "\n");
    const qelRefCountPtr<qelStaticMesh> again =
        g_pRenderResources->LoadStaticMesh("again/my crate.staticmesh", RBU_STATIC, false);
    ASSERT_TRUE(again.IsValid());
    ASSERT_EQ(again->m_sections.Length(), 1u);
    EXPECT_STREQ(again->m_sections[0].name.c_str(), "materials/props/crate");
    EXPECT_EQ(again->m_indices.Length(), 3u);
}

// Exported and imported again, a mesh draws as before: every corner in the
// same place with the same texture coordinate and material. The crate comes
// from the game's package; the figure is posed, so its corners are compared
// with the OBJ that holds the pose, its texture coordinates with the
// skinned mesh as loaded.
TEST_P(ObjExport, ExportedMeshesImportBackToTheSameCornersAndMaterials) {
    // Loaded before the export and held by the reference, so there is an original to compare with.
    const qelRefCountPtr<qelStaticMesh> crate =
        g_pRenderResources->LoadStaticMesh("models/props/crate.staticmesh", RBU_STATIC, false);
    ASSERT_TRUE(crate.IsValid());
    Cmd_ExecuteString("exportobj models/props/crate.staticmesh", 0);
    MoveUnderBase(m_work.Path(), m_baseDir.Path() / "again");
    Cmd_ExecuteString("convertobj again/crate.obj materials/props", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    const qelRefCountPtr<qelStaticMesh> again =
        g_pRenderResources->LoadStaticMesh("again/crate.staticmesh", RBU_STATIC, false);
    ASSERT_TRUE(again.IsValid());
    const std::vector<meshCorner_t> before = Corners(*crate);
    const std::vector<meshCorner_t> after = Corners(*again);
    // The lists are indexed together below, so the sizes must match first; the next check rules
    // out two empty lists, which would pass without comparing anything.
    ASSERT_EQ(after.size(), before.size());
    ASSERT_FALSE(before.empty());
    for (size_t i = 0; i < before.size(); i++) {
        SCOPED_TRACE(i);
        // Six decimals round by at most 0.0000005, which becomes about 0.00013 after multiplying
        // by 256, well within the tolerance.
        for (int axis = 0; axis < 3; axis++) EXPECT_NEAR(after[i].position[axis], before[i].position[axis], 1e-3f);
        // Six decimals in the text.
        EXPECT_NEAR(after[i].u, before[i].u, 1e-5f);
        EXPECT_NEAR(after[i].v, before[i].v, 1e-5f);
        // The exported MTL's picture is planks.png, yet the section must come back under the
        // material's name and not the picture's.
        EXPECT_EQ(after[i].material, "materials/props/crate");
        EXPECT_EQ(after[i].material, before[i].material);
    }

    m_system.Forget();
    Cmd_ExecuteString("exportanimobj models/figure.skinnedmesh", 0);
    // Read now, because the move below takes the file out of the working folder.
    const std::string obj = Written("figure.obj");
    MoveUnderBase(m_work.Path(), m_baseDir.Path() / "again");
    Cmd_ExecuteString("convertobj again/figure.obj materials/figure", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    const qelRefCountPtr<qelStaticMesh> figure =
        g_pRenderResources->LoadStaticMesh("again/figure.staticmesh", RBU_STATIC, false);
    ASSERT_TRUE(figure.IsValid());
    // The OBJ's corners: every "f" corner repeats its vertex number.
    std::vector<int> objCorners;
    for (const std::string& line : LinesStartingWith(obj, "f ")) {
        int a = 0, b = 0, c = 0;
        // "%*d" reads a number without storing it and is not counted, so a triangle gives 3, one
        // vertex number per corner.
        ASSERT_EQ(std::sscanf(line.c_str(), "f %d/%*d/%*d %d/%*d/%*d %d/%*d/%*d", &a, &b, &c), 3) << line;
        // OBJ numbers vertices from 1 and the vectors here from 0.
        objCorners.insert(objCorners.end(), {a - 1, b - 1, c - 1});
    }
    const std::vector<qelVec3> positions = Positions(obj);
    const qelRefCountPtr<qelSkinnedMesh> skinned = g_pRenderResources->LoadSkinnedMesh("models/figure.skinnedmesh", false);
    ASSERT_TRUE(skinned.IsValid());
    // A plain pointer; the skinned reference above keeps the buffer alive while it is used.
    qelRHIBuffer* buffer = skinned->m_pVertexBuffer.Get();
    buffer->Bind();
    // The mapped vertices can be read only until the Unmap at the end, so every comparison with
    // them stands before it.
    const auto* loaded = static_cast<const skinnedVertex_t*>(buffer->AllocateAndMap(RBA_READWRITE, false));
    ASSERT_NE(loaded, nullptr);
    const std::vector<meshCorner_t> posed = Corners(*figure);
    ASSERT_EQ(posed.size(), objCorners.size());
    for (size_t i = 0; i < posed.size(); i++) {
        SCOPED_TRACE(i);
        // One number serves both lists, because the export writes the vertices in the order of the
        // buffer.
        const size_t vertex = size_t(objCorners[i]);
        ASSERT_LT(vertex, positions.size());
        // The text holds posed positions in OBJ units, while the converted mesh is back in mesh
        // units.
        for (int axis = 0; axis < 3; axis++) EXPECT_NEAR(posed[i].position[axis], positions[vertex][axis] * 256.0f, 1e-3f);
        EXPECT_NEAR(posed[i].u, loaded[vertex].st[0], 1e-5f);
        // Both values have been through a loader and are 1 - v of their files, so they are
        // compared directly.
        EXPECT_NEAR(posed[i].v, loaded[vertex].st[1], 1e-5f);
        EXPECT_EQ(posed[i].material, "materials/figure/skin");
    }
    buffer->Unmap();
    buffer->Unbind();
}

// Each section of a loaded mesh: the name its file gives it and its corners.
struct namedSection_t {
    std::string name;
    std::vector<meshCorner_t> corners;
};

// Uses the name stored with the section and not the material's. For a material that does not
// exist, the material's name would be the default one's and would hide which name the file gave.
std::vector<namedSection_t> Sections(const qelStaticMesh& mesh) {
    std::vector<namedSection_t> sections;
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        namedSection_t named{section.name.c_str(), {}};
        for (int32 i = 0; i < section.indexCount; i++) {
            const qelMeshFormat::staticVertex_t& v = mesh.m_vertices[mesh.m_indices[uint32(section.firstIndex + i)]];
            // The material is left empty because these comparisons go by the section's name.
            named.corners.push_back({qelVec3(v.xyz[0], v.xyz[1], v.xyz[2]), v.st[0], v.st[1], ""});
        }
        sections.push_back(named);
    }
    return sections;
}

// Two materials on one texture give two sections of one name; materials
// that do not exist load as the default one. Exported and converted back,
// each mesh has the same sections, by name, with the same corners: none
// doubled, none renamed after the default material.
TEST_P(ObjExport, SectionsSharingANameOrLackingAMaterialComeBackAsTheyWere) {
    WriteText("models/shared.obj", std::string(CRATE_OBJ).replace(0, 14, "mtllib shared.mtl") +
                                       "usemtl metal\nf 2/2/1 3/3/1 4/4/1\n");
    // Both materials use crate.png, so the conversion gives both sections the name
    // "materials/props/crate".
    WriteText("models/shared.mtl", "newmtl wood\nmap_Kd crate.png\nnewmtl metal\nmap_Kd crate.png\n");
    WriteText("models/crate.png", "picture");
    Cmd_ExecuteString("convertobj models/shared.obj materials/props", 0);
    qelMeshDescription missing;
    missing.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(256, 0, 0, 1, 0), Vertex(0, 256, 0, 0, 1),
                        Vertex(256, 256, 0, 1, 1)};
    // The three sections share vertices 0 to 3 and differ in their triangles, so corners that came
    // back under the wrong section would show.
    missing.sections = {{"materials/t/a", {0, 1, 2}}, {"materials/t/b", {1, 3, 2}}, {"materials/t/c", {0, 3, 2}}};
    WriteMesh(missing, "models/missing.staticmesh");
    ASSERT_EQ(m_system.Warnings(), std::vector<std::string>{});

    const struct {
        const char* name;
        const char* materialPath;
        // The names expected in section order, both before the export and after the conversion.
        std::vector<std::string> sections;
    } cases[] = {
        {"shared", "materials/props", {"materials/props/crate", "materials/props/crate"}},
        {"missing", "materials/t", {"materials/t/a", "materials/t/b", "materials/t/c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mesh = std::string("models/") + c.name + ".staticmesh";
        const qelRefCountPtr<qelStaticMesh> before = g_pRenderResources->LoadStaticMesh(mesh.c_str(), RBU_STATIC, false);
        ASSERT_TRUE(before.IsValid());
        ClearWork();
        Cmd_ExecuteString(("exportobj " + mesh).c_str(), 0);
        MoveUnderBase(m_work.Path(), m_baseDir.Path() / "again");
        // Drops what loading and exporting printed, so the check below is about the conversion's
        // warnings alone.
        m_system.Forget();
        Cmd_ExecuteString((std::string("convertobj again/") + c.name + ".obj " + c.materialPath).c_str(), 0);
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
        const qelRefCountPtr<qelStaticMesh> after = g_pRenderResources->LoadStaticMesh(
            (std::string("again/") + c.name + ".staticmesh").c_str(), RBU_STATIC, false);
        ASSERT_TRUE(after.IsValid());
        const std::vector<namedSection_t> was = Sections(*before);
        const std::vector<namedSection_t> is = Sections(*after);
        // Both counts are compared with the expected list and not just with each other, so a
        // section doubled or merged on both sides would still be noticed.
        ASSERT_EQ(was.size(), c.sections.size());
        ASSERT_EQ(is.size(), c.sections.size());
        for (size_t s = 0; s < c.sections.size(); s++) {
            SCOPED_TRACE(s);
            EXPECT_EQ(was[s].name, c.sections[s]);
            EXPECT_EQ(is[s].name, c.sections[s]);
            ASSERT_EQ(is[s].corners.size(), was[s].corners.size());
            EXPECT_FALSE(was[s].corners.empty());
            for (size_t i = 0; i < was[s].corners.size(); i++) {
                for (int axis = 0; axis < 3; axis++) {
                    // Exact equality is possible here: the coordinates are 0 or 256, written as
                    // 0.000000 or 1.000000, and the texture coordinates are 0 or 1, so the text
                    // loses nothing.
                    EXPECT_EQ(is[s].corners[i].position[axis], was[s].corners[i].position[axis]) << i;
                }
                EXPECT_EQ(is[s].corners[i].u, was[s].corners[i].u) << i;
                EXPECT_EQ(is[s].corners[i].v, was[s].corners[i].v) << i;
            }
        }
    }
}

// The test window's size, but no window to present.
class WindowlessSystem : public RecordingSystem {
public:
    // W and H are also the size read back below, so the text is laid out for the same frame that
    // is examined.
    void GetWindowSize(int32& width, int32& height) override {
        width = W;
        height = H;
    }
};

TEST_P(ObjExport, ProgressLineIsYellowTextAtTheTopLeft) {
    auto readTopDown = [] {
        std::vector<uint8> pixels(size_t(W) * H * 4);
        // glReadPixels delivers the bottom row first, and the rows are left that way; the lookup
        // below turns them round. With four bytes per pixel a row needs no padding under the
        // default pack alignment of 4.
        qglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    qelObjProgress progress;
    {
        // Without a window nothing is presented: the frame stays to be read.
        WindowlessSystem windowless;
        progress.Show(true, "Writing %s", "models/box.staticmesh");
    }
    const std::vector<uint8> pixels = readTopDown();
    // The edges start at the opposite extremes, so the first yellow pixel sets them. If there is
    // none, left stays at W and the checks fail.
    int yellow = 0, dark = 0, left = W, top = H, bottom = -1;
    for (int row = 0; row < H; row++) {
        for (int x = 0; x < W; x++) {
            // Row 0 is the top of the screen and the last row of the buffer: screen row 8 is read
            // from buffer row H - 9.
            const uint8* p = &pixels[(size_t(H - 1 - row) * W + x) * 4];
            // Yellow means strong red and green with little blue; the margins leave room for
            // blended glyph edges.
            if (p[0] > 200 && p[1] > 200 && p[2] < 60) {
                yellow++;
                left = std::min(left, x);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            } else if (row >= 8 && row < 24 && x >= 8 && x < 160 && p[0] < 60 && p[1] < 60) {
                // Counted only within rows 8 to 23 and columns 8 to 159, where the text is
                // expected, so a dark frame elsewhere does not add to it.
                dark++;
            }
        }
    }
    EXPECT_GT(yellow, 50);
    EXPECT_GE(left, 8);
    // The text starts at 8; a few pixels more are allowed because a glyph may leave the first
    // columns of its cell empty.
    EXPECT_LE(left, 12);
    EXPECT_GE(top, 8);
    EXPECT_LT(bottom, 8 + 24) << "one line of text";
    // Solid yellow blocks would pass the checks above but leave hardly any dark pixels between
    // them.
    EXPECT_GT(dark, yellow / 4) << "glyph shapes, not filled cells";
}

}  // namespace objExportTest
