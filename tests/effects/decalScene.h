/*
 * While a DecalScene lives, g_pRenderScene points at it, and each decal requested through that
 * pointer becomes a decal_t in a vector that a test can read.
 */
#pragma once
// A scene that keeps the deferred decals it is asked for, in place of the
// game's while it lives.

#include <string>
#include <utility>
#include <vector>

#include "renderer/scene/renderScene.h"

struct decal_t {
    qelVec3 origin;
    float yaw, pitch, roll, width, height, depth;
    std::string texture;
    bool expireUnseen, limitOverlap;
    float fadeDelay;
    bool greenBlood;
};

class DecalScene : public qelRenderScene {
public:
    // Scenes that overlap must be destroyed in reverse order, since each puts back the pointer it
    // found.
    DecalScene() : m_saved(std::exchange(g_pRenderScene, this)) {}
    ~DecalScene() override { g_pRenderScene = m_saved; }
    DecalScene(const DecalScene&) = delete;
    DecalScene& operator=(const DecalScene&) = delete;
    void AddDeferredDecal(const qelVec3& origin, float yaw, float pitch, float rotation, float width, float height,
                          float depth, const char* textureName, bool expireUnseen, bool limitOverlap,
                          float fadeDelay, bool greenBlood) override {
        // The values fill decal_t by position, so their order must match its fields. The texture
        // name is copied.
        decals.push_back({origin, yaw, pitch, rotation, width, height, depth, textureName, expireUnseen, limitOverlap,
                          fadeDelay, greenBlood});
    }
    std::vector<decal_t> decals;

private:
    qelRenderScene* m_saved;
};
