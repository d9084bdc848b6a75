/*
 * Loads a skinned mesh from a binary file, strictly in file order: header, skeleton, hot points,
 * sections, vertices. The skeleton comes before whatever names a node, so those references can be
 * checked as they are read. The highest index seen in the sections is carried to the vertex step,
 * because the vertex count is known only there. Counts are held against the bytes left before
 * memory is taken for them. A failed read returns false and leaves what was already read in the
 * mesh, with m_loaded still 0. Without a render state the data is still read and checked, but no
 * buffers are made.
 */
#include "renderer/skinnedMesh.h"

#include <algorithm>

#include "core/defManager.h"
#include "framework/binFile.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"
#include "system/system.h"

namespace {

constexpr int32 MAX_MATERIAL_NAME = 512;

int64 BytesLeft(qelBinFile& file) { return file.BufferLength() - file.Position(); }

bool ValidNode(uint32 node, uint32 nodeCount) {
    return node < nodeCount && node < static_cast<uint32>(qelMeshFormat::MAX_SKIN_NODES);
}

// A head byte names a node or is -1.
bool ValidHeadNode(int8 node, uint32 nodeCount) { return node == -1 || (node >= 0 && uint32(node) < nodeCount); }

// Posing walks from each node to its root: every chain must end. A parent
// is a signed byte, so past its first step a chain stays among the first
// 128 nodes and a chain longer than that has looped.
bool ParentsEndAtARoot(qelArray<qelMeshFormat::skinnedNode_t>& nodes) {
    // A chain without a loop takes fewer steps than there are nodes. With two nodes that are each
    // other's parent the limit is 2, and the third step gives the loop away. Parents are used as
    // indices unchecked, so their range must have been tested before.
    const int32 longest = std::min<int32>(static_cast<int32>(nodes.Length()), 129);
    for (uint32 n = 0; n < nodes.Length(); n++) {
        int32 steps = 0;
        for (int32 parent = nodes[n].parent; parent != -1; parent = nodes[static_cast<uint32>(parent)].parent) {
            if (++steps > longest) return false;
        }
    }
    return true;
}

// The indices of the section that starts here, up to its end marker,
// counted without moving on; -1 when the data ends first.
int64 CountSectionIndices(qelBinFile& file) {
    const int64 start = file.Position();
    int64 count = 0;
    for (uint16 index = file.Read16(); !file.HasError() && index != qelMeshFormat::SECTION_END; index = file.Read16()) {
        count++;
    }
    const bool ended = !file.HasError();
    // Running off the end sets the file's error, which is cleared before going back to the start.
    // The caller learns of it from the -1 instead.
    file.ClearError();
    file.Seek(start);
    return ended ? count : -1;
}

}  // namespace

qelSkinnedMesh::qelSkinnedMesh(qelResourceNode& list, const char* name)
    : qelResource(list, name), m_sections(64), m_children(64), m_nodes(64), m_hotPoints(64), m_meshSet(64) {}

qelSkinnedMesh::~qelSkinnedMesh() = default;

// The order of the calls is the layout of the file and must not change. A version mismatch only
// warns, and reading goes on.
bool qelSkinnedMesh::Read(qelBinFile& file, const qelDefManager* meshSets) {
    const int32 version = static_cast<int32>(file.Read32());
    if (version != skinnedMeshVersion) {
        g_pSystem->Warning("%s: skinned mesh version %d, expected %d\n", GetName(), version, skinnedMeshVersion);
    }
    for (float& value : m_mins) value = file.ReadFloat();
    for (float& value : m_maxs) value = file.ReadFloat();
    m_headFirst = static_cast<int8>(file.Read8());
    m_headLast = static_cast<int8>(file.Read8());
    m_headCount = static_cast<int8>(file.Read8());
    ReadMeshSet(meshSets);

    if (!ReadSkeleton(file) || !ReadHotPoints(file)) return false;
    // The head bytes come before the skeleton in the file, so they can be checked only now that
    // the node count is known.
    if (!ValidHeadNode(m_headFirst, m_nodes.Length()) || !ValidHeadNode(m_headLast, m_nodes.Length())) return false;
    file.Read32();  // not used
    uint32 highestIndex = 0;
    if (!ReadSections(file, highestIndex)) return false;
    // A mesh without sections is accepted: its vertices are not read and m_loaded stays 0.
    if (m_sections.Length() == 0) return !file.HasError();
    return ReadVertices(file, highestIndex);
}

// Needs nothing from the file. Without definitions, or without an entry under this mesh's name,
// m_meshSet is left as it is.
void qelSkinnedMesh::ReadMeshSet(const qelDefManager* meshSets) {
    const qelDict* entry = meshSets ? meshSets->GetEntry(GetName()) : nullptr;
    if (entry) entry->GetStringArray("mesh", m_meshSet);
}

// The child lists of all nodes come first, then all node records, hence two loops. Children and
// parents are checked for range separately and not against each other.
bool qelSkinnedMesh::ReadSkeleton(qelBinFile& file) {
    const int32 count = static_cast<int32>(file.Read32());
    if (file.HasError() || count < 1) return false;
    // The pose keeps one matrix per node in a block of fewer than this many.
    if (count >= qelMeshFormat::MAX_SKIN_NODES) return false;
    // Each node takes at least an empty child list and its record.
    if (count * (4 + qelMeshFormat::NODE_BYTES) > BytesLeft(file)) return false;
    const uint32 nodeCount = static_cast<uint32>(count);
    m_children.Resize(nodeCount + 1);
    for (uint32 n = 0; n < nodeCount; n++) {
        qelArray<uint16>& children = *m_children.PushNew();
        const int32 childCount = static_cast<int32>(file.Read32());
        if (file.HasError() || static_cast<int64>(childCount) * 2 > BytesLeft(file)) return false;
        // A list that is empty or has a negative count stays empty, and the loop below does not
        // run.
        if (childCount > 0) children.Resize(static_cast<uint32>(childCount) + 1);
        for (int32 c = 0; c < childCount; c++) {
            const uint16 child = file.Read16();
            if (child >= nodeCount) return false;
            children.Push(child);
        }
    }
    m_nodes.Resize(nodeCount + 1);
    for (uint32 n = 0; n < nodeCount; n++) {
        qelMeshFormat::skinnedNode_t& node = *m_nodes.PushNew();
        qelMeshFormat::ReadNode(file, node);
        // A node's index is its place in the file.
        node.index = static_cast<int32>(n);
        // A parent may come later in the file than its child, so only its range is tested here;
        // loops are found once all nodes are in.
        if (node.parent < -1 || node.parent >= count) return false;
    }
    return !file.HasError() && ParentsEndAtARoot(m_nodes);
}

bool qelSkinnedMesh::ReadHotPoints(qelBinFile& file) {
    const int32 groups = static_cast<int32>(file.Read32());
    // There is either no group of hot points or one; with none, no count follows.
    if (file.HasError() || groups < 0 || groups > 1) return false;
    if (groups == 0) return true;
    const int32 count = static_cast<int32>(file.Read32());
    if (file.HasError() || count < 0 || count * qelMeshFormat::HOT_POINT_BYTES > BytesLeft(file)) return false;
    m_hotPoints.Resize(static_cast<uint32>(count) + 1);
    for (int32 i = 0; i < count; i++) {
        qelMeshFormat::hotPoint_t& point = *m_hotPoints.PushNew();
        qelMeshFormat::ReadHotPoint(file, point);
        if (!ValidNode(point.node, m_nodes.Length())) return false;
    }
    return !file.HasError();
}

bool qelSkinnedMesh::ReadSections(qelBinFile& file, uint32& highestIndex) {
    const int32 count = static_cast<int32>(file.Read32());
    // Each section takes at least its name's terminator and its end marker.
    if (file.HasError() || count < 0 || count * int64(3) > BytesLeft(file)) return false;
    m_sections.Resize(static_cast<uint32>(count) + 1);
    // One scratch array serves all sections: it is cleared for each and grows only when a section
    // needs more room.
    qelArray<uint16> indices(64);
    for (int32 s = 0; s < count; s++) {
        char material[MAX_MATERIAL_NAME];
        if (!qelMeshFormat::ReadName(file, material, sizeof(material))) return false;
        section_t* section = m_sections.PushNew();
        g_materialManager.LoadMaterial(section->material, material);
        // The section is read twice, first to count up to the end marker and then to keep the
        // indices, so the array is sized once.
        const int64 indexCount = CountSectionIndices(file);
        if (indexCount < 0) return false;
        indices.Clear();
        if (indexCount + 1 > indices.Size()) indices.Resize(static_cast<uint32>(indexCount) + 1);
        for (;;) {
            const uint16 index = file.Read16();
            if (file.HasError()) return false;
            if (index == qelMeshFormat::SECTION_END) break;
            // The end marker has already left the loop here, so it never counts as the highest
            // index.
            if (index > highestIndex) highestIndex = index;
            indices.Push(index);
        }
        section->indexCount = static_cast<int32>(indices.Length());
        // An empty section keeps a null index buffer, which drawing code must test for.
        if (indices.Length() > 0 && qelRHI::cState) {
            section->indexBuffer = qelRHI::cState->CreateIndexBuffer(indices.Data(), indices.Length(), 2, RBU_STATIC);
        }
    }
    return true;
}

bool qelSkinnedMesh::ReadVertices(qelBinFile& file, uint32 highestIndex) {
    const uint32 count = file.Read32();
    if (file.HasError() || count * qelMeshFormat::SKINNED_VERTEX_BYTES > BytesLeft(file)) return false;
    bool anyIndex = false;
    // A highest index of 0 can mean that index 0 is used or that there are no indices at all. With
    // no vertices the first case must fail, as 0 >= 0, while the second is accepted.
    for (uint32 s = 0; s < m_sections.Length(); s++) anyIndex |= m_sections[s].indexCount > 0;
    if (anyIndex && highestIndex >= count) return false;
    if (count == 0) return true;
    qelArray<qelMeshFormat::skinnedVertex_t> vertices(64);
    vertices.Resize(count + 1);
    for (uint32 i = 0; i < count; i++) {
        qelMeshFormat::skinnedVertex_t& v = *vertices.PushNew();
        qelMeshFormat::ReadSkinnedVertex(file, v);
        // Turns the second texture coordinate over: 0.25 becomes 0.75.
        v.st[1] = 1.0f - v.st[1];
        if (!ValidNode(v.node, m_nodes.Length())) return false;
    }
    if (file.HasError()) return false;
    // Set only once all vertices have passed, and also when there is no render state to make a
    // buffer with.
    m_loaded = 1;
    if (qelRHI::cState) {
        m_pVertexBuffer = qelRHI::cState->CreateVertexBuffer(vertices.Data(), count,
                                                             sizeof(qelMeshFormat::skinnedVertex_t), RBU_STATIC);
    }
    return true;
}
