#pragma once
// The save menu (16 save slots) and the load menu (the same slots and the
// quick save). Both are list menus whose rows show the slots' descriptions
// as the save manager gives them; selecting a row saves or loads it, asking
// before an overwrite and before a load the check answers doubtfully, and
// the key bound to "menu_delete" offers to delete the focused slot. The
// save files themselves belong to the save manager: these menus only ask it.

#include "framework/kstring.h"
#include "game/menu/uiMenu.h"

class qelUISaveMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUISaveMenuInstance)

public:
    static constexpr int32 ROWS = 16;

    void Build() override;
    // Shows a failure that a prompt's answer left for the menu.
    void Update() override;
    void OnFocus(qelTkWidget* widget, void* control) override;
    bool HandleKey(int32 symbol, int32 key) override;

    qelStr m_descriptions[ROWS];
    int32 m_focusedColumn = -1;
    int32 m_focusedRow = -1;
};

class qelUILoadMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUILoadMenuInstance)

public:
    // Rows 0 to 15 are the save slots, row 16 the quick save.
    static constexpr int32 ROWS = 17;
    static constexpr int32 QUICK_SAVE_ROW = 16;

    void Build() override;
    // Shows a failure that a prompt's answer left for the menu.
    void Update() override;
    void OnFocus(qelTkWidget* widget, void* control) override;
    bool HandleKey(int32 symbol, int32 key) override;

    qelStr m_descriptions[ROWS];
    int32 m_focusedColumn = -1;
    int32 m_focusedRow = -1;
};

// The voice cues of saving and deleting, at the voice volume.
constexpr const char* UISAVE_DELETE_ASKED_SOUND = "sounds/voices/ADSAV004.WAV";
constexpr const char* UISAVE_SAVED_SOUND = "sounds/voices/ADSAV005.WAV";
constexpr const char* UISAVE_DELETED_SOUND = "sounds/voices/ADSAV006.WAV";
constexpr const char* UISAVE_FAILED_SOUND = "sounds/voices/ADSAV018_SHORT.WAV";

// The slot last selected for saving or loading (0 to 15, -1 the quick save);
// the quick-warp list keeps its chosen row here too. It outlives the menus,
// which a prompt in between destroys.
extern int32 g_uiChosenSlot;

void MenuItem_SaveSlot(qelUIMenuInstance* menu);
void MenuItem_LoadSlot(qelUIMenuInstance* menu);
void UISave_WriteChosenSlot();
// Row 16 and above stand for the quick save.
void UISave_AskDelete(int32 row);
void UISave_DeleteSlot(int32 slot);
void UILoad_CheckAndLoad();
void UILoad_Load();
// The Load Game Error box for a load refused after the level was left (the
// level it left has come back, or the title screen); false, and nothing
// shown, when no load was refused.
bool UILoad_ShowRefusedLoad();
