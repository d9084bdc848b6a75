/*
 * Loads a rigid mesh from a file and draws it. Read is the way in: the sections come first, with
 * their materials and 16-bit indices, then the vertices those indices point into, and from both
 * the GPU buffers and the section bounds are made. Counts from the file are checked against the
 * bytes left before room is made for them. A mesh is marked loaded only near the end of Read, and
 * Draw does nothing before that.
 */
#include "renderer/staticMesh.h"

#include <algorithm>
#include <atomic>

#include "framework/binFile.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

namespace {

constexpr int32 MAX_MATERIAL_NAME = 512;

// The bounds start inverted, at 1e30 and -1e30, so the first point sets both ends.
void Widen(float* mins, float* maxs, const float* point) {
    for (int32 axis = 0; axis < 3; axis++) {
        mins[axis] = std::min(mins[axis], point[axis]);
        maxs[axis] = std::max(maxs[axis], point[axis]);
    }
}

// Position and texture coordinates as the batch's attributes 0 and 1; the
// normal goes to attribute 3 for the programs that light.
constexpr qelRHIVertexLayoutElement VERTEX_LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {3, 3, 20}};
constexpr int32 COLOR_ATTRIBUTE = 2;

int64 BytesLeft(qelBinFile& file) { return file.BufferLength() - file.Position(); }

// The indices of all the sections that start here, counted without moving
// on, so that the index array is sized once; -1 when a section does not fit
// the file.
int64 CountIndices(qelBinFile& file, int32 sections) {
    // ReadSections reads the same sections again for real, so the position has to return here, on
    // failure too.
    const int64 start = file.Position();
    int64 total = 0;
    for (int32 s = 0; s < sections && total >= 0; s++) {
        char material[MAX_MATERIAL_NAME];
        const bool named = qelMeshFormat::ReadName(file, material, sizeof(material));
        const int32 triangles = static_cast<int32>(file.Read32());
        // Formed in 64 bits, so that a huge triangle count cannot wrap round and pass the test
        // below. At two bytes an index, 10 triangles are 30 indices and need 60 bytes.
        const int64 indexCount = 3 * static_cast<int64>(triangles);
        if (!named || file.HasError() || triangles < 0 || indexCount * 2 > BytesLeft(file)) {
            total = -1;
        } else {
            total += indexCount;
            file.Seek(file.Position() + indexCount * 2);
        }
    }
    file.ClearError();
    file.Seek(start);
    return total;
}

// Meshes may be made on the loading jobs' threads.
uint64 NextSerial() {
    static std::atomic<uint64> serial{0};
    return ++serial;
}

}  // namespace

qelStaticMesh::qelStaticMesh(qelResourceNode& list, const char* name)
    : qelResource(list, name), m_serial(NextSerial()), m_sections(64), m_vertices(64), m_indices(64) {}

qelStaticMesh::~qelStaticMesh() = default;

bool qelStaticMesh::Read(qelBinFile& file, rhiBufferUsage_t usage) {
    file.Read32();  // the version: every one is read alike
    for (int32 i = 0; i < 6; i++) file.ReadFloat();  // stored bounds: computed from the vertices instead
    if (!ReadSections(file)) return false;
    // Without triangles the vertices are not even read: the call succeeds, but m_loaded stays 0
    // and Draw shows nothing.
    if (m_indices.Length() == 0) return true;
    if (!ReadVertices(file)) return false;

    // A flat mesh gets some thickness so that culling does not lose it.
    bool degenerate = false;
    for (int32 axis = 0; axis < 3; axis++) degenerate |= !(m_maxs[axis] > m_mins[axis]);
    if (degenerate) {
        for (int32 axis = 0; axis < 3; axis++) {
            // A floor with every vertex at height 0 gets -4 to 4 on that axis; axes with an extent
            // keep theirs.
            if (m_mins[axis] >= m_maxs[axis]) {
                const float at = m_maxs[axis];
                m_mins[axis] = at - 4.0f;
                m_maxs[axis] = at + 4.0f;
            }
        }
    }
    m_indexCount = static_cast<int32>(m_indices.Length());
    // Without a rendering interface the mesh still loads, with its arrays and bounds but no
    // buffers.
    if (qelRHI::cState) {
        m_pVertexBuffer = qelRHI::cState->CreateVertexBuffer(m_vertices.Data(), m_vertexCount,
                                                             sizeof(qelMeshFormat::staticVertex_t), usage);
        m_pIndexBuffer = qelRHI::cState->CreateIndexBuffer(m_indices.Data(), m_indexCount, 2, RBU_STATIC);
    }
    m_loaded = 1;
    ComputeSectionBounds();
    return true;
}

bool qelStaticMesh::ReadSections(qelBinFile& file) {
    const int32 count = static_cast<int32>(file.Read32());
    // Each section takes at least its name's terminator and its count.
    if (file.HasError() || count < 0 || count * int64(5) > BytesLeft(file)) return false;
    const int64 indexTotal = CountIndices(file, count);
    if (indexTotal < 0) return false;
    m_sections.Resize(static_cast<uint32>(count) + 1);
    m_indices.Resize(static_cast<uint32>(indexTotal) + 1);
    for (int32 s = 0; s < count; s++) {
        char material[MAX_MATERIAL_NAME];
        if (!qelMeshFormat::ReadName(file, material, sizeof(material))) return false;
        section_t* section = m_sections.PushNew();
        section->name = material;
        g_materialManager.LoadMaterial(section->material, material);
        const int32 triangles = static_cast<int32>(file.Read32());
        if (file.HasError() || triangles < 0) return false;
        const int64 indexCount = 3 * static_cast<int64>(triangles);
        if (indexCount * 2 > BytesLeft(file)) return false;
        // The section stays in the list with its material but with indexCount 0, which Draw and
        // ComputeSectionBounds pass over.
        if (triangles == 0) continue;
        // Sections lie end to end in one index array: after a first one of 2 triangles, the second
        // starts at index 6.
        section->firstIndex = static_cast<int32>(m_indices.Length());
        section->indexCount = static_cast<int32>(indexCount);
        for (int64 i = 0; i < indexCount; i++) m_indices.Push(file.Read16());
    }
    return !file.HasError();
}

bool qelStaticMesh::ReadVertices(qelBinFile& file) {
    const int32 count = static_cast<int32>(file.Read32());
    if (file.HasError() || count < 0) return false;
    if (count * qelMeshFormat::STATIC_VERTEX_BYTES > BytesLeft(file)) return false;
    // ComputeSectionBounds looks vertices up by these indices, so each must be below count: with 4
    // vertices, 3 is the highest allowed. A count of 0 fails here, as there is at least one index.
    for (uint32 i = 0; i < m_indices.Length(); i++) {
        if (m_indices[i] >= count) return false;
    }
    m_vertices.Resize(static_cast<uint32>(count) + 1);
    for (int32 i = 0; i < count; i++) {
        qelMeshFormat::staticVertex_t& v = *m_vertices.PushNew();
        qelMeshFormat::ReadStaticVertex(file, v);
        // Turns the vertical texture coordinate over: 0.25 becomes 0.75.
        v.st[1] = 1.0f - v.st[1];
        Widen(m_mins, m_maxs, v.xyz);
    }
    m_vertexCount = count;
    return !file.HasError();
}

// Goes through the indices, so a vertex shared by two sections widens both. A section without
// triangles keeps its inverted bounds, and a flat one is not thickened as the whole mesh is.
void qelStaticMesh::ComputeSectionBounds() {
    for (uint32 s = 0; s < m_sections.Length(); s++) {
        section_t& section = m_sections[s];
        for (int32 i = 0; i < section.indexCount; i++) {
            Widen(section.mins, section.maxs, m_vertices[m_indices[section.firstIndex + i]].xyz);
        }
    }
}

void qelStaticMesh::Draw() {
    if (!m_loaded || !qelRHI::cState || !m_pVertexBuffer.IsValid()) return;
    static constexpr float WHITE[4] = {1, 1, 1, 1};
    for (uint32 s = 0; s < m_sections.Length(); s++) {
        const section_t& section = m_sections[s];
        if (section.indexCount == 0) continue;
        if (section.material.IsValid()) section.material->Bind();
        qelRHI::cState->SetConstantAttribute(COLOR_ATTRIBUTE, WHITE);
        qelRHI::cState->DrawVertexLayout(RPT_TRIANGLES, m_pVertexBuffer.Get(), m_pIndexBuffer.Get(), VERTEX_LAYOUT, 3,
                                         section.indexCount, section.firstIndex);
    }
}
