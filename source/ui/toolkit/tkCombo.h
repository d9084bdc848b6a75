#pragma once
// The combo: a text box with a button that pops a tree list up under it.
// Choosing an item, by a click in the list or through the list's Select,
// shows its text in the box, closes the list and posts "combo-selected"
// with the item, once.

#include "core/types.h"
#include "ui/toolkit/tkBox.h"
#include "ui/toolkit/tkWidget.h"

class qelTkButton;
class qelTkTextbox;
class qelTkTlist;
class qelTkWindow;
struct qelTkTlistItem;

class qelTkCombo : public qelTkWidget {
public:
    static qelTkCombo* New(qelTkObject* parent, uint32 flags, const char* label);

    qelTkTextbox* Textbox() const { return m_pTextbox; }
    qelTkButton* Button() const { return m_pButton; }
    qelTkTlist* List() const { return m_pList; }
    bool IsExpanded() const;
    void Expand();
    void Collapse();
    // The box asks for room for the text, the list for that many rows.
    void SizeHint(const char* text, int32 rows);

    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);
    static void OnDestroy(qelTkObject* object);

private:
    static void OnButton(const qelTkEvent& event);
    static void OnSelected(const qelTkEvent& event);

    qelTkBoxLayout m_layout;
    qelTkTextbox* m_pTextbox = nullptr;
    qelTkButton* m_pButton = nullptr;
    qelTkWindow* m_pPopup = nullptr;
    qelTkTlist* m_pList = nullptr;
    int32 m_hintRows = 6;
};

// "AG_Widget:AG_Combo".
extern qelTkClass g_tkComboClass;
