/*
 * Joins a text box, a sticky button and a list in a popup window into one control. The button's
 * event opens or closes the popup; a choice in the list fills the text box, collapses the popup
 * and is then passed on as the combo's own event. Collapse also lets the button up, which keeps it
 * in step with the popup. The popup is created under the driver, not under the combo, so OnDestroy
 * has to close it.
 */
#include "ui/toolkit/tkCombo.h"

#include "ui/toolkit/tkButton.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkTextbox.h"
#include "ui/toolkit/tkTlist.h"
#include "ui/toolkit/tkWindow.h"

qelTkClass g_tkComboClass = {"AG_Widget:AG_Combo", sizeof(qelTkCombo), nullptr, qelTkCombo::OnDestroy, nullptr,
                             qelTkCombo::Request, qelTkCombo::Allocate, {}, {}, nullptr};

qelTkCombo* qelTkCombo::New(qelTkObject* parent, uint32 flags, const char* label) {
    qelTkCombo* combo = QEL_TK_NEW(qelTkCombo)();
    if (!combo) return nullptr;
    combo->InitClass(g_tkComboClass);
    combo->m_layout.type = qelTkBoxType::HORIZONTAL;
    combo->m_layout.spacing = 2;
    combo->AddFlags(flags);
    combo->m_pTextbox = qelTkTextbox::New(combo, QEL_TK_WIDGET_HFILL, label);
    combo->m_pButton = qelTkButton::New(combo, QEL_TK_BUTTON_STICKY, "v");
    // The combo given here arrives as argument 1 and the event's own values follow it, so the
    // handlers read the button's state and the chosen item as argument 2.
    combo->m_pButton->Events().Add("button-pushed", OnButton, "%p", combo);
    // The list lives in a window of its own, shown under the combo.
    combo->m_pPopup = qelTkWindow::New(qelTkGetDriver(), QEL_TK_WINDOW_NO_TITLE);
    combo->m_pList = qelTkTlist::New(combo->m_pPopup, QEL_TK_TLIST_HFILL | QEL_TK_TLIST_VFILL);
    if (combo->m_pList) combo->m_pList->Events().Add("tlist-selected", OnSelected, "%p", combo);
    if (parent) parent->Attach(combo);
    return combo;
}

void qelTkCombo::OnDestroy(qelTkObject* object) {
    auto* combo = static_cast<qelTkCombo*>(object);
    // The driver may have taken its windows down first.
    qelTkDriverSw* driver = qelTkGetDriver();
    // The popup pointer is only compared, not followed, until it is found among the driver's
    // windows, as it may point to a window that is already gone.
    bool popupLives = false;
    for (qelTkObject* w = driver ? driver->GetFirstChild() : nullptr; w; w = w->GetNextSibling()) {
        popupLives |= w == combo->m_pPopup;
    }
    if (popupLives && !combo->m_pPopup->IsClosing()) combo->m_pPopup->Close();
    // With these cleared, IsExpanded answers false and Expand does nothing.
    combo->m_pPopup = nullptr;
    combo->m_pList = nullptr;
}

bool qelTkCombo::IsExpanded() const { return m_pPopup && m_pPopup->IsVisible(); }

void qelTkCombo::Expand() {
    if (!m_pPopup) return;
    const qelTkRect r = DisplayRect();
    const int32 rows = m_hintRows > 0 ? m_hintRows : 1;
    // The place is worked out at each opening, directly under the combo and as wide as it. With 6
    // rows of height 16 the popup is 6 * 16 + 8 = 104 high; a row hint of zero or less counts as
    // one row.
    m_pPopup->SetGeometry(r.x, r.y + r.h, r.w, rows * m_pList->RowHeight() + 8);
    m_pPopup->ShowWindow();
}

void qelTkCombo::Collapse() {
    // A hide queued for a list never shown would undo the next show.
    if (IsExpanded()) m_pPopup->HideWindow();
    // A sticky button toggles at each press. Left down after a choice in the list, it would report
    // 0 at the next press and so collapse instead of opening.
    if (m_pButton) m_pButton->SetState(false);
}

void qelTkCombo::SizeHint(const char* text, int32 rows) {
    m_pTextbox->SizeHint(text);
    m_hintRows = rows;
}

void qelTkCombo::OnButton(const qelTkEvent& event) {
    auto* combo = static_cast<qelTkCombo*>(event.Ptr(1));
    if (event.Int(2)) {
        combo->Expand();
    } else {
        combo->Collapse();
    }
}

void qelTkCombo::OnSelected(const qelTkEvent& event) {
    auto* combo = static_cast<qelTkCombo*>(event.Ptr(1));
    auto* item = static_cast<qelTkTlistItem*>(event.Ptr(2));
    // The text is set and the popup collapsed before the event goes out, so a listener already
    // finds the new text in the box.
    combo->m_pTextbox->SetText(item->text);
    combo->Collapse();
    combo->Events().Post(combo, "combo-selected", "%p", item);
}

void qelTkCombo::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* combo = static_cast<qelTkCombo*>(object);
    *request = combo->m_layout.Request(*combo);
}

int32 qelTkCombo::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    auto* combo = static_cast<qelTkCombo*>(object);
    combo->m_layout.Allocate(*combo, *allocation);
    return 0;
}
