// The registry's mesh tables: a name is read once; a file that does not hold
// a whole mesh is taken out of its table again, so that the next load reads
// it afresh instead of handing out the half-built mesh.

#include "framework/binFile.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "system/system.h"

namespace {

bool OpenMeshFile(qelBinFile& file, const char* name, bool fromDisk) {
    return fromDisk ? file.OpenFromDisk(name) : file.OpenFromPackage(name);
}

template <typename MESH>
MESH* Refuse(MESH* mesh, const char* name) {
    g_pSystem->Warning("%s is damaged and was not loaded\n", name);
    delete mesh;
    return nullptr;
}

}  // namespace

qelStaticMesh* qelRenderResourcesLocal::LoadStaticMesh(const char* name, rhiBufferUsage_t vertexUsage,
                                                       bool fromDisk) {
    qelResourceNode& list = m_staticMeshes[NameList(name)];
    if (auto* found = static_cast<qelStaticMesh*>(qelResourceList::Find(list, name))) return found;
    qelBinFile file;
    if (!OpenMeshFile(file, name, fromDisk)) return nullptr;
    auto* mesh = new qelStaticMesh(list, name);
    if (!mesh->Read(file, vertexUsage)) return Refuse(mesh, name);
    return mesh;
}

qelSkinnedMesh* qelRenderResourcesLocal::LoadSkinnedMesh(const char* name, bool fromDisk) {
    qelResourceNode& list = m_skinnedMeshes[NameList(name)];
    if (auto* found = static_cast<qelSkinnedMesh*>(qelResourceList::Find(list, name))) return found;
    qelBinFile file;
    if (!OpenMeshFile(file, name, fromDisk)) return nullptr;
    auto* mesh = new qelSkinnedMesh(list, name);
    if (!mesh->Read(file, &MeshSets())) return Refuse(mesh, name);
    return mesh;
}

int32 qelRenderResourcesLocal::NumResources() const {
    int32 count = 0;
    for (const qelResourceNode& list : m_staticMeshes) {
        for (const qelResourceNode* node = list.m_pNext; node != &list; node = node->m_pNext) count++;
    }
    return count;
}
