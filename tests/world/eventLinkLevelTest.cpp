// Event links in levels made by the map tool: marks a link sets in another
// level's actors (and damaged level files), and a whole level where a puppet
// walks into a tagged region, the link fires a scripted target and an
// animated actor's frame action hurts its neighbour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/blockArchive.h"
#include "game/levelData/mapRecords.h"
#include "world/eventLinkSupport.h"

using namespace linktest;

namespace eventLinkLevelTest {

constexpr int32 OTHER_MAP = 31;
constexpr const char* OTHER_FILE = "levels/other.map";

// One room; player starts of TIDs 3, 12, 12 and 5000 (a TID far above the count).
constexpr const char* OTHER_LEVEL =
    "point a 0 0 0\npoint b 100 0 0\npoint c 100 100 0\npoint d 0 100 0\n"
    "regionset room {\n}\nrectangle room a b c d\n"
    "actor 100 { origin 50 50 0 tid 3 }\nactor 100 { origin 50 50 0 tid 12 }\n"
    "actor 100 { origin 50 50 0 tid 12 }\nactor 100 { origin 50 50 0 tid 5000 }\n";

// The map tool's output for the description.
std::string MakeMap(const TempDir& dir, const std::string& description) {
    dir.Write("level.txt", description);
    const std::string command = std::string(QEL_MAP_TOOL) + " " + dir.File("level.txt") + " " + dir.File("level.map") + " " +
                                QEL_DATA_DIR + " " + QEL_MADE_DATA_DIR + " > " + dir.File("notes.txt") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.Read("notes.txt");
    return dir.Read("level.map");
}

std::string BytesOf(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The file with its actors block (block 5) rebuilt: the second actor's
// header list holds the given records of the given size.
std::string WithSecondActorHeader(const std::string& bytes, int32 recordSize, int32 records) {
    std::string copy = bytes;
    qelBlockArchive file(copy.data(), static_cast<int32>(copy.size()));
    qelBlockArchive rebuilt(qelBlockArchive::NEW);
    for (int32 block = 0; block < file.GetBlockCount(); block++) {
        if (block != 5) {
            rebuilt.AddBlockFrom(file, block);
            continue;
        }
        qelBlockArchive actors;
        file.GetArchive(block, actors);
        qelBlockArchive nested(qelBlockArchive::NEW);
        for (int32 i = 0; i < actors.GetBlockCount(); i++) {
            if (i != 1) {
                nested.AddBlockFrom(actors, i);
                continue;
            }
            uint8 record[64] = {};
            qelChunkArchive header;
            for (int32 r = 0; r < records; r++) header.AddChunk(record, recordSize);
            qelBlockArchive actor(qelBlockArchive::NEW);
            actor.AddChunkList(header);
            nested.AddArchive(actor);
        }
        rebuilt.AddArchive(nested);
    }
    return BytesOf(rebuilt);
}

class OtherLevelTest : public EventLinkTest {
protected:
    void SetUp() override {
        EventLinkTest::SetUp();
        m_other = MakeMap(m_tool, OTHER_LEVEL);
        m_baseDir.Write(OTHER_FILE, m_other);
        AddMapEntry(OTHER_FILE, OTHER_MAP);
    }
    static bool Marked(int32 index) { return g_pSaveManager->ActorMarked(OTHER_MAP, index); }

    TempDir m_tool;
    std::string m_other;
};

TEST_F(OtherLevelTest, FindsTheFirstActorWithTheTidWhateverItsSize) {
    EXPECT_EQ(qelEventLinkComponent::FindActorInLevel(3, OTHER_MAP), 0);
    EXPECT_EQ(qelEventLinkComponent::FindActorInLevel(12, OTHER_MAP), 1);
    EXPECT_EQ(qelEventLinkComponent::FindActorInLevel(5000, OTHER_MAP), 3);
    EXPECT_EQ(qelEventLinkComponent::FindActorInLevel(99, OTHER_MAP), -1);
    EXPECT_EQ(qelEventLinkComponent::FindActorInLevel(12, -1), -1);
    EXPECT_EQ(qelEventLinkComponent::FindActorInLevel(12, 77), -1) << "no map entry";
    EXPECT_TRUE(m_levelSystem.Warnings().empty());
}

// Types 1 and 4 mark the other level's actor, any other type unmarks it;
// nothing is delivered here, and the link is used up.
TEST_F(OtherLevelTest, FiringMarksOrUnmarksTheActorThereAndSendsNothingHere) {
    Receiver(12);
    const std::string level = std::to_string(OTHER_MAP);
    struct row_t {
        const char* type;
        bool marked;
    };
    for (const row_t& row : {row_t{"1", true}, row_t{"7", false}, row_t{"4", true}, row_t{"0", false}}) {
        qelEventLinkComponent* link = Link({{"triggerType", row.type}, {"targetTID", "12"}, {"effectLevel", level}});
        link->PreTrigger(nullptr);
        EXPECT_EQ(Marked(1), row.marked) << "type " << row.type;
        EXPECT_TRUE(link->Flags() & LF_USED);
    }
    EXPECT_TRUE(m_log.empty());
    EXPECT_FALSE(Marked(2));
    EXPECT_TRUE(Developer("qelEventLinkComponent::PreTrigger: Marking actor 12 in level 31\n"));

    qelEventLinkComponent* missing = Link({{"triggerType", "1"}, {"targetTID", "99"}, {"effectLevel", level}});
    missing->PreTrigger(nullptr);
    EXPECT_EQ(m_levelSystem.Warnings(),
              std::vector<std::string>{
                  "qelEventLinkComponent::PreTrigger: Actor with TID (99) in level ID (31) not found\n"});

    // A cinema starts from any level; without a name the link acts here.
    qelEventLinkComponent* cinema = Link({{"triggerType", "255"}, {"targetString", "far.cin"}, {"effectLevel", level}});
    cinema->PreTrigger(nullptr);
    EXPECT_EQ(m_log, Log{"StartCinema far.cin"});
}

struct damage_t {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    const char* error;  // what the warning names
};

void PrintTo(const damage_t& row, std::ostream* os) { *os << row.name; }

class DamagedOtherLevel : public OtherLevelTest, public testing::WithParamInterface<damage_t> {};

// A damaged file answers -1: a clear warning, no read outside the file.
TEST_P(DamagedOtherLevel, AnswersNotFoundWithAWarning) {
    m_baseDir.Write(OTHER_FILE, GetParam().damage(m_other));
    Receiver(12);
    qelEventLinkComponent* link =
        Link({{"triggerType", "1"}, {"targetTID", "12"}, {"effectLevel", std::to_string(OTHER_MAP)}});
    link->PreTrigger(nullptr);
    const std::vector<std::string> warnings = m_levelSystem.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("qelEventLinkComponent::FindActorInLevel: levels/other.map: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(GetParam().error), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[1], "qelEventLinkComponent::PreTrigger: Actor with TID (12) in level ID (31) not found\n");
    EXPECT_FALSE(Marked(1));
    EXPECT_TRUE(m_log.empty());
}

const damage_t DAMAGES[] = {
    {"cut in half", [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }, ""},
    {"not a map", [](const std::string&) { return std::string("this is no map file at all"); }, ""},
    {"short actor header", [](const std::string& bytes) { return WithSecondActorHeader(bytes, 20, 1); }, "actor 1"},
    {"two actor headers", [](const std::string& bytes) { return WithSecondActorHeader(bytes, 48, 2); }, "actor 1"},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedOtherLevel, testing::ValuesIn(DAMAGES));

TEST_F(OtherLevelTest, AMissingFileAnswersNotFound) {
    AddMapEntry("levels/absent.map", 32);
    EXPECT_EQ(qelEventLinkComponent::FindActorInLevel(12, 32), -1);
    EXPECT_EQ(m_levelSystem.Warnings(),
              std::vector<std::string>{"qelEventLinkComponent::FindActorInLevel: cannot read levels/absent.map\n"});
}

}  // namespace eventLinkLevelTest