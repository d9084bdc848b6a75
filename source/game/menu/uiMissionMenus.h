#pragma once
// The single-player screens of the in-game menu: the mission status (the
// current hub's objectives with their progress and its found and total
// secrets), the mission failed screen a mission exit opens while objectives
// are open, and the inventory (per row of "defs/inventoryInfo.txt" the
// item icons, lit by the items picked up). Each has one OK button that goes
// back; they read the single-player mode and change nothing in it.

#include "game/menu/uiMenu.h"

class qelGameModeSP;
class qelTkBox;

class qelUIMissionStatusBase : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIMissionStatusBase)

public:
    static constexpr float WIDTH_FRACTION = 0.6f;
    static constexpr float HEADING_SCALE = 1.3f;
    static constexpr float ROW_SCALE = 1.0f;

    // The menu base has already switched the pointer mode off when it is
    // kept, so the screens leave it off; the kept value is written back when
    // the screen goes, whatever replaces it.
    qelUIMissionStatusBase();
    ~qelUIMissionStatusBase() override;

    uint8 m_keptPointerMode = 0;

protected:
    // The panel, the content box (where the screen puts its own rows), then
    // after them the OK button, the hints and the fitted window.
    qelTkBox* BeginFrame();
    void EndFrame(float widthFraction);
    // Title and the single-player mode's objectives; false when there are none.
    bool AddObjectiveRows(const char* heading);
    void AddSecretsRow();
    // A row of three equal columns: caption, "-" and the value.
    void AddValueRow(const char* caption, const char* value);
    void AddSpacer();

    qelTkBox* m_pOuter = nullptr;
    qelTkBox* m_pContent = nullptr;
};

class qelUIMissionStatusInstance : public qelUIMissionStatusBase {
    QEL_DECLARE_CLASS(qelUIMissionStatusInstance)

public:
    void Build() override;
};

class qelUIMissionFailedInstance : public qelUIMissionStatusBase {
    QEL_DECLARE_CLASS(qelUIMissionFailedInstance)

public:
    void Build() override;
};

class qelUIInventoryInstance : public qelUIMissionStatusBase {
    QEL_DECLARE_CLASS(qelUIInventoryInstance)

public:
    static constexpr const char* INFO_FILE = "defs/inventoryInfo.txt";
    static constexpr float INVENTORY_WIDTH_FRACTION = 0.5125f;
    static constexpr float LABEL_SCALE = 1.4f;
    static constexpr float ICON_SCALE = 2.0f;
    // With the all-inventory cheat a count of 0 or less counts as this.
    static constexpr int32 CHEAT_COUNT = 3;

    void Build() override;

private:
    void AddRows(const qelGameModeSP& mode);
};

// The one-item table the three screens share: OK goes back.
extern const qelUIMenuItem g_missionOkItems[1];
// The single-player mode when the game's mode is one, else null.
qelGameModeSP* UI_SinglePlayerMode();
// Items of that id picked up in the hub; -1 when none was.
int32 UI_InventoryItemCount(const qelGameModeSP& mode, int32 hubIndex, int32 itemID);
