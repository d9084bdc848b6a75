#pragma once
// The one owner of the menu on screen: menus are opened by class name, the
// classes of the menus left behind wait on a back stack (class records,
// never instances, each with the cell it was left from), "back" builds the
// previous class afresh with the highlight where the player left it, and
// the three prompts open over the current menu. The game reaches it through
// g_pMenuManager.

#include "core/classRegistry.h"
#include "core/memHeap.h"
#include "framework/stack.h"

class qelUIMenuInstance;
class qelUINotifyMenuInstance;

// What a confirmation calls with the player's answer.
class qelUIConfirmFunctorBase : public qelHeapObject {
public:
    ~qelUIConfirmFunctorBase() override = default;
    virtual void OnYes() = 0;
    virtual void OnNo() = 0;
};

// The answers as two callables.
template <class Yes, class No>
class qelUIConfirmFunctor : public qelUIConfirmFunctorBase {
public:
    qelUIConfirmFunctor(Yes yes, No no) : m_yes(yes), m_no(no) {}
    void OnYes() override { m_yes(); }
    void OnNo() override { m_no(); }

private:
    Yes m_yes;
    No m_no;
};

// The key-binding record of an option control: keys are bound to the command.
struct qelUIBindingRecord {
    int32 action;
    const char* command;
};

// A cell of a menu's grid: where its highlight was when another menu
// opened over it.
struct qelUIMenuCell {
    int32 column;
    int32 row;
};

class qelUIMenuManager {
public:
    virtual ~qelUIMenuManager() = default;

    virtual void Open(const char* className) = 0;
    virtual void Back() = 0;
    // The prompt owns the functor.
    virtual void Confirm(const char* text, qelUIConfirmFunctorBase* functor) = 0;
    virtual void ConfirmCallbacks(const char* text, void (*yes)(), void (*no)()) = 0;
    // The notification: heading, detail, which button it shows (0 OK, 1
    // Cancel) and what OK runs.
    virtual void Notify(const char* heading, const char* detail, int32 buttonKind, void (*callback)()) = 0;
    virtual void NotifyNoTitle(const char* heading, int32 buttonKind, void (*callback)()) = 0;
    virtual void BindPrompt(const char* label, const qelUIBindingRecord* binding) = 0;
    virtual bool IsActive() = 0;
    // Drops the menu and the back stack, and lets the game run again.
    virtual void CloseAll() = 0;
    virtual qelUIMenuInstance* GetActiveMenu() = 0;
    virtual int32 StackDepth() = 0;
    // The current menu's per-tick update.
    virtual void Update() = 0;
};

class qelUIMenuManagerLocal : public qelUIMenuManager {
public:
    static constexpr uint32 STACK_GROWTH = 64;

    void Open(const char* className) override;
    void Back() override;
    void Confirm(const char* text, qelUIConfirmFunctorBase* functor) override;
    void ConfirmCallbacks(const char* text, void (*yes)(), void (*no)()) override;
    void Notify(const char* heading, const char* detail, int32 buttonKind, void (*callback)()) override;
    void NotifyNoTitle(const char* heading, int32 buttonKind, void (*callback)()) override;
    void BindPrompt(const char* label, const qelUIBindingRecord* binding) override;
    bool IsActive() override { return m_pCurrent != nullptr; }
    void CloseAll() override;
    qelUIMenuInstance* GetActiveMenu() override { return m_pCurrent; }
    int32 StackDepth() override { return static_cast<int32>(m_backStack.Count()); }
    void Update() override;

private:
    // A menu of the class, made through the class registry; an unknown or
    // abstract class is an assertion.
    static qelUIMenuInstance* Construct(const qelRuntimeClass* record);
    static qelUIMenuInstance* ConstructPrompt(const char* className);
    // The prompt becomes current over the menu that was, whose class waits.
    void ShowOver(qelUIMenuInstance* prompt);
    // A notification shown now goes, the newer one taking its place.
    void ReplaceShownNotification(qelUINotifyMenuInstance* newer);
    void MakeCurrent(qelUIMenuInstance* menu);
    // The current menu's class goes on the back stack with the cell the
    // player left it from.
    void PushCurrent();
    static void RestoreFocus(qelUIMenuInstance* menu, const qelUIMenuCell& cell);

    qelUIMenuInstance* m_pCurrent = nullptr;
    qelStack<const qelRuntimeClass*> m_backStack{STACK_GROWTH};
    qelStack<qelUIMenuCell> m_backCells{STACK_GROWTH};
};

extern qelUIMenuManager* g_pMenuManager;
