#pragma once
// Rigid geometry from ".staticmesh" files: sections, each drawn with one
// material, over one shared vertex array.

#include "framework/array.h"
#include "framework/refCount.h"
#include "renderer/material.h"
#include "renderer/meshFormat.h"
#include "renderer/resource.h"
#include "rhi/rhiResources.h"

class qelBinFile;

class qelStaticMesh : public qelResource, public qelRefCountObject {
public:
    struct section_t {
        qelRefCountPtr<qelMaterial> material;
        // The material name as the file gives it: a material that does not
        // exist loads as the default one under another name.
        qelStr name;
        float mins[3] = {1e30f, 1e30f, 1e30f};
        float maxs[3] = {-1e30f, -1e30f, -1e30f};
        int32 firstIndex = 0;
        int32 indexCount = 0;
    };

    qelStaticMesh(qelResourceNode& list, const char* name);
    ~qelStaticMesh() override;

    // Reads the whole file; false when a count, size or index does not fit
    // the file (the mesh is then unusable).
    bool Read(qelBinFile& file, rhiBufferUsage_t usage);
    // Draws every section with its material through the current program and
    // matrices. The vertices carry no colour: the colour attribute is held
    // at constant white.
    void Draw();

    // A number no other mesh made in this run has: what is kept from a mesh
    // is told from one made later at the same address by it.
    const uint64 m_serial;
    qelArray<section_t> m_sections;
    float m_mins[3] = {1e30f, 1e30f, 1e30f};
    float m_maxs[3] = {-1e30f, -1e30f, -1e30f};
    int32 m_loaded = 0;
    qelRefCountPtr<qelRHIBuffer> m_pVertexBuffer;
    qelRefCountPtr<qelRHIBuffer> m_pIndexBuffer;
    qelArray<qelMeshFormat::staticVertex_t> m_vertices;
    qelArray<uint16> m_indices;
    int32 m_vertexCount = 0;
    int32 m_indexCount = 0;
    int32 m_morphTick = -1;
    int32 m_prevMorphTick = 0;

private:
    bool ReadSections(qelBinFile& file);
    bool ReadVertices(qelBinFile& file);
    void ComputeSectionBounds();
};
