// The packer run as a modder runs it, with its output inside a folder it
// packs: an earlier package there is never packed into the next, and an
// output that is one of the files to pack is refused, the file kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/buildPaths.h"
#include "support/tempDir.h"
#include "support/toolProgram.h"

namespace packToolTest {

namespace fs = std::filesystem;

TEST(PackTool, APackageInsideItsFolderIsLeftOutSoASecondRunGivesTheSameBytes) {
    TempDir dir;
    dir.Write("d/a.txt", "first");
    dir.Write("d/sub/b.txt", "second");
    ASSERT_EQ(RunToolProgram(QEL_PAK_TOOL, dir, dir.File("d/p.qpf") + " " + dir.File("d")), 0)
        << dir.Read("stderr.txt");
    const std::string first = dir.Read("d/p.qpf");
    ASSERT_FALSE(first.empty());
    // Spelt another way, the output is still the file the walk finds.
    ASSERT_EQ(RunToolProgram(QEL_PAK_TOOL, dir, dir.File("d/sub/../p.qpf") + " " + dir.File("d")), 0)
        << dir.Read("stderr.txt");
    EXPECT_EQ(dir.Read("d/p.qpf"), first);
    EXPECT_EQ(dir.Read("stderr.txt"), "");
}

TEST(PackTool, AnOutputThatIsAFileToPackIsRefusedAndTheFileKept) {
    TempDir dir;
    dir.Write("src/a/file.txt", "packed");
    dir.Write("src/b.txt", "also packed");
    EXPECT_EQ(RunToolProgram(QEL_PAK_TOOL, dir, dir.File("src/a/file.txt") + " " + dir.File("src")), 1);
    EXPECT_EQ(dir.Read("stderr.txt"), "qelpak: cannot write " + dir.File("src/a/file.txt") +
                                          ": it is one of the files to pack; it stays as it is\n");
    EXPECT_EQ(dir.Read("src/a/file.txt"), "packed");
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.Path() / "src")) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2u) << "no temporary is left beside them";
}

}  // namespace packToolTest
