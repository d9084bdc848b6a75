#pragma once
// Area-node trees: a fixed two-way split of a box of the level into
// half-boxes, each node holding a ring of the objects whose bounds straddle
// its split. The world keeps one over its regions (the region lookup walks
// one path of it) and one that world components link their actors into.
// Nodes come from one pool per build and links are members of the objects,
// so linking, moving and unlinking never allocate.

#include "core/types.h"
#include "framework/stack.h"
#include "math/bounds.h"

class qelAreaNode;
class qelAreaNodeTree;

// One object's place in a tree: a member of one node's ring, or of none
// (then it points to itself).
class qelAreaLink {
public:
    explicit qelAreaLink(void* owner = nullptr) : m_pOwner(owner) {}
    ~qelAreaLink() { Unlink(); }
    // A ring member belongs to the object it sits in: a copy, or the target
    // of an assignment, is in no ring and has no owner until its own object
    // links it again.
    qelAreaLink(const qelAreaLink&) {}
    qelAreaLink& operator=(const qelAreaLink& other) {
        if (this != &other) {
            Unlink();
            m_pOwner = nullptr;
        }
        return *this;
    }

    bool IsLinked() const { return m_pNext != this; }
    // Takes the link out of its ring.
    void Unlink();
    // Puts the link at the head of a ring: right after the ring's head link.
    void LinkAtHead(qelAreaLink& head, qelAreaNode* node);
    // Puts the link at the tail of a ring: right before the ring's head link.
    void LinkAtTail(qelAreaLink& head, qelAreaNode* node) { LinkAtHead(*head.m_pPrev, node); }
    // Relinks into the deepest node of the tree whose split the bounds
    // straddle: from the root, to the upper child while min[axis] > split,
    // to the lower child while split > max[axis]. A tree without nodes
    // leaves the link out of every ring.
    void Link(qelAreaNodeTree& tree, const qelBBox& bounds);

    qelAreaLink* m_pNext = this;
    qelAreaLink* m_pPrev = this;
    void* m_pOwner = nullptr;
    qelAreaNode* m_pNode = nullptr;
};

class qelAreaNode {
public:
    qelAreaNode() = default;
    qelAreaNode(const qelAreaNode&) = delete;
    qelAreaNode& operator=(const qelAreaNode&) = delete;

    bool IsLeaf() const { return m_axis < 0; }
    // Empties the ring: every link left in it points to itself.
    void UnlinkAll();
    // The links of the ring, newest first.
    qelAreaLink* First() { return m_objects.m_pNext; }
    const qelAreaLink* End() const { return &m_objects; }
    int32 CountLinks() const;
    // The ring's links in ring order, as an array that is read again from
    // the ring only when the ring has changed since: a walk that reads a
    // crowded node many times between two filings is spared the chase
    // through the ring.
    qelStack<qelAreaLink*>& Links();

    qelBBox m_bounds;
    int32 m_axis = -1;  // 0 x, 1 y, 2 z; -1 for a leaf
    float m_split = 0.0f;
    qelPlane m_plane;
    qelAreaLink m_objects;  // the ring's head; its owner is null
    int32 m_reserved = 0;
    int32 m_index = -1;
    float m_radius = 0.0f;
    qelAreaNode* m_pUpper = nullptr;  // min[axis] = split
    qelAreaNode* m_pLower = nullptr;  // max[axis] = split
    uint64 m_changes = 0;  // links filed into or taken out of the ring so far
    static uint64 s_filings;  // the same, over every node of every tree

private:
    static constexpr uint32 LINKS_STEP = 64;
    qelStack<qelAreaLink*> m_links{LINKS_STEP};
    uint64 m_linksRead = ~0ull;  // m_changes when m_links was read
};

class qelAreaNodeTree {
public:
    static constexpr int32 REGION_DEPTH = 8;
    static constexpr uint32 REGION_BUDGET = 512;
    static constexpr int32 ACTOR_DEPTH = 9;
    static constexpr uint32 ACTOR_BUDGET = 1024;

    // No pool and empty bounds until a load allocates and builds it.
    qelAreaNodeTree(int32 maxDepth, uint32 budget) : m_maxDepth(maxDepth), m_dwBudget(budget) {}
    ~qelAreaNodeTree() { Free(); }
    qelAreaNodeTree(const qelAreaNodeTree&) = delete;
    qelAreaNodeTree& operator=(const qelAreaNodeTree&) = delete;

    void AllocateForRegions() { Allocate(REGION_DEPTH, REGION_BUDGET); }
    void AllocateForActors() { Allocate(ACTOR_DEPTH, ACTOR_BUDGET); }
    // Empties the tree: no nodes used, every ring empty, empty bounds.
    void Reset();
    // Builds the subtree of a box from the next pool node and returns it.
    // With threeD off the splits are on x and y only. A node whose
    // horizontal half-diagonal (its 3D one with threeD) is at most the
    // budget in world units, or at the maximum depth, is a leaf; the others
    // split their longer axis in the middle, the upper half first.
    qelAreaNode* BuildNode(int32 depth, const qelBBox& box, bool threeD);
    // Releases the pool after taking every link out of its ring.
    void Free();

    qelAreaNode* Root() { return m_pPool && m_dwNodesUsed > 0 ? m_pPool : nullptr; }

    qelAreaNode* m_pPool = nullptr;
    uint32 m_dwNodesUsed = 0;
    int32 m_maxDepth;
    uint32 m_dwBudget;  // pool size, and the radius at or below which a node is a leaf
    qelBBox m_bounds;

private:
    // A new pool over the old one, which goes only after its rings are empty:
    // a ring left behind would run through freed nodes.
    void Allocate(int32 maxDepth, uint32 budget);
    void UnlinkAll();
};
