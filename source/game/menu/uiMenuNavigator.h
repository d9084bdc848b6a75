#pragma once
// The highlight of a menu over the integer grid its rows are filed on: the
// bound moves step it (without wrapping), the move sound plays once per
// clock value, scroll boxes are told to bring the target into view, and the
// pointer highlights a row by hovering without moving the current cell.

#include "core/memHeap.h"
#include "framework/array.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"

class qelTkWidget;
class qelUIMenuInstance;
class qelTkEvent;

class qelUIMenuNavigatorPimpl : public qelHeapObject {
public:
    static constexpr uint32 LIST_GROWTH = 64;

    explicit qelUIMenuNavigatorPimpl(qelUIMenuInstance* menu) : m_pMenu(menu) {}
    ~qelUIMenuNavigatorPimpl() override;

    virtual void AddControl(qelTkWidget* widget, int32 column, int32 row, void* control);
    virtual void RemoveControl(int32 column, int32 row);
    virtual void Focus(int32 column, int32 row);
    virtual void GetFocus(int32* column, int32* row) const;
    virtual void Move(int32 dx, int32 dy);

    void ClearHighlight();
    // Stops hovering from reaching the navigator, then forgets every widget.
    void Clear();
    // The newest widget filed at the cell, or null.
    qelTkWidget* At(int32 column, int32 row) const;

    int32 m_column = 0;
    int32 m_row = 0;
    int32 m_maxColumn = 0;
    int32 m_maxRow = 0;

private:
    static void OnHover(const qelTkEvent& event);
    void Highlight(qelTkWidget* widget);
    static qelStr CellKey(int32 column, int32 row);

    // Several widgets may share a cell: each key keeps them newest first.
    qelHashMap<qelStr, qelArray<qelTkWidget*>> m_cells;
    qelUIMenuInstance* m_pMenu;
    qelArray<qelTkWidget*> m_widgets{LIST_GROWTH};
    int32 m_soundTime = 0;
};

// What the menu owns: the navigator and the slot of its item table.
struct qelUIMenuNavigator {
    const void* itemTable = nullptr;
    qelUIMenuNavigatorPimpl* navigator = nullptr;
};
