// The build's tools on a full filesystem, as on a modder's full disk: a
// tmpfs of 64 KiB mounted in a mount namespace of the test's own
// (`unshare -rm`), the old outputs written first and the rest filled. A
// write there fails at write() or, for what stdio still holds, only at the
// flush or the close: each tool must say the system's reason, keep the old
// output whole and leave nothing new behind. Where the namespace or the
// mount is refused, the tool runs under a file-size limit of nothing
// instead (support/fullDisk.h), which fails the same writes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "support/buildPaths.h"
#include "support/fullDisk.h"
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
        text.replace(at, std::strlen(mark), by);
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
    // In the namespace: the mount (or, refused, the limit), the old files,
    // the filler written until the system takes no more, the tool, and what
    // it left. The tool's messages go through a pipe, which the limit spares.
    std::ostringstream script;
    script << "way=$1\n"
           << "if [ $way = tmpfs ] && ! mount -t tmpfs -o size=64k tmpfs " << full << " 2>/dev/null; then way=limit; fi\n"
           << "echo $way > " << dir.File("way.txt") << "\n"
           << "for kept in " << c.kept << "; do mkdir -p \"$(dirname " << full << "/$kept)\"; printf '" << KEPT
           << "' > " << full << "/$kept; done\n"
           << "if [ $way = tmpfs ]; then cat /dev/zero > " << full << "/filler 2>/dev/null; else : > " << full
           << "/filler; fi\n"
           << "{ (if [ $way = limit ]; then trap '' XFSZ; ulimit -f 0; fi; exec " << c.tool << " "
           << inFolders(c.arguments) << ") 2>&1 >/dev/null; echo $? >&3; } 3>" << dir.File("status.txt")
           << " | cat > " << dir.File("stderr.txt") << "\n"
           << "for kept in " << c.kept << "; do cat " << full << "/$kept; echo; done > " << dir.File("kept.txt") << "\n"
           << "cd " << full << " && find . -type f | sort > " << dir.File("files.txt") << "\n";
    dir.Write("script.sh", script.str());
    const std::string command = "unshare -rm sh " + dir.File("script.sh") + " tmpfs 2>" + dir.File("unshare.txt");
    const int status = std::system(command.c_str());
    if (!fs::exists(dir.File("status.txt"))) {
        const std::string refused = dir.Read("unshare.txt");
        ASSERT_TRUE(fulldisk::NamespaceRefused(status, refused)) << "status " << status << ": " << refused;
        std::printf("%s\n", fulldisk::LimitNote(refused.substr(0, refused.find('\n'))).c_str());
        ASSERT_EQ(std::system(("sh " + dir.File("script.sh") + " limit").c_str()), 0);
    }
    const std::string reason = std::strerror(dir.Read("way.txt") == "limit\n" ? EFBIG : ENOSPC);
    EXPECT_EQ(dir.Read("status.txt"), "1\n");
    EXPECT_EQ(dir.Read("stderr.txt"), Replaced(inFolders(c.message), "No space left on device", reason));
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

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

// Where user namespaces are refused (a container's unshare says so), the
// full-disk cases here still try their faults, under the file-size limit,
// and pass rather than skip; each says how it was tried.
TEST(FullDiskWithoutNamespaces, TheCasesRunUnderAFileSizeLimitAndPass) {
    TempDir dir;
    dir.Write("bin/unshare", "#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n");
    fs::permissions(dir.File("bin/unshare"), fs::perms::owner_all);
    const std::string command = "env -u QEL_TEST_RESULTS_DIR CI=true PATH=" + dir.File("bin") + ":\"$PATH\" " +
                                fulldisk::ThisProgram() +
                                " '--gtest_filter=Tools/FullDisk.*:*ObjImport.AFullDisk*:*ObjExport.AFullDisk*' >" +
                                dir.File("output.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = dir.Read("output.txt");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(Count(output, "[  SKIPPED ]"), 0u) << output;
    const size_t passed = Count(output, "[       OK ] ");
    EXPECT_GE(passed, std::size(CASES) + 2) << output;
    EXPECT_EQ(Count(output, "full disk as a file-size limit: the kernel refuses user namespaces (unshare: unshare "
                            "failed: Operation not permitted)\n"),
              passed)
        << output;
}

}  // namespace fullDiskTest
