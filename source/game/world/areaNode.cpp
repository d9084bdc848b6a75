/*
 * Files objects into a binary tree of boxes through links that live inside the objects. A tree
 * allocates its node pool, BuildNode splits the boxes recursively, and each link then descends by
 * its bounds to one node and joins the circular ring there. Linking and unlinking bump change
 * counters, which let a node reuse its array copy of the ring.
 */
#include "game/world/areaNode.h"

#include "core/assert.h"
#include "math/mathlib.h"

// The counters move first, while m_pNode still names the ring being left. A link in no ring points
// to itself, so the splice then changes nothing.
void qelAreaLink::Unlink() {
    if (m_pNode) {
        m_pNode->m_changes++;
        qelAreaNode::s_filings++;
    }
    m_pPrev->m_pNext = m_pNext;
    m_pNext->m_pPrev = m_pPrev;
    m_pNext = m_pPrev = this;
    m_pNode = nullptr;
}

void qelAreaLink::LinkAtHead(qelAreaLink& head, qelAreaNode* node) {
    // Must come before head.m_pNext is read: if this link was already first in that ring, the
    // pointer would name the link itself.
    Unlink();
    m_pNext = head.m_pNext;
    m_pPrev = &head;
    head.m_pNext->m_pPrev = this;
    head.m_pNext = this;
    m_pNode = node;
    if (node) {
        node->m_changes++;
        qelAreaNode::s_filings++;
    }
}

void qelAreaLink::Link(qelAreaNodeTree& tree, const qelBBox& bounds) {
    Unlink();
    qelAreaNode* node = tree.Root();
    if (!node) return;
    while (!node->IsLeaf()) {
        // Both tests are strict, so a box that only touches the split stays here: with a split of
        // 100, a min of 101 goes up and a min of 100 stops.
        if (bounds.min[node->m_axis] > node->m_split) {
            node = node->m_pUpper;
        } else if (node->m_split > bounds.max[node->m_axis]) {
            node = node->m_pLower;
        } else {
            break;
        }
    }
    LinkAtHead(node->m_objects, node);
}

uint64 qelAreaNode::s_filings = 0;

void qelAreaNode::UnlinkAll() {
    while (m_objects.IsLinked()) m_objects.m_pNext->Unlink();
}

qelStack<qelAreaLink*>& qelAreaNode::Links() {
    if (m_linksRead == m_changes) return m_links;
    m_links.Clear();
    for (qelAreaLink* link = First(); link != End(); link = link->m_pNext) m_links.Push(link);
    m_linksRead = m_changes;
    return m_links;
}

int32 qelAreaNode::CountLinks() const {
    int32 count = 0;
    for (const qelAreaLink* link = m_objects.m_pNext; link != &m_objects; link = link->m_pNext) count++;
    return count;
}

void qelAreaNodeTree::Allocate(int32 maxDepth, uint32 budget) {
    // Must run before the new budget is stored, because it walks the old pool by the old
    // m_dwBudget.
    Free();
    m_maxDepth = maxDepth;
    m_dwBudget = budget;
    m_pPool = new qelAreaNode[budget];
    Reset();
}

void qelAreaNodeTree::Reset() {
    m_bounds.Clear();
    m_dwNodesUsed = 0;
    if (!m_pPool) return;
    for (uint32 i = 0; i < m_dwBudget; i++) {
        qelAreaNode& node = m_pPool[i];
        node.m_axis = -1;
        node.m_split = 0.0f;
        node.m_bounds.Clear();
        node.m_pUpper = nullptr;
        node.m_pLower = nullptr;
        node.UnlinkAll();
    }
}

qelAreaNode* qelAreaNodeTree::BuildNode(int32 depth, const qelBBox& box, bool threeD) {
    qelAssert(m_pPool && m_dwNodesUsed < m_dwBudget);
    if (!m_pPool || m_dwNodesUsed >= m_dwBudget) return nullptr;

    qelAreaNode& node = m_pPool[m_dwNodesUsed];
    node.m_index = static_cast<int32>(m_dwNodesUsed++);
    node.m_bounds = box;
    node.m_radius = box.Radius();

    const qelVec3 extent = box.max - box.min;
    float radiusSq = (extent.y * 0.5f) * (extent.y * 0.5f) + (extent.x * 0.5f) * (extent.x * 0.5f);
    if (threeD) radiusSq += (extent.z * 0.5f) * (extent.z * 0.5f);
    const float radius = radiusSq * qelMath::InvSqrt(radiusSq);

    // With threeD off and a budget of 1024, a 3000 by 1600 box has radius 1700 and splits on x;
    // its 1500 by 1600 halves (about 1097) split on y into 1500 by 800 leaves (850).
    if (depth == m_maxDepth || static_cast<float>(m_dwBudget) >= radius) {
        node.m_axis = -1;
        node.m_pUpper = nullptr;
        node.m_pLower = nullptr;
        return &node;
    }

    int32 axis;
    if (!threeD) {
        axis = extent.x > extent.y ? 0 : 1;
    } else if (extent.x > extent.y && extent.x > extent.z) {
        axis = 0;
    } else if (extent.y > extent.x && extent.y > extent.z) {
        axis = 1;
    } else {
        axis = 2;
    }
    node.m_axis = axis;
    node.m_split = (box.min[axis] + box.max[axis]) * 0.5f;
    node.m_plane.normal = qelVec3();
    node.m_plane.normal[axis] = 1.0f;
    node.m_plane.d = node.m_split;

    qelBBox upper = box;
    upper.min[axis] = node.m_split;
    qelBBox lower = box;
    lower.max[axis] = node.m_split;
    node.m_pUpper = BuildNode(depth + 1, upper, threeD);
    node.m_pLower = BuildNode(depth + 1, lower, threeD);
    return &node;
}

void qelAreaNodeTree::Free() {
    UnlinkAll();
    delete[] m_pPool;
    m_pPool = nullptr;
    m_dwNodesUsed = 0;
}

void qelAreaNodeTree::UnlinkAll() {
    if (!m_pPool) return;
    for (uint32 i = 0; i < m_dwBudget; i++) m_pPool[i].UnlinkAll();
}
