// Two files that belong together put in place as one, on real files: when
// the second cannot be placed, the first is as it was before (its old file,
// or none), and nothing else is left beside them; the same where the
// filesystem refuses hard links (FAT and exFAT do), shown here by a child
// process whose link() the kernel refuses.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/refusedSystemCalls.h"
#include "support/tempDir.h"
#include "system/outputPair.h"

namespace outputPairTest {

namespace fs = std::filesystem;

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

constexpr int NO_FILTER = 255;

// Places the pair in a child whose hard links are refused; the result
// comes back in its exit status.
outputPairResult_t PlaceWithoutHardLinks(const char* const from[2], const char* const to[2], bool& filtered) {
    const pid_t child = fork();
    if (child == 0) {
        if (!RefuseSystemCalls({__NR_link, __NR_linkat}, EPERM)) _exit(NO_FILTER);
        const outputPairResult_t placed = Sys_PlaceTogether(from, to);
        _exit(placed.reason * 4 + placed.failed + 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : NO_FILTER;
    filtered = code != NO_FILTER;
    return {code / 4, code % 4 - 1};
}

struct placementCase_t {
    const char* name;
    bool oldFirst;      // an old a.mtl is there, of mode 0640
    bool secondFolder;  // a folder stands where b.obj goes
    int32 reason;
    int32 failed;
    const char* first;   // a.mtl afterwards, "" for none
    const char* second;  // b.obj afterwards, "" for none or a folder
    std::vector<std::string> left;
};

void PrintTo(const placementCase_t& c, std::ostream* os) { *os << c.name; }

class OutputPair : public testing::TestWithParam<std::tuple<placementCase_t, bool>> {};

TEST_P(OutputPair, TheFirstIsTakenBackWhenTheSecondFails) {
    const placementCase_t& c = std::get<0>(GetParam());
    const bool hardLinksRefused = std::get<1>(GetParam());
    TempDir dir;
    if (c.oldFirst) {
        dir.Write("a.mtl", "old mtl");
        fs::permissions(dir.File("a.mtl"), fs::perms(0640));
    }
    if (c.secondFolder) fs::create_directory(dir.File("b.obj"));
    const std::string temporaries[2] = {dir.Write("a.mtl.tmp", "new mtl"), dir.Write("b.obj.tmp", "new obj")};
    const std::string paths[2] = {dir.File("a.mtl"), dir.File("b.obj")};
    const char* const from[2] = {temporaries[0].c_str(), temporaries[1].c_str()};
    const char* const to[2] = {paths[0].c_str(), paths[1].c_str()};
    bool filtered = true;
    const outputPairResult_t placed =
        hardLinksRefused ? PlaceWithoutHardLinks(from, to, filtered) : Sys_PlaceTogether(from, to);
    if (!filtered) GTEST_SKIP() << "the kernel takes no system call filter here";
    EXPECT_EQ(placed.reason, c.reason);
    EXPECT_EQ(placed.failed, c.failed);
    EXPECT_EQ(dir.Read("a.mtl"), c.first);
    EXPECT_EQ(dir.Read("b.obj"), c.second);
    EXPECT_EQ(Names(dir), c.left);
    // The old file's mode goes to the new one, and stays with the old one taken back.
    if (c.oldFirst) {
        EXPECT_EQ(fs::status(dir.File("a.mtl")).permissions(), fs::perms(0640));
    }
}

const placementCase_t CASES[] = {
    {"both placed, the old first replaced", true, false, 0, -1, "new mtl", "new obj", {"a.mtl", "b.obj"}},
    {"both placed, none before", false, false, 0, -1, "new mtl", "new obj", {"a.mtl", "b.obj"}},
    {"second refused, the old first back", true, true, EISDIR, 1, "old mtl", "", {"a.mtl", "b.obj"}},
    {"second refused, no first before", false, true, EISDIR, 1, "", "", {"b.obj"}},
};

std::string CaseName(const testing::TestParamInfo<std::tuple<placementCase_t, bool>>& info) {
    std::string name = std::get<0>(info.param).name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name + (std::get<1>(info.param) ? "_without_hard_links" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputPair, testing::Combine(testing::ValuesIn(CASES), testing::Bool()), CaseName);

}  // namespace outputPairTest
