#pragma once
// The menu manager as the game flow sees it: opening a menu by its class
// name, whether one is open, and closing them all. The menus come with the
// user interface; until then the manager only remembers which menu it was
// asked to open.

#include "framework/kstring.h"

class qelUIMenuManager {
public:
    virtual ~qelUIMenuManager() = default;

    virtual void Open(const char* className) { m_current = className; }
    virtual bool IsActive() { return !m_current.IsEmpty(); }
    // Closes the current menu, empties the back stack and unpauses the game.
    virtual void CloseAll();

    qelStr m_current;
};

extern qelUIMenuManager* g_pMenuManager;
