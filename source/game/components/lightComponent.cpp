/*
 * Keeps the scene renderer supplied with the level's lights. A local light puts a pointer to
 * itself on the scene's shared light list when it spawns or is loaded and takes it off on release;
 * in between, its tick rebuilds the matrices and bounds only while the owner is selected. The sun
 * joins no list: it overwrites a few scene fields on every tick. Properties must be applied before
 * the matrices are built, because the shape decides whether the owner's angles count.
 */
#include "game/components/lightComponent.h"

#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/cheats/cheatFlags.h"
#include "game/components/renderSpriteComponent.h"
#include "game/gameLoop.h"
#include "renderer/scene/renderSceneLocal.h"

QEL_DEFINE_CLASS(qelLightComponent, qelComponent);
QEL_DEFINE_CLASS(qelSunLightComponent, qelComponent);

qelLightComponent::qelLightComponent() = default;
// A light destroyed without its Release leaves no stale entry behind.
qelLightComponent::~qelLightComponent() { Release(); }

void qelLightComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &falloff, "falloff", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &ambience, "ambience", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &shape, "shape", 0, PF_PARSE_ONCE);
    AddProperty(list, &color, "color", qelVec3(), PF_PARSE_ONCE | PF_COLOR);
    AddProperty(list, &boundsMin, "bounds_min", qelVec3(), PF_NOT_OWN_BLOCK);
    AddProperty(list, &boundsMax, "bounds_max", qelVec3(), PF_NOT_OWN_BLOCK);
    AddProperty(list, &brightness, "brightness", 1.0f, PF_PARSE_ONCE);
    const struct {
        const char* name;
        uint8 bit;
    } bits[] = {{"bVertex", LCF_VERTEX}, {"bDeferred", LCF_DEFERRED}, {"bInverse", LCF_INVERSE},
                {"bFlicker", LCF_FLICKER}, {"bLightmap", LCF_LIGHTMAP}};
    // The five switches are registered on the same flags byte, told apart by the bit passed where
    // the other properties pass a default.
    for (const auto& bit : bits) AddProperty(list, &flags, bit.name, bit.bit, PF_BITMASK | PF_PARSE_ONCE);
}

void qelLightComponent::Spawn() {
    if (m_pDefinition) ApplyProperties(m_pDefinition);
    UpdateMatrix();
    SpawnShapeIcon();
    JoinLightList();
}

void qelLightComponent::JoinLightList() {
    qelArray<qelLightComponent*>& lights = g_renderSceneLocal.m_lightComponents;
    // The scan keeps one entry per light, which Release relies on when it stops at the first
    // match.
    for (const qelLightComponent* light : lights) {
        if (light == this) return;
    }
    lights.Push(this);
}

void qelLightComponent::Tick() {
    const bool dark = qelGame::cLocal && (qelGame::cLocal->m_cheatFlags & CHEAT_DARKCITY);
    // dimmed records which side of the switch the values are on, so the factor is applied once per
    // change and not once per tick. A brightness of 1.0 drops to 0.125 and returns to 1.0 through
    // the factor 8.
    if (dark && !dimmed) {
        ambience *= DARK_FACTOR;
        brightness *= DARK_FACTOR;
        dimmed = true;
    } else if (!dark && dimmed) {
        ambience *= 1.0f / DARK_FACTOR;
        brightness *= 1.0f / DARK_FACTOR;
        dimmed = false;
    }
    const qelActor* owner = GetOwner();
    if (owner && (owner->Flags & AF_EDITORSELECTED)) UpdateMatrix();
}

void qelLightComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    archive.Write(flags);
    archive.Write(bounds);
    archive.Write(lightFromWorld.m);
    archive.Write(worldFromLight.m);
}

void qelLightComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    // The reads follow the order of Serialize. The first block that fails stops the rest, and the
    // light does not join the list with a half-restored volume.
    if (!ReadSavedBlock(archive, flags, "flags") || !ReadSavedBlock(archive, bounds, "bounds") ||
        !ReadSavedBlock(archive, lightFromWorld.m, "light-from-world") ||
        !ReadSavedBlock(archive, worldFromLight.m, "world-from-light")) {
        return;
    }
    JoinLightList();
}

// Finding no entry is fine, so the destructor's call after an earlier Release changes nothing.
void qelLightComponent::Release() {
    qelArray<qelLightComponent*>& lights = g_renderSceneLocal.m_lightComponents;
    for (uint32 i = 0; i < lights.Length(); i++) {
        if (lights[i] != this) continue;
        lights.Remove(i);
        return;
    }
}

void qelLightComponent::UpdateMatrix() {
    const qelActor* owner = GetOwner();
    qelAssert(owner);
    worldFromLight.Identity();
    worldFromLight.m[0] = owner->vScale.x * VOLUME_SCALE;
    worldFromLight.m[5] = owner->vScale.y * VOLUME_SCALE;
    worldFromLight.m[10] = owner->vScale.z * VOLUME_SCALE;
    if (shape != LIGHT_SHAPE_BOX) {
        worldFromLight.RotateZ(owner->yaw);
        worldFromLight.RotateY(owner->roll);
        worldFromLight.RotateX(owner->pitch);
    }
    worldFromLight.SetTranslation(worldFromLight.GetTranslation() + owner->vOrigin);
    // The inverse is taken once the translation is in; earlier, it would map world points as if
    // the owner stood at the origin.
    lightFromWorld = worldFromLight.Inverse();
    // An unturned light at x = 100 with an x scale of 0.5 reaches 1024 units each way, so its box
    // runs from -924 to 1124 along x.
    bounds = qelBBox(qelVec3(-1.0f, -1.0f, -1.0f), qelVec3(1.0f, 1.0f, 1.0f)) * worldFromLight;
}

qelSunLightComponent::qelSunLightComponent() = default;
qelSunLightComponent::~qelSunLightComponent() = default;

void qelSunLightComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &color, "color", qelVec3(), PF_PARSE_ONCE | PF_COLOR);
    AddProperty(list, &ambience, "ambience", qelVec3(), PF_PARSE_ONCE | PF_COLOR);
    AddProperty(list, &lightmapBrightness, "lightmapBrightness", DEFAULT_LIGHTMAP_BRIGHTNESS, PF_PARSE_ONCE);
    AddProperty(list, &flags, "bNoLightmap", uint8(0x1), PF_BITMASK | PF_PARSE_ONCE);
}

void qelSunLightComponent::Spawn() {
    if (m_pDefinition) ApplyProperties(m_pDefinition);
    qelRenderSpriteComponent::AddEditorIcon(GetOwner(), "materials/editor/mat_editor_icons/editor_icon_light_sun");
    // Publishing here gives the scene the sun's values without waiting for the first regular tick.
    Tick();
}

void qelSunLightComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (!archive.HasFailed()) Tick();
}

// The scene fields are plainly overwritten, so with several sun lights the last one to tick wins.
// An owner is required, since the direction comes from it.
void qelSunLightComponent::Tick() {
    const qelActor* owner = GetOwner();
    qelAssert(owner);
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    const float directionColor[4] = {color.x, color.y, color.z, 1.0f};
    const float lightAmbience[4] = {ambience.x, ambience.y, ambience.z, 1.0f};
    std::copy(directionColor, directionColor + 4, scene.m_lightDirectionColor);
    std::copy(lightAmbience, lightAmbience + 4, scene.m_lightAmbience);
    const qelVec3 forward = owner->GetForwardVector();
    scene.m_pendingLightDirection[0] = forward.x;
    scene.m_pendingLightDirection[1] = forward.y;
    scene.m_pendingLightDirection[2] = forward.z;
    std::fill(scene.m_sunFurther, scene.m_sunFurther + 3, 0.0f);
    scene.m_lightmapBrightness = lightmapBrightness;
}
