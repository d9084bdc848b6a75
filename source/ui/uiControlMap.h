#pragma once
// The named widgets of one menu or editor panel, found again by name with a
// checked type. The map is reached through an owner cell (a heap cell that
// holds the map's pointer), so its owner makes and drops it independently of
// its own storage. The map owns each entry's type record, never the widget:
// the toolkit does.

#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "core/memHeap.h"

class qelTkWidget;
class qelTkBox;
class qelTkButton;
class qelTkCheckbox;
class qelTkCombo;
class qelTkLabel;
class qelTkTextbox;
class qelTkTlist;
class qelTkWindow;
class QelButton;
class QelCheckbox;
class QelCycleBox;
class QelLabel;
class QelSliderBar;
class QelScrollBox;

// The widget types entries are recorded as; the names are the ones the
// menus and the editor look their widgets up by.
struct ag_box;
struct ag_button;
struct ag_checkbox;
struct ag_combo;
struct ag_label;
struct ag_notebook;
struct ag_notebook_tab;
struct ag_pane;
struct ag_progress_bar;
struct ag_statusbar;
struct ag_textbox;
struct ag_tlist;
struct ag_window;
struct ag_qel_button;
struct ag_qel_checkbox;
struct ag_qel_cycleBox;
struct ag_qel_label;
struct ag_qel_sliderbar;
struct AG_QelScrollBox;
struct AG_QelViewPort;

class qelUIControlMap : public qelHeapObject {
public:
    class UIRTTIBase : public qelHeapObject {
    public:
        ~UIRTTIBase() override = default;
        // A new record of the same type; null when out of memory.
        virtual UIRTTIBase* Clone() const = 0;
    };

    // The record's dynamic type is all it says.
    template <class T>
    class UIRTTI : public UIRTTIBase {
    public:
        UIRTTIBase* Clone() const override { return new (g_tagUI) UIRTTI<T>(); }
    };

    struct Entry {
        qelTkWidget* widget;
        UIRTTIBase* record;
    };

    static void New(qelUIControlMap** cell);
    static qelUIControlMap** NewCell();
    static void Delete(qelUIControlMap** cell);
    static void DeleteCell(qelUIControlMap** cell);

    // Names the widget and enters it; the map takes the record. A name
    // already present keeps its first entry (the new record is deleted).
    static void Add(qelUIControlMap** cell, qelTkWidget* widget, const char* name, UIRTTIBase* record);
    static void AddCheckbox(qelUIControlMap** cell, qelTkWidget* widget, const char* name);
    static void AddCombo(qelUIControlMap** cell, qelTkWidget* widget, const char* name);
    static void AddSliderBar(qelUIControlMap** cell, qelTkWidget* widget, const char* name);
    static void AddCycleBox(qelUIControlMap** cell, qelTkWidget* widget, const char* name);
    static void AddButton(qelUIControlMap** cell, qelTkWidget* widget, const char* name);

    // The widget of that exact name (its record into `record`), or null and
    // `record` untouched.
    static qelTkWidget* Find(qelUIControlMap** cell, const char* name, UIRTTIBase** record);

    // The widget when its entry was recorded as T, else null.
    template <class T, class W = qelTkWidget>
    static W* FindTyped(qelUIControlMap** cell, const char* name) {
        UIRTTIBase* record = nullptr;
        qelTkWidget* widget = Find(cell, name, &record);
        if (!widget || !dynamic_cast<UIRTTI<T>*>(record)) return nullptr;
        return static_cast<W*>(widget);
    }

    static void Clear(qelUIControlMap** cell);
    int32 Count() const { return static_cast<int32>(m_entries.Count()); }

private:
    qelHashMap<qelStr, Entry> m_entries;
};
