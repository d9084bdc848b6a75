// The build's tools on a full filesystem, as on a modder's full disk: a
// tmpfs of 64 KiB mounted in a mount namespace of the test's own
// (`unshare -rm`), the old outputs written first and the rest filled. A
// write there fails at write() or, for what stdio still holds, only at the
// flush or the close: each tool must say the system's reason, keep the old
// output whole and leave nothing new behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include "support/buildPaths.h"
#include "support/tempDir.h"

namespace fullDiskTest {

namespace fs = std::filesystem;

const char* const BOX_MESH = "staticmesh\nsection m/a\nbox 0 0 0 1 1 1\n";
const char* const RECIPE = "tone 440 0.1\n";
const char* const REGION = "point a 0 0 0\npoint b 100 0 0\npoint c 0 100 0\nregionset s {\n}\ntriangle s a b c\n";
const char* const ANIMATION = "nodes 1\nanim 0 2 15\n";
const char* const FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const KEPT = "the old file";

struct fullDiskCase_t {
    const char* name;
    const char* tool;
    const char* input;      // written to in.txt in the test's folder, {h}
    std::string arguments;  // {f} stands for the full folder
    std::string message;    // the whole error output, {f} likewise
    // The old outputs in the full folder, each holding KEPT.
    std::string kept = "kept.out";
};

void PrintTo(const fullDiskCase_t& c, std::ostream* os) { *os << c.name; }

std::string Replaced(std::string text, const char* mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
        text.replace(at, 3, by);
    }
    return text;
}

class FullDisk : public testing::TestWithParam<fullDiskCase_t> {};

TEST_P(FullDisk, SaysTheReasonAndKeepsTheOldOutput) {
    const fullDiskCase_t& c = GetParam();
    TempDir dir;
    dir.Write("in.txt", c.input);
    dir.Write("src/a/file.txt", "packed");
    fs::create_directory(dir.File("full"));
    const std::string full = dir.File("full");
    const auto inFolders = [&](const std::string& text) {
        return Replaced(Replaced(text, "{h}", dir.Path().string()), "{f}", full);
    };
    // Inside the namespace: the mount, the old files, the filler written
    // until the system takes no more, the tool, and what it left.
    std::ostringstream script;
    script << "mount -t tmpfs -o size=64k tmpfs " << full << " 2>" << dir.File("refused.txt") << " || exit 77\n"
           << "for kept in " << c.kept << "; do mkdir -p \"$(dirname " << full << "/$kept)\"; printf '" << KEPT
           << "' > " << full << "/$kept; done\n"
           << "cat /dev/zero > " << full << "/filler 2>/dev/null\n"
           << c.tool << " " << inFolders(c.arguments) << " >/dev/null 2>" << dir.File("stderr.txt") << "; echo $? > "
           << dir.File("status.txt") << "\n"
           << "for kept in " << c.kept << "; do cat " << full << "/$kept; echo; done > " << dir.File("kept.txt") << "\n"
           << "cd " << full << " && find . -type f | sort > " << dir.File("files.txt") << "\n";
    dir.Write("script.sh", script.str());
    const std::string command = "unshare -rm sh " + dir.File("script.sh") + " 2>" + dir.File("unshare.txt");
    const int status = std::system(command.c_str());
    if (!fs::exists(dir.File("status.txt"))) {
        GTEST_SKIP() << "no tmpfs in a namespace of the test's own (status " << status << "): "
                     << dir.Read("unshare.txt") << dir.Read("refused.txt");
    }
    EXPECT_EQ(dir.Read("status.txt"), "1\n");
    EXPECT_EQ(dir.Read("stderr.txt"), inFolders(c.message));
    std::string kept;
    std::string files;
    std::istringstream names(c.kept);
    for (std::string name; names >> name;) kept += std::string(KEPT) + "\n";
    EXPECT_EQ(dir.Read("kept.txt"), kept) << "the old outputs stay whole";
    std::istringstream listed(dir.Read("files.txt"));
    std::string left;
    for (std::string name; listed >> name;) {
        if (name != "./filler" && c.kept.find(name.substr(2)) == std::string::npos) left += name + " ";
    }
    EXPECT_EQ(left, "") << "nothing new and no temporary";
    EXPECT_EQ(dir.Read("in.txt"), c.input);
}

const fullDiskCase_t CASES[] = {
    {"qelmesh", QEL_MESH_TOOL, BOX_MESH, "{h}/in.txt {f}/kept.out",
     "qelmesh: cannot write {f}/kept.out: No space left on device; it is left as it was\n"},
    {"qelanim", QEL_ANIM_TOOL, ANIMATION, "{h}/in.txt {f}/kept.out",
     "qelanim: cannot write {f}/kept.out: No space left on device; it is left as it was\n"},
    {"qelwav recipe", QEL_WAV_TOOL, RECIPE, "{h}/in.txt {f}/kept.out",
     "qelwav: cannot write {f}/kept.out: No space left on device; {f}/kept.out is left as it was\n"},
    {"qelwav tone", QEL_WAV_TOOL, "", "{f}/kept.out tone 440 0.1",
     "qelwav: cannot write {f}/kept.out: No space left on device; {f}/kept.out is left as it was\n"},
    {"qelpak", QEL_PAK_TOOL, "", "{f}/kept.out {h}/src",
     "qelpak: cannot write {f}/kept.out: No space left on device; it stays as it is\n"},
    {"qelmap", QEL_MAP_TOOL, REGION, "{h}/in.txt {f}/kept.out",
     "qelmap: cannot write {f}/kept.out: No space left on device; it stays as it is\n"},
    {"qeltexture", QEL_TEXTURE_TOOL, "", "{f}/kept.out 4 4 flat 10 20 30",
     "qeltexture: cannot write {f}/kept.out: No space left on device\n"},
    {"qeltexture bmp", QEL_TEXTURE_TOOL, "", "{f}/kept.bmp 4 4 flat 10 20 30",
     "qeltexture: cannot write {f}/kept.bmp: No space left on device\n", "kept.bmp"},
    {"qelnoise", QEL_NOISE_TOOL, "", "{f}/kept.out 4 1",
     "qelnoise: cannot write {f}/kept.out: No space left on device\n"},
    {"qelsmaa", QEL_SMAA_TOOL, "", "{f}/kept.out search",
     "qelsmaa: cannot write {f}/kept.out: No space left on device\n"},
    // The pair stays together: neither the new atlas nor the new description.
    {"qelfontmaker", QEL_FONT_TOOL, "", std::string(FACE) + " 8 k {f}",
     "qelfontmaker: cannot write {f}/fonts/k.tga: No space left on device; nothing is written\n",
     "fonts/k.tga fonts/k.qfont"},
};

INSTANTIATE_TEST_SUITE_P(Tools, FullDisk, testing::ValuesIn(CASES));

}  // namespace fullDiskTest
