/*
 * Holds one line of text with a cursor, edits it on key events and paints it behind its label.
 * OnKeyDown puts in the key's plain character and notes the place in m_keyedAt;
 * TakeEnteredCharacter then overwrites that place with the character the system made of the same
 * key press. Request and Draw reach the widget through the class record. Both set the box's font
 * between a push and a pop, so that the caller's text state survives.
 */
#include "ui/toolkit/tkTextbox.h"

#include <cstdio>
#include <cstring>

#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkSurface.h"
#include "ui/toolkit/tkText.h"

qelTkClass g_tkTextboxClass = {"AG_Widget:AG_Textbox", sizeof(qelTkTextbox), nullptr, nullptr, qelTkTextbox::Draw,
                               qelTkTextbox::Request, nullptr, {}, {}, nullptr};

namespace {

// The engine's text is single-byte: control characters and the lead byte of
// a longer character (a negative code) are not typed.
bool Insertable(int32 character) { return character >= 32 && character <= 255 && character != 127; }

}  // namespace

qelTkTextbox* qelTkTextbox::New(qelTkObject* parent, uint32 flags, const char* label) {
    qelTkTextbox* box = QEL_TK_NEW(qelTkTextbox)();
    if (!box) return nullptr;
    box->InitClass(g_tkTextboxClass);
    box->m_text[0] = '\0';
    snprintf(box->m_label, sizeof(box->m_label), "%s", label ? label : "");
    box->m_bReadOnly = (flags & QEL_TK_TEXTBOX_READONLY) != 0;
    // The read-only bit is the box's own and is taken out before the rest reach the widget;
    // focusable is added whatever the caller passed.
    box->AddFlags((flags & ~QEL_TK_TEXTBOX_READONLY) | QEL_TK_WIDGET_FOCUSABLE);
    box->Events().Add("key-down", OnKeyDown);
    box->Events().Add("mouse-button-down", OnButtonDown);
    if (parent) parent->Attach(box);
    return box;
}

void qelTkTextbox::SetText(const char* text) {
    snprintf(m_text, sizeof(m_text), "%s", text ? text : "");
    m_cursor = static_cast<int32>(strlen(m_text));
    // The noted place refers to the old text. Nothing is posted from here: "textbox-postchg" comes
    // from keys and entered characters.
    m_keyedAt = -1;
}

void qelTkTextbox::SizeHint(const char* text) {
    qelTkPushTextState();
    qelTkTextFont(GetFont());
    // Stores the bare text width, as Request adds the padding. An empty or null text gives 0,
    // which makes Request fall back to four blanks.
    m_hintWidth = qelTkMeasureText(text ? text : "").w;
    qelTkPopTextState();
}

void qelTkTextbox::Changed() { Events().Post(this, "textbox-postchg"); }

void qelTkTextbox::OnButtonDown(const qelTkEvent& event) {
    auto* box = static_cast<qelTkTextbox*>(event.GetSelf());
    if (box->IsEnabled()) box->Focus();
}

void qelTkTextbox::OnKeyDown(const qelTkEvent& event) {
    auto* box = static_cast<qelTkTextbox*>(event.GetSelf());
    if (!box->IsEnabled()) return;
    const int32 symbol = event.Int(1);
    const int32 character = event.Int(3);
    const int32 length = static_cast<int32>(strlen(box->m_text));
    char* text = box->m_text;
    box->m_keyedAt = -1;
    switch (symbol) {
        case QEL_TK_KEY_RETURN: box->Events().Post(box, "textbox-return"); return;
        case QEL_TK_KEY_LEFT: box->m_cursor = box->m_cursor > 0 ? box->m_cursor - 1 : 0; return;
        case QEL_TK_KEY_RIGHT: box->m_cursor = box->m_cursor < length ? box->m_cursor + 1 : length; return;
        case QEL_TK_KEY_HOME: box->m_cursor = 0; return;
        case QEL_TK_KEY_END: box->m_cursor = length; return;
        default: break;
    }
    // Return and the cursor keys have returned above, so they work in a read-only box as well.
    if (box->m_bReadOnly) return;
    if (symbol == QEL_TK_KEY_BACKSPACE || symbol == QEL_TK_KEY_DELETE) {
        const int32 at = symbol == QEL_TK_KEY_BACKSPACE ? box->m_cursor - 1 : box->m_cursor;
        if (at < 0 || at >= length) return;
        // length - at bytes take the end mark along: in "abc" with at = 1, two bytes move and "ac"
        // remains.
        memmove(text + at, text + at + 1, static_cast<size_t>(length - at));
        box->m_cursor = at;
        box->Changed();
        return;
    }
    // A key pressed with Ctrl is a shortcut (Ctrl+S, Ctrl+X): never text.
    const auto modifiers = static_cast<uint32>(event.Int(2));
    // The limit of 1023 characters leaves the last byte of m_text for the end mark.
    if ((modifiers & QEL_TK_MOD_CTRL) || !Insertable(character) || length >= MAX_TEXT - 1) return;
    memmove(text + box->m_cursor + 1, text + box->m_cursor, static_cast<size_t>(length - box->m_cursor + 1));
    box->m_keyedAt = box->m_cursor;
    text[box->m_cursor++] = static_cast<char>(character);
    box->Changed();
}

bool qelTkTextbox::TakeEnteredCharacter(int32 character) {
    // Read once and cleared, so a second character for the same key press is refused.
    const int32 at = m_keyedAt;
    m_keyedAt = -1;
    if (at < 0 || m_bReadOnly || !IsEnabled() || !Insertable(character)) return false;
    if (at >= static_cast<int32>(strlen(m_text))) return false;
    // Compared as char on both sides, since codes above 127 may be negative there. An equal
    // character counts as taken but posts no change.
    if (m_text[at] == static_cast<char>(character)) return true;
    m_text[at] = static_cast<char>(character);
    Changed();
    return true;
}

void qelTkTextbox::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* box = static_cast<qelTkTextbox*>(object);
    qelTkPushTextState();
    qelTkTextFont(box->GetFont());
    const qelTkTextSize label = qelTkMeasureText(box->m_label);
    const qelTkTextSize line = qelTkMeasureText(" ");
    qelTkPopTextState();
    // With a hint of 100 and a label 40 wide, the width asked for is 40 + 3 + 100 + 6 = 149.
    const int32 field = box->m_hintWidth > 0 ? box->m_hintWidth : 4 * line.w;
    *request = {(box->m_label[0] ? label.w + PADDING : 0) + field + 2 * PADDING, line.h + 2 * PADDING};
}

void qelTkTextbox::Draw(qelTkObject* object) {
    auto* box = static_cast<qelTkTextbox*>(object);
    qelTkDriver* driver = box->GetDriver();
    if (!driver) return;
    const qelTkRect r = box->DisplayRect();
    const qelTkWidgetState state = box->CurrentState();
    driver->FillRect(r, box->GetColor(state, qelTkStyleColor::BACKGROUND));
    const qelTkColor border = box->GetColor(state, qelTkStyleColor::BORDER);
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y, border);
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y + r.h - 1, border);
    qelTkPushTextState();
    qelTkTextFont(box->GetFont());
    qelTkTextColor(box->GetColor(state, qelTkStyleColor::TEXT));
    // Label and text hold at most 1023 characters each; with the blank and the end mark that makes
    // 2048 = 2 * MAX_TEXT, so nothing is cut.
    char shown[2 * MAX_TEXT];
    snprintf(shown, sizeof(shown), "%s%s%s", box->m_label, box->m_label[0] ? " " : "", box->m_text);
    qelTkSurface* surface = shown[0] ? qelTkRenderText(shown) : nullptr;
    qelTkPopTextState();
    if (!surface) return;
    // Edited text changes often: a fresh picture each frame, dropped after.
    const int32 index = box->Surfaces().Map(surface);
    if (index >= 0) {
        driver->BlitSurfaceFrom(box, box, index, nullptr, r.x + PADDING, r.y + PADDING);
        box->Surfaces().Unmap(index);
    }
}
