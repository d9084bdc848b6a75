#pragma once
// The heads-up display as the game's input routing sees it: whether its
// chat entry line is open. While it is, keys type text and fire no actions.

#include "core/types.h"

class qelHud {
public:
    virtual ~qelHud() = default;

    // Opened by the "chat" command while a level runs, closed when the line
    // is sent or abandoned.
    virtual bool ChatEntryOpen() const { return m_bChatEntry != 0; }
    void SetChatEntryOpen(bool open) { m_bChatEntry = open ? 1 : 0; }

private:
    uint8 m_bChatEntry = 0;
};

extern qelHud* g_pHud;
