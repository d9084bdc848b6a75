#pragma once
// The text box: one editable line of the engine's single-byte text. While
// it has the focus, printable keys insert at the cursor (never with Ctrl
// held: that is a shortcut), Backspace and Delete remove, Left, Right, Home
// and End move the cursor; every change posts "textbox-postchg" and Return
// posts "textbox-return".
// A key gives its unshifted character; the text the system enters for the
// same key press (Shift, Caps Lock and the keyboard layout applied) then
// replaces it through TakeEnteredCharacter.

#include "core/types.h"
#include "ui/toolkit/tkWidget.h"

constexpr uint32 QEL_TK_TEXTBOX_READONLY = 0x0100;

class qelTkTextbox : public qelTkWidget {
public:
    // Property rows show texts of up to 1023 characters.
    static constexpr int32 MAX_TEXT = 1024;
    static constexpr int32 PADDING = 3;

    // The flags are a caller's widget flag word (0x100 read-only kept as
    // the box's own, the rest mapped like any widget's).
    static qelTkTextbox* New(qelTkObject* parent, uint32 flags, const char* label);

    void SetText(const char* text);
    const char* GetText() const { return m_text; }
    int32 GetCursor() const { return m_cursor; }
    bool IsReadOnly() const { return m_bReadOnly; }
    // The width asked for: the text measured, padding included.
    void SizeHint(const char* text);
    // The system's text for the key just pressed: it replaces the character
    // that key put in. False when the last key put nothing in (a key event
    // alone, as a test or a controller sends, keeps its own character).
    bool TakeEnteredCharacter(int32 character);

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);

private:
    static void OnKeyDown(const qelTkEvent& event);
    static void OnButtonDown(const qelTkEvent& event);
    void Changed();

    char m_text[MAX_TEXT];
    char m_label[MAX_TEXT];
    int32 m_cursor = 0;
    // Where the last key's character went, until the system's text for that
    // key arrives; -1 when there is none to replace.
    int32 m_keyedAt = -1;
    int32 m_hintWidth = 0;
    bool m_bReadOnly = false;
};

// "AG_Widget:AG_Textbox".
extern qelTkClass g_tkTextboxClass;
