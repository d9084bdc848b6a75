// Paths from placement dictionaries: the indexed TIDs, lazy resolution of
// points that spawn late, the ends of the list, saves, and the walk rule.

#include "modes/modesTestSupport.h"

using namespace modestest;

namespace pathComponentTest {

// Points are made before or after the path's owner as each test needs. SetUp starts an empty
// script and does not call the base SetUp.
class PathTest : public ModesTest {
protected:
    void SetUp() override { StartScripts("void main(void) {}"); }

    qelActor* PathActor(const qelDict& placement) {
        qelActor* actor = MakeActor({&qelPathComponent::s_runtimeClass}, &placement);
        Spawn(actor);
        return actor;
    }
    static qelPathComponent* Path(qelActor* actor) {
        return static_cast<qelPathComponent*>(actor->FindComponent(&qelPathComponent::s_runtimeClass));
    }
    // Only the TID ties a point to a path. It is set on an actor without components that this
    // helper does not spawn, and the lookup still finds it.
    static qelActor* Point(int32 tid) {
        qelActor* actor = MakeActor({});
        actor->TID = tid;
        return actor;
    }
};

// The expected walk includes the starting point 0, so seven entries stand for six steps.
struct WalkCase {
    const char* name;
    int32 count;
    uint8 type;
    std::vector<int32> expected;
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

// With three points, type 0 goes 0, 1, 2 and then back through 1 to 0, while type 1 jumps from 2
// to 0. Two points cannot tell the types apart, and a single point is its own successor.
const WalkCase WALK_CASES[] = {
    {"two points turning back", 2, 0, {0, 1, 0, 1, 0, 1}},
    {"two points in a loop", 2, 1, {0, 1, 0, 1, 0, 1}},
    {"three points turning back", 3, 0, {0, 1, 2, 1, 0, 1, 2}},
    {"three points in a loop", 3, 1, {0, 1, 2, 0, 1, 2, 0}},
    {"an unknown type turns back", 3, 7, {0, 1, 2, 1, 0, 1, 2}},
    {"one point", 1, 0, {0, 0, 0}},
};

class PathWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(PathWalk, FollowsThePointsInOrder) {
    const WalkCase& c = GetParam();
    std::vector<int32> walked = {0};
    int32 point = 0;
    // NextPathPoint has to turn this variable round itself: from point 1 of three the walk goes on
    // to 2 the first time and back to 0 the second, with the same count and type.
    int32 direction = 1;
    while (walked.size() < c.expected.size()) {
        point = qelPathComponent::NextPathPoint(point, direction, c.count, c.type);
        walked.push_back(point);
    }
    EXPECT_EQ(walked, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathWalk, testing::ValuesIn(WALK_CASES));

TEST_F(PathTest, AMissingKeyEndsTheListAndPointsResolveWhenFirstNeeded) {
    qelDict placement;
    placement.Set("path_1", "11");
    // With path_2 absent, reading stops after path_1, so the count is 1 and TID 13 never becomes a
    // point.
    placement.Set("path_3", "13");
    qelActor* actor = PathActor(placement);
    ASSERT_EQ(Path(actor)->PointCount(), 1);
    EXPECT_EQ(Path(actor)->PointTID(0), 11);
    // ResolvedPoint reports the reference as it stands and starts no lookup; GetPathPoint below
    // does the lookup and keeps the result.
    EXPECT_EQ(Path(actor)->ResolvedPoint(0), nullptr);

    qelActor* late = Point(11);
    EXPECT_EQ(Path(actor)->GetPathPoint(0), late) << "spawned after the path's owner";
    EXPECT_EQ(late->refCount, 1) << "the path holds it";
    EXPECT_EQ(Path(actor)->GetPathPoint(1), nullptr) << "index = count";
    EXPECT_EQ(Path(actor)->GetPathPoint(-1), nullptr) << "before the first point";
    // An index out of range is answered with null and no warning, unlike a TID that no actor
    // carries.
    EXPECT_TRUE(m_system.Warnings().empty());
}

TEST_F(PathTest, AnEmptyPathAndAnUnknownTIDAnswerNull) {
    qelActor* empty = PathActor(qelDict());
    EXPECT_EQ(Path(empty)->PointCount(), 0);
    EXPECT_EQ(Path(empty)->GetPathPoint(0), nullptr);

    qelDict placement;
    placement.Set("path_1", "404");
    placement.Set("type", "3");
    qelActor* actor = PathActor(placement);
    EXPECT_EQ(m_system.Warnings().size(), 1u) << "the unknown type";
    // The warning about the type came while spawning. It is dropped here so that the count below
    // covers the lookup alone.
    m_system.Forget();
    EXPECT_EQ(Path(actor)->GetPathPoint(0), nullptr);
    const std::vector<std::string> warnings = m_system.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no actor carries TID 404"), std::string::npos) << warnings[0];
}

TEST_F(PathTest, AfterALoadTheEntriesResolveAgainAndTheSaveRoundTrips) {
    // The points are made before the owner, which puts them at list places 0 and 1 and the owner
    // at 2. The checks after the load find the actors by these places.
    Point(21);
    qelActor* second = Point(22);
    qelDict placement;
    placement.Set("path_1", "21");
    placement.Set("path_2", "22");
    placement.Set("type", "1");
    qelActor* actor = PathActor(placement);
    // Everything is resolved before saving. The restored path gives the same bytes while still
    // unresolved, which shows that references are no part of the save.
    Path(actor)->ResolvePath();
    EXPECT_EQ(Path(actor)->ResolvedPoint(1), second);
    const std::string saved = ComponentBytes(actor, qelPathComponent::s_runtimeClass);
    SaveAndLoad();
    qelActor* restored = ListedActor(2);
    ASSERT_NE(Path(restored), nullptr);
    EXPECT_EQ(ComponentBytes(restored, qelPathComponent::s_runtimeClass), saved) << "the same bytes again";
    ASSERT_EQ(Path(restored)->PointCount(), 2);
    EXPECT_EQ(Path(restored)->Type(), 1);
    EXPECT_EQ(Path(restored)->ResolvedPoint(0), nullptr) << "no references come from a save";
    EXPECT_EQ(Path(restored)->GetPathPoint(0), ListedActor(0));
    EXPECT_EQ(Path(restored)->GetPathPoint(1), ListedActor(1));
    EXPECT_EQ(ListedActor(1)->TID, 22);
}

TEST_F(PathTest, TheEditorArrowsRunFromTheOwnerThroughThePointsAndBackToTheFirst) {
    qelActor* a = Point(31);
    a->vOrigin = qelVec3(100, 0, 0);
    qelActor* b = Point(33);
    b->vOrigin = qelVec3(100, 100, 0);
    qelDict placement;
    placement.Set("path_1", "31");
    placement.Set("path_2", "32");  // no actor carries it: skipped
    placement.Set("path_3", "33");
    qelActor* actor = PathActor(placement);
    actor->vOrigin = qelVec3(0, 0, 50);
    qelArray<qelPathComponent::arrow_t> arrows(16);
    Path(actor)->CollectArrows(arrows);
    ASSERT_EQ(arrows.Length(), 3u);
    // Two points found give three arrows: owner to 31, 31 to 33, and 33 back to 31. The owner is
    // never returned to, and the missing 32 leaves no gap because 31 joins straight to 33.
    const qelVec3 expected[3][2] = {{{0, 0, 50}, {100, 0, 0}}, {{100, 0, 0}, {100, 100, 0}}, {{100, 100, 0}, {100, 0, 0}}};
    for (uint32 i = 0; i < 3; i++) {
        EXPECT_EQ(arrows[i].start, expected[i][0]) << i;
        EXPECT_EQ(arrows[i].end, expected[i][1]) << i;
        // The arrow leaving the owner is yellow and those between points are blue.
        const qelColor4b color = i == 0 ? qelColor4b{255, 255, 0, 255} : qelColor4b{0, 160, 255, 255};
        EXPECT_EQ(std::memcmp(&arrows[i].color, &color, sizeof(color)), 0) << i;
    }
}

}  // namespace pathComponentTest
