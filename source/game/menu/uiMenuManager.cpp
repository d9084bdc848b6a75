#include "game/menu/uiMenuManager.h"

#include "core/assert.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenu.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiPromptMenus.h"
#include "system/system.h"
#include "ui/ui.h"
#include "ui/uiWidgetScrollBox.h"

namespace {

qelUIMenuManagerLocal s_menuManager;

void Nothing() {}

// What the GUI asks of the menus: the per-tick update and the bind prompt's
// raw input.
class qelUIMenuHooksLocal : public qelUIMenuHooks {
public:
    qelUIMenuHooksLocal() { g_pUIMenuHooks = this; }
    void UpdateCurrentMenu() override { g_pMenuManager->Update(); }
    bool BindPromptWaiting() override {
        return qelUIBindPromptMenuInstance::s_bWaiting && qelUIBindPromptMenuInstance::s_pActive;
    }
    void BindPromptInput(const qelInputEvent& event) override {
        qelUIBindPromptMenuInstance::s_pActive->HandleRawEvent(event);
    }
};
qelUIMenuHooksLocal s_menuHooks;

}  // namespace

qelUIMenuManager* g_pMenuManager = &s_menuManager;

qelUIMenuInstance* qelUIMenuManagerLocal::Construct(const qelRuntimeClass* record) {
    qelObject* pObject = record ? record->m_pfnCreate() : nullptr;
    qelAssert(pObject);
    return static_cast<qelUIMenuInstance*>(pObject);
}

qelUIMenuInstance* qelUIMenuManagerLocal::ConstructPrompt(const char* className) {
    const qelRuntimeClass* record = qelRuntimeClass::Find(className);
    qelObject* pObject = record ? record->m_pfnCreate() : nullptr;
    if (!pObject) g_pSystem->Error("qelObject::ConstructObject: could not construct object (\"%s\")\n", className);
    return static_cast<qelUIMenuInstance*>(pObject);
}

void qelUIMenuManagerLocal::MakeCurrent(qelUIMenuInstance* menu) {
    menu->AddRef();
    qelUIMenuInstance* old = m_pCurrent;
    m_pCurrent = menu;
    if (old) old->Release();
}

void qelUIMenuManagerLocal::Open(const char* className) {
    if (m_pCurrent && qelStr::Compare(m_pCurrent->GetClassName(), className) == 0) return;
    const qelRuntimeClass* record = qelRuntimeClass::Find(className);
    if (!record) {
        // Pages not built yet are asked for by name; nothing changes.
        g_pSystem->Warning("qelUIMenuManager::Open: no menu class \"%s\"\n", className);
        return;
    }
    qelUIMenuInstance* menu = Construct(record);
    UI_SetPadPointer(false);
    qelUIMenuInstance* caller = m_pCurrent;
    menu->Build();
    if (m_pCurrent != caller) {
        // Its Build opened another menu in its place: that one stays, with
        // the caller on the back stack.
        menu->AddRef();
        menu->Release();
        return;
    }
    g_pSystem->DPrintf("qelUIMenuManager::Open: built \"%s\"\n", className);
    if (m_pCurrent && m_pCurrent->m_pItemTable != menu->m_pItemTable) PushCurrent();
    MakeCurrent(menu);
}

// The row chosen, else the highlight the keys left.
void qelUIMenuManagerLocal::PushCurrent() {
    qelUIMenuCell cell = {0, 0};
    if (const qelUIMenuItem* item = m_pCurrent->m_pSelectedItem) {
        cell = {item->column, item->row};
    } else if (m_pCurrent->m_pNavigator) {
        m_pCurrent->m_pNavigator->GetFocus(&cell.column, &cell.row);
    }
    m_backStack.Push(m_pCurrent->GetClass());
    m_backCells.Push(cell);
}

// Rows inside a scroll box come back at the top of their list, where the
// rebuilt list shows them: a highlight below its fold would be out of view.
void qelUIMenuManagerLocal::RestoreFocus(qelUIMenuInstance* menu, const qelUIMenuCell& cell) {
    qelUIMenuNavigatorPimpl* navigator = menu->m_pNavigator;
    qelTkWidget* widget = navigator ? navigator->At(cell.column, cell.row) : nullptr;
    if (!widget) return;
    for (qelTkObject* parent = widget->GetParent(); parent; parent = parent->GetParent()) {
        if (dynamic_cast<QelScrollBox*>(parent)) return;
    }
    navigator->Focus(cell.column, cell.row);
}

void qelUIMenuManagerLocal::Back() {
    if (!m_pCurrent) return;
    qelUIMenuInstance* leaving = m_pCurrent;
    m_pCurrent = nullptr;
    g_pSystem->DPrintf("qelUIMenuManager::Back: closed \"%s\"\n", leaving->GetClassName());
    leaving->OnClose();
    leaving->Release();
    if (m_backStack.Count() == 0) return;
    const qelRuntimeClass* record = m_backStack.Top();
    const qelUIMenuCell cell = m_backCells.Top();
    m_backStack.Pop();
    m_backCells.Pop();
    qelUIMenuInstance* menu = Construct(record);
    menu->Build();
    MakeCurrent(menu);
    RestoreFocus(menu, cell);
}

void qelUIMenuManagerLocal::ShowOver(qelUIMenuInstance* prompt) {
    prompt->Build();
    if (m_pCurrent) PushCurrent();
    MakeCurrent(prompt);
}

void qelUIMenuManagerLocal::Confirm(const char* text, qelUIConfirmFunctorBase* functor) {
    auto* prompt = static_cast<qelUIConfirmMenuInstance*>(ConstructPrompt("qelUIConfirmMenuInstance"));
    qelUIConfirmFunctorBase* pFunctor = functor;
    qelAssert(pFunctor);
    prompt->m_message = UI_Localized(text);
    prompt->m_pFunctor = pFunctor;
    ShowOver(prompt);
}

void qelUIMenuManagerLocal::ConfirmCallbacks(const char* text, void (*yes)(), void (*no)()) {
    using Callbacks = qelUIConfirmFunctor<void (*)(), void (*)()>;
    Confirm(text, new (g_tagUI) Callbacks(yes ? yes : Nothing, no ? no : Nothing));
}

void qelUIMenuManagerLocal::Notify(const char* heading, const char* detail, int32 buttonKind, void (*callback)()) {
    auto* prompt = static_cast<qelUINotifyMenuInstance*>(ConstructPrompt("qelUINotifyMenuInstance"));
    prompt->m_heading = UI_Localized(heading);
    prompt->m_detail = UI_Localized(detail);
    prompt->m_buttonKind = buttonKind;
    prompt->m_pCallback = callback;
    ReplaceShownNotification(prompt);
    ShowOver(prompt);
}

// A box under a box would come back empty once the top one closed: the back
// stack rebuilds a menu from its class alone. The newer message takes the
// older one's place, with what closing the older one would have done; the
// game it paused stays paused under the newer.
void qelUIMenuManagerLocal::ReplaceShownNotification(qelUINotifyMenuInstance* newer) {
    if (!m_pCurrent || !m_pCurrent->IsKindOf(qelUINotifyMenuInstance::s_runtimeClass)) return;
    auto* older = static_cast<qelUINotifyMenuInstance*>(m_pCurrent);
    newer->m_bResumesGame |= older->m_bResumesGame;
    if (!newer->m_pCallback) newer->m_pCallback = older->m_pCallback;
    m_pCurrent = nullptr;
    older->Release();
}

void qelUIMenuManagerLocal::NotifyNoTitle(const char* heading, int32 buttonKind, void (*callback)()) {
    Notify(heading, "", buttonKind, callback);
}

void qelUIMenuManagerLocal::BindPrompt(const char* label, const qelUIBindingRecord* binding) {
    auto* prompt = static_cast<qelUIBindPromptMenuInstance*>(ConstructPrompt("qelUIBindPromptMenuInstance"));
    prompt->m_label = label ? label : "";
    prompt->m_pBinding = binding;
    ShowOver(prompt);
    qelUIBindPromptMenuInstance::s_pActive = prompt;
    qelUIBindPromptMenuInstance::s_bWaiting = true;
}

void qelUIMenuManagerLocal::CloseAll() {
    if (m_pCurrent) {
        qelUIMenuInstance* leaving = m_pCurrent;
        m_pCurrent = nullptr;
        leaving->OnClose();
        leaving->Release();
    }
    m_backStack.Free();
    m_backCells.Free();
    if (qelGame::cLocal) qelGame::cLocal->m_bPaused = 0;
}

void qelUIMenuManagerLocal::Update() {
    if (m_pCurrent) m_pCurrent->Update();
}
