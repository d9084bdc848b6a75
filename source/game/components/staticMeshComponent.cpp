/*
 * Gives an actor a static mesh and keeps the mesh's world matrix and bounds in step with the
 * actor's origin, rotation and scale. The mesh name comes from the level, the definition or a
 * cheat variant, and the flags decide how its vertex buffer is requested. Spawn and SetMesh load
 * the mesh and then place it, while loading a save restores the stored matrix and bounds and only
 * fetches the mesh. FillPlacement packs the same data into a fixed binary record for the level
 * format.
 */
#include "game/components/staticMeshComponent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/blockArchive.h"
#include "core/defManager.h"
#include "game/actors/actor.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "renderer/debugDraw.h"
#include "renderer/renderResources.h"
#include "renderer/renderView.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"

QEL_DEFINE_CLASS(qelStaticMeshComponent, qelComponent);

qelStaticMeshComponent::qelStaticMeshComponent() {
    // Without a render backend no query is created and the pointer keeps its default.
    if (qelRHI::cState) m_pOcclusionQuery = qelRHI::cState->CreateOcclusionQuery();
}

qelStaticMeshComponent::~qelStaticMeshComponent() = default;

void qelStaticMeshComponent::Spawn() {
    const int32 style = qelGame::cLocal->GetMeshStyle();
    qelStr variant;
    // A cheat variant for the current style replaces the level's name; style 0 means no variant.
    // When both leave the name empty, the definition's own "mesh" entry is used below.
    if (style != 0 && GetCheatMesh(static_cast<uint32>(style), variant)) m_meshName = variant;
    if (!m_meshName.IsEmpty()) {
        SetMesh(m_meshName.c_str());
        return;
    }
    const qelDict::node_t* mesh = m_pDefinition ? m_pDefinition->Find("mesh") : nullptr;
    if (mesh) SetMesh(mesh->value.c_str());
}

// Only stores the values; the mesh is loaded later by Spawn, once the flags that choose its buffer
// usage are known. A missing "mesh" key leaves the present name alone.
void qelStaticMeshComponent::LoadProperties(const qelDict* dict) {
    if (!dict) return;
    if (const qelDict::node_t* mesh = dict->Find("mesh")) m_meshName = mesh->value;
    dict->GetInt("altTexture", m_altTexture, -1);
    dict->GetInt("flags", m_flags, 0);
    dict->GetFloat("sunLightShadowClipPlane", m_sunLightShadowClipPlane, DEFAULT_CLIP_PLANE);
}

void qelStaticMeshComponent::SaveProperties(qelDict& dict) {
    dict.Set("mesh", m_pMesh.IsValid() ? m_pMesh->GetName() : "");
    dict.Set("altTexture", qelStr::Format("%i", m_altTexture));
    dict.Set("flags", qelStr::Format("%i", static_cast<int32>(m_flags)));
    dict.Set("sunLightShadowClipPlane", qelStr::Format("%f", static_cast<double>(m_sunLightShadowClipPlane)));
}

void qelStaticMeshComponent::CopyFrom(const qelComponent& other) {
    if (other.IsKindOf(s_runtimeClass)) {
        const auto& source = static_cast<const qelStaticMeshComponent&>(other);
        // Both components share the mesh resource. The occlusion query is not copied, so each
        // keeps its own.
        m_pMesh = source.m_pMesh.Get();
        m_transform = source.m_transform;
        m_bounds = source.m_bounds;
        m_altTexture = source.m_altTexture;
        m_flags = source.m_flags;
        m_meshName = source.m_meshName;
        m_sunLightShadowClipPlane = source.m_sunLightShadowClipPlane;
    }
    qelComponent::CopyFrom(other);
}

// Two names are saved: first the mesh actually loaded, later the configured name, which can differ
// or be empty. The order here must match Deserialize.
void qelStaticMeshComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    archive.WriteString(m_pMesh.IsValid() ? m_pMesh->GetName() : "");
    archive.Write(m_transform.m);
    archive.Write(m_bounds);
    archive.Write(m_altTexture);
    archive.Write(m_sunLightShadowClipPlane);
    archive.WriteString(m_meshName);
    archive.Write(m_flags);
}

void qelStaticMeshComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    qelStr loaded;
    // The chain stops at the first block that fails, and fields read before it keep their loaded
    // values. FailLoad is called only if the archive has not failed already, so an earlier message
    // is not replaced.
    if (!archive.ReadNextString(loaded) || !ReadSavedBlock(archive, m_transform.m, "matrix") ||
        !ReadSavedBlock(archive, m_bounds, "world bounds") || !ReadSavedBlock(archive, m_altTexture, "alt texture") ||
        !ReadSavedBlock(archive, m_sunLightShadowClipPlane, "clip plane") || !archive.ReadNextString(m_meshName) ||
        !ReadSavedBlock(archive, m_flags, "flags")) {
        if (!archive.HasFailed()) archive.FailLoad(qelStr::Format("%s: a mesh name block is damaged", GetClassName()));
        return;
    }
    qelAssert(m_pOwner);
    // Runs after the flags are read, since they choose the buffer usage. UpdateTransform is not
    // called because the matrix and bounds came from the save.
    LoadMeshByFlags(loaded.c_str());
}

void qelStaticMeshComponent::Tick() {
    const qelActor* owner = GetOwner();
    const bool selected = owner && (owner->Flags & AF_EDITORSELECTED);
    // A static placement keeps its matrix from tick to tick, which saves the work; while selected
    // in the editor it is updated anyway so that it follows the actor being moved.
    if (!(m_flags & SMF_STATIC_PLACEMENT) || selected) UpdateTransform();
}

void qelStaticMeshComponent::DrawDebug(void* drawContext) {
    const qelActor* owner = GetOwner();
    if (!owner || !(owner->Flags & AF_EDITORSELECTED)) return;
    float box[6] = {m_bounds.min.x, m_bounds.min.y, m_bounds.min.z, m_bounds.max.x, m_bounds.max.y, m_bounds.max.z};
    const auto* view = static_cast<const qelRenderView*>(drawContext);
    // A null view skips the visibility test and the box is drawn.
    if (view && !view->TestBoundingBox(box)) return;
    // 0x8000ffff packed red-first: yellow at half alpha.
    Draw_DebugBox(box, qelColor4b{0xff, 0xff, 0x00, 0x80});
}

// Placement flags of the level format.
static constexpr int32 PLACE_STATIC = 0x1, PLACE_DYNAMIC_VERTICES = 0x2, PLACE_FLAG = 0x4, PLACE_CASTS_SHADOW = 0x8;

// The caller must supply at least 88 bytes: the last field is a float at offset 84. The offsets
// are the file layout, so moving one makes existing levels unreadable. Copying with memcpy allows
// a record at any alignment.
void qelStaticMeshComponent::FillPlacement(uint8* record) const {
    const qelActor* owner = GetOwner();
    qelAssert(owner);
    auto put = [record](int32 offset, const auto& value) { std::memcpy(record + offset, &value, sizeof(value)); };
    put(0, owner->vOrigin);
    put(12, owner->vScale);
    put(24, owner->yaw);
    put(28, owner->pitch);
    put(32, owner->roll);
    put(36, m_bounds);
    put(60, m_altTexture);
    // The component's flags are translated bit by bit, as the level format has its own values.
    // Dynamic vertices on an owner that casts shadows give 0x2 | 0x8 = 0xA.
    int32 flags = 0;
    if (m_flags & SMF_DYNAMIC_VERTICES) flags |= PLACE_DYNAMIC_VERTICES;
    if (m_flags & SMF_PLACEMENT_FLAG) flags |= PLACE_FLAG;
    if (m_flags & SMF_STATIC_PLACEMENT) flags |= PLACE_STATIC;
    if (owner->Flags & AF_CASTSHADOW) flags |= PLACE_CASTS_SHADOW;
    put(64, flags);
    const auto* world = static_cast<const qelWorldComponent*>(owner->m_pWorldComponent);
    // Region -1 stands for an owner without a world component or outside any region.
    const int32 region = world && world->Region() ? world->RegionIndex() : -1;
    put(68, region);
    put(72, world ? world->radius : 0.0f);
    put(76, world ? world->height : 0.0f);
    // Written as zero so that the same placement always gives the same bytes.
    put(80, static_cast<int32>(0));
    put(84, m_sunLightShadowClipPlane);
}

void qelStaticMeshComponent::UpdateTransform() {
    const qelActor* owner = GetOwner();
    if (!owner || !m_pMesh.IsValid()) return;
    m_transform = qelMatrix(owner->GetRotation());
    const float scale[3] = {owner->vScale.x, owner->vScale.y, owner->vScale.z};
    // Scales the upper 3x3 part only, one factor per row: a scale of (2, 1, 1) doubles m[0], m[1]
    // and m[2] and leaves the rest.
    for (int32 row = 0; row < 3; row++) {
        for (int32 column = 0; column < 3; column++) m_transform.m[row * 4 + column] *= scale[row];
    }
    m_transform.SetTranslation(owner->vOrigin);
    m_bounds.Clear();
    if (!m_pMesh.IsValid()) return;
    const qelStaticMesh& mesh = *m_pMesh;
    const qelBBox local(qelVec3(mesh.m_mins[0], mesh.m_mins[1], mesh.m_mins[2]),
                        qelVec3(mesh.m_maxs[0], mesh.m_maxs[1], mesh.m_maxs[2]));
    // Needs the finished matrix, so it comes after scale and translation.
    m_bounds = local * m_transform;
}

void qelStaticMeshComponent::SetMesh(const char* name) {
    qelAssert(m_pOwner);
    LoadMeshByFlags(name);
    UpdateTransform();
}

void qelStaticMeshComponent::LoadMeshByFlags(const char* name) {
    // The usage is fixed at load time; changing the dynamic flag later has no effect on the buffer
    // until the mesh is loaded again.
    const rhiBufferUsage_t usage = (m_flags & SMF_DYNAMIC_VERTICES) ? RBU_DYNAMIC : RBU_STATIC;
    qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh(name, usage, false);
    if (mesh != m_pMesh.Get()) m_pMesh = mesh;
}

bool qelStaticMeshComponent::GetCheatMesh(uint32 style, qelStr& name) const {
    if (!m_pDefinition) return false;
    char key[32];
    // Style 2 looks for "mesh.cheat_2". The longest key, with ten digits, takes 22 bytes including
    // the terminator and fits the buffer. The output name is written only when the key exists.
    std::snprintf(key, sizeof(key), "mesh.cheat_%u", style);
    const qelDict::node_t* node = m_pDefinition->Find(key);
    if (!node) return false;
    name = node->value;
    return true;
}

void qelStaticMeshComponent::ClearMeshNameIf(const char* text) {
    // Clears the configured name only; a mesh already loaded stays.
    if (text && m_meshName == text) m_meshName = qelStr();
}
