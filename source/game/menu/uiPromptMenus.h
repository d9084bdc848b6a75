#pragma once
// The prompts the menu manager opens over the current menu: a yes/no
// confirmation, a notification with one button, and the key-binding prompt
// that takes the next key, mouse button or pad button raw. Each ends with
// the manager's Back, which builds the menu that asked afresh.

#include "framework/kstring.h"
#include "game/menu/uiMenu.h"
#include "game/menu/uiMenuManager.h"

class qelTkTimer;
struct qelInputEvent;

// The list-menu layout: a panel, a centred title, a column of rows from the
// item table (row 0 highlighted), a separator and the key hints.
struct qelUIListLayout {
    const char* title;  // shown as given
    float titleScale;
    const qelUIMenuItem* items;
    int32 count;
    const char* const (*hints)[2];  // (command, description) pairs
    int32 hintCount;
    float widthFraction;
    int32 minimumWidth;
};
void UIList_Build(qelUIMenuInstance* menu, const qelUIListLayout& layout);

class qelUIConfirmMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIConfirmMenuInstance)

public:
    ~qelUIConfirmMenuInstance() override;
    void Build() override;

    qelStr m_message;
    qelUIConfirmFunctorBase* m_pFunctor = nullptr;
};

class qelUINotifyMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUINotifyMenuInstance)

public:
    void Build() override;

    // A box over a level it paused lets the level go on when it closes,
    // whichever way it is closed.
    void OnClose() override;

    qelStr m_heading;
    qelStr m_detail;
    void (*m_pCallback)() = nullptr;
    int32 m_buttonKind = 0;
    bool m_bResumesGame = false;
};

// The notification box now shown resumes the paused game when it closes.
void UINotify_ResumeGameOnClose();

class qelUIBindPromptMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIBindPromptMenuInstance)

public:
    static constexpr uint32 GIVE_UP_MS = 5100;
    static constexpr uint32 DISARM_MS = 100;

    void Build() override;
    void OnClose() override;
    // Every engine input event while the prompt waits.
    void HandleRawEvent(const qelInputEvent& event);

    qelTkTimer* m_pTimer = nullptr;
    const qelUIBindingRecord* m_pBinding = nullptr;
    qelStr m_label;
    uint32 m_startTime = 0;
    bool m_bArmed = true;

    // The prompt that takes raw input, and whether it waits.
    static qelUIBindPromptMenuInstance* s_pActive;
    static bool s_bWaiting;

private:
    static uint32 GiveUp(qelTkTimer& timer, const qelTkEvent& event);
    static void ClearActive();
};

// The answers of the prompts' rows.
void UIConfirm_Yes(qelUIMenuInstance* menu);
void UIConfirm_No(qelUIMenuInstance* menu);
void UINotify_Ok(qelUIMenuInstance* menu);
void UINotify_Cancel(qelUIMenuInstance* menu);
