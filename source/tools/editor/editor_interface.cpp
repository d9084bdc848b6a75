// The editor's interface, built on the toolkit at every Start: the main
// window over the whole screen, its notebook and status row, the menus, the
// tool side with its pickers, the toolbar, the main viewport and the splash.

#include "tools/editor/editor.h"

#include <iterator>

#include "core/pakFile.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetViewport.h"

namespace {

constexpr uint32 MAIN_WINDOW_FLAGS = 0x101B00;
constexpr uint32 SPLASH_WINDOW_FLAGS = 0x101FC0;
constexpr int32 SPLASH_WIDTH = 881;
constexpr int32 SPLASH_HEIGHT = 722;
constexpr uint32 SPLASH_MS = 3000;
constexpr const char* SPLASH_PICTURE = "editor/splash_editor.bmp";
// Position of the divider between the level view on the left, division 0, and the tool side on the
// right, division 1. PICKER_DIVIDER does the same between the model preview and the list under it.
constexpr int32 MAIN_DIVIDER = 890;
constexpr int32 PICKER_DIVIDER = 470;
constexpr uint32 FILL = QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL;
constexpr qelColor4b PREVIEW_BACKGROUND = {0x20, 0x20, 0x20, 0xFF};
constexpr qelColor4b PREVIEW_GRID = {0xC0, 0xC0, 0xC0, 0xFF};
constexpr const char* MODEL_FOLDER = "models/";
constexpr const char* MODEL_EXTENSION = ".staticmesh";

// Files a widget in the control map under a name, with T as the type tag stored beside it. A null
// widget is skipped, so the build methods can pass on whatever a New call gave them without a test
// of their own.
template <class T>
void Record(qelUIControlMap** map, qelTkWidget* widget, const char* name) {
    if (widget) qelUIControlMap::Add(map, widget, name, new (g_tagUI) qelUIControlMap::UIRTTI<T>());
}

// The handlers below are free functions without an editor of their own, so they ask for the
// running one at the time of the event and do nothing when it is null.
qelEditor* Running() { return qelEditor::cLocal; }

// The number is the one BuildToolbar bound to the button with "%i"; a click on the wireframe
// button arrives here as TB_WIREFRAME. ToolbarAction then reads the pressed state from the button
// itself, not from the event.
void OnToolbar(const qelTkEvent& event) {
    if (qelEditor* editor = Running()) editor->ToolbarAction(event.Int(1));
}

void OnOpenCommand(const qelTkEvent&) {
    if (qelEditor* editor = Running()) editor->Open();
}

// Asks for a path on each call, even when the level already has one. EFA_SAVE has no build command
// and no next step, so FileChosen stops after writing the file and updating the caption.
void OnSaveCommand(const qelTkEvent&) {
    if (qelEditor* editor = Running()) editor->OpenFileDialog(EFA_SAVE);
}

void OnNewCommand(const qelTkEvent&) {}

void OnExitCommand(const qelTkEvent&) {
    if (qelEditor* editor = Running()) editor->Exit();
}

void OnToggleGridSnap(const qelTkEvent&) {
    if (qelEditor* editor = Running()) editor->ToggleGridSnap();
}

// The event carries a factor, not a size: the menu entry "20.48" sends 2.0, which becomes two grid
// units. SetGridSize then updates both the viewport and the status text.
void OnGridSize(const qelTkEvent& event) {
    if (qelEditor* editor = Running()) editor->SetGridSize(event.Float(1) * qelEditor::GRID_UNIT);
}

// The properties are opened through a static method, so this command needs no running editor.
void OnSkyLayerCommand(const qelTkEvent&) { qelEditor::OpenSkyLayerProperties(); }

// A choice in a picker's list leaves the keyboard with the list, yet the
// author means the viewport the pointer is over: Insert there inserts as
// it would with the viewport clicked first.
void OnMainWindowKeyDown(const qelTkEvent& event) {
    qelEditor* editor = Running();
    QelViewport* viewport = editor ? editor->MainViewport() : nullptr;
    // A focused viewport receives the key through its own keydown event, so it is left out here;
    // otherwise one press could insert twice.
    if (!viewport || viewport->IsFocused() || event.Int(1) != QEL_TK_KEY_INSERT) return;
    auto* window = static_cast<qelTkWindow*>(event.GetSelf());
    qelTkDriverSw* driver = qelTkGetDriver();
    // The key counts only while the main window itself holds the focus, not when another window,
    // such as a file dialog, does.
    if (!driver || window != qelTkFocusedWindow()) return;
    // The pointer is made relative to the viewport's corner and tested against a half-open range:
    // with r.x = 100 and r.w = 800, pointer columns 100 to 899 pass and 900 is already outside.
    const qelTkRect r = viewport->DisplayRect();
    const int32 x = driver->Mouse().GetX() - r.x;
    const int32 y = driver->Mouse().GetY() - r.y;
    if (x < 0 || y < 0 || x >= r.w || y >= r.h) return;
    qelEditor::KeyDown(QEL_TK_KEY_INSERT, driver->Keyboard().GetModifiers());
}

// The window goes at once: nothing may find its widgets afterwards.
void OnMainWindowClose(const qelTkEvent&) {
    // The interface is closed while the editor can still be reached, and Leave follows. Leave
    // stands outside the test, so it also runs when no editor is set.
    if (qelEditor* editor = Running()) editor->CloseInterface();
    qelEditor::Leave();
}

// The main window takes the keyboard when the splash goes, so that its hot
// keys answer without a click first.
void OnSplashClose(const qelTkEvent&) {
    qelEditor* editor = Running();
    // Cleared first, so that the editor keeps no pointer to a window that is going away. The main
    // window may itself be closing by now, for which the focus is tested below.
    if (editor) editor->m_pSplash = nullptr;
    qelTkWindow* window = editor ? editor->FindWindow("editor_mainwindow") : nullptr;
    if (window && !window->IsClosing()) window->FocusWindow();
}

// Posts the same event that closing the window by hand would raise, so that OnSplashClose does the
// clean-up in both cases.
uint32 CloseSplash(qelTkTimer&, const qelTkEvent& event) {
    static_cast<qelTkObject*>(event.GetSelf())->Events().Post(nullptr, "window-close");
    return 0;
}

// One button of the toolbar, of one of three kinds: a file command with its own handler, a toggle,
// or a numbered push button. BuildToolbar tests fileCommand first, so a row that sets it has its
// toggle, pressed and number ignored.
struct toolbarEntry_t {
    const char* icon;
    const char* name;  // null: a push button of the file commands
    int32 number;      // 0: no number
    bool toggle;
    bool pressed;
    bool separatorAfter;
    qelTkEventFn fileCommand;  // the file commands' action
};

// Rows appear in this order. The names must match those ToolbarAction and SetModeButtons look up,
// or a button does nothing when pressed. The pressed column has to agree with the starting state
// set elsewhere: mesh mode with the first status text, grid snap with m_snap = 1 in
// BuildMainViewport.
const toolbarEntry_t TOOLBAR[] = {
    {"editor/new.bmp", nullptr, 0, false, false, false, OnNewCommand},
    {"editor/open.bmp", nullptr, 0, false, false, false, OnOpenCommand},
    {"editor/save.bmp", nullptr, 0, false, false, true, OnSaveCommand},
    {"editor/wireframe.bmp", "editor_btnwireframe", TB_WIREFRAME, true, false, false, nullptr},
    {"editor/ortho.bmp", "editor_btnortho", TB_ORTHO, true, false, true, nullptr},
    {"editor/hidemesh.bmp", "editor_btnhidemesh", TB_HIDEMESH, true, false, false, nullptr},
    {"editor/hidefog.bmp", "editor_btnhidefog", TB_HIDEFOG, true, false, false, nullptr},
    {"editor/hidesector.bmp", "editor_btnhideregion", TB_HIDEREGION, true, false, false, nullptr},
    {"editor/hideactor.bmp", "editor_btnhideactor", TB_HIDEACTOR, true, false, true, nullptr},
    {"editor/mesh.bmp", "editor_tbmodemesh", TB_MODEMESH, true, true, false, nullptr},
    {"editor/collision.bmp", "editor_tbmoderegion", TB_MODEREGION, true, false, false, nullptr},
    {"editor/actor.bmp", "editor_tbmodeactor", TB_MODEACTOR, true, false, true, nullptr},
    {"editor/rebuildLighting.bmp", "editor_tbrebuildlighting", TB_REBUILDLIGHTING, false, false, false, nullptr},
    {"editor/rebuildLightmap.bmp", "editor_tbrebuildlightmap", TB_REBUILDLIGHTMAP, false, false, false, nullptr},
    {"editor/rebuildReject.bmp", "editor_tbrebuildreject", TB_REBUILDREJECT, false, false, true, nullptr},
    {"editor/gridsnap.bmp", "editor_tbgridsnap", TB_GRIDSNAP, true, true, false, nullptr},
};

const char* const RENDER_MODES[] = {"Default", "Lighting", "Lighting Only", "SSAO",
                                    "Lightmap", "Shadowmap", "Normals", "Depth"};
const char* const EMPTY_TABS[] = {"Texture Set Editor", "Model Editor", "Animation Editor", "Particle Editor"};

// The number travels with the field's return event and tells OnTransformField which of the nine
// boxes was confirmed; the name is the key in the control map.
struct transformField_t {
    const char* label;
    const char* name;
    int32 number;
};

struct transformGroup_t {
    const char* title;
    const char* initial;
    transformField_t fields[3];
};

// Numbers run on through the groups: origin 1 to 3, scale 4 to 6, rotation 7 to 9. In the rotation
// group the order is yaw, pitch, roll, so number 7 belongs to the z box, 8 to x and 9 to y. Scale
// starts at 1, the others at 0.
const transformGroup_t TRANSFORM_GROUPS[] = {
    {"Origin", "0", {{"X", "editor_tbtransformx", 1}, {"Y", "editor_tbtransformy", 2}, {"Z", "editor_tbtransformz", 3}}},
    {"Scale", "1", {{"X", "editor_tbtransformsx", 4}, {"Y", "editor_tbtransformsy", 5}, {"Z", "editor_tbtransformsz", 6}}},
    {"Rotation",
     "0",
     {{"Yaw", "editor_tbtransformrz", 7}, {"Pitch", "editor_tbtransformrx", 8}, {"Roll", "editor_tbtransformry", 9}}},
};

}  // namespace

// Builds the window from the outside in and returns null when no usable editor comes out of it.
// Most widgets may fail without ending the build; the main viewport is the one part tested at the
// end, since the level cannot be edited without it.
qelTkWindow* qelEditor::BuildMainWindow() {
    qelTkDriverSw* driver = qelTkGetDriver();
    if (!driver) return nullptr;
    qelTkWindow* window = qelTkWindow::New(driver, qelTkWindowFlagsFromCaller(MAIN_WINDOW_FLAGS));
    if (!window) return nullptr;
    window->SetGeometry(0, 0, driver->GetWidth(), driver->GetHeight());
    window->SetCaption("%s", CAPTION);
    // Recorded before anything is built inside it, because BuildLevelEditorTab and BuildMenus
    // fetch the window again by this name.
    Record<ag_window>(m_controlMap, window, "editor_mainwindow");
    window->Events().Add("window-close", OnMainWindowClose);
    window->Events().Add("key-down", OnMainWindowKeyDown);

    qelTkNotebook* notebook = qelTkNotebook::New(window, QEL_TK_NOTEBOOK_HFILL | QEL_TK_NOTEBOOK_VFILL);
    Record<ag_notebook>(m_controlMap, notebook, "editor_notebook");
    qelTkBox* status = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    Record<ag_box>(m_controlMap, status, "editor_leveleditbox");
    const char* const statusTexts[][2] = {{"editor_statusmode", "Mesh Edit Mode        "},
                                          {"editor_statusbar", "X: %f Y: %f Z: %f"},
                                          {"editor_gridsize", "Grid Snap Size: 0.000000000"}};
    for (const auto& [name, text] : statusTexts) {
        qelTkStatusbar* bar = status ? qelTkStatusbar::New(status, 0) : nullptr;
        // This label becomes the bar's first child, which is where SetStatusText looks for the
        // text to replace.
        if (bar) bar->AddLabel(text);
        Record<ag_statusbar>(m_controlMap, bar, name);
    }
    qelTkNotebookTab* tab = notebook ? notebook->AddTab("Level Editor", qelTkBoxType::VERTICAL) : nullptr;
    if (tab) BuildLevelEditorTab(tab);
    // Failures inside BuildLevelEditorTab are not reported by a return value; they show here as a
    // missing viewport. The map is cleared along with the window so that no name leads to a widget
    // of the closed window.
    if (!MainViewport()) {
        window->Close();
        qelUIControlMap::Clear(m_controlMap);
        return nullptr;
    }
    // The status names the size the viewport snaps to from the start.
    SetGridSize(MainViewport()->m_gridSize);
    // The notebook needs no test here: the viewport was built inside one of its tabs, so reaching
    // this line means it exists.
    for (const char* name : EMPTY_TABS) notebook->AddTab(name, qelTkBoxType::VERTICAL);
    return window;
}

// Fills the tab in a fixed order: menus, tool side, then the window is shown and the divider
// placed, and last the toolbar and viewport. An early return leaves the tab without a viewport,
// which makes BuildMainWindow give up.
void qelEditor::BuildLevelEditorTab(qelTkObject* tab) {
    BuildMenus(tab);
    qelTkPane* pane = qelTkPane::New(tab, qelTkPaneType::HORIZONTAL, QEL_TK_PANE_HFILL | QEL_TK_PANE_VFILL);
    if (!pane) return;
    Record<ag_pane>(m_controlMap, pane, "editor_leveleditpane");
    BuildToolSide(pane->Division(1));

    qelTkWindow* window = FindWindow("editor_mainwindow");
    // Used without a test, so this method may run only after BuildMainWindow has recorded the
    // window.
    window->ShowWindow();
    pane->MoveDivider(MAIN_DIVIDER);

    qelTkBox* left = qelTkBox::New(pane->Division(0), qelTkBoxType::VERTICAL, FILL);
    if (!left) return;
    // The box is vertical, so the toolbar built first lies above the viewport.
    BuildToolbar(left);
    BuildMainViewport(left);
}

void qelEditor::BuildMenus(qelTkObject* tab) {
    qelTkMenu* bar = qelTkMenu::New(tab, 0);
    if (!bar) return;
    qelTkMenuItem* file = bar->Root()->AddItem("File");
    if (file) {
        file->AddActionKb("New        ", UI_LoadSurfaceBMP("editor/new.bmp"), 'n', QEL_TK_MOD_CTRL, OnNewCommand);
        file->AddActionKb("Open        ", UI_LoadSurfaceBMP("editor/open.bmp"), 'o', QEL_TK_MOD_CTRL, OnOpenCommand);
        file->AddActionKb("Save        ", UI_LoadSurfaceBMP("editor/save.bmp"), 's', QEL_TK_MOD_CTRL, OnSaveCommand);
        file->AddSeparator();
        file->AddActionKb("Exit        ", nullptr, 'x', QEL_TK_MOD_CTRL, OnExitCommand);
    }
    qelTkMenuItem* view = bar->Root()->AddItem("View");
    if (view) {
        view->AddActionKb("Toggle Grid Snap", nullptr, 'g', 0, OnToggleGridSnap);
        if (qelTkMenuItem* sizes = view->AddItem("Grid Size")) {
            // Each label is its factor times 10.24, for example 0.25 for "2.56" and 3 for "30.72".
            // OnGridSize multiplies the factor by GRID_UNIT, so the labels hold only as long as
            // that constant is 10.24.
            const struct {
                const char* text;
                float units;
            } entries[] = {{"2.56", 0.25f}, {"5.12", 0.5f}, {"10.24", 1.0f},
                           {"20.48", 2.0f}, {"30.72", 3.0f}, {"40.96", 4.0f}};
            for (const auto& entry : entries) sizes->AddAction(entry.text, nullptr, OnGridSize, "%f", entry.units);
        }
        view->AddActionKb("Sky Layer Properties", nullptr, 'k', 0, OnSkyLayerCommand);
    }
    bar->Root()->AddItem("Help");
    UI_BindMenuHotkeys(bar->Root());
    qelTkBindMenuHotkeys(FindWindow("editor_mainwindow"), bar->Root());
}

// Builds the three tabs independently: where a widget cannot be made, its own part is left out and
// the next tab is still tried.
void qelEditor::BuildToolSide(qelTkObject* side) {
    qelTkNotebook* tools = qelTkNotebook::New(side, QEL_TK_NOTEBOOK_HFILL | QEL_TK_NOTEBOOK_VFILL);
    if (!tools) return;

    qelTkNotebookTab* transform = tools->AddTab("Transform", qelTkBoxType::VERTICAL);
    for (const transformGroup_t& group : TRANSFORM_GROUPS) {
        qelTkBox* box = transform ? qelTkBox::New(transform, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL) : nullptr;
        if (!box) continue;
        qelTkLabel::New(box, 0, group.title);
        for (const transformField_t& field : group.fields) {
            qelTkTextbox* text = qelTkTextbox::New(box, QEL_TK_WIDGET_HFILL, field.label);
            if (!text) continue;
            text->SetText(group.initial);
            // One handler serves all nine boxes and tells them apart by the bound number.
            text->Events().Add("textbox-return", OnTransformField, "%i", field.number);
            Record<ag_textbox>(m_controlMap, text, field.name);
        }
    }

    qelTkNotebookTab* models = tools->AddTab("Model Picker", qelTkBoxType::VERTICAL);
    qelTkPane* split = models ? qelTkPane::New(models, qelTkPaneType::VERTICAL, QEL_TK_PANE_HFILL | QEL_TK_PANE_VFILL)
                              : nullptr;
    if (split) {
        split->MoveDivider(PICKER_DIVIDER);
        // The same widget class as the main viewport, but with the draw event alone attached and
        // no name recorded, so the level's mouse and key handlers do not act on it.
        if (QelViewport* preview = QelViewportNew(split->Division(0))) {
            preview->m_background = PREVIEW_BACKGROUND;
            preview->m_gridColor = PREVIEW_GRID;
            preview->Events().Add("qel-viewport-draw", DrawModelPreview);
        }
        qelTkTlist* list = qelTkTlist::New(split->Division(1), QEL_TK_TLIST_HFILL | QEL_TK_TLIST_VFILL);
        if (list) {
            // The folder is the entry at level 0 and the models follow at level 1. The list is
            // read once, while the interface is built; models added later appear after the next
            // build.
            list->Add(MODEL_FOLDER, 0);
            qelArray<qelStr> names;
            g_pPakFile->GetFileList(names, MODEL_FOLDER, 1);
            for (const qelStr& name : names) {
                // IndexOf gives a position, so zero or more means found: "models/crate.staticmesh"
                // has the extension at 12 and is listed.
                if (name.IndexOf(MODEL_EXTENSION) >= 0) list->Add(name.c_str(), 1);
            }
            list->Events().Add("tlist-selected", OnModelSelected);
            Record<ag_tlist>(m_controlMap, list, "editor_modellist");
        }
    }

    qelTkNotebookTab* actors = tools->AddTab("Actor Picker", qelTkBoxType::VERTICAL);
    qelTkBox* box = actors ? qelTkBox::New(actors, qelTkBoxType::VERTICAL, FILL) : nullptr;
    qelTkTlist* tree = box ? qelTkTlist::New(box, QEL_TK_TLIST_HFILL | QEL_TK_TLIST_VFILL) : nullptr;
    if (tree) {
        tree->Add("Actors", 0);
        FillActorList(tree);
        Record<ag_tlist>(m_controlMap, tree, "editor_actorlist");
    }
}

// Turns the TOOLBAR rows into buttons, then puts the render mode list and the view distance slider
// beside them in the same row.
void qelEditor::BuildToolbar(qelTkObject* side) {
    qelTkBox* row = qelTkBox::New(side, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    qelTkToolbar* toolbar = row ? qelTkToolbar::New(row, 0) : nullptr;
    if (!toolbar) return;
    for (const toolbarEntry_t& entry : TOOLBAR) {
        qelTkSurface* icon = UI_LoadSurfaceBMP(entry.icon);
        qelTkButton* button = nullptr;
        if (entry.fileCommand) {
            button = toolbar->AddPush(icon, entry.fileCommand);
        } else if (entry.toggle) {
            // Toggles and numbered push buttons share OnToolbar; the number is their only
            // difference to it, so it must be one that ToolbarAction knows.
            button = toolbar->AddToggle(icon, entry.pressed, OnToolbar, "%i", entry.number);
        } else {
            button = toolbar->AddPush(icon, OnToolbar, "%i", entry.number);
        }
        // The file commands carry no name and are not recorded: nothing has to find them again, as
        // their handlers read no button state.
        if (entry.name) Record<ag_button>(m_controlMap, button, entry.name);
        if (entry.separatorAfter) toolbar->AddSeparator();
    }

    qelTkBox* view = qelTkBox::New(row, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    if (!view) return;
    // The render modes are listed only: no mode is wired to them.
    if (qelTkCombo* modes = qelTkCombo::New(view, 0, nullptr)) {
        modes->SizeHint("Item #123456789123456789", static_cast<int32>(std::size(RENDER_MODES)));
        for (const char* mode : RENDER_MODES) modes->List()->Add(mode, 0);
    }
    // The slider is bound to the address of viewDistance and changes it directly, without a
    // handler, so the variable must outlive the slider.
    qelTkSlider::NewFloat(view, qelTkSliderType::HORIZONTAL, QEL_TK_SLIDER_HFILL, &viewDistance, MIN_VIEW_DISTANCE,
                          MAX_VIEW_DISTANCE);
}

// Creates the level's viewport with snapping on and a grid of one unit, matching the pressed snap
// button. A null return is not tested by BuildLevelEditorTab; BuildMainWindow notices it through
// MainViewport.
QelViewport* qelEditor::BuildMainViewport(qelTkObject* side) {
    QelViewport* viewport = QelViewportNew(side);
    if (!viewport) return nullptr;
    viewport->m_gridSize = GRID_UNIT;
    viewport->m_angleSnap = QelViewport::ANGLE_SNAP;
    viewport->m_snap = 1;
    qelTkEvents& events = viewport->Events();
    events.Add("qel-viewport-draw", DrawLevel);
    events.Add("qel-viewport-onMouseDown", OnViewportMouseDown);
    events.Add("qel-viewport-keydown", OnViewportKeyDown);
    events.Add("qel-viewport-gizmodrag", OnViewportGizmoDrag);
    events.Add("qel-viewport-freedrag", OnViewportFreeDrag);
    events.Add("qel-viewport-onPopupMenu", OnViewportPopupMenu);
    events.Add("qel-viewport-onBeginDrag", OnViewportBeginDrag);
    events.Add("qel-viewport-onSelectionBox", OnViewportSelectionBox);
    Record<AG_QelViewPort>(m_controlMap, viewport, "editor_mainviewport");
    return viewport;
}

// Shows the picture for SPLASH_MS: the timer runs CloseSplash, which posts the close event, and
// OnSplashClose then clears m_pSplash and focuses the main window. Without a window the splash is
// simply skipped; without the picture the empty window still runs through the same steps.
void qelEditor::ShowSplash() {
    qelTkWindow* splash = qelTkWindow::New(qelTkGetDriver(), qelTkWindowFlagsFromCaller(SPLASH_WINDOW_FLAGS));
    if (!splash) return;
    const qelUIRect r = UI_CenteredRect(SPLASH_WIDTH, SPLASH_HEIGHT);
    splash->SetGeometry(r.x, r.y, r.w, r.h);
    // The toolkit has no picture widget: a button without an action shows it.
    if (qelTkSurface* picture = UI_LoadSurfaceBMP(SPLASH_PICTURE)) {
        if (qelTkButton* shown = qelTkButton::New(splash, QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL, nullptr)) {
            shown->SetPadding(0, 0, 0, 0);
            shown->SetSurface(picture);
        }
    }
    m_pSplash = splash;
    // The close handler is attached before the timer starts, so that the pointer set above is
    // cleared whichever way the window closes.
    splash->Events().Add("window-close", OnSplashClose);
    splash->Timers().Add(SPLASH_MS, CloseSplash);
    splash->ShowWindow();
}

// Replaces the text of the bar's first child, the label made in BuildMainWindow. An unknown name,
// or a first child that is not a label, leaves everything as it is, so callers need no test.
void qelEditor::SetStatusText(const char* name, const char* text) const {
    qelTkStatusbar* bar = FindStatusbar(name);
    auto* label = bar ? dynamic_cast<qelTkLabel*>(bar->GetFirstChild()) : nullptr;
    if (label) label->SetText(text);
}
