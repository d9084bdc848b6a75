// The export's OBJ and MTL put in place as one, on real files: when the
// second cannot be placed, the first is as it was before (its old file, or
// none), and nothing else is left beside them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/tempDir.h"
#include "tools/obj/objPlacement.h"

namespace objPlacementTest {

namespace fs = std::filesystem;

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct placementCase_t {
    const char* name;
    bool oldFirst;      // an old a.mtl is there
    bool secondFolder;  // a folder stands where b.obj goes
    int32 reason;
    int32 failed;
    const char* first;   // a.mtl afterwards, "" for none
    const char* second;  // b.obj afterwards, "" for none or a folder
    std::vector<std::string> left;
};

void PrintTo(const placementCase_t& c, std::ostream* os) { *os << c.name; }

class ObjPlacement : public testing::TestWithParam<placementCase_t> {};

TEST_P(ObjPlacement, TheFirstIsTakenBackWhenTheSecondFails) {
    const placementCase_t& c = GetParam();
    TempDir dir;
    if (c.oldFirst) dir.Write("a.mtl", "old mtl");
    if (c.secondFolder) fs::create_directory(dir.File("b.obj"));
    const std::string temporaries[2] = {dir.Write("a.mtl.tmp", "new mtl"), dir.Write("b.obj.tmp", "new obj")};
    const std::string paths[2] = {dir.File("a.mtl"), dir.File("b.obj")};
    const char* const from[2] = {temporaries[0].c_str(), temporaries[1].c_str()};
    const char* const to[2] = {paths[0].c_str(), paths[1].c_str()};
    const objPlacement_t placed = Obj_PlaceTogether(from, to);
    EXPECT_EQ(placed.reason, c.reason);
    EXPECT_EQ(placed.failed, c.failed);
    EXPECT_EQ(dir.Read("a.mtl"), c.first);
    EXPECT_EQ(dir.Read("b.obj"), c.second);
    EXPECT_EQ(Names(dir), c.left);
}

const placementCase_t CASES[] = {
    {"both placed, the old first replaced", true, false, 0, -1, "new mtl", "new obj", {"a.mtl", "b.obj"}},
    {"both placed, none before", false, false, 0, -1, "new mtl", "new obj", {"a.mtl", "b.obj"}},
    {"second refused, the old first back", true, true, EISDIR, 1, "old mtl", "", {"a.mtl", "b.obj"}},
    {"second refused, no first before", false, true, EISDIR, 1, "", "", {"b.obj"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ObjPlacement, testing::ValuesIn(CASES));

}  // namespace objPlacementTest
