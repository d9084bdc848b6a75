// Area-node trees: the leaf rule, the split and the pool use of both kinds of
// tree, where links land, and that emptying or dropping a pool leaves no
// link in a ring.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "game/world/areaNode.h"

namespace areaNodeTest {

// Builds area-node trees over boxes of known size and checks their shape, then files links in them
// and follows the rings. A node whose box has a half-diagonal within the budget stays a leaf; a
// larger one splits at the middle of its longest side until the depth limit. A link goes down from
// the root to the deepest node whose split it does not clear, and sits in that node's ring. A pool
// has to be allocated before BuildNode, and nodes must exist before a link can be held.
enum treeKind_t { REGIONS, ACTORS };

struct TreeCase {
    const char* name;
    treeKind_t kind;
    qelBBox box;
    uint32 nodesUsed;
    // 0, 1 and 2 stand for x, y and z; -1 marks a leaf.
    int32 rootAxis;
    // Read only for a root with children, since the shape test returns early on a leaf.
    float rootSplit;
    int32 upperIndex;  // -1 without children
    int32 lowerIndex;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

qelBBox FlatBox(float minX, float minY, float maxX, float maxY) {
    return qelBBox(qelVec3(minX, minY, 0.0f), qelVec3(maxX, maxY, 0.0f));
}

void Allocate(qelAreaNodeTree& tree, treeKind_t kind) {
    if (kind == REGIONS) {
        tree.AllocateForRegions();
    } else {
        tree.AllocateForActors();
    }
}

const TreeCase TREE_CASES[] = {
    // Half-diagonal 495: at most the region budget of 512.
    {"RegionBox700IsOneLeaf", REGIONS, FlatBox(0, 0, 700, 700), 1, -1, 0.0f, -1, -1},
    // Half-diagonal 583: split on the longer x, halves of 390.
    {"RegionBox1000x600SplitsOnX", REGIONS, FlatBox(-200, 100, 800, 700), 3, 0, 300.0f, 1, 2},
    {"ActorBox1000x600IsOneLeaf", ACTORS, FlatBox(-200, 100, 800, 700), 1, -1, 0.0f, -1, -1},
    // Every node splits down to the depth limit: 2^9 - 1 and 2^10 - 1 nodes,
    // the upper subtree first. A square is not longer in x: it splits on y.
    {"RegionSquare100000UsesDepth8", REGIONS, FlatBox(0, 0, 100000, 100000), 511, 1, 50000.0f, 1, 256},
    {"ActorSquare100000UsesDepth9", ACTORS, FlatBox(0, 0, 100000, 100000), 1023, 1, 50000.0f, 1, 512},
};

class AreaTreeShape : public testing::TestWithParam<TreeCase> {};

TEST_P(AreaTreeShape, BuildsTheCasesNodes) {
    const TreeCase& c = GetParam();
    // The tree is constructed with the region limits for both kinds, so the budget of 1024 checked
    // below for actors must come from the allocation.
    qelAreaNodeTree tree(qelAreaNodeTree::REGION_DEPTH, qelAreaNodeTree::REGION_BUDGET);
    Allocate(tree, c.kind);
    EXPECT_EQ(tree.m_dwBudget, c.kind == REGIONS ? 512u : 1024u);
    qelAreaNode* root = tree.BuildNode(0, c.box, false);
    ASSERT_EQ(root, tree.Root());
    EXPECT_EQ(tree.m_dwNodesUsed, c.nodesUsed);
    EXPECT_EQ(root->m_index, 0);
    EXPECT_EQ(root->m_axis, c.rootAxis);
    // A negative index selects the leaf checks. The split and the plane are not compared for a
    // leaf.
    if (c.upperIndex < 0) {
        EXPECT_EQ(root->m_pUpper, nullptr);
        EXPECT_EQ(root->m_pLower, nullptr);
        return;
    }
    const int32 axis = c.rootAxis;
    qelVec3 normal;
    // The plane faces the positive direction of the split axis, so the upper child is the side
    // with the greater coordinates.
    normal[axis] = 1.0f;
    EXPECT_EQ(root->m_split, c.rootSplit);
    EXPECT_EQ(root->m_plane.normal, normal);
    EXPECT_EQ(root->m_plane.d, c.rootSplit);
    ASSERT_NE(root->m_pUpper, nullptr);
    ASSERT_NE(root->m_pLower, nullptr);
    EXPECT_EQ(root->m_pUpper->m_index, c.upperIndex);
    EXPECT_EQ(root->m_pLower->m_index, c.lowerIndex);
    // The two children meet exactly at the split and together cover the box along that axis, with
    // neither a gap nor an overlap.
    EXPECT_EQ(root->m_pUpper->m_bounds.min[axis], c.rootSplit);
    EXPECT_EQ(root->m_pUpper->m_bounds.max[axis], c.box.max[axis]);
    EXPECT_EQ(root->m_pLower->m_bounds.min[axis], c.box.min[axis]);
    EXPECT_EQ(root->m_pLower->m_bounds.max[axis], c.rootSplit);
}

INSTANTIATE_TEST_SUITE_P(Cases, AreaTreeShape, testing::ValuesIn(TREE_CASES),
                         [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

TEST(AreaTree, TallBoxesSplitOnYAndTheThreeDimensionalFlagSplitsZ) {
    qelAreaNodeTree tree(qelAreaNodeTree::REGION_DEPTH, qelAreaNodeTree::REGION_BUDGET);
    tree.AllocateForRegions();
    qelAreaNode* root = tree.BuildNode(0, FlatBox(0, 0, 600, 1000), false);
    EXPECT_EQ(root->m_axis, 1);
    EXPECT_EQ(root->m_split, 500.0f);

    // Reset gives up the nodes but keeps the pool, so the next BuildNode needs no new allocation.
    tree.Reset();
    EXPECT_EQ(tree.Root(), nullptr);
    // Flat it would be a leaf (half-diagonal 424); in 3D the tall z counts.
    root = tree.BuildNode(0, qelBBox(qelVec3(0, 0, 0), qelVec3(600, 600, 2000)), true);
    // With z counted the half-diagonal is about 1086, over the budget of 512, and z is the longest
    // side.
    EXPECT_EQ(root->m_axis, 2);
    EXPECT_EQ(root->m_split, 1000.0f);
    EXPECT_EQ(root->m_plane.normal, qelVec3(0.0f, 0.0f, 1.0f));
}

// Gives each test a tree of three nodes: the root at index 0, the half above x 500 at 1 and the
// half below at 2. Each half is 500 by 600 with a half-diagonal of about 390, so neither splits
// again.
class AreaLinks : public testing::Test {
protected:
    void SetUp() override {
        m_tree.AllocateForRegions();
        m_root = m_tree.BuildNode(0, FlatBox(0, 0, 1000, 600), false);  // split x = 500
    }

    qelAreaNodeTree m_tree{qelAreaNodeTree::REGION_DEPTH, qelAreaNodeTree::REGION_BUDGET};
    qelAreaNode* m_root = nullptr;
};

TEST_F(AreaLinks, LandInTheDeepestNodeWhoseSplitTheyStraddle) {
    struct Placement {
        float minX, maxX;
        int32 nodeIndex;
    };
    const Placement placements[] = {
        {400, 600, 0},  // straddles the root's split
        {500, 600, 0},  // touching the split counts as straddling
        {400, 500, 0},
        {501, 700, 1},  // upper half
        {100, 499, 2},  // lower half
    };
    for (const Placement& p : placements) {
        // The link lives for one pass of the loop and leaves its ring when destroyed, so the next
        // one finds no older link in front of it.
        qelAreaLink link;
        link.Link(m_tree, FlatBox(p.minX, 10, p.maxX, 20));
        ASSERT_NE(link.m_pNode, nullptr);
        EXPECT_EQ(link.m_pNode->m_index, p.nodeIndex) << p.minX << ".." << p.maxX;
        EXPECT_EQ(link.m_pNode->First(), &link);
    }
    EXPECT_EQ(m_root->CountLinks(), 0) << "links leave their ring when they go";
}

TEST_F(AreaLinks, ASecondLinkLandsAtTheHeadAndRelinkingMoves) {
    int owners[2];
    qelAreaLink first(&owners[0]);
    qelAreaLink second(&owners[1]);
    first.Link(m_tree, FlatBox(400, 0, 600, 10));
    second.Link(m_tree, FlatBox(450, 0, 550, 10));
    EXPECT_EQ(m_root->First(), &second);
    EXPECT_EQ(second.m_pNext, &first);
    // The ring closes on the node itself: End() is the stop mark after the oldest link, not a link
    // to be read.
    EXPECT_EQ(first.m_pNext, m_root->End());
    EXPECT_EQ(m_root->CountLinks(), 2);

    // No Unlink comes first. Link takes the link out of its old ring before filing it in the upper
    // half, or the root would still count 2.
    first.Link(m_tree, FlatBox(700, 0, 800, 10));
    EXPECT_EQ(m_root->CountLinks(), 1);
    EXPECT_EQ(m_root->m_pUpper->First(), &first);
    EXPECT_EQ(first.m_pOwner, &owners[0]);
}

TEST_F(AreaLinks, ResetFreeAndASecondAllocateLeaveEveryLinkToItself) {
    const std::function<void(qelAreaNodeTree&)> operations[] = {
        [](qelAreaNodeTree& tree) { tree.Reset(); },
        [](qelAreaNodeTree& tree) { tree.Free(); },
        [](qelAreaNodeTree& tree) { tree.AllocateForRegions(); },
        [](qelAreaNodeTree& tree) { tree.AllocateForActors(); },
    };
    for (const auto& operation : operations) {
        // Each pass allocates and builds anew, because the operation before may have freed the
        // pool or left it with the actor budget. m_root is not refreshed by this, so the loop does
        // not read it.
        m_tree.AllocateForRegions();
        m_tree.BuildNode(0, FlatBox(0, 0, 1000, 600), false);
        std::vector<qelAreaLink> links(6);
        for (size_t i = 0; i < links.size(); i++) {
            // The boxes start at 100, 250, 400, 550, 700 and 850. The one from 400 to 500 touches
            // the split and stays in the root, two go to the lower half and three to the upper, so
            // the operation has three rings to empty.
            const float x = 100.0f + 150.0f * static_cast<float>(i);
            links[i].Link(m_tree, FlatBox(x, 0, x + 100, 10));
        }
        operation(m_tree);
        for (const qelAreaLink& link : links) {
            EXPECT_FALSE(link.IsLinked());
            // An unlinked link points to itself. A pointer left into a dropped node would be
            // followed when the link is destroyed or filed again.
            EXPECT_EQ(link.m_pPrev, &link);
            EXPECT_EQ(link.m_pNode, nullptr);
        }
    }
    m_tree.Free();
    EXPECT_EQ(m_tree.Root(), nullptr);
    qelAreaLink link;
    link.Link(m_tree, FlatBox(0, 0, 10, 10));
    EXPECT_FALSE(link.IsLinked()) << "a tree without nodes holds nothing";
}

TEST(AreaLink, CopiesAreInNoRingAndALinkLeavesItsRingWhenItGoes) {
    qelAreaNodeTree tree(qelAreaNodeTree::REGION_DEPTH, qelAreaNodeTree::REGION_BUDGET);
    tree.AllocateForRegions();
    qelAreaNode* root = tree.BuildNode(0, FlatBox(0, 0, 100, 100), false);
    int owner = 0;
    qelAreaLink kept(&owner);
    kept.Link(tree, FlatBox(0, 0, 10, 10));
    {
        qelAreaLink gone(&owner);
        gone.Link(tree, FlatBox(0, 0, 10, 10));
        // The copy takes neither the place in the ring nor the owner. Copied neighbour pointers
        // would lead into a ring that does not point back.
        const qelAreaLink copy(gone);
        EXPECT_FALSE(copy.IsLinked());
        EXPECT_EQ(copy.m_pOwner, nullptr);
        EXPECT_EQ(root->CountLinks(), 2);
    }
    EXPECT_EQ(root->CountLinks(), 1);
    qelAreaLink assigned(&owner);
    assigned.Link(tree, FlatBox(0, 0, 10, 10));
    // Assignment takes the target out of the ring it was in and does not file it beside the
    // source, so the count falls back to 1.
    assigned = kept;
    EXPECT_FALSE(assigned.IsLinked());
    EXPECT_EQ(root->First(), &kept);
    EXPECT_EQ(root->CountLinks(), 1);
}

// The link array a walk reads: the ring's links newest first, kept in step
// through filings, relinks to the head, a link going and the ring emptying.
TEST(AreaLink, TheLinkArrayFollowsTheRing) {
    qelAreaNodeTree tree(qelAreaNodeTree::REGION_DEPTH, qelAreaNodeTree::REGION_BUDGET);
    tree.AllocateForRegions();
    qelAreaNode* root = tree.BuildNode(0, FlatBox(0, 0, 100, 100), false);
    int owners[4] = {};
    std::vector<qelAreaLink> links;
    // Room for four keeps the vector from growing, which could replace the links by copies, and a
    // copy loses its owner.
    links.reserve(4);
    for (int& owner : owners) links.emplace_back(&owner);
    auto expect = [&](std::vector<int32> newestFirst, const char* step) {
        std::vector<qelAreaLink*> wanted;
        for (int32 i : newestFirst) wanted.push_back(&links[static_cast<size_t>(i)]);
        qelStack<qelAreaLink*>& array = root->Links();
        // Compares addresses and order, so a stale entry, a missing link and a wrong place in the
        // ring all show up under the step's name.
        EXPECT_EQ(std::vector<qelAreaLink*>(array.Begin(), array.End()), wanted) << step;
    };
    expect({}, "empty");
    for (qelAreaLink& link : links) link.Link(tree, FlatBox(0, 0, 10, 10));
    expect({3, 2, 1, 0}, "filed in turn");
    expect({3, 2, 1, 0}, "read again unchanged");
    // Link 1 moves from third place to first and the others keep their order: 3 2 1 0 becomes 1 3
    // 2 0.
    links[1].Link(tree, FlatBox(0, 0, 10, 10));
    expect({1, 3, 2, 0}, "a relink goes to the head");
    links[2].Unlink();
    expect({1, 3, 0}, "a link taken out");
    // This files into the ring directly, without a walk down the tree, so the caller names both
    // the ring and its node. The link was taken out just before.
    links[2].LinkAtTail(root->m_objects, root);
    expect({1, 3, 0, 2}, "filed at the tail");
    root->UnlinkAll();
    expect({}, "emptied");
}

}  // namespace areaNodeTest
