/*
 * Keeps a panel's widgets findable by name, each beside a small heap record whose dynamic type
 * tells what kind of widget was entered. The Add helpers choose the record type and pass through
 * Add, Find hands back widget and record together, and the header's FindTyped checks the record
 * before it casts. Calls go through the owner cell, which must hold a map before Add dereferences
 * it; Find, Clear and Delete accept an empty one.
 */
#include "ui/uiControlMap.h"

#include "ui/toolkit/toolkit.h"

void qelUIControlMap::New(qelUIControlMap** cell) { *cell = new (g_tagUI) qelUIControlMap(); }

qelUIControlMap** qelUIControlMap::NewCell() {
    auto** cell = static_cast<qelUIControlMap**>(QEL_CALLOC(sizeof(qelUIControlMap*), g_tagUI));
    New(cell);
    return cell;
}

// Clear runs first because deleting the map alone would leak the records.
void qelUIControlMap::Delete(qelUIControlMap** cell) {
    if (!cell || !*cell) return;
    Clear(cell);
    delete *cell;
    *cell = nullptr;
}

void qelUIControlMap::DeleteCell(qelUIControlMap** cell) {
    if (!cell) return;
    Delete(cell);
    QEL_FREE(cell);
}

void qelUIControlMap::Add(qelUIControlMap** cell, qelTkWidget* widget, const char* name, UIRTTIBase* record) {
    // The widget is renamed even when the name turns out to be taken.
    widget->SetName(name);
    qelUIControlMap* map = *cell;
    if (map->m_entries.Find(name)) {
        delete record;
        return;
    }
    map->m_entries.Add(qelStr(name), Entry{widget, record});
}

void qelUIControlMap::AddCheckbox(qelUIControlMap** cell, qelTkWidget* widget, const char* name) {
    Add(cell, widget, name, new (g_tagUI) UIRTTI<ag_qel_checkbox>());
}

void qelUIControlMap::AddCombo(qelUIControlMap** cell, qelTkWidget* widget, const char* name) {
    Add(cell, widget, name, new (g_tagUI) UIRTTI<ag_combo>());
}

void qelUIControlMap::AddSliderBar(qelUIControlMap** cell, qelTkWidget* widget, const char* name) {
    Add(cell, widget, name, new (g_tagUI) UIRTTI<ag_qel_sliderbar>());
}

void qelUIControlMap::AddCycleBox(qelUIControlMap** cell, qelTkWidget* widget, const char* name) {
    Add(cell, widget, name, new (g_tagUI) UIRTTI<ag_qel_cycleBox>());
}

void qelUIControlMap::AddButton(qelUIControlMap** cell, qelTkWidget* widget, const char* name) {
    Add(cell, widget, name, new (g_tagUI) UIRTTI<ag_qel_button>());
}

qelTkWidget* qelUIControlMap::Find(qelUIControlMap** cell, const char* name, UIRTTIBase** record) {
    if (!cell || !*cell) return nullptr;
    auto* node = (*cell)->m_entries.Find(name);
    if (!node) return nullptr;
    if (record) *record = node->value.record;
    return node->value.widget;
}

// Records handed out by Find dangle after this; the widgets are left alone.
void qelUIControlMap::Clear(qelUIControlMap** cell) {
    if (!cell || !*cell) return;
    qelUIControlMap* map = *cell;
    map->m_entries.ForEach([](const auto& node) { delete node.value.record; });
    map->m_entries.Clear();
}
