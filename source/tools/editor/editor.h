#pragma once
// The level editor as a loop state of the game object (loop id 7), entered
// with "qelstudio" and left for the title screen, and the state every part
// of the editor shares: the running editor, its switches, the edit mode and
// region modes, the vertex under the mouse, the path of the map last loaded
// and the level's lightmapped geometry.
//
// Start builds the whole interface on the toolkit: the full-screen main
// window with its notebook, menus, toolbar, status row, pickers and the main
// viewport the level is drawn in. Its widgets are found again by name
// through typed lookups. Tick ticks the level's objects while the level
// runs and keeps the status row current.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"
#include "rhi/rhiResources.h"
#include "tools/editor/editorActorProperties.h"

class qelTkButton;
class qelTkEvent;
class qelTkObject;
class qelTkStatusbar;
class qelTkTextbox;
class qelTkTlist;
class qelTkWindow;
class qelUIControlMap;
class QelViewport;

// The editor's switches (qelEditor::m_flags).
enum editorFlags_t : uint32 {
    EDF_HIDEMESHES = 0x01,
    EDF_HIDEREGIONS = 0x02,  // vertices and regions
    EDF_HIDEACTORS = 0x04,
    EDF_HIDEFOG = 0x08,
    EDF_LEVELRUNS = 0x10,      // the editor's tick ticks the objects
    EDF_OBJECTDELETED = 0x20,  // the next tick runs the object pass once more
};

enum editorMode_t : int32 {
    EDITMODE_MESH = 0,
    EDITMODE_REGION = 1,
    EDITMODE_ACTOR = 2,
};

// The numbered toolbar buttons: what the toolbar's handler receives.
enum editorToolbarButton_t : int32 {
    TB_WIREFRAME = 1,
    TB_ORTHO = 2,
    TB_HIDEMESH = 3,
    TB_HIDEFOG = 4,
    TB_HIDEREGION = 5,
    TB_HIDEACTOR = 6,
    TB_MODEMESH = 7,
    TB_MODEREGION = 8,
    TB_MODEACTOR = 9,
    TB_REBUILDLIGHTING = 10,
    TB_REBUILDLIGHTMAP = 11,
    TB_REBUILDREJECT = 12,
    TB_GRIDSNAP = 13,
};

// What a file dialog's choice does.
enum editorFileAction_t : int32 {
    EFA_OPEN = 0,
    EFA_SAVE = 1,
    EFA_SAVE_THEN_LIGHTMAP = 2,
    EFA_SAVE_THEN_REJECT = 3,
};

class qelEditor : public qelGameLoop {
public:
    // The level's lightmapped geometry, one record per lookup of the map.
    struct lightmapLookup_t {
        int32 page = 0;
        qelRefCountPtr<qelRHIBuffer> vertexBuffer;
        qelRefCountPtr<qelRHIBuffer> indexBuffer;
    };

    static constexpr float DEFAULT_VIEW_DISTANCE = 4096.0f;
    static constexpr float MIN_VIEW_DISTANCE = 512.0f;
    static constexpr float MAX_VIEW_DISTANCE = 32768.0f;
    // The far clip of the orthographic view, whatever the slider says.
    static constexpr float ORTHO_FAR_CLIP = 20000.0f;
    static constexpr float GRID_UNIT = 10.24f;
    static constexpr const char* CAPTION = "Qel Editor";

    qelEditor();
    ~qelEditor() override;
    qelEditor(const qelEditor&) = delete;
    qelEditor& operator=(const qelEditor&) = delete;

    void Start() override;
    void Stop() override;
    void Tick() override;

    // The typed lookups: the widget of that name when it was recorded as the
    // expected toolkit type, else null.
    qelTkWindow* FindWindow(const char* name) const;
    QelViewport* FindViewport(const char* name) const;
    qelTkTlist* FindList(const char* name) const;
    qelTkButton* FindButton(const char* name) const;
    qelTkStatusbar* FindStatusbar(const char* name) const;
    qelTkTextbox* FindTextbox(const char* name) const;
    // The main viewport when the interface has one, else null.
    QelViewport* MainViewport() const;

    // The commands of the menus and the toolbar, callable without a click.
    void ToolbarAction(int32 button);
    void SetGridSize(float size);
    void ToggleGridSnap();
    // Shows the load or save dialog whose choice does the action; null
    // without a GUI.
    qelTkWindow* OpenFileDialog(editorFileAction_t action);
    void FileChosen(editorFileAction_t action, const char* path);
    // Rebuilds every static mesh's vertex lighting under the level's sun.
    void RebuildLighting();
    // Asks the game for the title screen.
    static void Leave();
    // Closes the editor's windows and forgets their widgets.
    void CloseInterface();

    // The console line of a build command ("buildlightmap", "buildreject")
    // run on the map at the path; false, with a warning naming the path,
    // when the path holds a character the console line cannot carry.
    static bool BuildCommandLine(const char* command, const char* path, qelStr& line);
    // The console the build commands go through (tests record them).
    using commandRunner_t = void (*)(const char* line);
    static commandRunner_t runCommand;

    // The running editor: set first thing in Start, null after Stop.
    static qelEditor* cLocal;
    // Whether the editor runs: a builder that rewrote a map loads it back
    // into the editor only then.
    static bool IsRunning() { return cLocal != nullptr; }
    static int32 editMode;
    static bool bVertexPlotMode;
    static bool bRegionCreateMode;
    static bool bRegionShapeMode;
    // The vertex object under the mouse in the region modes (counted).
    static qelRef highlightedVertex;
    // The map last loaded; loading sets it, saving carries its tables.
    static qelStr mapPath;
    // The main viewport's far clip.
    static float viewDistance;

    qelUIControlMap** m_controlMap = nullptr;
    // Filled at Start from the component property descriptions.
    componentPropTable_t m_componentProperties;
    uint32 m_flags = 0;  // editorFlags_t
    qelArray<lightmapLookup_t> m_lightmapLookups;
    // The splash while it shows (its close clears it).
    qelTkWindow* m_pSplash = nullptr;

    // The handlers of the selection, picking and region editing that the
    // interface is wired to (editorInputLeast.cpp until they land).
    static void OnViewportMouseDown(const qelTkEvent& event);
    static void OnViewportKeyDown(const qelTkEvent& event);
    static void OnViewportGizmoDrag(const qelTkEvent& event);
    static void OnViewportFreeDrag(const qelTkEvent& event);
    static void OnViewportPopupMenu(const qelTkEvent& event);
    static void OnViewportBeginDrag(const qelTkEvent& event);
    static void OnViewportSelectionBox(const qelTkEvent& event);
    static void OnTransformField(const qelTkEvent& event);
    static void OnModelSelected(const qelTkEvent& event);
    static void DrawModelPreview(const qelTkEvent& event);
    static void OpenSkyLayerProperties();
    void RegionCreateStep();
    void UpdateHighlightedVertex();

private:
    // Building the interface (editor_interface.cpp), in Start's order.
    qelTkWindow* BuildMainWindow();
    void BuildLevelEditorTab(qelTkObject* tab);
    void BuildMenus(qelTkObject* tab);
    void BuildToolSide(qelTkObject* side);
    void BuildToolbar(qelTkObject* side);
    QelViewport* BuildMainViewport(qelTkObject* side);
    void ShowSplash();
    void SetStatusText(const char* name, const char* text) const;
    void SetModeButtons(int32 mode);
    void TickObjects(const QelViewport* viewport);
};

// The least form of the main viewport's level drawing (its
// "qel-viewport-draw"): every editor object that the hide switches and the
// view let through draws itself over the viewport's grid; an orthographic
// view draws to the fixed far clip.
void EditorView_DrawLevelLeast(const qelTkEvent& event);
