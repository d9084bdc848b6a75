// The main viewport's input as the editor reads it: clicks, keys, drags,
// the selection rectangle, the Transform tab's fields and the context menu.

#include <iterator>
#include <string>

#include "tools/editor/editor.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetViewport.h"

namespace {

constexpr int32 BUTTON_LEFT = 1;
constexpr int32 BUTTON_MIDDLE = 2;
constexpr const char* CONTEXT_MENU_NAME = "editor_contextmenu";
constexpr int32 ALL_MODES = -1;
// "Select all" is padded so the menu is wide enough for the longest
// entries of every mode.
constexpr int32 SELECT_ALL_PADDING = 54;

constexpr int32 KEY_A = 'a';
constexpr int32 KEY_G = 'g';
constexpr int32 KEY_H = 'h';
constexpr int32 KEY_I = 'i';
constexpr int32 KEY_F4 = QEL_TK_KEY_F1 + 3;

QelViewport* ViewportOf(const qelTkEvent& event) {
    return dynamic_cast<QelViewport*>(static_cast<qelTkObject*>(event.GetSelf()));
}

uint32 HeldModifiers() {
    qelTkDriverSw* driver = qelTkGetDriver();
    return driver ? driver->Keyboard().GetModifiers() : 0;
}

struct contextEntry_t {
    int32 mode;  // ALL_MODES: the common entries
    bool separatorBefore;
    const char* text;
    int32 key;  // 0: no hot key shown
    uint32 modifiers;
    void (*action)();     // null: a region command or nothing
    int32 regionCommand;  // -1: none
};

constexpr uint32 CTRL = QEL_TK_MOD_CTRL;
constexpr uint32 SHIFT = QEL_TK_MOD_SHIFT;

// The entries without an action are shown with their hot keys and do
// nothing yet. A key shown beside an entry of the current mode runs that
// entry (KeyDown); "Select matching regions" shows none, as its keys select
// matching meshes.
const contextEntry_t CONTEXT_ENTRIES[] = {
    {EDITMODE_MESH, false, "Insert mesh here", QEL_TK_KEY_INSERT, 0, qelEditor::InsertMeshAtMouse, -1},
    {EDITMODE_MESH, true, "Select matching meshes", KEY_A, CTRL | SHIFT, qelEditor::SelectMatchingMeshes, -1},
    {EDITMODE_MESH, false, "Swap selected meshes", QEL_TK_KEY_F1 + 4, 0, nullptr, -1},
    {EDITMODE_MESH, false, "Show selected mesh in model picker", 0, 0, qelEditor::ShowSelectedMeshInModelPicker, -1},
    {EDITMODE_MESH, false, "Scale selected meshes to fix z-fighting", 0, 0, qelEditor::ScaleMeshesAgainstZFighting,
     -1},
    {EDITMODE_REGION, false, "Insert vertex here", QEL_TK_KEY_INSERT, 0, nullptr, 0},
    {EDITMODE_REGION, false, "Insert vertex here and split region", 0, 0, nullptr, 1},
    {EDITMODE_REGION, true, "Vertex plot mode", QEL_TK_KEY_F1, 0, nullptr, 2},
    {EDITMODE_REGION, false, "Region create mode", QEL_TK_KEY_F1 + 1, 0, nullptr, 3},
    {EDITMODE_REGION, false, "Region draw shape mode", 'd', CTRL, nullptr, 4},
    {EDITMODE_REGION, false, "Create region from selected vertices", 0, 0, nullptr, 8},
    {EDITMODE_REGION, true, "Select matching regions", 0, 0, nullptr, 5},
    {EDITMODE_REGION, false, "Select vertices from selected regions", KEY_A, SHIFT, nullptr, 6},
    {EDITMODE_REGION, false, "Select flood-fill Region", QEL_TK_KEY_F1 + 2, 0, nullptr, 7},
    {EDITMODE_ACTOR, false, "Insert actor here", QEL_TK_KEY_INSERT, 0, qelEditor::InsertActorAtMouse, -1},
    {ALL_MODES, true, "Select all", KEY_A, CTRL, qelEditor::SelectAll, -1},
    {ALL_MODES, false, "Select invert", KEY_I, 0, qelEditor::SelectInvert, -1},
    {ALL_MODES, true, "Copy", 'c', CTRL, nullptr, -1},
    {ALL_MODES, false, "Paste", 'v', CTRL, nullptr, -1},
    {ALL_MODES, true, "Hide selected", KEY_H, 0, qelEditor::HideSelected, -1},
    {ALL_MODES, false, "Unhide all", KEY_H, CTRL, qelEditor::UnhideAll, -1},
    {ALL_MODES, true, "Snap to floor", QEL_TK_KEY_END, 0, nullptr, -1},
    {ALL_MODES, false, "Snap to ceiling", QEL_TK_KEY_END, CTRL, nullptr, -1},
    {ALL_MODES, false, "Snap to grid", KEY_G, SHIFT, qelEditor::SnapSelectedToGrid, -1},
    {ALL_MODES, true, "Set pivot to cursor", 'p', 0, nullptr, -1},
    {ALL_MODES, true, "Properties", KEY_F4, 0, qelEditor::OpenProperties, -1},
};

// Where the right click that opened the menu was (display pixels): the
// "... here" entries act there, wherever the menu was moved to fit.
int32 s_menuPointerX = 0;
int32 s_menuPointerY = 0;

bool HasAction(const contextEntry_t& entry) { return entry.action || entry.regionCommand >= 0; }

void RunEntry(const contextEntry_t& entry) {
    if (entry.action) {
        entry.action();
    } else if (entry.regionCommand >= 0) {
        qelEditor::RegionCommand(entry.regionCommand);
    }
}

void OnContextEntry(const qelTkEvent& event) {
    const int32 index = event.Int(1);
    if (index < 0 || index >= static_cast<int32>(std::size(CONTEXT_ENTRIES))) return;
    QelViewport* viewport = qelEditor::cLocal ? qelEditor::cLocal->MainViewport() : nullptr;
    if (viewport) viewport->HoldPointer(s_menuPointerX, s_menuPointerY);
    RunEntry(CONTEXT_ENTRIES[index]);
    if (viewport) viewport->ReleasePointer();
}

// The current mode's entry that shows the key with these modifiers and acts;
// null when none does (the common entries' keys are the key table's own).
const contextEntry_t* ModeEntryOfKey(int32 key, uint32 modifiers) {
    for (const contextEntry_t& entry : CONTEXT_ENTRIES) {
        if (entry.mode != qelEditor::editMode || entry.key == 0 || entry.key != key) continue;
        if (qelTkModifiersMatch(entry.modifiers, modifiers) && HasAction(entry)) return &entry;
    }
    return nullptr;
}

void AddContextEntry(qelTkMenuItem* root, int32 index) {
    const contextEntry_t& entry = CONTEXT_ENTRIES[index];
    if (entry.separatorBefore) root->AddSeparator();
    std::string text = entry.text;
    if (entry.action == qelEditor::SelectAll) text.append(SELECT_ALL_PADDING, ' ');
    root->AddActionKb(text.c_str(), nullptr, entry.key, entry.modifiers, OnContextEntry, "%i", index);
    // An empty submenu follows "Paste".
    if (text == "Paste") root->AddItem("Paste here");
}

// The old menu goes with its entries: each right click builds the current
// mode's.
void DestroyContextMenu(QelViewport* viewport) {
    if (qelTkObject* old = viewport->FindChild(CONTEXT_MENU_NAME)) {
        if (auto* popup = dynamic_cast<qelTkPopupMenu*>(old)) popup->Close();
        old->Destroy();
    }
}

}  // namespace

void qelEditor::OnViewportMouseDown(const qelTkEvent& event) {
    QelViewport* viewport = ViewportOf(event);
    if (!viewport) return;
    const int32 button = event.Int(1);
    const uint32 modifiers = HeldModifiers();
    if (button == BUTTON_LEFT) {
        if (!(modifiers & QEL_TK_MOD_CTRL) || viewport->m_gizmo.axis != QEL_GIZMO_NO_AXIS) return;
        qelVec3 start;
        qelVec3 end;
        MouseSegment(viewport, SELECT_RAY_LENGTH, start, end);
        ClickSelect(viewport, start, end, (modifiers & QEL_TK_MOD_SHIFT) != 0);
    } else if (button == BUTTON_MIDDLE) {
        RegionMiddleClick();
    }
}

void qelEditor::OnViewportKeyDown(const qelTkEvent& event) { KeyDown(event.Int(1), HeldModifiers()); }

void qelEditor::KeyDown(int32 key, uint32 modifiers) {
    // What the menu shows beside an entry is what the key does: Insert
    // inserts a vertex in region mode and an actor in actor mode.
    if (const contextEntry_t* entry = ModeEntryOfKey(key, modifiers)) {
        RunEntry(*entry);
        return;
    }
    const bool ctrl = (modifiers & QEL_TK_MOD_CTRL) != 0;
    const bool shift = (modifiers & QEL_TK_MOD_SHIFT) != 0;
    switch (key) {
        case QEL_TK_KEY_ESCAPE:
            DeselectAll();
            break;
        case KEY_A:
            if (ctrl && shift) {
                SelectMatchingMeshes();
            } else if (ctrl) {
                SelectAll();
            }
            break;
        case KEY_G:
            if (shift) {
                SnapSelectedToGrid();
            } else if (cLocal) {
                cLocal->ToggleGridSnap();
            }
            break;
        case KEY_H:
            if (ctrl) {
                UnhideAll();
            } else {
                HideSelected();
            }
            break;
        case KEY_I:
            SelectInvert();
            break;
        case QEL_TK_KEY_DELETE:
            if (!DeleteShapeCorner()) DeleteSelected();
            break;
        case QEL_TK_KEY_INSERT:
            // Insert inserts whatever modifiers are held.
            if (const contextEntry_t* insert = ModeEntryOfKey(QEL_TK_KEY_INSERT, 0)) RunEntry(*insert);
            break;
        case KEY_F4:
            OpenProperties();
            break;
        default:
            break;
    }
}

void qelEditor::OnViewportGizmoDrag(const qelTkEvent& event) {
    if (QelViewport* viewport = ViewportOf(event)) {
        ApplyGizmoDrag(viewport->m_gizmo, (HeldModifiers() & QEL_TK_MOD_SHIFT) != 0);
    }
}

void qelEditor::OnViewportFreeDrag(const qelTkEvent& event) {
    if (QelViewport* viewport = ViewportOf(event)) ApplyFreeDrag(viewport->m_gizmo);
}

void qelEditor::OnViewportBeginDrag(const qelTkEvent& event) {
    QelViewport* viewport = ViewportOf(event);
    if (!viewport || viewport->m_gizmo.mode != QEL_GIZMO_TRANSLATE) return;
    if (HeldModifiers() & QEL_TK_MOD_ALT) DuplicateSelected();
}

void qelEditor::OnViewportSelectionBox(const qelTkEvent& event) {
    QelViewport* viewport = ViewportOf(event);
    if (!viewport) return;
    QelViewportSetupCamera(viewport);
    BoxSelect(viewport, event.Float(1), event.Float(2), event.Float(3), event.Float(4));
}

void qelEditor::OnViewportPopupMenu(const qelTkEvent& event) {
    if (QelViewport* viewport = ViewportOf(event)) OpenContextMenu(viewport);
}

qelTkPopupMenu* qelEditor::OpenContextMenu(QelViewport* viewport) {
    DestroyContextMenu(viewport);
    qelTkPopupMenu* popup = qelTkPopupMenu::New(viewport);
    if (!popup) return nullptr;
    popup->SetName(CONTEXT_MENU_NAME);
    qelTkMenuItem* root = popup->Root();
    for (int32 i = 0; i < static_cast<int32>(std::size(CONTEXT_ENTRIES)); i++) {
        const int32 mode = CONTEXT_ENTRIES[i].mode;
        if (mode == editMode || mode == ALL_MODES) AddContextEntry(root, i);
    }
    // The hot keys are shown only: the viewport's key table and the menu
    // bar are what act on keys.
    UI_BindMenuHotkeys(root);
    qelTkDriverSw* driver = qelTkGetDriver();
    const int32 x = driver ? driver->Mouse().GetX() : 0;
    const int32 y = driver ? driver->Mouse().GetY() : 0;
    s_menuPointerX = x;
    s_menuPointerY = y;
    if (qelTkWindow* window = popup->ShowAt(x, y)) UI_ClampWindowPosition(window);
    return popup;
}

void qelEditor::OnTransformField(const qelTkEvent& event) {
    auto* field = dynamic_cast<qelTkTextbox*>(static_cast<qelTkObject*>(event.GetSelf()));
    if (field) ApplyTransformField(event.Int(1), field->GetText());
}
