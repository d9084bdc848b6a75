#pragma once
// Veyla's menu at the save hub, which the save-point cinema opens: ammunition
// and health when the single-player mode still allows them at this
// checkpoint, travel to a warp point already reached, and leaving (back to
// the checkpoint). Travel opens the quick-warp list: one entry per picture
// "quickwarps/<checkpoint id>@<name>.<ext>" of the packages whose checkpoint
// is a reached warp point, shown with its picture and name.

#include "framework/array.h"
#include "framework/kstring.h"
#include "game/menu/uiMenu.h"

class qelObject;

class qelUISaveHubInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUISaveHubInstance)

public:
    static constexpr int32 BACK_ROW = 3;

    void Build() override;
};

// One listed picture: its row, the warp point it travels to and its name,
// which the row's label points at.
struct qelUIQuickWarpEntry {
    qelUIQuickWarpEntry() = default;
    qelUIQuickWarpEntry(qelUIQuickWarpEntry&& other) noexcept;
    qelUIQuickWarpEntry& operator=(qelUIQuickWarpEntry&& other) noexcept;
    qelUIQuickWarpEntry(const qelUIQuickWarpEntry&) = delete;
    qelUIQuickWarpEntry& operator=(const qelUIQuickWarpEntry&) = delete;

    qelUIMenuItem item = {"", nullptr, 0, 0, nullptr};
    int32 warpIndex = -1;
    qelStr name;
    // The package entry of the picture shown beside the name.
    qelStr picture;
};

class qelUIQuickWarpInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIQuickWarpInstance)

public:
    static constexpr uint32 ENTRY_GROWTH = 64;
    static constexpr float WINDOW_FRACTION = 0.8f;
    static constexpr const char* PICTURE_FOLDER = "quickwarps/";

    void Build() override;

    qelArray<qelUIQuickWarpEntry> m_entries{ENTRY_GROWTH};

private:
    // The entries of the reached warp points' pictures, in warp point order.
    void CollectEntries();
};

// The warp point index of the quick-warp entry last selected; it outlives
// the menu, which the travel prompt destroys.
extern int32 g_uiChosenWarpIndex;

void MenuItem_VeylaAmmo(qelUIMenuInstance* menu);
void MenuItem_VeylaHealth(qelUIMenuInstance* menu);
void MenuItem_VeylaBack(qelUIMenuInstance* menu);
void MenuItem_QuickWarp(qelUIMenuInstance* menu);
void UIQuickWarp_Travel();
bool UIQuickWarp_IsQuickWarpMenu(const qelObject* object);
