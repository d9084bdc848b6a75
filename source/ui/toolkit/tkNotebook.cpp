/*
 * Shows one page at a time below a strip of clickable labels. The pages are child widgets, and
 * m_pSelected names the shown one: adding the first page sets it, a click on another label changes
 * it, and layout and painting read it. Drawing, hit testing and the size request walk the children
 * in the same order with the same label width, so a click lands on the label painted there. The
 * strip's height is likewise computed in one place and taken off the top of the page area.
 */
#include "ui/toolkit/tkNotebook.h"

#include <cstdio>
#include <cstring>

#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkSurface.h"
#include "ui/toolkit/tkWindow.h"

qelTkClass g_tkNotebookClass = {"AG_Widget:AG_Notebook", sizeof(qelTkNotebook), nullptr, nullptr,
                                qelTkNotebook::Draw, qelTkNotebook::Request, qelTkNotebook::Allocate, {}, {}, nullptr};
qelTkClass g_tkNotebookTabClass = {"AG_Widget:AG_Box:AG_NotebookTab", sizeof(qelTkNotebookTab), nullptr, nullptr,
                                   nullptr, nullptr, nullptr, {}, {}, nullptr};

namespace {

// Null for a child that is not a page; the loops below skip such children, so they take no room in
// the strip.
qelTkNotebookTab* AsTab(qelTkWidget* widget) { return dynamic_cast<qelTkNotebookTab*>(widget); }

}  // namespace

qelTkNotebook* qelTkNotebook::New(qelTkObject* parent, uint32 flags) {
    qelTkNotebook* notebook = QEL_TK_NEW(qelTkNotebook)();
    if (!notebook) return nullptr;
    notebook->InitClass(g_tkNotebookClass);
    if (flags & QEL_TK_NOTEBOOK_HFILL) notebook->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_NOTEBOOK_VFILL) notebook->AddFlags(QEL_TK_WIDGET_VFILL);
    notebook->Events().Add("mouse-button-down", OnButtonDown);
    if (parent) parent->Attach(notebook);
    return notebook;
}

// The first page added becomes the shown one without a "notebook-changed" event; later ones wait
// for SelectTab.
qelTkNotebookTab* qelTkNotebook::AddTab(const char* name, qelTkBoxType type) {
    qelTkNotebookTab* tab = QEL_TK_NEW(qelTkNotebookTab)();
    if (!tab) return nullptr;
    tab->InitClass(g_tkNotebookTabClass);
    tab->Layout().type = type;
    tab->SetSpacing(qelTkBox::DEFAULT_SPACING);
    tab->SetPadding(qelTkBox::DEFAULT_PADDING);
    tab->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    // A null name gives an empty label and a long one is cut to the buffer. FindTab compares with
    // this stored text.
    snprintf(tab->m_label, sizeof(tab->m_label), "%s", name ? name : "");
    // Every page but the shown one stays out of the layout.
    if (m_pSelected) tab->AddFlags(QEL_TK_WIDGET_HIDDEN);
    Attach(tab);
    if (!m_pSelected) m_pSelected = tab;
    return tab;
}

void qelTkNotebook::SelectTab(qelTkNotebookTab* tab) {
    // A page of another notebook is refused, and choosing the shown page again posts no event.
    if (!tab || tab->GetParent() != this || tab == m_pSelected) return;
    if (m_pSelected) m_pSelected->Hide();
    m_pSelected = tab;
    tab->Show();
    // Posted after the switch, when m_pSelected is already the new page.
    Events().Post(this, "notebook-changed", "%p", tab);
}

// With duplicate labels the first child wins. The name must not be null, since strcmp reads it.
qelTkNotebookTab* qelTkNotebook::FindTab(const char* name) const {
    for (qelTkWidget* child = FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        qelTkNotebookTab* tab = AsTab(child);
        if (tab && std::strcmp(tab->m_label, name) == 0) return tab;
    }
    return nullptr;
}

int32 qelTkNotebook::TabCount() const {
    int32 count = 0;
    for (qelTkWidget* child = FirstChildWidget(); child; child = child->NextSiblingWidget()) count += AsTab(child) != nullptr;
    return count;
}

int32 qelTkNotebook::StripHeight() const {
    const qelTkFont* font = GetFont() ? GetFont() : qelTkDefaultFont();
    // Without a font the text is taken as 12 pixels high.
    return (font ? font->Height() : 12) + 2 * LABEL_PADDING;
}

// The font is set between push and pop, so measuring leaves the caller's text state as it was.
int32 qelTkNotebook::LabelWidth(const qelTkNotebookTab& tab) const {
    qelTkPushTextState();
    qelTkTextFont(GetFont());
    const int32 w = qelTkMeasureText(tab.m_label).w;
    qelTkPopTextState();
    return w + 2 * LABEL_PADDING;
}

// Takes a point relative to the notebook's corner. With labels 40 and 60 wide, x = 39 is the
// first, 40 the second, and 100 is past the last and gives null.
qelTkNotebookTab* qelTkNotebook::TabAt(int32 x, int32 y) {
    if (y < 0 || y >= StripHeight() || x < 0) return nullptr;
    int32 left = 0;
    for (qelTkWidget* child = FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        qelTkNotebookTab* tab = AsTab(child);
        if (!tab) continue;
        const int32 right = left + LabelWidth(*tab);
        if (x < right) return tab;
        left = right;
    }
    return nullptr;
}

void qelTkNotebook::OnButtonDown(const qelTkEvent& event) {
    auto* notebook = static_cast<qelTkNotebook*>(event.GetSelf());
    if (event.Int(1) != 1) return;
    if (qelTkNotebookTab* tab = notebook->TabAt(event.Int(2), event.Int(3))) notebook->SelectTab(tab);
}

void qelTkNotebook::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* notebook = static_cast<qelTkNotebook*>(object);
    // Summed in 64 bits so that many labels cannot overflow before the clamp. Labels of 40 and 60
    // with pages 80x50 and 120x30 ask for 120 by 50 plus the strip.
    int64 labels = 0;
    int32 w = 0;
    int32 h = 0;
    for (qelTkWidget* child = notebook->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        qelTkNotebookTab* tab = AsTab(child);
        if (!tab) continue;
        labels += notebook->LabelWidth(*tab);
        // The notebook asks for room for its largest page, so that showing
        // another page does not change its size.
        const qelTkSizeRequest page = tab->SizeRequest();
        if (page.w > w) w = page.w;
        if (page.h > h) h = page.h;
    }
    *request = {qelTkClampSize(labels > w ? labels : w), qelTkClampSize(static_cast<int64>(h) + notebook->StripHeight())};
}

int32 qelTkNotebook::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    auto* notebook = static_cast<qelTkNotebook*>(object);
    const int32 strip = notebook->StripHeight();
    // With a strip of 20, a height of 200 leaves the page 180, starting 20 lower.
    const qelTkSizeAllocation page = {allocation->x, allocation->y + strip, allocation->w,
                                      qelTkClampSize(static_cast<int64>(allocation->h) - strip)};
    for (qelTkWidget* child = notebook->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        if (child == notebook->m_pSelected) child->SizeAllocate(page);
    }
    return 0;
}

void qelTkNotebook::Draw(qelTkObject* object) {
    auto* notebook = static_cast<qelTkNotebook*>(object);
    qelTkDriver* driver = notebook->GetDriver();
    if (!driver) return;
    const qelTkRect r = notebook->DisplayRect();
    const int32 strip = notebook->StripHeight();
    const qelTkColor border = notebook->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BORDER);
    // Drawn before the labels, because the shown label must paint over its part of this line.
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y + strip - 1, border);
    int32 left = r.x;
    for (qelTkWidget* child = notebook->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        qelTkNotebookTab* tab = AsTab(child);
        if (!tab) continue;
        const int32 w = notebook->LabelWidth(*tab);
        const bool shown = tab == notebook->m_pSelected;
        const qelTkWidgetState state = shown ? qelTkWidgetState::SELECTED : qelTkWidgetState::NORMAL;
        // In a strip of 20 the line lies on row 19: the shown label fills all 20 rows and opens
        // into its page, the others fill 19 and keep the line. The column left free at the right
        // takes the divider.
        driver->FillRect({left, r.y, w - 1, strip - (shown ? 0 : 1)}, notebook->GetColor(state, qelTkStyleColor::BACKGROUND));
        driver->DrawLineV(left + w - 1, r.y, r.y + strip - 1, border);
        qelTkPushTextState();
        qelTkTextFont(notebook->GetFont());
        qelTkTextColor(notebook->GetColor(state, qelTkStyleColor::TEXT));
        // Fetched while the font and colour set above are in force; an empty label has no surface
        // and is not blitted.
        const int32 surface = tab->m_label[0] ? notebook->m_labels.Get(tab->m_label) : -1;
        qelTkPopTextState();
        if (surface >= 0) driver->BlitSurfaceFrom(notebook, notebook, surface, nullptr, left + LABEL_PADDING, r.y + LABEL_PADDING);
        left += w;
    }
}
