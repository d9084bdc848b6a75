#pragma once
// The page that joins a network game by the host's address: an on-screen
// keyboard for the pad, typing and pasting from the keyboard, and the
// connection through the network session once the address resolves.

#include "framework/kstring.h"
#include "game/menu/uiMenu.h"

class qelUIMPEnterAddressInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIMPEnterAddressInstance)

public:
    static constexpr int32 MAX_ADDRESS = 256;
    static constexpr uint16 SERVER_PORT = 5029;
    static constexpr int32 ENTER_COLUMN = 9;
    static constexpr int32 ENTER_ROW = 3;
    static constexpr const char* FAILURE_SOUND = "sounds/waves/HORSEDYING01.WAV";

    void Build() override;
    // Letters (in capitals), digits, "-" and "." type; BackSpace and Delete
    // erase; Ctrl+V pastes. Typing moves the highlight to "Enter".
    bool HandleKey(int32 symbol, int32 key) override;

    void AddChar(char character);
    void DeleteChar();
    // The clipboard's text as it is, or nothing when it would not fit whole.
    void Paste();
    // The address is taken as a host name or dotted address on the game's
    // port; a failure keeps it for correction.
    void Connect();

    QelLabel* m_pAddressLabel = nullptr;
    QelLabel* m_pStatusLabel = nullptr;
    qelStr m_address;

private:
    void ShowAddress();
    void ClearStatus();
};
