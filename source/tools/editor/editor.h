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
#include "framework/stack.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"
#include "rhi/rhiResources.h"
#include "tools/editor/editorActorProperties.h"

class qelActor;
class qelEditorObject;
class qelStaticMesh;
class qelTkButton;
class qelTkEvent;
class qelTkPopupMenu;
class qelTkObject;
class qelTkStatusbar;
class qelTkTextbox;
class qelTkTlist;
class qelTkWindow;
class qelUIControlMap;
class QelViewport;
struct qelTransformGizmo;
class qelRenderSceneLocal;
class qelRenderView;
class qelVertexObject;
struct editorEdgeLine_t;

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
    EFA_SAVE_THEN_EXIT = 4,  // the answer "Save" to leaving with unsaved changes
    EFA_SAVE_THEN_OPEN = 5,  // the answer "Save" to opening over unsaved changes
    // the answer "Save" to a console command that leaves the editor ("map",
    // "newGame", "quit") over unsaved changes
    EFA_SAVE_THEN_COMMAND = 6,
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
    // Ctrl+X and Ctrl+O: with unsaved changes the author is asked first
    // whether to save them, discard them or stay (editor_unsavedChanges.cpp).
    // So is a console command that would leave the editor: the editor
    // holds the level's unsaved work (g_pUnsavedWork) while it runs.
    void Exit();
    void Open();
    // The question, whose "Save" opens the save dialog with the action
    // that carries on after the save; null without a GUI.
    qelTkWindow* AskToSaveChanges(editorFileAction_t saveThen);
    // What the question held back: leaving, the open dialog, or the held
    // console command.
    void CarryOn(editorFileAction_t saveThen);
    // The console command held by the question (its words quoted).
    qelStr m_heldCommand;
    // Start puts the level's unsaved work under guard, Stop takes it off.
    static void GuardUnsavedWork(bool on);
    // Rebuilds the vertex lighting of the level's placed meshes under its
    // sun and lights; the view draws them with it, as the game does.
    void RebuildLighting();
    // The game lights its placements' vertices from the level's lights as
    // it loads the level: a light or placement inserted, moved, changed or
    // deleted in the editor rebuilds that lighting once no drag is under
    // way, so the view shows the light as the game will draw it.
    void KeepVertexLightingCurrent();
    // The lights and placements as the meshes were last lit (a load lights
    // them).
    static void NoteVertexLights();
    // Asks the game for the title screen.
    static void Leave();
    // Closes the editor's windows and forgets their widgets.
    void CloseInterface();
    // The windows the editor opens over its main window (property panels,
    // the colour picker, file dialogs, message boxes) are marked as its own:
    // their rows are bound to the level's objects, so leaving the editor,
    // loading a level in it and a level change close them all, and every
    // property row lets go of its fields first.
    static void AdoptWindow(qelTkWindow* window);
    static void CloseOwnWindows();
    // Information and error boxes of the editor's (closed with its other
    // windows).
    static void Inform(const char* text);
    static void ShowError(const char* text);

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
    // The serial id of the object the gizmo stands on; 0 for none. An id,
    // not a reference: a deleted object must not stay for the gizmo's sake.
    static int32 gizmoObjectID;
    // The map last loaded; loading sets it, saving carries its tables.
    static qelStr mapPath;
    // The main viewport's far clip.
    static float viewDistance;

    qelUIControlMap** m_controlMap = nullptr;
    // Filled at Start from the component property descriptions.
    componentPropTable_t m_componentProperties;
    uint32 m_flags = 0;  // editorFlags_t
    qelArray<lightmapLookup_t> m_lightmapLookups;
    // The digest of the lights and placements when the meshes were last lit.
    static uint32 litByLights;
    // The splash while it shows (its close clears it).
    qelTkWindow* m_pSplash = nullptr;

    // The handlers of the selection, picking and region editing that the
    // interface is wired to.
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

    // Selection, picking and viewport input (editor_select.cpp,
    // editor_transform.cpp, editor_viewportInput.cpp, editor_modelPicker.cpp).
    // A placed static mesh's default scale: the transform fields show scale
    // divided by it, so a fresh mesh shows 1.
    static constexpr float MESH_SCALE = 0.3502625f;
    static constexpr float SELECT_RAY_LENGTH = 20000.0f;
    static constexpr float INSERT_RAY_LENGTH = 40000.0f;
    // Objects younger than this many ticks are not copied by an Alt-drag.
    static constexpr int32 DUPLICATE_MIN_TICKS = 4;
    // The model chosen in "editor_modellist" (counted), or none.
    static qelRefCountPtr<qelStaticMesh> pickedModel;

    // Whether the object may be picked or changed now; with ignoreMode the
    // edit mode does not matter, only the hide switches.
    static bool IsEditable(const qelGameObject* object, bool ignoreMode);
    // The nearest editable object the segment hits (the first of equal
    // fractions); with ignoreMode only static meshes are hit.
    static bool Pick(QelViewport* viewport, bool ignoreMode, const qelVec3& start, const qelVec3& end,
                     float& fraction, qelEditorObject*& object);
    // The segment from the camera along the ray under the pointer.
    static void MouseSegment(QelViewport* viewport, float length, qelVec3& start, qelVec3& end);
    // Where an insert goes: in the top view the floor under the pointer (the
    // highest static mesh, else height 0); else the hit of the insert ray
    // (static meshes only), else the camera.
    static qelVec3 InsertPoint(QelViewport* viewport);
    // The selection cue: flag 0x80 and the "Select" or "DeSelect" program.
    static void SelectObject(qelActor* actor);
    static void DeselectObject(qelActor* actor);
    // Ctrl+click: picks along the segment and selects, deselects or adds.
    static void ClickSelect(QelViewport* viewport, const qelVec3& start, const qelVec3& end, bool shift);
    // The gizmo stands on the object last click-selected; after a change
    // that is not the gizmo's own drag it goes where that object went.
    static void PlaceGizmo(QelViewport* viewport, const qelActor& actor);
    static void GizmoFollowsItsObject();
    // The gizmo and the Transform fields show a selected object: another
    // one when theirs is deleted, deselected or gone with its level, none
    // (hidden, the fields empty) when nothing is selected.
    static void GizmoFollowsSelection();
    static void HideGizmo();
    static void FillTransformFields(const qelActor& actor);
    // A changed object ticks once while the level is not running, so the
    // change shows.
    static void TickChanged(qelActor* actor);

    static void DeselectAll();
    static void SelectAll();
    static void SelectInvert();
    static void SelectMatchingMeshes();
    static void HideSelected();
    static void UnhideAll();
    static void SnapSelectedToGrid();
    static void DeleteSelected();
    static void InsertMeshAtMouse();
    static void InsertActorAtMouse();
    static void ShowSelectedMeshInModelPicker();
    static void ScaleMeshesAgainstZFighting();
    static void OpenProperties();

    // Field 1 to 9 of the Transform tab given its text; a text that is no
    // finite number changes nothing.
    static void ApplyTransformField(int32 field, const char* text);
    static void ApplyGizmoDrag(const qelTransformGizmo& gizmo, bool shift);
    static void ApplyFreeDrag(const qelTransformGizmo& gizmo);
    // The Alt-drag copies: older selected objects stay, their copies become
    // the selection.
    static void DuplicateSelected();
    // Adds the editable actors inside the window rectangle to the selection.
    static void BoxSelect(QelViewport* viewport, float x1, float y1, float x2, float y2);
    // The viewport's key table.
    static void KeyDown(int32 key, uint32 modifiers);
    // The viewport's context menu for the current mode, shown at the pointer.
    static qelTkPopupMenu* OpenContextMenu(QelViewport* viewport);
    // Makes the named static mesh the picked model; none when it fails.
    static void PickModel(const char* name);
    // Region editing (editor_region.cpp, editorRegionProperties.cpp): the
    // region entries of the context menu (0 to 8), nothing while regions are
    // hidden or outside region mode.
    static void RegionCommand(int32 command);
    static void OpenRegionProperties();
    // A vertex at the point under the mouse (on the grid while snapping),
    // with split also splitting the region it lies strictly inside.
    static qelVertexObject* InsertVertexAtMouse(bool split);
    static qelVertexObject* InsertVertexAt(qelVec3 point, bool split);
    static void SplitRegionAtVertex(qelVertexObject* vertex);
    // Grows a region from the highlighted edge of the last selected region
    // to the vertex behind it.
    static void CreateRegionFromEdge(qelVertexObject* vertex);
    static void CreateRegionFromSelectedVertices();
    static void SelectVerticesOfSelectedRegions();
    static void FloodFillSelectedRegion();
    // The vertex whose pick box is under the mouse becomes the highlighted
    // one (counted); null when none is.
    qelVertexObject* UpdateHighlightedVertex();
    void RegionCreateStep();
    // The middle button in the region modes: plots a vertex, asks the create
    // step to grow a region, or adds a shape point (ending the mode when
    // that closed the shape).
    static void RegionMiddleClick();
    // False when the point closed the shape (it is triangulated then).
    static bool AddShapePoint();
    // Triangulates the shape's polygon into counter-clockwise regions; an
    // outline that crosses itself or has no area makes none, says so and
    // removes the vertices the shape inserted that no region uses.
    static void TriangulateShape();
    // Ends shape mode; the vertices the unfinished shape inserted that no
    // region uses are removed.
    static void AbandonShape();
    // Ends the three region modes (an unfinished shape is abandoned) and
    // lets the highlighted vertex go: they draw and click in the region
    // edit mode alone.
    static void EndRegionModes();
    // Delete over a corner of the shape being drawn takes it out of the
    // outline, and out of the level when the shape's click inserted it;
    // false when the pointer is over no corner.
    static bool DeleteShapeCorner();
    // The vertex leaves the outline of the shape being drawn.
    static void TakeOutOfShape(const qelVertexObject* vertex);
    // A middle click the create step has not taken yet.
    static bool bRegionClickPending;

    // Drawing the level into the main viewport (editor_view.cpp). DrawLevel
    // is the viewport's "qel-viewport-draw"; DrawLevelInto draws one frame
    // through m_pScene; DrawRegionCursor draws the point under the mouse and
    // the shape being drawn, DrawRegionCursorAt the same at a given point.
    static void DrawLevel(const qelTkEvent& event);
    void DrawLevelInto(QelViewport* viewport);
    void DrawRegionCursor(QelViewport* viewport);
    void DrawRegionCursorAt(QelViewport* viewport, qelVec3 point);
    void AddObjectsToFrame(qelRenderSceneLocal& scene, qelRenderView& view, bool ortho);
    void DrawSceneOverlays(qelRenderSceneLocal& scene, QelViewport* viewport);
    // Black fog too far away to be seen: the orthographic view's, and the
    // first frames' until a region under the camera gives its own.
    static void SetNoFog(qelRenderSceneLocal& scene);
    qelRenderSceneLocal* m_pScene;
    // The polygon of the shape mode (vertex objects, not counted; a clipped
    // ear's entry becomes null), the polygon's edges and diagonals, and the
    // world point under the mouse, true when the trace hit a static mesh.
    static qelStack<qelVertexObject*> shapeVertices;
    static qelStack<editorEdgeLine_t> shapeEdges;
    bool GetMouseWorldPoint(qelVec3& point);
    // The nearest static mesh along the segment (ray test in both views).
    static bool TraceMeshes(QelViewport* viewport, const qelVec3& start, const qelVec3& end, float& fraction);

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

// The "Static Mesh Properties" window over every selected static-mesh
// object; null without a GUI. Ok keeps the edits, Cancel puts back what the
// objects held when it opened.
qelTkWindow* StaticMeshProperties_Open();
void StaticMeshProperties_OnOk(const qelTkEvent& event);
void StaticMeshProperties_OnCancel(const qelTkEvent& event);
