// The editor's commands: the toolbar, the grid size, the file dialogs with
// what their choice does, rebuilding the vertex lighting and the build
// commands run through the console.

#include <algorithm>

#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/hash.h"
#include "game/actors/actor.h"
#include "game/components/lightComponent.h"
#include "game/components/staticMeshComponent.h"
#include "renderer/scene/renderSceneLocal.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_mapFile.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetViewport.h"

namespace {

constexpr uint32 DIALOG_WINDOW_FLAGS = 0x1801;
constexpr uint32 OPEN_DIALOG_FLAGS = 0x3B02;
constexpr uint32 SAVE_DIALOG_FLAGS = 0x3B0A;
constexpr float DIALOG_HEIGHT_RATIO = 0.618034f;
constexpr const char* MAP_FILE_TYPE = "Qel Sorvan 2 ZT Map Files";
constexpr const char* MAP_EXTENSION = ".map";
constexpr const char* MODE_BUTTONS[] = {"editor_tbmodemesh", "editor_tbmoderegion", "editor_tbmodeactor"};
constexpr const char* MODE_TEXTS[] = {"Mesh Edit Mode", "Region Edit Mode", "Actor Edit Mode"};

// The toggles that set a bit of the editor's switches.
struct hideButton_t {
    int32 number;
    const char* name;
    uint32 flag;
};
constexpr hideButton_t HIDE_BUTTONS[] = {
    {TB_HIDEMESH, "editor_btnhidemesh", EDF_HIDEMESHES},
    {TB_HIDEFOG, "editor_btnhidefog", EDF_HIDEFOG},
    {TB_HIDEREGION, "editor_btnhideregion", EDF_HIDEREGIONS},
    {TB_HIDEACTOR, "editor_btnhideactor", EDF_HIDEACTORS},
};

void RunOnConsole(const char* line) { Cmd_ExecuteString(line, 0); }

void OnFileChosen(const qelTkEvent& event) {
    if (qelEditor::cLocal) {
        qelEditor::cLocal->FileChosen(static_cast<editorFileAction_t>(event.Int(1)), event.String(2));
    }
}

// The dialog's caption says what its choice does: the open and the save
// dialogs look alike, and a save may be the first step of something more.
const char* DialogCaption(editorFileAction_t action) {
    switch (action) {
        case EFA_OPEN:
            return "Open Level";
        case EFA_SAVE_THEN_LIGHTMAP:
            return "Save Level, Then Build Its Lightmaps";
        case EFA_SAVE_THEN_REJECT:
            return "Save Level, Then Build Its Reject Rows";
        case EFA_SAVE_THEN_EXIT:
            return "Save Level, Then Leave the Editor";
        case EFA_SAVE_THEN_OPEN:
            return "Save Level, Then Open Another";
        case EFA_SAVE_THEN_COMMAND:
            return "Save Level, Then Run the Held Command";
        default:
            return "Save Level";
    }
}

// The build command that follows a save, or null.
const char* BuildCommandAfter(editorFileAction_t action) {
    switch (action) {
        case EFA_SAVE_THEN_LIGHTMAP:
            return "buildlightmap";
        case EFA_SAVE_THEN_REJECT:
            return "buildreject";
        default:
            return nullptr;
    }
}

}  // namespace

qelEditor::commandRunner_t qelEditor::runCommand = RunOnConsole;

void qelEditor::ToolbarAction(int32 button) {
    const char* name = nullptr;
    switch (button) {
        case TB_WIREFRAME:
            name = "editor_btnwireframe";
            break;
        case TB_ORTHO:
            name = "editor_btnortho";
            break;
        case TB_GRIDSNAP:
            name = "editor_tbgridsnap";
            break;
        case TB_MODEMESH:
        case TB_MODEREGION:
        case TB_MODEACTOR:
            SetModeButtons(button - TB_MODEMESH);
            return;
        case TB_REBUILDLIGHTING:
            RebuildLighting();
            return;
        case TB_REBUILDLIGHTMAP:
            OpenFileDialog(EFA_SAVE_THEN_LIGHTMAP);
            return;
        case TB_REBUILDREJECT:
            OpenFileDialog(EFA_SAVE_THEN_REJECT);
            return;
        default:
            break;
    }
    for (const hideButton_t& hide : HIDE_BUTTONS) {
        if (hide.number != button) continue;
        if (const qelTkButton* pressed = FindButton(hide.name)) {
            m_flags = pressed->GetState() ? m_flags | hide.flag : m_flags & ~hide.flag;
        }
        return;
    }
    const qelTkButton* toggle = name ? FindButton(name) : nullptr;
    if (!toggle) return;
    const bool pressed = toggle->GetState();
    QelViewport* viewport = MainViewport();
    if (button == TB_WIREFRAME) {
        g_pRenderScene->m_bWireframe = pressed;
    } else if (button == TB_ORTHO && viewport) {
        viewport->m_modeFlags =
            pressed ? viewport->m_modeFlags | QEL_VIEWPORT_ORTHOGRAPHIC : viewport->m_modeFlags & ~QEL_VIEWPORT_ORTHOGRAPHIC;
    } else if (button == TB_GRIDSNAP && viewport) {
        viewport->m_snap = pressed ? 1 : 0;
    }
}

// Leaving the region edit mode, by a button or any other way, ends its
// modes: a shape left open would go on taking middle clicks in the other
// modes and be saved half drawn.
void qelEditor::SetModeButtons(int32 mode) {
    if (mode != EDITMODE_REGION) EndRegionModes();
    editMode = mode;
    for (int32 i = 0; i < EDITMODE_ACTOR + 1; i++) {
        if (qelTkButton* button = FindButton(MODE_BUTTONS[i])) button->SetState(i == mode);
    }
    SetStatusText("editor_statusmode", MODE_TEXTS[mode]);
}

void qelEditor::SetGridSize(float size) {
    QelViewport* viewport = MainViewport();
    if (!viewport) return;
    viewport->m_gridSize = size;
    SetStatusText("editor_gridsize", qelStr::Format("Grid Snap Size: %f", viewport->m_gridSize));
}

// The toolbar's button follows, so that both always say the same.
void qelEditor::ToggleGridSnap() {
    QelViewport* viewport = MainViewport();
    if (!viewport) return;
    viewport->m_snap = viewport->m_snap ? 0 : 1;
    if (qelTkButton* button = FindButton("editor_tbgridsnap")) button->SetState(viewport->m_snap != 0);
}

qelTkWindow* qelEditor::OpenFileDialog(editorFileAction_t action) {
    qelTkWindow* window = qelTkWindow::New(qelTkGetDriver(), qelTkWindowFlagsFromCaller(DIALOG_WINDOW_FLAGS));
    if (!window) return nullptr;
    AdoptWindow(window);
    window->SetCaption("%s", DialogCaption(action));
    const bool load = action == EFA_OPEN;
    qelTkFileDialog* dialog = qelTkFileDialog::New(window, load ? OPEN_DIALOG_FLAGS : SAVE_DIALOG_FLAGS);
    if (!dialog) {
        window->Close();
        return nullptr;
    }
    dialog->AddType(MAP_FILE_TYPE, MAP_EXTENSION);
    dialog->SetDirectory(Cvar_VariableString("qf_basepath"));
    dialog->Events().Add("file-chosen", OnFileChosen, "%i", static_cast<int32>(action));
    window->ShowWindow();
    UI_CenterWindow(window, DIALOG_HEIGHT_RATIO, nullptr);
    return window;
}

// A failed load or save says so in a box naming the file: the console line
// alone leaves an author believing the level was saved.
void qelEditor::FileChosen(editorFileAction_t action, const char* path) {
    if (!path) return;
    qelTkWindow* window = FindWindow("editor_mainwindow");
    qelStr error;
    if (action == EFA_OPEN) {
        if (!MapFile_Load(path, &error)) {
            ShowError(qelStr::Format("Could not open \"%s\": %s", path, error.c_str()));
        } else if (window) {
            window->SetCaption("Qel Editor - (%s)", mapPath.c_str());
        }
        return;
    }
    if (!MapFile_Save(path, &error)) {
        ShowError(qelStr::Format("Could not save \"%s\": %s", path, error.c_str()));
        return;
    }
    if (window) window->SetCaption("Qel Editor - (%s)", path);
    if (action == EFA_SAVE_THEN_EXIT || action == EFA_SAVE_THEN_OPEN || action == EFA_SAVE_THEN_COMMAND) {
        CarryOn(action);
        return;
    }
    const char* command = BuildCommandAfter(action);
    qelStr line;
    if (command && BuildCommandLine(command, path, line)) runCommand(line.c_str());
}

// The console splits its lines at blanks and ';' outside double quotes and
// drops control characters and bytes above 0x7F: the path goes as one
// quoted word, and a path the line cannot carry unchanged is not run.
bool qelEditor::BuildCommandLine(const char* command, const char* path, qelStr& line) {
    for (const char* c = path; *c; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte < 0x20 || byte >= 0x7F) {
            g_pSystem->Warning("%s: the path \"%s\" cannot be passed to the console; nothing was built\n", command,
                               path);
            return false;
        }
    }
    line = qelStr::Format("%s \"%s\"", command, path);
    return true;
}

namespace {

void AddLightsToDigest(qelHash& digest) {
    for (const qelLightComponent* light : g_renderSceneLocal.m_lightComponents) {
        if (!(light->flags & LCF_VERTEX)) continue;
        digest.Update(&light->flags, sizeof(light->flags));
        digest.Update(&light->bounds, sizeof(light->bounds));
        digest.Update(light->lightFromWorld.m, sizeof(light->lightFromWorld.m));
        const float values[] = {light->falloff, light->ambience, light->brightness,
                                light->color.x, light->color.y, light->color.z};
        digest.Update(values, sizeof(values));
        digest.Update(&light->shape, sizeof(light->shape));
    }
}

// The level's placements: the game lights their vertices, and draws every
// other mesh with the light sampled at its owner.
template <typename Visit>
void ForEachPlacedMesh(Visit visit) {
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        auto* placed = dynamic_cast<qelStaticMeshObject*>(object);
        qelStaticMeshComponent* component = placed ? placed->StaticMeshComponent() : nullptr;
        if (component && component->Mesh()) visit(*component);
    }
}

void AddPlacementsToDigest(qelHash& digest) {
    ForEachPlacedMesh([&digest](qelStaticMeshComponent& component) {
        const qelStaticMeshComponent* identity = &component;
        const qelStaticMesh* mesh = component.Mesh();
        digest.Update(&identity, sizeof(identity));
        digest.Update(&mesh, sizeof(mesh));
        digest.Update(component.Transform().m, sizeof(component.Transform().m));
    });
}

// What the vertex lighting reads, as one CRC-32: the lights, and which
// placements stand where (one inserted, moved or deleted is lit anew).
uint32 VertexLightingDigest() {
    qelHash digest;
    digest.Init(HASH_CRC32);
    AddLightsToDigest(digest);
    AddPlacementsToDigest(digest);
    digest.Final();
    return digest.m_digest[0];
}

}  // namespace

uint32 qelEditor::litByLights = 0;

void qelEditor::NoteVertexLights() { litByLights = VertexLightingDigest(); }

void qelEditor::KeepVertexLightingCurrent() {
    const QelViewport* viewport = MainViewport();
    if (viewport && (viewport->m_modeFlags & QEL_VIEWPORT_GIZMO_DRAG)) return;
    const uint32 now = VertexLightingDigest();
    if (now == litByLights) return;
    RebuildLighting();
    litByLights = now;
}

// The sun's direction goes to the scene as its component puts it there each
// tick (the owner's forward vector), so the rebuilt lighting matches what
// the running game lights the meshes with.
void qelEditor::RebuildLighting() {
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        auto* actor = dynamic_cast<qelActor*>(object);
        if (!actor) continue;
        const auto* sun =
            static_cast<const qelSunLightComponent*>(actor->FindComponent(&qelSunLightComponent::s_runtimeClass));
        if (!sun) continue;
        const float color[4] = {sun->color.x, sun->color.y, sun->color.z, 1.0f};
        const float ambience[4] = {sun->ambience.x, sun->ambience.y, sun->ambience.z, 1.0f};
        std::copy(color, color + 4, scene.m_lightDirectionColor);
        std::copy(ambience, ambience + 4, scene.m_lightAmbience);
        const qelVec3 forward = actor->GetForwardVector();
        const float direction[3] = {forward.x, forward.y, forward.z};
        std::copy(direction, direction + 3, scene.m_pendingLightDirection);
        std::copy(direction, direction + 3, scene.m_lightDirection);
    }
    ForEachPlacedMesh([](qelStaticMeshComponent& mesh) {
        g_pRenderScene->BuildVertexLighting(mesh.Mesh(), mesh.ColorBuffer(), mesh.Bounds(), mesh.Transform());
    });
}
