// The editor's loop: "qelstudio", Start, Tick, Stop and leaving for the
// title screen, and the typed lookups of its widgets.

#include "tools/editor/editor.h"

#include "core/assert.h"
#include "core/cmd.h"
#include "core/session.h"
#include "game/actors/actor.h"
#include "game/player/player.h"
#include "renderer/scene/renderSceneLocal.h"
#include "system/input.h"
#include "system/music.h"
#include "tools/editor/editorProperties.h"
#include "tools/editor/editor_mapFile.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetViewport.h"

qelEditor* qelEditor::cLocal = nullptr;
int32 qelEditor::editMode = EDITMODE_MESH;
bool qelEditor::bVertexPlotMode = false;
bool qelEditor::bRegionCreateMode = false;
bool qelEditor::bRegionShapeMode = false;
qelRef qelEditor::highlightedVertex;
int32 qelEditor::gizmoObjectID = 0;
qelStr qelEditor::mapPath;
float qelEditor::viewDistance = qelEditor::DEFAULT_VIEW_DISTANCE;

namespace {

// Marks the windows CloseOwnWindows closes.
constexpr const char* OWN_WINDOW_VARIABLE = "qel-editor-window";

// A second "qelstudio" while the editor runs brings its window forward: a
// new editor loop would drop the level being edited.
void RequestEditorLoop() {
    if (qelEditor* running = qelEditor::cLocal) {
        qelTkWindow* window = running->FindWindow("editor_mainwindow");
        if (window && !window->IsClosing()) window->FocusWindow();
        return;
    }
    qelGame::cLocal->m_pendingGameState = GAMESTATE_EDITOR;
}

qelCommand s_editorCommand("qelstudio", RequestEditorLoop);

qelGameLoop* CreateEditorLoop() { return new qelEditor; }

qelGameLoopRecord s_editorLoop(GAMESTATE_EDITOR, CreateEditorLoop);

}  // namespace

qelEditor::qelEditor() : m_controlMap(qelUIControlMap::NewCell()), m_pScene(&g_renderSceneLocal) {}

qelEditor::~qelEditor() {
    if (cLocal == this) {
        GuardUnsavedWork(false);
        cLocal = nullptr;
    }
    qelUIControlMap::DeleteCell(m_controlMap);
    m_componentProperties.Clear();
}

void qelEditor::Start() {
    cLocal = this;
    qelGame::cLocal->PlayMusic(0);
    if (g_pMusic) g_pMusic->Stop();
    // The scene draws at the window's size.
    g_sceneSizeOverride = {0, 0};

    LoadActorDefinitionFiles();
    m_componentProperties.Clear();
    LoadComponentPropInfo(m_componentProperties);
    qelUIControlMap::Clear(m_controlMap);

    m_flags = 0;
    editMode = EDITMODE_MESH;
    bVertexPlotMode = false;
    bRegionCreateMode = false;
    bRegionShapeMode = false;
    viewDistance = DEFAULT_VIEW_DISTANCE;
    UI_SetUIActive(true);
    *UI_GetMotionReportFlag() = true;

    // Without a GUI the editor keeps its state and ticks its level, with
    // nothing to show it in.
    if (BuildMainWindow()) {
        QelViewport* viewport = MainViewport();
        if (qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0)) player->m_pView = &viewport->m_view;
        ShowSplash();
        g_pRenderScene->Init(viewport->m_view);
    }
    // The scene's own start leaves a fog that would hide everything.
    if (m_pScene) SetNoFog(*m_pScene);
    m_flags = EDF_LEVELRUNS;
    // What the editor starts with is nothing the author changed.
    MapFile_MarkSaved();
    NoteVertexLights();
    GuardUnsavedWork(true);
}

void qelEditor::Tick() {
    QelViewport* viewport = MainViewport();
    if (m_flags & (EDF_LEVELRUNS | EDF_OBJECTDELETED)) TickObjects(viewport);
    m_flags &= ~EDF_OBJECTDELETED;
    GizmoFollowsSelection();
    if (viewport && FindStatusbar("editor_statusbar")) {
        const qelVec3& origin = viewport->m_view.m_origin;
        SetStatusText("editor_statusbar", qelStr::Format("X: %f Y: %f Z: %f", origin.x, origin.y, origin.z));
        viewport->m_view.m_zFar = viewDistance;
    }
    KeepVertexLightingCurrent();
    if (bRegionCreateMode) {
        RegionCreateStep();
    } else if (bRegionShapeMode) {
        UpdateHighlightedVertex();
    }
}

// As the game's own walk (qelSorvanGame::TickGameObjects), but a hidden
// object, or an editor object out of the main viewport's view, is only
// released: what nobody sees needs no tick.
void qelEditor::TickObjects(const QelViewport* viewport) {
    qelGameObjectNode* list = &qelGameObject::List();
    qelGameObjectNode* previous = list;
    while (previous->next != list) {
        qelGameObjectNode* node = previous->next;
        qelGameObject* object = node->owner;
        object->Release();
        if (previous->next != node) continue;  // its Release took it out
        bool skipped = false;
        if (viewport && !object->IsStale()) {
            auto* actor = dynamic_cast<qelActor*>(object);
            auto* editorObject = dynamic_cast<qelEditorObject*>(object);
            skipped = (actor && (actor->Flags & AF_HIDDEN)) ||
                      (editorObject && !editorObject->IsInView(const_cast<QelViewport*>(viewport)->m_view));
        }
        if (!skipped) {
            object->Tick();
            if (previous->next != node) continue;  // its Tick took it out
        }
        if (object->IsStale() && object->refCount <= 0) {
            qelGame::cLocal->RemoveGameObject(object);
            continue;
        }
        previous = node;
    }
}

void qelEditor::Stop() {
    GuardUnsavedWork(false);
    g_pRenderScene->Shutdown();
    highlightedVertex.Release();
    shapeVertices.Clear();
    editorActorDefList_Free();

    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (auto* actor = dynamic_cast<qelActor*>(object)) actor->OnRemove();
    }
    // The interface goes with the loop: the next loop (or the next Start)
    // shows its own.
    CloseInterface();
    m_lightmapLookups.Empty();

    qelGame::cLocal->ResetPlayers();
    cLocal = nullptr;
}

// No player keeps a view inside a closed window.
void qelEditor::CloseInterface() {
    if (QelViewport* viewport = MainViewport()) {
        for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
            qelPlayer* player = qelGame::cLocal->GetLocalPlayer(i);
            if (player && player->m_pView == &viewport->m_view) player->m_pView = nullptr;
        }
    }
    if (m_pSplash) m_pSplash->Close();
    m_pSplash = nullptr;
    CloseOwnWindows();
    qelTkWindow* window = FindWindow("editor_mainwindow");
    if (window && !window->IsClosing()) window->Close();
    qelUIControlMap::Clear(m_controlMap);
}

void qelEditor::AdoptWindow(qelTkWindow* window) {
    if (window) window->Vars().SetInt(OWN_WINDOW_VARIABLE, 1);
}

// A closed window takes no more events, but its rows may wait for the
// detach queue: their fields let go of the objects before anything frees
// them.
void qelEditor::CloseOwnWindows() {
    for (qelEditorPropertyControllerMap* pages :
         {&qelEditorPropertyControllerMap::actorProperties, &qelEditorPropertyControllerMap::staticMeshProperties,
          &qelEditorPropertyControllerMap::regionProperties}) {
        pages->UnbindAll();
        pages->Clear();
    }
    qelTkDriverSw* driver = qelTkGetDriver();
    qelTkObject* next = nullptr;
    for (qelTkObject* child = driver ? driver->GetFirstChild() : nullptr; child; child = next) {
        next = child->GetNextSibling();
        auto* window = dynamic_cast<qelTkWindow*>(child);
        if (window && !window->IsClosing() && window->Vars().GetInt(OWN_WINDOW_VARIABLE)) window->Close();
    }
}

void qelEditor::Inform(const char* text) { AdoptWindow(qelTkTextMessage(qelTkMessageBoxKind::INFO, text)); }

void qelEditor::ShowError(const char* text) { AdoptWindow(qelTkTextMessage(qelTkMessageBoxKind::ERROR, text)); }

void qelEditor::Leave() {
    qelGame::cLocal->m_pendingGameState = GAMESTATE_TITLE;
    UI_SetMouseGrab(false);
    UI_SetUIActive(true);
    if (g_pSession) g_pSession->RestoreCursor();
}

qelTkWindow* qelEditor::FindWindow(const char* name) const {
    return qelUIControlMap::FindTyped<ag_window, qelTkWindow>(m_controlMap, name);
}

QelViewport* qelEditor::FindViewport(const char* name) const {
    return qelUIControlMap::FindTyped<AG_QelViewPort, QelViewport>(m_controlMap, name);
}

qelTkTlist* qelEditor::FindList(const char* name) const {
    return qelUIControlMap::FindTyped<ag_tlist, qelTkTlist>(m_controlMap, name);
}

qelTkButton* qelEditor::FindButton(const char* name) const {
    return qelUIControlMap::FindTyped<ag_button, qelTkButton>(m_controlMap, name);
}

qelTkStatusbar* qelEditor::FindStatusbar(const char* name) const {
    return qelUIControlMap::FindTyped<ag_statusbar, qelTkStatusbar>(m_controlMap, name);
}

qelTkTextbox* qelEditor::FindTextbox(const char* name) const {
    return qelUIControlMap::FindTyped<ag_textbox, qelTkTextbox>(m_controlMap, name);
}

QelViewport* qelEditor::MainViewport() const { return FindViewport("editor_mainviewport"); }

// A copy starts with what the actor's copy carries; an editor object also
// takes the record it stands for, so a copied mesh keeps its collision and
// lighting settings, a copied vertex its ceiling height and a copied actor
// what its save writes.
namespace {

void CopyEditorRecord(qelActor& copy, const qelActor& source) {
    if (auto* mesh = dynamic_cast<qelStaticMeshObject*>(&copy)) {
        mesh->m_placement = static_cast<const qelStaticMeshObject&>(source).m_placement;
    } else if (auto* vertex = dynamic_cast<qelVertexObject*>(&copy)) {
        vertex->m_point = static_cast<const qelVertexObject&>(source).m_point;
    } else if (auto* actor = dynamic_cast<qelActorObject*>(&copy)) {
        const auto& original = static_cast<const qelActorObject&>(source);
        actor->m_componentRecords = original.m_componentRecords;
        actor->m_recorded = original.m_recorded;
        actor->m_hadComponentList = original.m_hadComponentList;
    }
}

}  // namespace

void qelEditor::DuplicateSelected() {
    // The sources first: the copies join the list behind them.
    qelArray<qelActor*> sources;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsKindOf(qelActor::s_runtimeClass)) continue;
        auto* actor = static_cast<qelActor*>(object);
        if ((actor->Flags & AF_EDITORSELECTED) && IsEditable(actor, false) && actor->gameTicks > DUPLICATE_MIN_TICKS) {
            sources.Push(actor);
        }
    }
    for (qelActor* source : sources) {
        const qelRuntimeClass* record = source->GetClass();
        qelObject* made = record->m_pfnCreate ? record->m_pfnCreate() : nullptr;
        if (!made) {
            qelAssert(0);
            return;
        }
        auto* copy = static_cast<qelActor*>(made);
        DeselectObject(source);
        copy->CopyFrom(*source);
        CopyEditorRecord(*copy, *source);
        SelectObject(copy);
        // The gizmo stays on the copy being dragged, where its source was.
        if (source->objID == gizmoObjectID) gizmoObjectID = copy->objID;
    }
}
