// The "Static Mesh Properties" window: the placement settings of every
// selected static-mesh object on one "Settings" page, one row per label
// bound to every object's copy, so an edit applies to all of them.

#include "game/levelData/mapRecords.h"
#include "tools/editor/editor.h"
#include "tools/editor/editorActorProperties.h"
#include "tools/editor/editorProperties.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"

namespace {

// Builds a modal window whose rows point straight at the placement data of the selected
// static-mesh objects, and handles its two buttons. StaticMeshProperties_Open clears the previous
// bindings, creates the widgets, adds rows for each selected object and only then shows the
// window. The property pages are shared static state, so one set of bindings exists at a time. Ok
// drops the bindings and keeps the values, while Cancel restores them first.
constexpr uint32 WINDOW_FLAGS = QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE;
constexpr int32 WINDOW_WIDTH = 640;
constexpr int32 WINDOW_HEIGHT = 480;
constexpr const char* WINDOW_CAPTION = "Static Mesh Properties";
// This name keys both the tab in the control map and the property page that Get returns, so the
// two must stay the same.
constexpr const char* SETTINGS_PAGE = "nbSettings";
constexpr int32 ALIGN_RIGHT = 2;

struct placementFlag_t {
    const char* label;
    uint32 flag;
};

// Each entry becomes a row of its own in AddPlacementRows, so a further flag needs no more than a
// line here.
constexpr placementFlag_t PLACEMENT_FLAGS[] = {
    {"Collision", SMF_COLLISION},
    {"No Draw Cinema", SMF_NODRAWCINEMA},
    {"No Polygon Collision", SMF_NOPOLYGONCOLLISION},
    {"Cast Sunlight Shadow", SMF_CASTSUNSHADOW},
    {"Ignore Lightmap", SMF_IGNORELIGHTMAP},
    {"High-Res Lightmap (x2)", SMF_LIGHTMAPX2},
    {"High-Res Lightmap (x4)", SMF_LIGHTMAPX4},
};

qelEditorPropertyControllerMap& Pages() { return qelEditorPropertyControllerMap::staticMeshProperties; }

// The window's widgets by name, from its first use to the program's exit.
qelUIControlMap** ControlMap() {
    static struct cell_t {
        cell_t() : cell(qelUIControlMap::NewCell()) {}
        ~cell_t() { qelUIControlMap::DeleteCell(cell); }
        qelUIControlMap** cell;
    } map;
    return map.cell;
}

// The rows are given the addresses of the object's own fields, not copies, so placement must
// outlive the bindings until Pages is cleared.
void AddPlacementRows(qelTkBox* box, qelEditorPropertyController* page, mapStaticMesh_t& placement) {
    page->AddTextProperty("Collision Width", EPT_FLOAT, box, &placement.collisionWidth);
    page->AddTextProperty("Collision Height", EPT_FLOAT, box, &placement.collisionHeight);
    page->AddTextProperty("Collision Height Offset", EPT_FLOAT, box, &placement.collisionHeightOffset);
    page->AddTextProperty("Texture Index", EPT_INT, box, &placement.textureIndex);
    page->AddTextProperty("Sunlight Shadow Clip Plane", EPT_FLOAT, box, &placement.shadowClipPlane);
    for (const placementFlag_t& flag : PLACEMENT_FLAGS) {
        // These rows share the one flags word. Each passes its address along with its own mask,
        // and the state to start with is whether that bit is set now.
        page->AddFlagProperty(flag.label, EPT_UINT, box, &placement.flags, (placement.flags & flag.flag) != 0,
                              flag.flag);
    }
}

}  // namespace

qelTkWindow* StaticMeshProperties_Open() {
    // Widgets and bindings from an earlier opening go first; otherwise the new rows would join
    // those of objects selected before.
    qelUIControlMap::Clear(ControlMap());
    Pages().Clear();
    qelTkWindow* window = qelTkWindow::New(qelTkGetDriver(), WINDOW_FLAGS);
    if (!window) return nullptr;
    qelEditor::AdoptWindow(window);
    window->SetCaption("%s", WINDOW_CAPTION);
    window->SetGeometryAligned(qelTkWindowAlign::MIDDLE_CENTER, WINDOW_WIDTH, WINDOW_HEIGHT);
    qelTkNotebook* notebook = qelTkNotebook::New(window, QEL_TK_NOTEBOOK_HFILL | QEL_TK_NOTEBOOK_VFILL);
    qelTkNotebookTab* tab = notebook ? notebook->AddTab("Settings", qelTkBoxType::VERTICAL) : nullptr;
    qelTkBox* box = tab ? qelTkBox::New(tab, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL) : nullptr;
    if (tab) qelUIControlMap::Add(ControlMap(), tab, SETTINGS_PAGE, new (g_tagUI) qelUIControlMap::UIRTTI<ag_notebook_tab>());
    if (box) qelUIControlMap::Add(ControlMap(), box, "box", new (g_tagUI) qelUIControlMap::UIRTTI<ag_box>());

    // Without a box there is nowhere to put rows, so the loop does not start, but the window still
    // opens with its buttons.
    for (qelGameObject* object = qelGameObject::First(); object && box; object = object->Next()) {
        if (object->IsStale() || !object->IsKindOf(qelStaticMeshObject::s_runtimeClass)) continue;
        auto* mesh = static_cast<qelStaticMeshObject*>(object);
        // The selected bit alone decides, without IsEditable, so a selected mesh that is hidden is
        // edited along with the visible ones.
        if (mesh->Flags & AF_EDITORSELECTED) AddPlacementRows(box, Pages().Get(SETTINGS_PAGE), mesh->m_placement);
    }

    qelTkBox* bottom = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    if (bottom) {
        // The window is passed along with the handler, which reads it back as the event's first
        // argument to know what to close.
        PropertyWindow_AddButton(bottom, window, "Ok", StaticMeshProperties_OnOk);
        PropertyWindow_AddButton(bottom, window, "Cancel", StaticMeshProperties_OnCancel);
        bottom->SetHorizAlign(ALIGN_RIGHT);
    }
    window->ShowWindow();
    // This comes last, once the rows exist and the window has been shown.
    Pages().PostWindowShown();
    return window;
}

// Nothing is written here, because the rows already work on the objects' own fields; Ok just gives
// up the means to restore them.
void StaticMeshProperties_OnOk(const qelTkEvent& event) {
    if (!PropertyWindow_Released(event)) return;
    static_cast<qelTkWindow*>(event.Ptr(1))->Events().Post(nullptr, "window-close");
    Pages().Clear();
}

void StaticMeshProperties_OnCancel(const qelTkEvent& event) {
    if (!PropertyWindow_Released(event)) return;
    // Restoring has to come before Clear, which empties the pages that RestoreAll works through.
    Pages().RestoreAll();
    static_cast<qelTkWindow*>(event.Ptr(1))->Events().Post(nullptr, "window-close");
    Pages().Clear();
}
