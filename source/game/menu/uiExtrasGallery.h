#pragma once
// The extras gallery: a cycle box over the gallery entries the player has
// unlocked, the chosen entry's model turning in the mesh viewer and, for an
// enemy or a weapon, the player's statistics with it. The multiplayer skin
// choice shows the edited local player's skin on the same viewer.

#include "framework/array.h"
#include "game/menu/uiMeshViewer.h"

class QelLabel;
class QelViewport;
struct qelGalleryEntry;

class qelUIExtrasGalleryMenuInstance : public qelUIOptionMeshViewerInstance {
    QEL_DECLARE_CLASS(qelUIExtrasGalleryMenuInstance)

public:
    static constexpr uint32 ENTRY_GROWTH = 64;
    // The fixed angle of a weapon: a half turn, as a 32-bit float.
    static constexpr float WEAPON_ANGLE = 3.14159265358979f;

    qelUIExtrasGalleryMenuInstance();
    ~qelUIExtrasGalleryMenuInstance() override;

    void BuildControls(qelTkWidget* box) override;
    void BuildDescriptor(qelTkBox* box) override;
    // Sets the view up from the entry "mn_galleryviewitem" names when it
    // changed, then draws; an index past the entries draws nothing.
    void DrawViewport(QelViewport* viewport) override;
    // Frees the cycle box's lists and forgets the entry set up.
    static void ClearLists();

    // The program-wide model every gallery page draws.
    static qelMeshViewerModel s_model;

    qelArray<qelGalleryEntry*> m_entries{ENTRY_GROWTH};
    QelLabel* m_pStatLine1 = nullptr;
    QelLabel* m_pStatLine2 = nullptr;
    int32 m_shownIndex = 0;
    int32 m_setUpIndex = -1;
    QelViewport* m_pViewport = nullptr;

private:
    void SetUpEntry(const qelGalleryEntry& entry);
};

class qelUIOptionSkinSelectionMenuInstance : public qelUIOptionMeshViewerInstance {
    QEL_DECLARE_CLASS(qelUIOptionSkinSelectionMenuInstance)

public:
    static constexpr float WINDOW_FRACTION = 0.8f;
    static qelMeshViewerModel s_model;

    qelUIOptionSkinSelectionMenuInstance();
    void Build() override;
    void Update() override;
    // The edited player's skin definition gives the mesh and animation.
    void DrawViewport(QelViewport* viewport) override;

    QelViewport* m_pViewport = nullptr;
    qelStr m_lastSkin;
};
