#pragma once
// Shows a static mesh at its owner. The mesh comes from the definition's
// "mesh" key or a requested name; while a mesh-style cheat is on, a
// definition may name the style's variant under "mesh.cheat_1" or
// "mesh.cheat_2", and respawning the component swaps it in. The transform,
// bounds, occlusion query and placement settings come with the scene's use
// of it; a placement marked static keeps its spawn transform.

#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/components/component.h"
#include "math/bounds.h"
#include "math/matrix.h"
#include "rhi/rhiResources.h"

class qelRHIOcclusionQuery;
class qelStaticMesh;

class qelStaticMeshComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelStaticMeshComponent)
public:
    qelStaticMeshComponent();
    ~qelStaticMeshComponent() override;

    // The style's variant when the definition names one, else the requested
    // name, else the definition's "mesh".
    void Spawn() override;
    // "mesh" sets the requested name; its absence keeps it. "altTexture"
    // picks the material's texture set (counted from 1; -1 for none); it,
    // "flags" and "sunLightShadowClipPlane" fall back to their defaults
    // when absent.
    void LoadProperties(const qelDict* dict) override;
    void SaveProperties(qelDict& dict) override;
    void CopyFrom(const qelComponent& other) override;
    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    // The world box of a selected owner, when the view sees it.
    void DrawDebug(void* drawContext) override;
    // Follows the owner unless the placement is static and the owner is not
    // selected in the editor.
    void Tick() override;
    // The transform from the owner and the mesh's box placed by it; nothing
    // without a mesh.
    void UpdateTransform();
    // The level format's 88-byte static-mesh placement record.
    void FillPlacement(uint8* record) const;

    // Loads the mesh and holds it; a mesh that does not load clears it.
    void SetMesh(const char* name);
    // The variant for a mesh style (1 or 2) that the own definition names.
    bool GetCheatMesh(uint32 style, qelStr& name) const;
    void SetMeshName(const char* text) { m_meshName = text ? text : ""; }
    // Empties the requested name when it is exactly the text.
    void ClearMeshNameIf(const char* text);

    qelStaticMesh* Mesh() const { return m_pMesh.Get(); }
    const qelStr& MeshName() const { return m_meshName; }
    const qelMatrix& Transform() const { return m_transform; }
    // The mesh's world bounds, and the query the scene tests them with.
    const qelBBox& Bounds() const { return m_bounds; }
    qelBBox& Bounds() { return m_bounds; }
    int32& AltTexture() { return m_altTexture; }
    uint8 Flags() const { return m_flags; }
    float SunLightShadowClipPlane() const { return m_sunLightShadowClipPlane; }
    void SetSunLightShadowClipPlane(float plane) { m_sunLightShadowClipPlane = plane; }
    // A placement's own matrix and bounds, as a level's map computes them.
    void SetPlacement(const qelMatrix& transform, const qelBBox& bounds) {
        m_transform = transform;
        m_bounds = bounds;
    }
    // The per-vertex colours the scene lights the mesh with in the editor.
    qelRefCountPtr<qelRHIBuffer>& ColorBuffer() { return m_colorBuffer; }
    qelRHIOcclusionQuery* OcclusionQuery() const { return m_pOcclusionQuery.Get(); }

    static constexpr uint8 SMF_STATIC_PLACEMENT = 0x1;
    static constexpr uint8 SMF_DYNAMIC_VERTICES = 0x2;
    static constexpr uint8 SMF_PLACEMENT_FLAG = 0x4;
    static constexpr int32 PLACEMENT_SIZE = 88;
    static constexpr float DEFAULT_CLIP_PLANE = 1024.0f;

private:
    qelRefCountPtr<qelStaticMesh> m_pMesh;
    qelStr m_meshName;
    uint8 m_flags = 0;
    qelMatrix m_transform;
    qelBBox m_bounds;
    int32 m_altTexture = -1;
    qelRefCountPtr<qelRHIOcclusionQuery> m_pOcclusionQuery;
    float m_sunLightShadowClipPlane = DEFAULT_CLIP_PLANE;
    qelRefCountPtr<qelRHIBuffer> m_colorBuffer;
    // A further rendering object the scene may attach; released with us.
    qelRefCountPtr<qelRefCountObject> m_pSecondRenderObject;

    void LoadMeshByFlags(const char* name);
};
