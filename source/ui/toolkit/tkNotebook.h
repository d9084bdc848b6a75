#pragma once
// The notebook: a strip of tab labels over one page. Each tab is a box (of
// either axis) added by name; only the shown tab's box is laid out and
// drawn, and a click on a label shows that tab's page ("notebook-changed"
// with the tab).

#include "core/types.h"
#include "ui/toolkit/tkBox.h"
#include "ui/toolkit/tkText.h"

// Notebook flags as the editor passes them (0x3: filling both ways).
constexpr uint32 QEL_TK_NOTEBOOK_HFILL = 0x1;
constexpr uint32 QEL_TK_NOTEBOOK_VFILL = 0x2;

class qelTkNotebookTab : public qelTkBox {
public:
    static constexpr int32 NAME_SIZE = 64;

    const char* GetLabel() const { return m_label; }

private:
    friend class qelTkNotebook;
    qelTkNotebookTab() = default;

    char m_label[NAME_SIZE] = {};
};

class qelTkNotebook : public qelTkWidget {
public:
    static constexpr int32 LABEL_PADDING = 6;

    static qelTkNotebook* New(qelTkObject* parent, uint32 flags);

    // A new tab after the others (the first one added is shown); the name is
    // shown as it stands and cut to NAME_SIZE - 1 bytes. Null when out of
    // memory.
    qelTkNotebookTab* AddTab(const char* name, qelTkBoxType type);
    void SelectTab(qelTkNotebookTab* tab);
    qelTkNotebookTab* SelectedTab() const { return m_pSelected; }
    qelTkNotebookTab* FindTab(const char* name) const;
    int32 TabCount() const;

    // The strip of labels along the top, in window pixels.
    int32 StripHeight() const;
    // The tab whose label holds the point (widget pixels), or null.
    qelTkNotebookTab* TabAt(int32 x, int32 y);

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);

private:
    qelTkNotebook() = default;
    static void OnButtonDown(const qelTkEvent& event);
    int32 LabelWidth(const qelTkNotebookTab& tab) const;

    qelTkNotebookTab* m_pSelected = nullptr;
    qelTkTextCache m_labels{this};
};

// "AG_Widget:AG_Notebook" and "AG_Widget:AG_Box:AG_NotebookTab".
extern qelTkClass g_tkNotebookClass;
extern qelTkClass g_tkNotebookTabClass;
