#pragma once
// The triangles of a placed level mesh in world space, for the traces: each
// corner turned by the placement's matrix and both of each triangle's
// planes worked out once, by the same arithmetic the crossing test
// would run on every trace, so a trace over the kept copy finds exactly
// what it would find over the mesh. The copy is made on the first trace that
// reaches the placement and made again whenever the mesh or the matrix is
// no longer the one it was made from. A mesh's vertices and indices do not
// change once it is read (morphs write only its vertex buffer).

#include "core/types.h"
#include "framework/array.h"
#include "math/bounds.h"
#include "math/matrix.h"
#include "math/plane.h"
#include "math/vector.h"
#include "renderer/staticMesh.h"

class qelCvar;

// Developer switch: traces turn and test a level mesh's triangles from the
// mesh itself on every trace, so that the kept copies can be compared.
extern qelCvar cm_plaintriangles;

class qelCModelMeshTriangles {
public:
    struct triangle_t {
        qelVec3 corners[3];
        qelPlane plane;  // through the corners, facing the front
        qelPlane back;   // through the corners taken the other way round
    };
    // A run of neighbouring triangles of one section and a box about them
    // wider than any rounding of a crossing: a segment that misses the box
    // crosses none of them.
    struct run_t {
        qelBBox box;
        uint32 first;
        uint32 end;
    };
    // One per section of the mesh, in the mesh's order.
    struct section_t {
        qelBBox box;  // the section's bounds turned by the matrix
        uint32 firstRun;
        uint32 endRun;
    };
    static constexpr uint32 RUN_LENGTH = 16;
    static constexpr float RUN_MARGIN = 1.0f;

    // True when the copy was made from this mesh under this matrix.
    bool MadeFrom(const qelStaticMesh& mesh, const qelMatrix& transform) const;
    void Make(const qelStaticMesh& mesh, const qelMatrix& transform);
    uint32 TriangleCount() const { return m_triangles.Length(); }

    const section_t* Sections() const { return m_sections.begin(); }
    uint32 SectionCount() const { return m_sections.Length(); }
    const run_t* Runs() const { return m_runs.begin(); }
    const triangle_t* Triangles() const { return m_triangles.begin(); }

private:
    void MakeRuns(uint32 first, uint32 end);

    uint64 m_meshSerial = 0;
    const void* m_pVertexData = nullptr;
    const void* m_pIndexData = nullptr;
    uint32 m_vertexCount = 0;
    uint32 m_indexCount = 0;
    uint32 m_meshSections = 0;
    qelMatrix m_transform;
    qelArray<section_t> m_sections;
    qelArray<run_t> m_runs;
    qelArray<triangle_t> m_triangles;
};

// The section's triangles in index order, each corner turned by the
// transform: none when its range is not one of the index array; a triangle
// with a corner outside the vertices, or not finite once turned, is left
// out.
template <typename Visit>
void CModel_ForEachTriangle(const qelStaticMesh& mesh, const qelStaticMesh::section_t& section,
                            const qelMatrix& transform, Visit&& visit) {
    if (section.firstIndex < 0 || section.indexCount < 0) return;
    const uint32 vertexCount = mesh.m_vertices.Length();
    const uint32 first = static_cast<uint32>(section.firstIndex);
    const uint32 last = qelMath::Min(mesh.m_indices.Length(), first + static_cast<uint32>(section.indexCount / 3) * 3);
    const qelMeshFormat::staticVertex_t* vertices = mesh.m_vertices.begin();
    for (uint32 i = first; i + 3 <= last; i += 3) {
        const uint16 i0 = mesh.m_indices[i], i1 = mesh.m_indices[i + 1], i2 = mesh.m_indices[i + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const qelVec3 p0 = transform.TransformPoint(reinterpret_cast<const qelVec3&>(vertices[i0].xyz));
        const qelVec3 p1 = transform.TransformPoint(reinterpret_cast<const qelVec3&>(vertices[i1].xyz));
        const qelVec3 p2 = transform.TransformPoint(reinterpret_cast<const qelVec3&>(vertices[i2].xyz));
        if (!p0.IsFinite() || !p1.IsFinite() || !p2.IsFinite()) continue;
        visit(p0, p1, p2);
    }
}

// The section's bounds turned by the transform.
qelBBox CModel_SectionBox(const qelStaticMesh::section_t& section, const qelMatrix& transform);
