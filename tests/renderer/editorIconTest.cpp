// Editor icons over real GL: the render sprite draws its quad only in the
// level editor loop and only with a material, sized by the owner's scale and
// lit blue-ish when its owner is selected; lights, the sun and sound
// emitters add their icons in the editor loop only.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/components/lightComponent.h"
#include "game/components/renderSpriteComponent.h"
#include "game/components/soundEmitterComponent.h"
#include "game/gameLoop.h"
#include "renderer/matrixStack.h"
#include "renderer/sceneActorGL.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhi.h"
#include "support/recordingSystem.h"

using namespace actortest;

namespace editorIconTest {

// Fixture whose helpers share m_actor, the actor made last. Each MakeOwner call replaces it, and
// Sprite calls MakeOwner too, so a test must finish its checks through m_actor before it builds
// the next owner.
class EditorIconGL : public SceneActorGL {
protected:
    qelActor* MakeOwner() {
        m_actor = new qelActor;
        m_actors.push_back(m_actor);
        m_actor->vOrigin = qelVec3(10.0f, 20.0f, 30.0f);
        m_actor->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        return m_actor;
    }
    // The material key goes in through LoadProperties before Spawn, the order in which the tests
    // expect the sprite to pick up its material. An empty string is a valid argument and gives a
    // sprite without a material.
    qelRenderSpriteComponent* Sprite(const char* material) {
        auto* sprite =
            static_cast<qelRenderSpriteComponent*>(MakeOwner()->AddComponent(&qelRenderSpriteComponent::s_runtimeClass));
        qelDict keys;
        keys.Set("material", material);
        sprite->LoadProperties(&keys);
        sprite->Spawn();
        return sprite;
    }
    // Takes the difference of the running draw call counter around a single DrawDebug, so draws
    // made earlier in the test do not count.
    int32 DrawsOf(qelRenderSpriteComponent* sprite) {
        const int32 before = qelRHI::cState->m_drawCalls;
        sprite->DrawDebug(&m_view);
        return qelRHI::cState->m_drawCalls - before;
    }
    // Copies the block's bytes into a local struct, so a result stays as it was when a later draw
    // rewrites the block. The block must hold at least sizeof(params) bytes.
    globalLightParams_t GlobalLight() {
        const std::vector<uint8> bytes = BlockBytes(g_globalLightParamsBlock);
        globalLightParams_t params{};
        std::memcpy(&params, bytes.data(), sizeof(params));
        return params;
    }
    // Gives null when the actor has no sprite component, which is what the checks in play rely on.
    const qelRenderSpriteComponent* IconOf(const qelActor& actor) {
        return static_cast<const qelRenderSpriteComponent*>(actor.FindComponent(&qelRenderSpriteComponent::s_runtimeClass));
    }
};

TEST_P(EditorIconGL, TheIconIsDrawnOnlyInTheEditorLoopAndOnlyWithAMaterial) {
    qelRenderSpriteComponent* sprite = Sprite("materials/actorrecords/skin");
    ASSERT_NE(sprite->Material(), nullptr);
    // Copied by value: Top returns a pointer into the live stack, which could not show a change
    // made by the draw itself.
    const qelMatrix before = *g_pMatrixStack->Top(MM_MODELVIEW);
    m_game->m_gameState = GAMESTATE_PLAY;
    EXPECT_EQ(DrawsOf(sprite), 0) << "in play";

    m_game->m_gameState = GAMESTATE_EDITOR;
    EXPECT_EQ(DrawsOf(sprite), 1);
    for (int32 i = 0; i < 16; i++) EXPECT_EQ(g_pMatrixStack->Top(MM_MODELVIEW)->m[i], before.m[i]) << "popped " << i;
    // Read after the draw, so these are the light values the icon left in the block: plain white
    // for an owner that is not selected.
    globalLightParams_t light = GlobalLight();
    for (int32 i = 0; i < 4; i++) EXPECT_EQ(light.lightAmbience[i], 1.0f) << i;
    for (int32 i = 0; i < 4; i++) EXPECT_EQ(light.lightDirectionColor[i], 1.0f) << i;
    EXPECT_EQ(light.lightDirection[0], 0.0f);

    // The flag reaches the right owner because m_actor is still the one made for this sprite; the
    // later Sprite("") call replaces it.
    m_actor->Flags |= AF_EDITORSELECTED;
    EXPECT_EQ(DrawsOf(sprite), 1);
    light = GlobalLight();
    // Red and green drop to 128 / 255, about 0.5, while blue stays at 1, which gives the blue
    // tint.
    EXPECT_FLOAT_EQ(light.lightAmbience[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(light.lightAmbience[1], 128.0f / 255.0f);
    EXPECT_EQ(light.lightAmbience[2], 1.0f);
    EXPECT_EQ(light.lightAmbience[3], 1.0f);

    // The loop is still the editor's here, so the zero draws come from the missing material and
    // not from the game state.
    qelRenderSpriteComponent* empty = Sprite("");
    EXPECT_EQ(empty->Material(), nullptr) << "an empty name loads nothing";
    EXPECT_EQ(DrawsOf(empty), 0);
}

// The icon's side is 32 units at scale length 1, growing linearly from 24
// at length 0; lengths come from the engine's fast root, hence 31.99 and
// not 32 for (1, 0, 0).
TEST_P(EditorIconGL, IconWidthFollowsTheLengthOfTheOwnersScale) {
    // Widths follow 24 + 8 * length: (3, 4, 0) has length 5 and would give 64 with an exact root,
    // (1, 1, 1) about 37.86. The table holds the slightly smaller results of the fast root.
    const struct {
        qelVec3 scale;
        float width;
    } cases[] = {{qelVec3(0.0f, 0.0f, 0.0f), 24.0f},
                 {qelVec3(1.0f, 0.0f, 0.0f), 31.986f},
                 {qelVec3(3.0f, 4.0f, 0.0f), 63.938f},
                 {qelVec3(1.0f, 1.0f, 1.0f), 37.844f}};
    // An identity axis leaves the icon's scale factors alone on the matrix diagonal, so m[0] and
    // m[10] can be read as sizes directly.
    qelMatrix axis;
    axis.Identity();
    for (const auto& c : cases) {
        const qelMatrix icon = qelRenderSpriteComponent::IconMatrix(axis, c.scale, qelVec3(5.0f, 6.0f, 7.0f));
        // The matrix carries a factor relative to ICON_SIZE, so multiplying the two gives the
        // width in world units.
        EXPECT_NEAR(icon.m[0] * qelRenderSpriteComponent::ICON_SIZE, c.width, 0.001f) << c.scale.x;
        EXPECT_NEAR(icon.m[10] * qelRenderSpriteComponent::ICON_SIZE, c.width, 0.001f) << c.scale.x;
        EXPECT_EQ(icon.GetTranslation(), qelVec3(5.0f, 6.0f, 7.0f));
    }
}

TEST_P(EditorIconGL, LightsSunsAndEmittersShowTheirIconsInTheEditorOnly) {
    // Shapes 0 to 2 have icons of their own. 3 and -1 lie just outside that range on either side,
    // and both fall back to the point light's icon with a warning.
    const struct {
        int32 shape;
        const char* material;
        bool warns;
    } shapes[] = {{0, "materials/editor/mat_editor_icons/editor_icon_light_point", false},
                  {1, "materials/editor/mat_editor_icons/editor_icon_light_box", false},
                  {2, "materials/editor/mat_editor_icons/editor_icon_light_spot", false},
                  {3, "materials/editor/mat_editor_icons/editor_icon_light_point", true},
                  {-1, "materials/editor/mat_editor_icons/editor_icon_light_point", true}};
    m_game->m_gameState = GAMESTATE_EDITOR;
    for (const auto& c : shapes) {
        // Made anew for each shape, so the warning count starts from zero every time.
        RecordingSystem recording;
        auto* light = static_cast<qelLightComponent*>(MakeOwner()->AddComponent(&qelLightComponent::s_runtimeClass));
        light->shape = c.shape;
        light->Spawn();
        light->Spawn();
        const qelRenderSpriteComponent* icon = IconOf(*m_actor);
        ASSERT_NE(icon, nullptr) << c.shape;
        EXPECT_STREQ(icon->MaterialName().c_str(), c.material);
        EXPECT_NE(icon->Material(), nullptr) << "the default material stands in";
        EXPECT_EQ(recording.Warnings().size(), c.warns ? 2u : 0u) << "one per spawn; " << recording.All();
        // IconOf would hide a duplicate, since it returns a single component; walking the whole
        // list shows whether the second Spawn added another.
        int32 sprites = 0;
        for (const qelComponent* component : m_actor->m_pComponents) {
            sprites += component->IsKindOf(qelRenderSpriteComponent::s_runtimeClass) ? 1 : 0;
        }
        EXPECT_EQ(sprites, 1) << "a second spawn reuses the icon";
        light->Release();
    }

    // No Spawn call follows, so the icon has to exist by the time AddComponent returns.
    MakeOwner()->AddComponent("qelSunLightComponent", true);
    ASSERT_NE(IconOf(*m_actor), nullptr);
    EXPECT_STREQ(IconOf(*m_actor)->MaterialName().c_str(), "materials/editor/mat_editor_icons/editor_icon_light_sun");
    MakeOwner()->AddComponent("qelSoundEmitterComponent", true);
    ASSERT_NE(IconOf(*m_actor), nullptr);
    EXPECT_STREQ(IconOf(*m_actor)->MaterialName().c_str(), "materials/editor/mat_editor_icons/editor_icon_sound");

    // Fresh owners are made after the switch to play, because icons added earlier in the editor
    // loop would still be on the old actors.
    m_game->m_gameState = GAMESTATE_PLAY;
    MakeOwner()->AddComponent("qelLightComponent", true);
    EXPECT_EQ(IconOf(*m_actor), nullptr);
    MakeOwner()->AddComponent("qelSoundEmitterComponent", true);
    EXPECT_EQ(IconOf(*m_actor), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, EditorIconGL, testing::Values(false, true), gltest::ModeName);

}  // namespace editorIconTest
