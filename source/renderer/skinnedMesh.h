#pragma once
// Animated models from ".skinnedmesh" files: a tree of nodes, hot points on
// nodes, sections each with its own index buffer, and one vertex array in
// which every vertex follows one node.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "renderer/material.h"
#include "renderer/meshFormat.h"
#include "renderer/resource.h"
#include "rhi/rhiResources.h"

class qelBinFile;
class qelDefManager;

class qelSkinnedMesh : public qelResource, public qelRefCountObject {
public:
    static constexpr int32 skinnedMeshVersion = qelMeshFormat::SKINNED_MESH_VERSION;

    struct section_t {
        qelRefCountPtr<qelMaterial> material;
        qelRefCountPtr<qelRHIBuffer> indexBuffer;
        int32 indexCount = 0;
    };

    qelSkinnedMesh(qelResourceNode& list, const char* name);
    ~qelSkinnedMesh() override;

    // Reads the whole file; false when a count or index does not fit the
    // file or the skeleton. The mesh sets name alternative meshes.
    bool Read(qelBinFile& file, const qelDefManager* meshSets);
    qelRefCountPtr<qelRHIBuffer>& VertexBuffer() { return m_pVertexBuffer; }

    qelRefCountPtr<qelRHIBuffer> m_pVertexBuffer;
    qelArray<section_t> m_sections;
    float m_mins[3] = {1e30f, 1e30f, 1e30f};
    float m_maxs[3] = {-1e30f, -1e30f, -1e30f};
    qelArray<qelArray<uint16>> m_children;
    qelArray<qelMeshFormat::skinnedNode_t> m_nodes;
    qelArray<qelMeshFormat::hotPoint_t> m_hotPoints;
    int32 m_loaded = 0;
    qelArray<qelStr> m_meshSet;
    int8 m_headFirst = -1;
    int8 m_headLast = -1;
    int8 m_headCount = 0;

private:
    bool ReadSkeleton(qelBinFile& file);
    bool ReadHotPoints(qelBinFile& file);
    bool ReadSections(qelBinFile& file, uint32& highestIndex);
    bool ReadVertices(qelBinFile& file, uint32 highestIndex);
    void ReadMeshSet(const qelDefManager* meshSets);
};
