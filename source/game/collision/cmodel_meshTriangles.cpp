// The kept world-space triangles of placed level meshes.

#include "game/collision/cmodel_meshTriangles.h"

#include <cstring>

#include "core/cvar.h"

qelCvar cm_plaintriangles("cm_plaintriangles", "0",
                          "Developer: traces turn a level mesh's triangles afresh on every trace, without kept copies",
                          CVF_BOOL | CVF_HIDDEN, 0.0f, 1.0f);

qelBBox CModel_SectionBox(const qelStaticMesh::section_t& section, const qelMatrix& transform) {
    return qelBBox(qelVec3(section.mins[0], section.mins[1], section.mins[2]),
                   qelVec3(section.maxs[0], section.maxs[1], section.maxs[2])) *
           transform;
}

bool qelCModelMeshTriangles::MadeFrom(const qelStaticMesh& mesh, const qelMatrix& transform) const {
    return m_meshSerial == mesh.m_serial && m_pVertexData == mesh.m_vertices.begin() && m_pIndexData == mesh.m_indices.begin() &&
           m_vertexCount == mesh.m_vertices.Length() && m_indexCount == mesh.m_indices.Length() &&
           m_meshSections == mesh.m_sections.Length() &&
           std::memcmp(m_transform.m, transform.m, sizeof(transform.m)) == 0;
}

void qelCModelMeshTriangles::Make(const qelStaticMesh& mesh, const qelMatrix& transform) {
    m_meshSerial = mesh.m_serial;
    m_pVertexData = mesh.m_vertices.begin();
    m_pIndexData = mesh.m_indices.begin();
    m_vertexCount = mesh.m_vertices.Length();
    m_indexCount = mesh.m_indices.Length();
    m_meshSections = mesh.m_sections.Length();
    m_transform = transform;
    // Counted first: the arrays grow by fixed steps, far too small for a level mesh.
    uint32 count = 0;
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        CModel_ForEachTriangle(mesh, section, transform, [&count](const qelVec3&, const qelVec3&, const qelVec3&) { count++; });
    }
    m_sections.Empty();
    m_runs.Empty();
    m_triangles.Empty();
    m_sections.Resize(m_meshSections + 1);
    m_runs.Resize(count / RUN_LENGTH + m_meshSections + 1);
    m_triangles.Resize(count + 1);
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        section_t* kept = m_sections.PushNew();
        kept->box = CModel_SectionBox(section, transform);
        const uint32 first = m_triangles.Length();
        CModel_ForEachTriangle(mesh, section, transform, [this](const qelVec3& p0, const qelVec3& p1, const qelVec3& p2) {
            triangle_t* triangle = m_triangles.PushNew();
            triangle->corners[0] = p0;
            triangle->corners[1] = p1;
            triangle->corners[2] = p2;
            triangle->plane = qelPlane(p0, p1, p2);
            triangle->back = qelPlane(p2, p1, p0);
        });
        kept->firstRun = m_runs.Length();
        MakeRuns(first, m_triangles.Length());
        kept->endRun = m_runs.Length();
    }
}

void qelCModelMeshTriangles::MakeRuns(uint32 first, uint32 end) {
    const qelVec3 margin(RUN_MARGIN, RUN_MARGIN, RUN_MARGIN);
    for (uint32 t = first; t < end; t += RUN_LENGTH) {
        run_t* run = m_runs.PushNew();
        run->first = t;
        run->end = qelMath::Min(end, t + RUN_LENGTH);
        run->box.Clear();
        for (uint32 i = run->first; i < run->end; i++) {
            for (const qelVec3& corner : m_triangles[i].corners) run->box.AddPoint(corner);
        }
        run->box.min -= margin;
        run->box.max += margin;
    }
}
