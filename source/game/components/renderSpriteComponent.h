#pragma once
// An editor icon: a material shown as a camera-facing quad at the owner's
// origin, drawn only in the level editor loop. Lights, the sun, sound
// emitters and generators add one to mark where they stand.

#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/components/component.h"
#include "math/matrix.h"
#include "math/vector.h"

class qelMaterial;

class qelRenderSpriteComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelRenderSpriteComponent)
public:
    // The icon's side in world units for an owner whose scale has length 1.
    static constexpr float ICON_SIZE = 32.0f;
    static constexpr const char* PROGRAM = "progs/editorIcon";

    qelRenderSpriteComponent();
    ~qelRenderSpriteComponent() override;

    // Takes the definition's "material", then loads the named material.
    void Spawn() override;
    // "material" sets the name; its absence keeps it.
    void LoadProperties(const qelDict* dict) override;
    // The icon, in the editor loop only; drawContext is the render view.
    void DrawDebug(void* drawContext) override;

    // True while the game runs the level editor loop.
    static bool InEditor();
    // In the level editor loop: adds the owner's icon (or reuses the one it
    // has), names its material and spawns it. Elsewhere nothing.
    static void AddEditorIcon(qelActor* owner, const char* material);

    void SetMaterialName(const char* name) { m_materialName = name; }
    const qelStr& MaterialName() const { return m_materialName; }
    qelMaterial* Material() const { return m_pMaterial.Get(); }

    // The view's axes, grown from 3/4 of the icon at scale length 0 to its
    // full size at length 1, placed at the origin.
    static qelMatrix IconMatrix(const qelMatrix& viewAxis, const qelVec3& scale, const qelVec3& origin);
    // The axes that turn the icon's x-z plane to face the eye, taken from the
    // view's rotation: x along the screen's left, y towards the eye, z along
    // the screen's up. For a perspective camera they are the view's yaw and
    // pitch axes; the top view looks straight down while its pitch stays 0,
    // so those would show the icon edge on.
    static qelMatrix FacingAxis(const qelMatrix& viewRotation);
    // The ambience the icon is lit by: blue-tinted for a selected owner.
    static void HighlightAmbience(bool selected, float ambience[4]);

private:
    void Draw(const class qelRenderView& view, const class qelActor& owner);

    qelRefCountPtr<qelMaterial> m_pMaterial;
    qelStr m_materialName;
};
