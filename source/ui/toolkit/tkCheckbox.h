#pragma once
// The check box: a box and a label; a click (or Return or space while it
// has the focus) toggles its "state" (its own, or bound to the caller's
// value) and posts "checkbox-changed" with the new state. A disabled box
// ignores everything.

#include "core/types.h"
#include "ui/toolkit/tkWidget.h"

constexpr uint32 QEL_TK_CHECKBOX_SET = 0x4;  // starts checked

class qelTkCheckbox : public qelTkWidget {
public:
    static constexpr int32 MAX_TEXT = 256;
    static constexpr int32 BOX_SIZE = 12;

    static qelTkCheckbox* New(qelTkObject* parent, uint32 flags, const char* label);

    bool GetState() const { return Vars().GetInt("state") != 0; }
    void SetState(bool checked) { Vars().SetInt("state", checked ? 1 : 0); }
    void Toggle();
    const char* GetLabel() const { return m_label; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);

protected:
    // What New does to a fresh box: its label, its state, its handlers.
    void Setup(uint32 flags, const char* label);

private:
    static void OnButtonDown(const qelTkEvent& event);
    static void OnKeyDown(const qelTkEvent& event);

    char m_label[MAX_TEXT];
    int32 m_labelSurface = -1;
};

// "AG_Widget:AG_Checkbox".
extern qelTkClass g_tkCheckboxClass;
