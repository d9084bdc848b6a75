// The build's tools as programs on temporary folders, as a modder runs them:
// an output each must refuse (the input itself, however it is spelt, a
// read-only file, a folder) and a fault each must name, with every file
// left as it was and no temporary behind.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "support/buildPaths.h"
#include "support/fullDisk.h"
#include "support/tempDir.h"
#include "support/toolProgram.h"
#include "support/writerTemporaries.h"
#include "system/outputFile.h"

namespace toolOutputTest {

namespace fs = std::filesystem;

// A mesh of one box: 24 vertices, more than 512 bytes written.
const char* const BOX_MESH = "staticmesh\nsection m/a\nbox 0 0 0 1 1 1\n";
const char* const ONE_VERTEX_MESH = "staticmesh\nsection m/a\nvertex 0 0 0 0 0 0 0 1\ntri 0 1 2\n";
const char* const RECIPE = "tone 440 0.1\n";
const char* const REGION = "point a 0 0 0\npoint b 100 0 0\npoint c 0 100 0\nregionset s {\n}\ntriangle s a b c\n";
const char* const ANIMATION = "nodes 1\nanim 0 2 15\n";
const char* const KEPT = "the old file";

struct toolCase_t {
    const char* name;
    const char* tool;
    const char* input;      // written to in.txt
    std::string arguments;  // "{d}" stands for the folder
    std::string message;    // the whole error output, "{d}" likewise
    bool readOnlyKept = false;
    // Ahead of the tool on its shell line: a write limit of 512 bytes with
    // its signal ignored makes a longer write fail as a full disk would.
    const char* shellPrefix = "";
};

void PrintTo(const toolCase_t& c, std::ostream* os) { *os << c.name; }

std::string InFolder(std::string text, const TempDir& dir) {
    for (size_t at = text.find("{d}"); at != std::string::npos; at = text.find("{d}", at)) {
        text.replace(at, 3, dir.Path().string());
    }
    return text;
}

// Every file below the folder whose name ends in one of the temporaries' endings.
std::string Temporaries(const TempDir& dir) {
    std::string found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        for (const char* ending : {".tmp", ".part", ".build"}) {
            if (name.size() > std::string(ending).size() && name.ends_with(ending)) found += name + " ";
        }
    }
    return found;
}

class ToolOutput : public testing::TestWithParam<toolCase_t> {};

TEST_P(ToolOutput, IsRefusedWithTheReasonAndEveryFileStays) {
    const toolCase_t& c = GetParam();
    TempDir dir;
    dir.Write("in.txt", c.input);
    dir.Write("kept.out", KEPT);
    dir.Write("src/a/file.txt", "packed");
    fs::create_directory(dir.File("folder"));
    fs::create_symlink(dir.File("in.txt"), dir.File("alias.txt"));
    ASSERT_EQ(mkfifo(dir.File("fifo.out").c_str(), 0644), 0);
    if (c.readOnlyKept) fs::permissions(dir.File("kept.out"), fs::perms(0444));
    const fs::perms keptMode = fs::status(dir.File("kept.out")).permissions();

    const std::string tool = std::string(c.shellPrefix) + c.tool;
    EXPECT_EQ(RunToolProgram(tool.c_str(), dir, InFolder(c.arguments, dir)), 1);
    EXPECT_EQ(dir.Read("stderr.txt"), InFolder(c.message, dir));
    EXPECT_EQ(dir.Read("in.txt"), c.input);
    EXPECT_EQ(dir.Read("kept.out"), KEPT);
    EXPECT_EQ(fs::status(dir.File("kept.out")).permissions(), keptMode);
    EXPECT_TRUE(fs::is_symlink(dir.File("alias.txt")));
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo.out"))) << "a FIFO is never replaced by a file";
    EXPECT_EQ(Temporaries(dir), "");
}

const toolCase_t OUTPUT_CASES[] = {
    // The input given as the output.
    {"map description as its own output", QEL_MAP_TOOL, REGION, "{d}/in.txt {d}/in.txt",
     "qelmap: cannot write {d}/in.txt: it is the description; it stays as it is\n"},
    {"map description through a link", QEL_MAP_TOOL, REGION, "{d}/in.txt {d}/alias.txt",
     "qelmap: cannot write {d}/alias.txt: it is the description; it stays as it is\n"},
    {"mesh description as its own output", QEL_MESH_TOOL, BOX_MESH, "{d}/in.txt {d}/./in.txt",
     "qelmesh: cannot write {d}/./in.txt: it is the description; it is left as it was\n"},
    {"wav recipe as its own output", QEL_WAV_TOOL, RECIPE, "{d}/in.txt {d}/alias.txt",
     "qelwav: cannot write {d}/alias.txt: it is the recipe; {d}/alias.txt is left as it was\n"},
    {"anim description as its own output", QEL_ANIM_TOOL, ANIMATION, "{d}/in.txt {d}/in.txt",
     "qelanim: cannot write {d}/in.txt: it is the description; it is left as it was\n"},
    // A read-only output, refused even for root.
    {"read-only mesh", QEL_MESH_TOOL, BOX_MESH, "{d}/in.txt {d}/kept.out",
     "qelmesh: cannot write {d}/kept.out: Permission denied; it is left as it was\n", true},
    {"read-only recipe's wav", QEL_WAV_TOOL, RECIPE, "{d}/in.txt {d}/kept.out",
     "qelwav: cannot write {d}/kept.out: Permission denied; {d}/kept.out is left as it was\n", true},
    {"read-only tone", QEL_WAV_TOOL, "", "{d}/kept.out tone 440 0.1",
     "qelwav: cannot write {d}/kept.out: Permission denied; {d}/kept.out is left as it was\n", true},
    {"read-only package", QEL_PAK_TOOL, "", "{d}/kept.out {d}/src",
     "qelpak: cannot write {d}/kept.out: Permission denied; it stays as it is\n", true},
    {"read-only animation", QEL_ANIM_TOOL, ANIMATION, "{d}/in.txt {d}/kept.out",
     "qelanim: cannot write {d}/kept.out: Permission denied; it is left as it was\n", true},
    // A FIFO (or a device, or a socket) as the output: refused with the
    // reason before anything is read, and left a FIFO.
    {"tone onto a FIFO", QEL_WAV_TOOL, "", "{d}/fifo.out tone 440 0.1",
     "qelwav: cannot write {d}/fifo.out: Not a regular file; {d}/fifo.out is left as it was\n"},
    {"recipe's wav onto a FIFO", QEL_WAV_TOOL, RECIPE, "{d}/in.txt {d}/fifo.out",
     "qelwav: cannot write {d}/fifo.out: Not a regular file; {d}/fifo.out is left as it was\n"},
    {"package onto a FIFO", QEL_PAK_TOOL, "", "{d}/fifo.out {d}/src",
     "qelpak: cannot write {d}/fifo.out: Not a regular file; it stays as it is\n"},
    {"mesh onto a FIFO", QEL_MESH_TOOL, BOX_MESH, "{d}/in.txt {d}/fifo.out",
     "qelmesh: cannot write {d}/fifo.out: Not a regular file; it is left as it was\n"},
    {"animation onto a FIFO", QEL_ANIM_TOOL, ANIMATION, "{d}/in.txt {d}/fifo.out",
     "qelanim: cannot write {d}/fifo.out: Not a regular file; it is left as it was\n"},
    {"noise onto a FIFO", QEL_NOISE_TOOL, "", "{d}/fifo.out 64 1",
     "qelnoise: cannot write {d}/fifo.out: Not a regular file\n"},
    // A folder as the package: refused before anything is read, no "src.tmp".
    {"package over its own folder", QEL_PAK_TOOL, "", "{d}/src {d}/src/a",
     "qelpak: cannot write {d}/src: Is a directory; it stays as it is\n"},
    // A write that fails (the file size limit standing for a full disk)
    // keeps the old mesh.
    {"mesh on a full disk", QEL_MESH_TOOL, BOX_MESH, "{d}/in.txt {d}/kept.out",
     "qelmesh: cannot write {d}/kept.out: File too large; it is left as it was\n", false,
     "trap '' XFSZ; ulimit -f 1; "},
};

INSTANTIATE_TEST_SUITE_P(Refused, ToolOutput, testing::ValuesIn(OUTPUT_CASES));

// Each fault named, the file left as it was.
const toolCase_t FAULT_CASES[] = {
    {"mesh triangle past its vertices", QEL_MESH_TOOL, ONE_VERTEX_MESH, "{d}/in.txt {d}/kept.out",
     "qelmesh: {d}/in.txt: section m/a: triangle 1 names vertex 1, but the description gives 1 vertex; "
     "{d}/kept.out is left as it was\n"},
    {"mesh description that is a folder", QEL_MESH_TOOL, "", "{d}/folder {d}/kept.out",
     "qelmesh: {d}/folder is a folder, not a description\n"},
    {"mesh into a missing folder", QEL_MESH_TOOL, BOX_MESH, "{d}/in.txt {d}/absent/out.mesh",
     "qelmesh: cannot write {d}/absent/out.mesh: No such file or directory; it is left as it was\n"},
    {"wav recipe that is a folder", QEL_WAV_TOOL, "", "{d}/folder {d}/kept.out",
     "qelwav: {d}/folder is a folder, not a recipe; {d}/kept.out is left as it was\n"},
    {"wav recipe that is missing", QEL_WAV_TOOL, "", "{d}/absent.txt {d}/kept.out",
     "qelwav: cannot read {d}/absent.txt: No such file or directory; {d}/kept.out is left as it was\n"},
    {"wav into a missing folder", QEL_WAV_TOOL, "", "{d}/absent/out.wav silence 0.1",
     "qelwav: cannot write {d}/absent/out.wav: No such file or directory; {d}/absent/out.wav is left as it was\n"},
    {"wav rate", QEL_WAV_TOOL, "", "{d}/kept.out tone 440 1 4000000000 1 16",
     "qelwav: rate \"4000000000\" is not a whole number from 1 to 192000; {d}/kept.out is left as it was\n"},
    {"wav channels", QEL_WAV_TOOL, "", "{d}/kept.out silence 1 44100 65535 16",
     "qelwav: channels \"65535\" is not a whole number from 1 to 8; {d}/kept.out is left as it was\n"},
    {"wav bits", QEL_WAV_TOOL, "", "{d}/kept.out silence 1 44100 2 12",
     "qelwav: bits \"12\" is neither 8 nor 16; {d}/kept.out is left as it was\n"},
    {"wav rate not a number", QEL_WAV_TOOL, "", "{d}/kept.out silence 1 44100x 1 16",
     "qelwav: rate \"44100x\" is not a whole number from 1 to 192000; {d}/kept.out is left as it was\n"},
    {"wav shorter than a sample", QEL_WAV_TOOL, "", "{d}/kept.out tone 440 1e-9",
     "qelwav: length 1e-9 s is shorter than one sample at 44100 Hz; {d}/kept.out is left as it was\n"},
    {"wav shorter than a sample at its rate", QEL_WAV_TOOL, "", "{d}/kept.out silence 0.0001 4000 1 8",
     "qelwav: length 0.0001 s is shorter than one sample at 4000 Hz; {d}/kept.out is left as it was\n"},
    {"wav recipe of no sample", QEL_WAV_TOOL, "silence 0\n", "{d}/in.txt {d}/kept.out",
     "qelwav: {d}/in.txt: the recipe makes not one sample; {d}/kept.out is left as it was\n"},
    // Not a recipe "{d}/kept.out" made into a file named "silence".
    {"wav silence without its length", QEL_WAV_TOOL, "", "{d}/kept.out silence",
     "qelwav: silence needs a length in seconds (qelwav {d}/kept.out silence <seconds>); "
     "{d}/kept.out is left as it was\n"},
    {"wav tone without its frequency and length", QEL_WAV_TOOL, "", "{d}/kept.out tone",
     "qelwav: tone needs a frequency and a length in seconds (qelwav {d}/kept.out tone <frequency> <seconds>); "
     "{d}/kept.out is left as it was\n"},
    // Every refusal names the file and the system's reason, and a number is
    // read whole or refused.
    {"anim description that is missing", QEL_ANIM_TOOL, "", "{d}/absent.txt {d}/kept.out",
     "qelanim: cannot read {d}/absent.txt: No such file or directory\n"},
    {"anim description that is a folder", QEL_ANIM_TOOL, "", "{d}/folder {d}/kept.out",
     "qelanim: {d}/folder is a folder, not a description\n"},
    {"noise side with a tail", QEL_NOISE_TOOL, "", "{d}/kept.out 64x 1",
     "qelnoise: side is no power of two in 1..1024: 64x\n"},
    {"noise seed that is no number", QEL_NOISE_TOOL, "", "{d}/kept.out 64 abc",
     "qelnoise: seed is no whole number in 0..4294967295: abc\n"},
    {"noise seed past 32 bits", QEL_NOISE_TOOL, "", "{d}/kept.out 64 4294967296",
     "qelnoise: seed is no whole number in 0..4294967295: 4294967296\n"},
    {"font face that is missing", QEL_FONT_TOOL, "", "{d}/absent.ttf 8 f {d}",
     "qelfontmaker: cannot read the face {d}/absent.ttf: No such file or directory\n"},
    {"font face that is a folder", QEL_FONT_TOOL, "", "{d}/folder 8 f {d}",
     "qelfontmaker: {d}/folder is a folder, not a face\n"},
    {"font face that is no font", QEL_FONT_TOOL, "no font at all\n", "{d}/in.txt 8 f {d}",
     "qelfontmaker: {d}/in.txt is no font FreeType reads\n"},
    {"font pixel size with a tail", QEL_FONT_TOOL, "", "{d}/in.txt 12x f {d}",
     "qelfontmaker: pixel size is not a whole number in 4..256: 12x\n"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ToolOutput, testing::ValuesIn(FAULT_CASES));

// The temporary takes a fresh name beside the output: an input named as the
// old fixed temporaries were, a link, a modder's own file and a folder
// where those went all stay as they were, and the output is written.
struct temporaryCase_t {
    const char* name;
    const char* tool;
    const char* inputName;
    const char* input;
    std::string arguments;  // "{d}" stands for the folder
    const char* output;
};

void PrintTo(const temporaryCase_t& c, std::ostream* os) { *os << c.name; }

class ToolTemporary : public testing::TestWithParam<temporaryCase_t> {};

TEST_P(ToolTemporary, IsNeverAFileThatWasThere) {
    const temporaryCase_t& c = GetParam();
    TempDir dir;
    dir.Write(c.inputName, c.input);
    dir.Write("victim.txt", KEPT);
    fs::create_symlink(dir.File("victim.txt"), dir.File("s2.wav.tmp"));
    dir.Write("out.tmp", KEPT);
    fs::create_directory(dir.File("kept.out.tmp"));

    EXPECT_EQ(RunToolProgram(c.tool, dir, InFolder(c.arguments, dir)), 0);
    EXPECT_EQ(dir.Read("stderr.txt"), "");
    EXPECT_GT(dir.Read(c.output).size(), 0u);
    EXPECT_EQ(dir.Read(c.inputName), c.input);
    EXPECT_EQ(dir.Read("victim.txt"), KEPT);
    EXPECT_TRUE(fs::is_symlink(dir.File("s2.wav.tmp")));
    EXPECT_EQ(dir.Read("out.tmp"), KEPT);
    EXPECT_TRUE(fs::is_directory(dir.File("kept.out.tmp")));
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

const temporaryCase_t TEMPORARY_CASES[] = {
    {"wav recipe named as its output's temporary", QEL_WAV_TOOL, "s.wav.tmp", RECIPE, "{d}/s.wav.tmp {d}/s.wav",
     "s.wav"},
    {"mesh description named as its output's temporary", QEL_MESH_TOOL, "m.tmp", BOX_MESH, "{d}/m.tmp {d}/m", "m"},
    {"anim description named as its output's temporary", QEL_ANIM_TOOL, "a.anim.part", ANIMATION,
     "{d}/a.anim.part {d}/a.anim", "a.anim"},
    {"a link where the wav's temporary went", QEL_WAV_TOOL, "in.txt", "", "{d}/s2.wav tone 440 0.1", "s2.wav"},
    {"the modder's own file where the mesh's temporary went", QEL_MESH_TOOL, "in.txt", BOX_MESH,
     "{d}/in.txt {d}/out", "out"},
    {"a folder where the mesh's temporary went", QEL_MESH_TOOL, "in.txt", BOX_MESH, "{d}/in.txt {d}/kept.out",
     "kept.out"},
};

INSTANTIATE_TEST_SUITE_P(Fresh, ToolTemporary, testing::ValuesIn(TEMPORARY_CASES));

bool StopSignalsBlocked() {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, SIGTERM) == 1 && sigismember(&now, SIGINT) == 1 && sigismember(&now, SIGHUP) == 1;
}

bool s_blockedWhenNoted = false;
int s_noted = 0;

// A tool stopped by a signal takes away the temporaries it was told of: a
// stop that came after the file was made and before the tool was told would
// leave the file behind, so the stop signals wait until it is told.
TEST(ToolTemporaryNoting, StopSignalsWaitUntilTheToolIsToldTheName) {
    TempDir dir;
    s_noted = 0;
    Sys_WatchTemporaries([](const char*) {
        s_blockedWhenNoted = StopSignalsBlocked();
        s_noted++;
    });
    std::string temporary;
    const int32 failure = Sys_MakeTemporary(dir.File("out.map").c_str(), temporary);
    Sys_WatchTemporaries(nullptr);
    ASSERT_EQ(failure, 0);
    unlink(temporary.c_str());
    EXPECT_EQ(s_noted, 1);
    EXPECT_TRUE(s_blockedWhenNoted) << "a stop between the making and the noting ends the tool first";
    EXPECT_FALSE(StopSignalsBlocked()) << "and they come through again after";
}

// The atlas and its description go in place together: a description that
// may not be written is named with the reason, and the old atlas stays
// beside it.
TEST(ToolOutputFont, ARefusedDescriptionKeepsTheOldAtlasToo) {
    TempDir dir;
    dir.Write("fonts/f.tga", KEPT);
    dir.Write("fonts/f.qfont", KEPT);
    fs::permissions(dir.File("fonts/f.qfont"), fs::perms(0444));
    const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    EXPECT_EQ(RunToolProgram(QEL_FONT_TOOL, dir, face + " 8 f " + dir.Path().string()), 1);
    EXPECT_EQ(dir.Read("stderr.txt"),
              "qelfontmaker: cannot write " + dir.File("fonts/f.qfont") + ": Permission denied; nothing is written\n");
    EXPECT_EQ(dir.Read("fonts/f.tga"), KEPT);
    EXPECT_EQ(dir.Read("fonts/f.qfont"), KEPT);
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

// A face lying where the font goes is refused before it is read, however
// the two are spelt, as the other tools refuse their inputs, and stays.
TEST(ToolOutputFont, TheFaceItselfIsNoOutput) {
    TempDir dir;
    const std::string face = ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(face.empty());
    for (const char* name : {"f.tga", "g.qfont"}) {
        SCOPED_TRACE(name);
        dir.Write(std::string("fonts/") + name, face);
        const std::string font = fs::path(name).stem().string();
        EXPECT_EQ(RunToolProgram(QEL_FONT_TOOL, dir, dir.File(std::string("fonts/") + name) + " 8 " + font + " " +
                                                         dir.File("fonts/..")),
                  1);
        EXPECT_EQ(dir.Read("stderr.txt"), "qelfontmaker: cannot write " + dir.File("fonts/../fonts/" + std::string(name)) +
                                              ": it is the face; it is left as it was\n");
        EXPECT_EQ(dir.Read(std::string("fonts/") + name), face);
        EXPECT_EQ(WriterTemporaries(dir.Path()), "");
    }
}

// The description cannot be placed after the atlas is (a file mounted over
// its place: every check passes, and the rename meets a busy mount point):
// the atlas goes back to the old one, so the old pair stays together.
TEST(ToolOutputFont, ADescriptionThatCannotBePlacedTakesTheAtlasBack) {
    RUN_ON_A_FULL_DISK();
    TempDir dir;
    dir.Write("fonts/f.tga", KEPT);
    dir.Write("fonts/f.qfont", KEPT);
    dir.Write("mounted.qfont", "mounted over the description");
    if (mount(dir.File("mounted.qfont").c_str(), dir.File("fonts/f.qfont").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    }
    const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const int status = RunToolProgram(QEL_FONT_TOOL, dir, face + " 8 f " + dir.Path().string());
    umount2(dir.File("fonts/f.qfont").c_str(), MNT_DETACH);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dir.Read("stderr.txt"), "qelfontmaker: cannot write " + dir.File("fonts/f.qfont") +
                                          ": Device or resource busy; nothing is written\n");
    EXPECT_EQ(dir.Read("fonts/f.tga"), KEPT);
    EXPECT_EQ(dir.Read("fonts/f.qfont"), KEPT);
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

// What the rule lets through: a mesh replacing an old one keeps its mode.
TEST(ToolOutputWritten, AReplacedMeshKeepsItsMode) {
    TempDir dir;
    dir.Write("in.txt", BOX_MESH);
    dir.Write("kept.out", KEPT);
    fs::permissions(dir.File("kept.out"), fs::perms(0600));
    ASSERT_EQ(RunToolProgram(QEL_MESH_TOOL, dir, dir.File("in.txt") + " " + dir.File("kept.out")), 0)
        << dir.Read("stderr.txt");
    EXPECT_NE(dir.Read("kept.out"), KEPT);
    EXPECT_EQ(fs::status(dir.File("kept.out")).permissions(), fs::perms(0600));
    EXPECT_EQ(Temporaries(dir), "");
}

}  // namespace toolOutputTest
