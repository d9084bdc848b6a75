#pragma once
// The level's lights. A light component makes its owner a local light whose
// volume is the unit cube scaled (2048 units per unit of scale) and turned
// with the owner; it sits on the scene renderer's light list from its spawn
// until its release, and the scene lights vertices, meshes and deferred
// volumes from it. The sun light publishes the level's global light.

#include "framework/array.h"
#include "game/components/component.h"
#include "math/bounds.h"
#include "math/matrix.h"
#include "math/vector.h"

enum lightComponentFlags_t : uint8 {
    LCF_VERTEX = 0x1,
    LCF_DEFERRED = 0x2,
    LCF_INVERSE = 0x8,
    LCF_FLICKER = 0x10,
    LCF_LIGHTMAP = 0x20,
};

// One line of a light's editor drawing, in world space.
struct lightDebugLine_t {
    qelVec3 start;
    qelVec3 end;
    qelColor4b color;
};

enum lightComponentShape_t : int32 {
    LIGHT_SHAPE_SPHERE = 0,
    LIGHT_SHAPE_BOX = 1,
    LIGHT_SHAPE_SPOT = 2,
};

class qelLightComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelLightComponent)
public:
    // World units per unit of the owner's scale along each axis.
    static constexpr float VOLUME_SCALE = 2048.0f;

    qelLightComponent();
    ~qelLightComponent() override;

    // Applies the own definition, places the volume, in the editor shows
    // the shape's icon, and joins the scene's light list (once, however
    // often it spawns).
    void Spawn() override;
    void Release() override;
    // Follows the "darkcity" cheat (ambience and brightness an eighth while
    // it is on) and, while the owner is selected in the editor, its moves.
    void Tick() override;
    void Serialize(qelBlockArchive& archive) override;
    // The saved flags, box and matrices; the light joins the list.
    void Deserialize(qelBlockArchive& archive) override;
    void LoadProperties(const qelDict* dict) override { ApplyProperties(dict); }
    void RegisterProperties(qelPropertyList& list) override;
    // A selected owner's light in view: its arrow, box, axes and volume.
    void DrawDebug(void* drawContext) override;

    // The editor icon's material for a shape; a shape outside 0..2 warns
    // and takes the point light's.
    static const char* IconMaterial(int32 shape);
    // The arrow along the turned +x axis: yellow for spots, orange for the
    // others; a box has none (false).
    bool ArrowColor(qelColor4b& color) const;
    // The lines after the box and axes, in world space: crosses marking
    // colour components above 1 at the unit cube's corners, then the
    // volume's outline (a spot's cone and circles, a point's great circles).
    void CollectVolumeLines(qelArray<lightDebugLine_t>& lines) const;

    // The factor the "darkcity" cheat dims ambience and brightness by.
    static constexpr float DARK_FACTOR = 0.125f;

    // The matrices and bounds from the owner's origin, scale and angles. A
    // box keeps an axis-aligned volume.
    void UpdateMatrix();

    uint8 flags = LCF_VERTEX;
    qelBBox bounds;
    qelMatrix lightFromWorld;
    qelMatrix worldFromLight;
    bool dimmed = false;
    float falloff = 0.5f;
    float ambience = 0.0f;
    int32 shape = LIGHT_SHAPE_SPHERE;
    qelVec3 color;
    qelVec3 boundsMin;
    qelVec3 boundsMax;
    float brightness = 1.0f;

private:
    void JoinLightList();
    void SpawnShapeIcon();
    void AddCrosses(qelArray<lightDebugLine_t>& lines) const;
    void AddCircle(qelArray<lightDebugLine_t>& lines, int32 axis, float radius, int32 segments, float offset,
                   const qelColor4b& color) const;
    qelColor4b ColorBytes() const;
};

class qelSunLightComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelSunLightComponent)
public:
    static constexpr float DEFAULT_LIGHTMAP_BRIGHTNESS = 2.0f;

    qelSunLightComponent();
    ~qelSunLightComponent() override;

    void Spawn() override;
    // The base blocks; the restored sun is published at once.
    void Deserialize(qelBlockArchive& archive) override;
    // Writes the colour, ambience, the owner's forward vector (taken by the
    // scene at its next frame) and the lightmap brightness into the scene.
    void Tick() override;
    void LoadProperties(const qelDict* dict) override { ApplyProperties(dict); }
    void RegisterProperties(qelPropertyList& list) override;

    uint8 flags = 0;  // 0x1: the sun does not light the lightmaps
    qelVec3 color;
    qelVec3 ambience;
    float lightmapBrightness = 0.0f;
};
