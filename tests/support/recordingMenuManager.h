#pragma once
// A menu manager that only remembers the class it was asked to open, for
// the game-flow tests that check which menu the game asks for; installed in
// g_pMenuManager for its scope.

#include <string>
#include <vector>

#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenuManager.h"

class RecordingMenuManager : public qelUIMenuManager {
public:
    RecordingMenuManager() : m_pPrevious(g_pMenuManager) { g_pMenuManager = this; }
    ~RecordingMenuManager() override { g_pMenuManager = m_pPrevious; }
    RecordingMenuManager(const RecordingMenuManager&) = delete;
    RecordingMenuManager& operator=(const RecordingMenuManager&) = delete;

    void Open(const char* className) override { m_current = className; }
    void Back() override { m_current.Clear(); }
    void Confirm(const char* text, qelUIConfirmFunctorBase* functor) override { delete functor; }
    void ConfirmCallbacks(const char* text, void (*yes)(), void (*no)()) override {}
    void Notify(const char* heading, const char* detail, int32 buttonKind, void (*callback)()) override {
        notices.push_back(std::string(heading) + "|" + detail);
    }
    void NotifyNoTitle(const char* heading, int32 buttonKind, void (*callback)()) override {}
    void BindPrompt(const char* label, const qelUIBindingRecord* binding) override {}
    bool IsActive() override { return !m_current.IsEmpty(); }
    void CloseAll() override {
        m_current.Clear();
        if (qelGame::cLocal) qelGame::cLocal->m_bPaused = 0;
    }
    qelUIMenuInstance* GetActiveMenu() override { return nullptr; }
    int32 StackDepth() override { return 0; }
    void Update() override {}

    qelStr m_current;
    // Each notification as "heading|detail".
    std::vector<std::string> notices;

private:
    qelUIMenuManager* m_pPrevious;
};
