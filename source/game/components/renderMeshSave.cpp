// The render mesh component's save block: the meshes by name, the node
// overrides, the render set and the effect state, one block each.

#include "core/blockArchive.h"
#include "game/components/renderMeshComponent.h"
#include "renderer/renderResources.h"
#include "renderer/skinnedMesh.h"

namespace {

// All of m goes out as one block, so ReadMatrix has to read the same array back in a single call.
void WriteMatrix(qelBlockArchive& archive, const qelMatrix& matrix) { archive.Write(matrix.m); }

bool ReadMatrix(qelBlockArchive& archive, qelMatrix& matrix) { return archive.ReadNext(matrix.m); }

void WriteBounds(qelBlockArchive& archive, const qelBBox& bounds) {
    // The minimum comes first and the maximum second; ReadBounds rebuilds the box by these
    // positions alone.
    const float values[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
    archive.Write(values);
}

bool ReadBounds(qelBlockArchive& archive, qelBBox& bounds) {
    float values[6];
    // A failed read returns before the assignment, so the caller's bounds keep their old value.
    if (!archive.ReadNext(values)) return false;
    bounds = qelBBox(qelVec3(values[0], values[1], values[2]), qelVec3(values[3], values[4], values[5]));
    return true;
}

template <typename T>
void WriteEach(qelBlockArchive& archive, const qelArray<T>& values) {
    // Each element gets a block of its own inside a nested archive, so the block count doubles as
    // the array length that ReadEach checks.
    qelBlockArchive nested(qelBlockArchive::NEW);
    for (const T& value : values) nested.Write(value);
    archive.AddArchive(nested);
}

// Reads one block per element; the count must be the one the array has.
template <typename T>
bool ReadEach(qelBlockArchive& archive, qelArray<T>& values) {
    qelBlockArchive nested;
    // The array is never resized here: the caller sizes it first, and a save with more or fewer
    // elements is refused before any element is overwritten.
    if (!archive.ReadNextArchive(nested) || static_cast<uint32>(nested.GetBlockCount()) != values.Length()) {
        return false;
    }
    // Single reads go unchecked because the failure state is tested once after the loop. On false,
    // some elements may already hold loaded values.
    for (T& value : values) nested.ReadNext(value);
    return !nested.HasFailed();
}

qelSkinnedMesh* LoadByName(const qelStr& name) {
    // An empty name is how Serialize records a missing mesh, so it gives null without asking the
    // renderer.
    if (name.Length() == 0 || !g_pRenderResources) return nullptr;
    return g_pRenderResources->LoadSkinnedMesh(name.c_str(), false);
}

}  // namespace

// Blocks carry no tags and are told apart by position only. A field added, removed or moved here
// needs the same change at the same place in Deserialize, or each later field reads its
// neighbour's data.
void qelRenderMeshComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    archive.WriteString(m_pMesh.IsValid() ? m_pMesh->GetName() : "");
    qelBlockArchive attached(qelBlockArchive::NEW);
    for (const attachedMesh_t& entry : m_attachedMeshes) {
        // Each attached mesh is a small archive of two blocks, name then visibility, so the number
        // of entries is the block count of the outer archive.
        qelBlockArchive pair(qelBlockArchive::NEW);
        pair.WriteString(entry.mesh.IsValid() ? entry.mesh->GetName() : "");
        pair.Write(static_cast<int32>(entry.visible ? 1 : 0));
        attached.AddArchive(pair);
    }
    archive.AddArchive(attached);
    SerializeNodes(archive);
    WriteMatrix(archive, m_renderSet.model);
    WriteMatrix(archive, m_renderSet.prevModel);
    WriteMatrix(archive, m_renderSet.rotation);
    archive.WriteString(m_meshName);
    archive.WriteString(m_animName);
    WriteBounds(archive, m_renderSet.bounds);
    archive.Write(m_flinchTimer);
    qelBlockArchive chain(qelBlockArchive::NEW);
    // Entries are widened from int8 to int32, so each takes a full int32 block; Deserialize
    // narrows them again.
    for (int8 entry : m_flinchChain) chain.Write(static_cast<int32>(entry));
    archive.AddArchive(chain);
    archive.Write(m_flinchAxis);
    archive.Write(static_cast<int32>(m_bCanFlinch ? 1 : 0));
    archive.Write(m_altTexture);
    archive.Write(m_lastTransformTick);
    archive.Write(m_lastSkeletonTick);
    archive.Write(m_hotPointMask);
    archive.Write(m_surfaceDirection);
    archive.Write(m_flags);
    archive.Write(m_fxFlags);
    archive.Write(m_partMask);
    archive.Write(m_headYaw);
    archive.Write(m_headPitch);
    archive.Write(m_headPitchOffset);
    archive.Write(m_headTrackPos);
}

// Writes three blocks in the order DeserializeNodes takes them: overrides, node matrices,
// transforms. The number of override records is the node count that the loader compares with the
// mesh.
void qelRenderMeshComponent::SerializeNodes(qelBlockArchive& archive) const {
    qelBlockArchive overrides(qelBlockArchive::NEW);
    for (const nodeOverride_t& node : m_nodeOverrides) {
        qelBlockArchive record(qelBlockArchive::NEW);
        record.Write(node.rotation);
        record.Write(node.value);
        record.Write(node.offset);
        overrides.AddArchive(record);
    }
    archive.AddArchive(overrides);
    WriteEach(archive, m_renderSet.nodeMatrices);
    WriteEach(archive, m_renderSet.transforms);
}

void qelRenderMeshComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    // A failure in the base class stops the load before this component's mesh or arrays are
    // changed.
    if (archive.HasFailed()) return;
    qelStr name;
    archive.ReadNextString(name);
    qelSkinnedMesh* mesh = LoadByName(name);
    // The mesh must be in place before DeserializeNodes runs, since the saved node count is
    // checked against the nodes of m_pMesh.
    SetMesh(mesh);
    // The base mesh has no block of its own in the save; it becomes the same mesh that was loaded
    // by name.
    m_pBaseMesh = mesh;

    qelBlockArchive attached;
    if (!archive.ReadNextArchive(attached)) return;
    m_attachedMeshes.Clear();
    for (int32 i = 0; i < attached.GetBlockCount(); i++) {
        qelBlockArchive pair;
        qelStr attachedName;
        int32 visible = 0;
        attached.ReadNextArchive(pair);
        pair.ReadNextString(attachedName);
        pair.ReadNext(visible);
        // Both archives are tested: the outer one for a missing record, the inner one for a bad
        // name or flag. This comes before PushNew, so a damaged record adds no entry, though
        // entries read earlier stay.
        if (pair.HasFailed() || attached.HasFailed()) {
            archive.FailLoad("qelRenderMeshComponent: damaged attached mesh record");
            return;
        }
        attachedMesh_t* entry = m_attachedMeshes.PushNew();
        // An empty name still yields an entry, with a null mesh, so the list keeps its saved
        // length and order.
        entry->mesh = LoadByName(attachedName);
        entry->visible = visible == 1;
    }
    if (!DeserializeNodes(archive)) {
        // DeserializeNodes also returns false when the archive itself has failed; the message is
        // added only when the cause was a count or a nested record.
        if (!archive.HasFailed()) archive.FailLoad("qelRenderMeshComponent: node records unlike the mesh");
        return;
    }
    ReadMatrix(archive, m_renderSet.model);
    ReadMatrix(archive, m_renderSet.prevModel);
    ReadMatrix(archive, m_renderSet.rotation);
    archive.ReadNextString(m_meshName);
    archive.ReadNextString(m_animName);
    ReadBounds(archive, m_renderSet.bounds);
    archive.ReadNext(m_flinchTimer);
    qelBlockArchive chain;
    if (!archive.ReadNextArchive(chain)) return;
    for (int8& entry : m_flinchChain) {
        int32 value = -1;
        chain.ReadNext(value);
        // Keeps the low byte and turns it back into a signed value: a saved -1 becomes 255 after
        // the mask and -1 again after the cast.
        entry = static_cast<int8>(value & 0xFF);
    }
    // The chain is an archive of its own, so its failure is passed on to the outer archive
    // explicitly.
    if (chain.HasFailed()) {
        archive.FailLoad("qelRenderMeshComponent: damaged flinch chain");
        return;
    }
    archive.ReadNext(m_flinchAxis);
    int32 canFlinch = 0;
    archive.ReadNext(canFlinch);
    m_bCanFlinch = canFlinch == 1;
    archive.ReadNext(m_altTexture);
    archive.ReadNext(m_lastTransformTick);
    archive.ReadNext(m_lastSkeletonTick);
    archive.ReadNext(m_hotPointMask);
    archive.ReadNext(m_surfaceDirection);
    archive.ReadNext(m_flags);
    archive.ReadNext(m_fxFlags);
    archive.ReadNext(m_partMask);
    archive.ReadNext(m_headYaw);
    archive.ReadNext(m_headPitch);
    archive.ReadNext(m_headPitchOffset);
    archive.ReadNext(m_headTrackPos);
}

// Every node array takes the saved count, which must be the mesh's: the
// pose walks the mesh's nodes through them.
bool qelRenderMeshComponent::DeserializeNodes(qelBlockArchive& archive) {
    qelBlockArchive overrides;
    if (!archive.ReadNextArchive(overrides)) return false;
    const int32 count = overrides.GetBlockCount();
    // Without a mesh the expected count is 0, so only a save with no node records passes.
    const int32 meshCount = m_pMesh.IsValid() ? static_cast<int32>(m_pMesh->m_nodes.Length()) : 0;
    // The count is tested before anything is sized by it. A count equal to MAX_BONE_MATRICES is
    // refused too, so the largest accepted is one less.
    if (count != meshCount || count >= MAX_BONE_MATRICES) return false;
    SizeNodeArrays(static_cast<uint32>(count));
    for (nodeOverride_t& node : m_nodeOverrides) {
        qelBlockArchive record;
        overrides.ReadNextArchive(record);
        record.ReadNext(node.rotation);
        record.ReadNext(node.value);
        record.ReadNext(node.offset);
        if (record.HasFailed() || overrides.HasFailed()) return false;
    }
    // The order matches SerializeNodes, and a failure in the node matrices leaves the transforms
    // unread.
    return ReadEach(archive, m_renderSet.nodeMatrices) && ReadEach(archive, m_renderSet.transforms);
}
