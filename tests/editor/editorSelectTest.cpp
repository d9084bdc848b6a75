// Selection, picking and viewport input in the running editor with its
// interface: which objects are editable, what a ray picks, click and box
// selection, the operations on the selection, the transform fields, gizmo
// and free drag, duplicating, scaling against z-fighting, inserts, the
// context menu and the "Static Mesh Properties" window.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editorFixture.h"
#include "editor/editorScreenPlaces.h"
#include "game/actors/actorFx.h"
#include "game/components/staticMeshComponent.h"
#include "meshWriter.h"
#include "renderer/staticMesh.h"
#include "tools/editor/editorProperties.h"
#include "tools/editor/editor_mapFile.h"
#include "ui/uiControlMap.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetViewport.h"

using namespace editortest;

namespace editorSelectTest {

// A square of 200 x 200 around its origin, facing up.
constexpr const char* SQUARE_MESH = "models/test/square.staticmesh";
// Like the square, but with the water material, so that a test can lay a see-through surface
// between the eye and a floor.
constexpr const char* WATER_MESH = "models/test/water.staticmesh";
// 102.4 wide in x, 20.48 in y, flat.
constexpr const char* PLANK_MESH = "models/test/plank.staticmesh";
// The sort value that the loaded water material must carry. The picking test checks that the water
// has it and the floor does not, before it relies on the difference.
constexpr uint32 SORT_WATER = 3;
// Height of the eye and the start of the downward rays, which end at z = -1000. A mesh at z = -100
// is thus met 600 units down a ray of 1500.
constexpr float EYE_Z = 500.0f;

// Builds a flat rectangle at z = 0 around (x0, y0) from half sizes, not full ones. Quad(100, 100,
// ...) spans -100 to 100 on both axes.
qelMeshDescription Quad(float halfX, float halfY, const char* material, float x0 = 0.0f, float y0 = 0.0f) {
    qelMeshDescription mesh;
    const float xs[2] = {x0 - halfX, x0 + halfX};
    const float ys[2] = {y0 - halfY, y0 + halfY};
    mesh.vertices = {{{xs[0], ys[0], 0}, {0, 0}, {0, 0, 1}, 0, 0},
                     {{xs[1], ys[0], 0}, {1, 0}, {0, 0, 1}, 0, 0},
                     {{xs[1], ys[1], 0}, {1, 1}, {0, 0, 1}, 0, 0},
                     {{xs[0], ys[1], 0}, {0, 1}, {0, 0, 1}, 0, 0}};
    // Both triangles share the diagonal from corner 0 to corner 2 and run counterclockwise seen
    // from above, in line with the upward normals.
    mesh.sections.push_back({material, {0, 1, 2, 0, 2, 3}});
    return mesh;
}

// Fixture that writes its own small meshes, loads the effect programs and aims the main viewport
// straight down. Its pick and click helpers hand a segment directly to the editor, so tests that
// use them depend neither on pixel positions nor on the pointer.
class EditorSelectGL : public EditorUIGLTest {
protected:
    // The base class goes first, as the steps below use the running editor. An ASSERT that fails
    // here ends the set-up, and GoogleTest then skips the test body but still runs TearDown.
    void SetUp() override {
        EditorUIGLTest::SetUp();
        std::filesystem::create_directories(m_baseDir.Path() / "models/test");
        // The mesh files have to be on disk before Mesh() names one of them and spawns its
        // component.
        ASSERT_TRUE(WriteMeshFile(Quad(100, 100, "materials/world/stone"), m_baseDir.File(SQUARE_MESH).c_str()));
        ASSERT_TRUE(WriteMeshFile(Quad(100, 100, "materials/world/water"), m_baseDir.File(WATER_MESH).c_str()));
        // The centre offset equals the half size, so the plank runs from 0 to 102.4 in x and from
        // 0 to 20.48 in y, with its origin at a corner.
        ASSERT_TRUE(WriteMeshFile(Quad(51.2f, 10.24f, "materials/test/plank", 51.2f, 10.24f),
                                  m_baseDir.File(PLANK_MESH).c_str()));
        // Without the loaded programs a selection only sets the flag and fxState stays empty.
        // TearDown clears them again.
        g_pActorFxManager->LoadAll();
        if (qelTkWindow* window = m_editor.FindWindow("editor_mainwindow")) window->Update();
        m_viewport = m_editor.MainViewport();
        ASSERT_NE(m_viewport, nullptr);
        LookDown(m_viewport->m_view, qelVec3(0.0f, 0.0f, EYE_Z));
        // The level is still unless a test runs it.
        m_editor.m_flags = 0;
    }
    // The mode, the plot switch and the picked model are static members of qelEditor and outlive
    // the fixture. They are put back here so that a test which changes them does not affect the
    // next one.
    void TearDown() override {
        qelEditor::editMode = EDITMODE_MESH;
        qelEditor::bVertexPlotMode = false;
        qelEditor::pickedModel = nullptr;
        g_pActorFxManager->Clear();
        EditorUIGLTest::TearDown();
    }

    // Makes a mesh object the way a level would hold it: origin and scale first, then the
    // component with its mesh, and PlaceMesh last, since it needs all of these. A test that turns
    // the object afterwards has to call PlaceMesh again.
    qelStaticMeshObject* Mesh(float x, float y, float z, const char* name = SQUARE_MESH, float scale = 1.0f) {
        auto* object = Make<qelStaticMeshObject>();
        object->vOrigin = qelVec3(x, y, z);
        object->vScale = qelVec3(scale, scale, scale);
        auto* component =
            static_cast<qelStaticMeshComponent*>(object->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns a pointer.
        EXPECT_NE(component, nullptr);
        component->SetMeshName(name);
        // The name has to be set before Spawn; the check after it shows that the mesh was really
        // found, since a missing one would make later picks miss for the wrong reason.
        component->Spawn();
        EXPECT_NE(component->Mesh(), nullptr) << name;
        object->PlaceMesh();
        return object;
    }
    // An actor without a definition from the Actor Picker. It has scale 1, not MESH_SCALE.
    qelActorObject* Actor(float x, float y, float z) {
        auto* actor = Make<qelActorObject>();
        actor->vOrigin = qelVec3(x, y, z);
        actor->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        return actor;
    }

    // Straight down through (x, y).
    bool PickDown(float x, float y, bool ignoreMode, qelEditorObject*& hit) {
        float fraction = 0.0f;
        // The fraction is dropped, as the tests only compare which object was hit. Pick itself
        // sets hit, to null when the ray meets nothing.
        return qelEditor::Pick(m_viewport, ignoreMode, qelVec3(x, y, EYE_Z), qelVec3(x, y, -1000.0f), fraction, hit);
    }
    void ClickDown(float x, float y, bool shift) {
        // Uses the same segment as PickDown, so a click selects what a pick at that place would
        // find in the current mode.
        qelEditor::ClickSelect(m_viewport, qelVec3(x, y, EYE_Z), qelVec3(x, y, -1000.0f), shift);
    }
    std::string Field(const char* name) const {
        qelTkTextbox* box = m_editor.FindTextbox(name);
        return box ? box->GetText() : "<none>";
    }
    static bool Selected(const qelActor* actor) { return (actor->Flags & AF_EDITORSELECTED) != 0; }
    // Counts by walking the global object list. Removed objects can still be in that list, marked
    // stale, so they have to be left out for a count to drop after a deletion.
    static int32 CountOf(const qelRuntimeClass& record) {
        int32 count = 0;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            count += !object->IsStale() && object->IsKindOf(record);
        }
        return count;
    }

    // The main viewport's own camera looking straight down from (0, 0, z),
    // the pointer in the middle of the widget.
    void AimMainCameraDown(float z) {
        m_viewport->m_view.m_origin = qelVec3(0.0f, 0.0f, z);
        const qelTkRect r = m_viewport->DisplayRect();
        // The pointer must be over the middle of the widget before MouseSegment is asked, as the
        // segment goes through the pointer's place.
        m_driver->Mouse().MotionUpdate(r.x + r.w / 2, r.y + r.h / 2);
        // Tries both signs of a quarter turn and keeps the one that looks down, so the helper does
        // not depend on which sign the view uses for that.
        for (float pitch : {qelMath::HALF_PI, -qelMath::HALF_PI}) {
            m_viewport->m_view.m_pitch = pitch;
            qelVec3 start;
            qelVec3 end;
            qelEditor::MouseSegment(m_viewport, 1000.0f, start, end);
            // A nearly vertical segment is enough: the end has to lie more than 900 below the
            // start when a reach of 1000 is asked for. Looking up gives a higher end and the loop
            // goes on.
            if (end.z < start.z - 900.0f) return;
        }
        ADD_FAILURE() << "no pitch looks down";
    }

    // The first item of the Actor Picker's tree at the depth: 1 a file's
    // title, 2 a definition.
    void ChooseInActorPicker(int32 depth) {
        // Selects through the list widget, as a user's choice would. The ASSERTs return only from
        // this helper, so callers have to test for a fatal failure themselves.
        qelTkTlist* actors = m_editor.FindList("editor_actorlist");
        ASSERT_NE(actors, nullptr);
        // The loop ends as soon as anything is selected, so an earlier choice is kept and a second
        // call with another depth changes nothing. A test that wants to move from a title to a
        // definition must select the item itself.
        for (int32 i = 0; i < actors->Count() && !actors->SelectedItem(); i++) {
            if (actors->ItemAt(i)->depth == depth) actors->Select(actors->ItemAt(i));
        }
        qelTkProcessQueues();
        ASSERT_NE(actors->SelectedItem(), nullptr);
    }
    void ChooseSquareInModelPicker() {
        qelTkTlist* models = m_editor.FindList("editor_modellist");
        ASSERT_NE(models, nullptr);
        // The row is added by the test, since the square is its own mesh, and is selected in the
        // same step.
        models->Select(models->Add(SQUARE_MESH, 1));
        // The choice reaches the editor as a queued event, so pickedModel is set only once the
        // queues have run.
        qelTkProcessQueues();
        ASSERT_TRUE(qelEditor::pickedModel.IsValid());
    }

    // Borrowed from the editor in SetUp and not deleted here.
    QelViewport* m_viewport = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Emulated, EditorSelectGL, testing::Values(false), gltest::ModeName);

// The values are indexes into the objects array of the editability test, so the order here and
// there has to stay the same.
enum objectKind_t { MESH, BARE_MESH, VERTEX, REGION, ACTOR };

// One row of the editability table: an object kind, the editor state it is tried in and the
// expected answer while the object is neither hidden nor removed.
struct EditableCase {
    const char* name;
    objectKind_t kind;
    int32 mode;
    // Goes into the editor's m_flags as a whole, so a row with 0 has all kinds shown.
    uint32 hideFlags;
    bool ignoreMode;
    bool editable;
};

// Together the rows show that the ignore switch lifts only the mode check and not the hide switch.
// A mesh object without a mesh passes both: it stays editable in region mode with meshes hidden.
const EditableCase EDITABLE_CASES[] = {
    {"mesh in mesh mode", MESH, EDITMODE_MESH, 0, false, true},
    {"mesh in actor mode", MESH, EDITMODE_ACTOR, 0, false, false},
    {"mesh in actor mode, mode ignored", MESH, EDITMODE_ACTOR, 0, true, true},
    {"mesh hidden by its switch", MESH, EDITMODE_MESH, EDF_HIDEMESHES, true, false},
    {"mesh under another kind's switch", MESH, EDITMODE_MESH, EDF_HIDEREGIONS | EDF_HIDEACTORS, false, true},
    {"mesh object without a mesh, any mode", BARE_MESH, EDITMODE_REGION, EDF_HIDEMESHES, false, true},
    {"vertex in region mode", VERTEX, EDITMODE_REGION, 0, false, true},
    {"vertex in mesh mode", VERTEX, EDITMODE_MESH, 0, false, false},
    {"vertex in mesh mode, mode ignored", VERTEX, EDITMODE_MESH, 0, true, true},
    {"vertex hidden by its switch", VERTEX, EDITMODE_REGION, EDF_HIDEREGIONS, true, false},
    {"region in region mode", REGION, EDITMODE_REGION, 0, false, true},
    {"region in actor mode", REGION, EDITMODE_ACTOR, 0, false, false},
    {"region hidden by its switch", REGION, EDITMODE_REGION, EDF_HIDEREGIONS, false, false},
    {"actor in actor mode", ACTOR, EDITMODE_ACTOR, 0, false, true},
    {"actor in mesh mode", ACTOR, EDITMODE_MESH, 0, false, false},
    {"actor in mesh mode, mode ignored", ACTOR, EDITMODE_MESH, 0, true, true},
    {"actor hidden by its switch", ACTOR, EDITMODE_ACTOR, EDF_HIDEACTORS, true, false},
};

// Runs the table over one shared set of objects, then tries each editable row again with the
// object hidden, and last of all a removed actor.
TEST_P(EditorSelectGL, EditabilityFollowsClassModeHideSwitchAndIgnoreSwitchAndNeverTakesRemovedOrHidden) {
    qelVertexObject* a = MakeVertex(0, 0, 0);
    qelVertexObject* b = MakeVertex(100, 0, 0);
    qelVertexObject* c = MakeVertex(0, 100, 0);
    // In the order of objectKind_t: MESH is 0, BARE_MESH 1, VERTEX 2, REGION 3 and ACTOR 4. The
    // second object gets no component on purpose.
    qelActor* objects[] = {Mesh(0, 0, 0), Make<qelStaticMeshObject>(), a, MakeRegion(a, b, c), Actor(0, 0, 0)};
    for (const EditableCase& row : EDITABLE_CASES) {
        qelEditor::editMode = row.mode;
        m_editor.m_flags = row.hideFlags;
        qelActor* object = objects[row.kind];
        EXPECT_EQ(qelEditor::IsEditable(object, row.ignoreMode), row.editable) << row.name;
        // For a row that is not editable, hiding the object would give the same false and prove
        // nothing.
        if (!row.editable) continue;
        object->Flags |= AF_HIDDEN;
        EXPECT_FALSE(qelEditor::IsEditable(object, row.ignoreMode)) << row.name << ", hidden";
        // Later rows use the same object, so the flag must come off again.
        object->Flags &= ~AF_HIDDEN;
    }
    // With no hide switch set and actor mode on, the actor would be editable, so a false answer
    // below can only come from its removal.
    m_editor.m_flags = 0;
    qelEditor::editMode = EDITMODE_ACTOR;
    objects[ACTOR]->Remove();
    EXPECT_FALSE(qelEditor::IsEditable(objects[ACTOR], true));
}

// The far mesh is made first, so a pick that simply took the first hit would return it. The twin
// lies exactly on the near mesh and is made after it, which settles the tie.
TEST_P(EditorSelectGL, APickTakesTheNearestHitAndTheFirstOfEqualOnes) {
    qelStaticMeshObject* far = Mesh(0, 0, -200);
    qelStaticMeshObject* near = Mesh(0, 0, -100);
    qelStaticMeshObject* twin = Mesh(0, 0, -100);
    qelEditorObject* hit = nullptr;
    ASSERT_TRUE(PickDown(10, 10, false, hit));
    EXPECT_EQ(hit, near);
    EXPECT_NE(hit, twin) << "the first of equal fractions wins";
    EXPECT_NE(hit, far);
    // hit still holds the near mesh from the pick before, so the null expected next shows that a
    // miss clears it.
    EXPECT_FALSE(PickDown(500, 500, false, hit)) << "nothing under the ray";
    EXPECT_EQ(hit, nullptr);
}

TEST_P(EditorSelectGL, TheIgnoreSwitchPicksOnlyMeshesAndTheVertexModesSeeThroughWater) {
    qelStaticMeshObject* floor = Mesh(0, 0, -100);
    // The actor at z = 0 is nearer to the eye than the floor at z = -100, so it would win wherever
    // both may be picked.
    qelActorObject* actor = Actor(0, 0, 0);
    qelEditor::editMode = EDITMODE_ACTOR;
    qelEditorObject* hit = nullptr;
    ASSERT_TRUE(PickDown(0, 0, false, hit));
    EXPECT_EQ(hit, actor) << "in actor mode the actor, the mesh not being editable";
    // IsEditable accepts an actor when the mode is ignored, as the table above shows. That only
    // meshes come back here is therefore a rule of Pick itself.
    ASSERT_TRUE(PickDown(0, 0, true, hit));
    EXPECT_EQ(hit, floor) << "with the switch, the mesh behind the actor";

    qelEditor::editMode = EDITMODE_MESH;
    qelStaticMeshObject* water = Mesh(0, 0, -50, WATER_MESH);
    // Checks the premise of the last two picks: the two materials differ in the sort value that
    // marks water.
    ASSERT_EQ(water->StaticMeshComponent()->Mesh()->m_sections[0].material->m_sort, SORT_WATER);
    ASSERT_NE(floor->StaticMeshComponent()->Mesh()->m_sections[0].material->m_sort, SORT_WATER);
    // Outside the vertex modes water is an ordinary mesh, and at z = -50 it is hit before the
    // floor at z = -100.
    ASSERT_TRUE(PickDown(0, 0, true, hit));
    EXPECT_EQ(hit, water);
    // Only this switch changes between the two picks, so it alone accounts for the different
    // result.
    qelEditor::bVertexPlotMode = true;
    ASSERT_TRUE(PickDown(0, 0, true, hit));
    EXPECT_EQ(hit, floor) << "vertex plot mode passes through the water";
}

TEST_P(EditorSelectGL, CtrlClickDeselectsASelectedObjectReplacesOrAddsAndFillsTheTransformFields) {
    // MESH_SCALE is about 0.35, so the square of 200 is about 70 wide. The two squares, 200 apart,
    // leave a wide gap and a click at either centre meets just one; at scale 1 their edges would
    // touch at x = 100.
    qelStaticMeshObject* left = Mesh(0, 0, -100, SQUARE_MESH, qelEditor::MESH_SCALE);
    qelStaticMeshObject* right = Mesh(200, 0, -100, SQUARE_MESH, qelEditor::MESH_SCALE);
    right->yaw = qelMath::HALF_PI;
    // Mesh() already placed the object with a yaw of 0, so the new yaw needs another placement.
    right->PlaceMesh();

    ClickDown(0, 0, false);
    EXPECT_TRUE(Selected(left));
    EXPECT_EQ(m_viewport->m_gizmo.shown, 1);
    EXPECT_EQ(m_viewport->m_gizmo.position.x, 0.0f);
    // The field shows vScale divided by MESH_SCALE, not vScale itself.
    EXPECT_EQ(Field("editor_tbtransformsx"), "1.000000") << "a freshly placed mesh shows scale 1";
    EXPECT_EQ(Field("editor_tbtransformz"), "-100.000000");

    ClickDown(200, 0, false);
    EXPECT_FALSE(Selected(left)) << "without Shift only the clicked one stays";
    EXPECT_TRUE(Selected(right));
    EXPECT_EQ(m_viewport->m_gizmo.position.x, 200.0f);
    // The object keeps radians and the field shows degrees: a yaw of HALF_PI reads as 90.
    EXPECT_EQ(Field("editor_tbtransformrz"), "90.000000");
    EXPECT_EQ(Field("editor_tbtransformrx"), "0.000000");

    ClickDown(0, 0, true);
    EXPECT_TRUE(Selected(left) && Selected(right)) << "Shift adds";
    // Each round starts with both selected. The Shift click at its end adds the left mesh again,
    // so the second round meets the same state as the first.
    for (bool shift : {true, false}) {
        ClickDown(0, 0, shift);
        EXPECT_FALSE(Selected(left)) << "a selected object is deselected, Shift " << shift;
        EXPECT_TRUE(Selected(right));
        ClickDown(0, 0, true);
    }
}

// SelectObject and DeselectObject each start the effect program of their name. With the manager
// emptied the selection must still work, but leave the effect state alone.
TEST_P(EditorSelectGL, SelectionStartsTheEffectProgramsAndWithoutThemOnlyTheFlagChanges) {
    qelActorObject* actor = Actor(0, 0, 0);
    qelEditor::SelectObject(actor);
    EXPECT_TRUE(Selected(actor));
    EXPECT_STREQ(actor->fxState.programName.c_str(), "Select");
    EXPECT_TRUE(actor->fxState.running);
    qelEditor::DeselectObject(actor);
    EXPECT_FALSE(Selected(actor));
    EXPECT_STREQ(actor->fxState.programName.c_str(), "DeSelect");

    g_pActorFxManager->Clear();
    // A new actor is needed, since the first still carries the program name from its deselection.
    qelActorObject* plain = Actor(0, 0, 0);
    qelEditor::SelectObject(plain);
    EXPECT_TRUE(Selected(plain));
    EXPECT_FALSE(plain->fxState.running);
    EXPECT_STREQ(plain->fxState.programName.c_str(), "");
}

// Goes through the selection commands in turn, first by direct call and then by key, with one
// object of each kind in the scene so that a command reaching too far would show.
TEST_P(EditorSelectGL, SelectAllInMeshModeTakesNoVertexOrRegion) {
    qelVertexObject* a = MakeVertex(0, 0, 0);
    qelVertexObject* b = MakeVertex(100, 0, 0);
    qelVertexObject* c = MakeVertex(0, 100, 0);
    qelRegionObject* region = MakeRegion(a, b, c);
    qelStaticMeshObject* mesh = Mesh(0, 0, -100);
    qelActorObject* actor = Actor(0, 0, 0);
    qelEditor::SelectAll();
    EXPECT_TRUE(Selected(mesh));
    for (qelActor* other : std::vector<qelActor*>{a, b, c, region, actor}) EXPECT_FALSE(Selected(other));

    // Inverting also keeps to what is editable: the mesh loses its selection, but the unselected
    // vertex does not gain one in mesh mode.
    qelEditor::SelectInvert();
    EXPECT_FALSE(Selected(mesh));
    EXPECT_FALSE(Selected(a));
    // Left Ctrl is used here and right Ctrl for unhiding below, so both sides of the keyboard are
    // covered.
    qelEditor::KeyDown('a', QEL_TK_MOD_LCTRL);
    EXPECT_TRUE(Selected(mesh)) << "Ctrl+A";
    qelEditor::KeyDown('h', 0);
    EXPECT_TRUE(mesh->Flags & AF_HIDDEN) << "H hides the selection";
    qelEditor::KeyDown('h', QEL_TK_MOD_RCTRL);
    EXPECT_FALSE(mesh->Flags & AF_HIDDEN) << "Ctrl+H unhides";
    qelEditor::KeyDown(QEL_TK_KEY_ESCAPE, 0);
    EXPECT_FALSE(Selected(mesh));
}

// A region is built on its vertices, so one that is in use survives Delete even when selected,
// while a selected vertex without a region goes.
TEST_P(EditorSelectGL, DeleteKeepsAVertexARegionUsesAndRemovesItsUnusedNeighbours) {
    qelVertexObject* a = MakeVertex(0, 0, 0);
    qelVertexObject* b = MakeVertex(100, 0, 0);
    qelVertexObject* c = MakeVertex(0, 100, 0);
    MakeRegion(a, b, c);
    qelVertexObject* lone = MakeVertex(300, 0, 0);
    qelEditor::editMode = EDITMODE_REGION;
    // The flag is set directly, which marks the vertices as selected without starting an effect
    // program or moving the gizmo.
    a->Flags |= AF_EDITORSELECTED;
    lone->Flags |= AF_EDITORSELECTED;
    qelEditor::KeyDown(QEL_TK_KEY_DELETE, 0);
    EXPECT_FALSE(a->IsStale());
    EXPECT_TRUE(lone->IsStale());
    // The deletion also leaves a mark in the editor's own flags.
    EXPECT_TRUE(m_editor.m_flags & EDF_OBJECTDELETED);
}

// Select matching takes visible objects with the mesh of a selected one. The hidden twin and the
// water mesh are there to show what is left out.
TEST_P(EditorSelectGL, MatchingMeshesAreSelectedComparingEachOnlyWithComponentsBeforeItsOwn) {
    qelStaticMeshObject* chosen = Mesh(0, 0, -100);
    qelStaticMeshObject* same = Mesh(200, 0, -100);
    qelStaticMeshObject* hiddenSame = Mesh(400, 0, -100);
    hiddenSame->Flags |= AF_HIDDEN;
    qelStaticMeshObject* other = Mesh(0, 200, -100, WATER_MESH);
    qelEditor::SelectObject(chosen);
    // A marker that SelectObject would overwrite with "Select". If it is still there afterwards,
    // the chosen mesh was not selected a second time.
    chosen->fxState.programName = "untouched";
    qelEditor::KeyDown('a', QEL_TK_MOD_CTRL | QEL_TK_MOD_SHIFT);
    EXPECT_TRUE(Selected(same));
    EXPECT_STREQ(same->fxState.programName.c_str(), "Select");
    EXPECT_FALSE(Selected(hiddenSame));
    EXPECT_FALSE(Selected(other));
    EXPECT_STREQ(chosen->fxState.programName.c_str(), "untouched") << "its own entry stops its test";
}

// Covers the way from the textbox through its event as well as direct calls by field number: 2 and
// 3 are the Y and Z of the origin and 7 is the turn about Z.
TEST_P(EditorSelectGL, TransformFieldsScaleTurnAndRefuseWhatIsNoFiniteNumber) {
    qelVertexObject* vertex = MakeVertex(10, 20, 30);
    vertex->vScale = qelVec3(qelEditor::MESH_SCALE, qelEditor::MESH_SCALE, qelEditor::MESH_SCALE);
    qelEditor::editMode = EDITMODE_REGION;
    vertex->Flags |= AF_EDITORSELECTED;

    qelTkTextbox* scaleX = m_editor.FindTextbox("editor_tbtransformsx");
    ASSERT_NE(scaleX, nullptr);
    // The typed value is multiplied by MESH_SCALE: 2 x 0.3502625 = 0.700525.
    scaleX->SetText("2");
    // Stands for pressing Enter in the box. The event is only queued, so nothing changes before
    // the queues run.
    scaleX->Events().Post(nullptr, "textbox-return");
    qelTkProcessQueues();
    EXPECT_NEAR(vertex->vScale.x, 0.700525f, 1e-6f);
    // Scaling a vertex in x also multiplies its origin's x by the new scale: 10 x 0.700525 =
    // 7.00525. The y of 20 has to stay as it was.
    EXPECT_NEAR(vertex->vOrigin.x, 10.0f * 0.700525f, 1e-5f);
    EXPECT_EQ(vertex->vOrigin.y, 20.0f);

    // Typed degrees are kept as radians and brought to the equal angle nearer zero: 270 becomes
    // -90, which is -HALF_PI.
    qelEditor::ApplyTransformField(7, "270");
    EXPECT_NEAR(vertex->yaw, -qelMath::HALF_PI, 1e-6f);
    qelEditor::ApplyTransformField(2, "-64.5");
    EXPECT_EQ(vertex->vOrigin.y, -64.5f);

    // Taken after the valid edits, so the comparisons below are against values that a reset to
    // defaults would not reproduce.
    const qelVec3 origin = vertex->vOrigin;
    const qelVec3 scale = vertex->vScale;
    // These are texts that number parsing can accept and still not give a finite value: 1e999 is
    // beyond the range of a double. Any of them stored in an origin or a scale would spoil all
    // later arithmetic.
    for (const char* text : {"nan", "1e999", "-inf"}) {
        for (int32 field = 1; field <= 9; field++) qelEditor::ApplyTransformField(field, text);
        EXPECT_EQ(vertex->vOrigin, origin) << text;
        EXPECT_EQ(vertex->vScale, scale) << text;
        EXPECT_NEAR(vertex->yaw, -qelMath::HALF_PI, 1e-6f) << text;
        EXPECT_EQ(vertex->pitch, 0.0f) << text;
    }
}

// Starts from an actor turned about all three axes, so that turning the angles into a rotation and
// back again is tested as well as the move around the pivot.
TEST_P(EditorSelectGL, AGizmoRotationAndItsReverseGiveBackOriginAndAngles) {
    qelActorObject* actor = Actor(100, 50, 20);
    actor->yaw = 0.4f;
    actor->pitch = 0.3f;
    actor->roll = -0.2f;
    qelEditor::editMode = EDITMODE_ACTOR;
    actor->Flags |= AF_EDITORSELECTED;
    qelTransformGizmo gizmo;
    gizmo.mode = QEL_GIZMO_ROTATE;
    // The pivot of the rotation. It lies away from the actor, so a turn has to change the origin
    // as well as the angles.
    gizmo.snappedPosition = qelVec3(10, 20, 0);

    // angleDelta is still zero here. The angles must survive the conversion alone, within float
    // rounding.
    qelEditor::ApplyGizmoDrag(gizmo, false);
    EXPECT_NEAR(actor->yaw, 0.4f, 1e-5f) << "no turn keeps the angles";
    EXPECT_NEAR(actor->pitch, 0.3f, 1e-5f);
    EXPECT_NEAR(actor->roll, -0.2f, 1e-5f);

    gizmo.angleDelta = qelVec3(0.3f, -0.25f, 0.5f);
    qelEditor::ApplyGizmoDrag(gizmo, false);
    // Makes sure that the actor really moved, since otherwise the way back would prove nothing.
    EXPECT_GT(actor->vOrigin.Distance(qelVec3(100, 50, 20)), 10.0f);
    // The turns undone one axis at a time, last first.
    for (const qelVec3& back : {qelVec3(-0.3f, 0, 0), qelVec3(0, 0.25f, 0), qelVec3(0, 0, -0.5f)}) {
        // X is undone first, so the combined drag ends with its turn about X. Rotations do not
        // commute: one drag with all three angles negated would turn in the same order again and
        // not lead back.
        gizmo.angleDelta = back;
        qelEditor::ApplyGizmoDrag(gizmo, false);
    }
    EXPECT_NEAR(actor->vOrigin.x, 100.0f, 1e-3f);
    EXPECT_NEAR(actor->vOrigin.y, 50.0f, 1e-3f);
    EXPECT_NEAR(actor->vOrigin.z, 20.0f, 1e-3f);
    EXPECT_NEAR(actor->yaw, 0.4f, 1e-4f);
    EXPECT_NEAR(actor->pitch, 0.3f, 1e-4f);
    EXPECT_NEAR(actor->roll, -0.2f, 1e-4f);

    // A free drag turns about Z only.
    gizmo.angleDelta = qelVec3(0, 0, qelMath::HALF_PI);
    qelEditor::ApplyFreeDrag(gizmo);
    // From the pivot (10, 20) the actor at (100, 50) is offset by (90, 30). A quarter turn makes
    // that (-30, 90), which gives (-20, 110).
    EXPECT_NEAR(actor->vOrigin.x, 10.0f - 30.0f, 1e-3f);
    EXPECT_NEAR(actor->vOrigin.y, 20.0f + 90.0f, 1e-3f);
    // The pitch is the one from before the drag, since a turn about Z alone leaves it as it is.
    EXPECT_NEAR(actor->pitch, 0.3f, 1e-6f);
}

TEST_P(EditorSelectGL, GizmoTranslationMovesOriginsAndShiftOnZMovesOnlyAVertexCeiling) {
    // The last argument is the ceiling height, which a vertex keeps apart from its origin.
    qelVertexObject* vertex = MakeVertex(0, 0, 0, 64);
    qelEditor::editMode = EDITMODE_REGION;
    vertex->Flags |= AF_EDITORSELECTED;
    qelTransformGizmo gizmo;
    gizmo.axis = 2;
    gizmo.positionDelta = qelVec3(0, 0, 10.24f);
    // With Shift held on the Z axis only the ceiling moves, from 64 to 74.24, and the origin stays
    // at 0.
    qelEditor::ApplyGizmoDrag(gizmo, true);
    EXPECT_EQ(vertex->vOrigin.z, 0.0f);
    EXPECT_EQ(vertex->m_point.ceilingZ, 64.0f + 10.24f);
    // The same delta without Shift now moves the origin.
    qelEditor::ApplyGizmoDrag(gizmo, false);
    EXPECT_EQ(vertex->vOrigin.z, 10.24f);
    // positionDelta is still set, so a mode that read it by mistake would move the origin to
    // 20.48.
    gizmo.mode = 2;
    qelEditor::ApplyGizmoDrag(gizmo, false);
    EXPECT_EQ(vertex->vOrigin.z, 10.24f) << "modes 2 and 3 change nothing";
}

// The gizmo stands on the object clicked last; whatever moves the selection
// moves it along, another selected object beside it.
TEST_P(EditorSelectGL, TheGizmoFollowsItsObjectThroughTypedSnappedAndDraggedMoves) {
    qelStaticMeshObject* other = Mesh(-300, 0, -100, SQUARE_MESH, qelEditor::MESH_SCALE);
    qelStaticMeshObject* clicked = Mesh(0, 0, -100, SQUARE_MESH, qelEditor::MESH_SCALE);
    ClickDown(-300, 0, false);
    // Clicked last and added with Shift, so both are selected and the gizmo has to stand on this
    // one.
    ClickDown(0, 0, true);
    ASSERT_TRUE(Selected(other) && Selected(clicked));
    // A reference, not a copy, so the checks below see the gizmo as it is after each move.
    const qelTransformGizmo& gizmo = m_viewport->m_gizmo;
    ASSERT_EQ(gizmo.position, clicked->vOrigin);

    qelTkTextbox* x = m_editor.FindTextbox("editor_tbtransformx");
    ASSERT_NE(x, nullptr);
    x->SetText("200");
    x->Events().Post(nullptr, "textbox-return");
    qelTkProcessQueues();
    EXPECT_EQ(clicked->vOrigin, qelVec3(200.0f, 0.0f, -100.0f));
    EXPECT_EQ(gizmo.position, qelVec3(200.0f, 0.0f, -100.0f)) << "typed X";
    // Rotations turn about snappedPosition. If only position followed a typed move, the next turn
    // would go around the place the object has left.
    EXPECT_EQ(gizmo.snappedPosition, gizmo.position);

    qelEditor::ApplyTransformField(3, "-50.5");
    EXPECT_EQ(gizmo.snappedPosition, qelVec3(200.0f, 0.0f, -50.5f)) << "typed Z";
    qelEditor::ApplyTransformField(7, "90");
    EXPECT_EQ(gizmo.snappedPosition, qelVec3(200.0f, 0.0f, -50.5f)) << "a turn moves nothing";

    // The grid is 10.24: 200 lies between 194.56 and 204.8, -50.5 next to -51.2.
    m_viewport->m_gridSize = 10.24f;
    m_viewport->m_snap = 1;
    // In grid steps 200 / 10.24 is 19.53, which rounds to 20 and gives 204.8; -50.5 / 10.24 is
    // -4.93, which rounds to -5 and gives -51.2.
    qelEditor::KeyDown('g', QEL_TK_MOD_LSHIFT);
    EXPECT_NEAR(clicked->vOrigin.x, 204.8f, 1e-3f);
    EXPECT_NEAR(clicked->vOrigin.z, -51.2f, 1e-3f);
    EXPECT_EQ(gizmo.snappedPosition, clicked->vOrigin) << "snapped to the grid";
    // The Transform fields show where the clicked object now is.
    const float shown[] = {std::strtof(x->GetText(), nullptr),
                           std::strtof(m_editor.FindTextbox("editor_tbtransformz")->GetText(), nullptr)};
    // Compared as numbers with a tolerance, because the text holds a rounded multiple of 10.24.
    EXPECT_NEAR(shown[0], 204.8f, 1e-3f) << x->GetText();
    EXPECT_NEAR(shown[1], -51.2f, 1e-3f);

    // A drag up the Z handle: the gizmo moves itself and the objects by as much.
    m_viewport->m_gizmo.axis = 2;
    // Drag has to come first: it moves the gizmo and works out the delta that ApplyGizmoDrag then
    // gives to the selected objects.
    m_viewport->m_gizmo.Drag(m_viewport->m_view, 0.0f, -40.0f);
    qelEditor::ApplyGizmoDrag(gizmo, false);
    // How far 40 pixels reach depends on the view, so this only asks for a move up from -51.2. The
    // exact check is that gizmo and object end at the same place.
    EXPECT_GT(clicked->vOrigin.z, -51.0f);
    EXPECT_EQ(gizmo.snappedPosition, clicked->vOrigin) << "dragged";
}

// The gizmo and the Transform fields show a selected object: when theirs is
// deselected they go to another, and when nothing is left selected (Delete,
// a level opened over it) the gizmo is hidden and the fields are empty.
TEST_P(EditorSelectGL, TheGizmoAndTheFieldsFollowTheSelectionAndGoWithIt) {
    qelStaticMeshObject* other = Mesh(-300, 0, -100, SQUARE_MESH, qelEditor::MESH_SCALE);
    qelStaticMeshObject* clicked = Mesh(0, 0, -100, SQUARE_MESH, qelEditor::MESH_SCALE);
    const qelTransformGizmo& gizmo = m_viewport->m_gizmo;
    // The state with nothing selected: no gizmo, no object remembered for it, and empty text in
    // one field from each group (origin, scale, angle).
    auto gone = [&](const char* after) {
        EXPECT_EQ(gizmo.shown, 0) << after;
        EXPECT_EQ(qelEditor::gizmoObjectID, 0) << after;
        for (const char* name : {"editor_tbtransformx", "editor_tbtransformsy", "editor_tbtransformrz"}) {
            EXPECT_EQ(Field(name), "") << name << " after " << after;
        }
    };

    ClickDown(-300, 0, false);
    ClickDown(0, 0, true);
    ASSERT_EQ(gizmo.position, clicked->vOrigin);
    // A click on a selected object deselects it, which takes the gizmo's own object out of the
    // selection while the other stays in.
    ClickDown(0, 0, true);
    ASSERT_FALSE(Selected(clicked));
    // The gizmo and the fields are checked after a tick, in which the editor can bring them in
    // line with the selection.
    m_editor.Tick();
    EXPECT_EQ(gizmo.shown, 1);
    EXPECT_EQ(gizmo.position, other->vOrigin) << "to the object still selected";
    EXPECT_EQ(Field("editor_tbtransformx"), "-300.000000");

    qelEditor::KeyDown(QEL_TK_KEY_DELETE, 0);
    ASSERT_TRUE(other->IsStale());
    gone("Delete");
    // Checked once more after a tick, because a tick must not bring the gizmo back on a removed
    // object.
    m_editor.Tick();
    gone("the tick after Delete");

    // A level opened (as a rebuild reloads its map) while one is selected.
    ClickDown(0, 0, false);
    ASSERT_EQ(gizmo.shown, 1);
    // Loading replaces the level's objects. Neither mesh pointer may be used after this line.
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    m_editor.Tick();
    gone("a load");
}

TEST_P(EditorSelectGL, AltDragCopiesOnlyObjectsOlderThanFourTicksAndTheCopiesBecomeTheSelection) {
    qelEditor::editMode = EDITMODE_MESH;
    qelStaticMeshObject* original = Mesh(0, 0, -100);
    // Just past the age limit of four ticks, so this object may be copied. Without it the new mesh
    // would count as too young.
    original->gameTicks = 5;
    // A value other than the default, so that a copy made with fresh placement settings would be
    // noticed.
    original->m_placement.collisionWidth = 48.0f;
    qelEditor::SelectObject(original);
    qelEditor::DuplicateSelected();
    ASSERT_EQ(CountOf(qelStaticMeshObject::s_runtimeClass), 2);
    EXPECT_FALSE(Selected(original));
    qelStaticMeshObject* copy = nullptr;
    // Only two mesh objects exist at this point, so the one that is not the original must be the
    // copy.
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object != original && object->IsKindOf(qelStaticMeshObject::s_runtimeClass)) {
            copy = static_cast<qelStaticMeshObject*>(object);
        }
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Selected(copy));
    EXPECT_EQ(copy->vOrigin, original->vOrigin);
    EXPECT_EQ(copy->m_placement.collisionWidth, 48.0f) << "the copy keeps its placement settings";
    ASSERT_NE(copy->StaticMeshComponent(), nullptr);
    // The copy refers to the same loaded mesh and does not get one of its own.
    EXPECT_EQ(copy->StaticMeshComponent()->Mesh(), original->StaticMeshComponent()->Mesh());

    // A second drag at once, the original selected again: only it is old
    // enough to be copied.
    qelEditor::SelectObject(original);
    qelEditor::DuplicateSelected();
    // Both are selected, but only one object is added: 2 becomes 3. Copying the young one too
    // would give 4, and a long drag would go on doubling the objects.
    EXPECT_EQ(CountOf(qelStaticMeshObject::s_runtimeClass), 3);
    EXPECT_TRUE(Selected(copy)) << "the young copy stays selected and uncopied";
}

// The length 102.4 is ten steps of 10.24, and 10 x 0.3502625 = 3.502625 is at least one whole
// step, so x is adjusted. The width 20.48 is two steps, which gives 0.70, less than one step, so y
// is left alone.
TEST_P(EditorSelectGL, ScalingAgainstZFightingRoundsEachAxisOfAtLeastOneStep) {
    qelStaticMeshObject* plank = Mesh(0, 0, -100, PLANK_MESH);
    qelEditor::SelectObject(plank);
    qelEditor::ScaleMeshesAgainstZFighting();
    // x: e = 10, f = 3.502625, g = 3; y: f = 0.70 keeps its scale; z: flat.
    EXPECT_NEAR(plank->vScale.x, 0.83253436f, 1e-6f);
    EXPECT_EQ(plank->vScale.y, 1.0f);
    EXPECT_EQ(plank->vScale.z, 1.0f);
}

// The newest live object of the class, or null.
template <typename T>
T* Newest() {
    // Relies on new objects joining the end of the list, so that the last match is the newest one.
    T* last = nullptr;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsStale() && object->IsKindOf(T::s_runtimeClass)) last = static_cast<T*>(object);
    }
    return last;
}

TEST_P(EditorSelectGL, InsertsPlaceThePickedModelAtTheHitOrTheCameraAnActorInsertWithoutAChoiceSaysWhatToChooseAndANewActorShowsItsPlace) {
    AimMainCameraDown(EYE_Z);
    Mesh(0, 0, -100);
    const int32 before = CountOf(qelStaticMeshObject::s_runtimeClass);
    // Static because the print hook is a plain function pointer: its lambda cannot capture and can
    // only reach a variable of static lifetime. It is cleared first, as it would keep its lines if
    // the test ran again in the same process.
    static std::vector<std::string> modelSaid;
    modelSaid.clear();
    qelTkSetPrintHook([](qelTkMessageKind, const char* line) {
        // The prefix is 12 characters long, so what follows it is the message with its quotation
        // marks. Other printed lines are ignored.
        if (std::strncmp(line, "ui: message ", 12) == 0) modelSaid.emplace_back(line + 12);
    });
    qelEditor::KeyDown(QEL_TK_KEY_INSERT, 0);
    // The hook is taken out before any check, so that a failing one cannot leave it installed.
    qelTkSetPrintHook(nullptr);
    EXPECT_EQ(CountOf(qelStaticMeshObject::s_runtimeClass), before) << "no model chosen";
    EXPECT_EQ(modelSaid, std::vector<std::string>{"\"A model must be chosen in the Model Picker\""});

    ASSERT_NO_FATAL_FAILURE(ChooseSquareInModelPicker());
    EXPECT_STREQ(qelEditor::pickedModel->GetName(), SQUARE_MESH);

    std::vector<qelStaticMeshObject*> placed;
    // The first round hits the square at z = -100. Hiding the meshes at its end leaves nothing to
    // hit, so the second falls back to the camera's place.
    for (int32 round = 0; round < 2; round++) {
        qelEditor::InsertMeshAtMouse();
        qelStaticMeshObject* last = nullptr;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            if (object->IsKindOf(qelStaticMeshObject::s_runtimeClass)) last = static_cast<qelStaticMeshObject*>(object);
        }
        ASSERT_NE(last, nullptr);
        placed.push_back(last);
        // The second insert finds nothing under the mouse.
        m_editor.m_flags |= EDF_HIDEMESHES;
    }
    EXPECT_EQ(CountOf(qelStaticMeshObject::s_runtimeClass), before + 2);
    EXPECT_NEAR(placed[0]->vOrigin.z, -100.0f, 0.01f) << "the hit point";
    EXPECT_NEAR(placed[0]->vOrigin.x, 0.0f, 0.01f);
    // An inserted mesh gets MESH_SCALE on all axes, which the Transform fields show as 1.
    EXPECT_EQ(placed[0]->vScale, qelVec3(qelEditor::MESH_SCALE, qelEditor::MESH_SCALE, qelEditor::MESH_SCALE));
    ASSERT_NE(placed[0]->StaticMeshComponent(), nullptr);
    EXPECT_EQ(placed[0]->StaticMeshComponent()->Mesh(), qelEditor::pickedModel.Get());
    EXPECT_EQ(placed[1]->vOrigin, qelVec3(0.0f, 0.0f, EYE_Z)) << "the camera without a hit";

    // Without an actor chosen (none, or only a group's title) the insert says
    // where to choose one.
    static std::vector<std::string> said;
    said.clear();
    qelTkSetPrintHook([](qelTkMessageKind, const char* line) {
        if (std::strncmp(line, "ui: message ", 12) == 0) said.emplace_back(line + 12);
    });
    // Counted first, so that the two refused inserts can be shown to add nothing.
    const int32 actors = CountOf(qelActorObject::s_runtimeClass);
    qelEditor::editMode = EDITMODE_ACTOR;
    qelEditor::InsertActorAtMouse();
    ChooseInActorPicker(1);
    // A failed ASSERT in the helper returns only from the helper. The test carries on instead of
    // returning, because the hook still has to be removed on the next line.
    if (!HasFatalFailure()) qelEditor::InsertActorAtMouse();
    qelTkSetPrintHook(nullptr);
    EXPECT_EQ(CountOf(qelActorObject::s_runtimeClass), actors) << "no actor-list item chosen";
    const std::string box = "\"An actor must be chosen in the Actor Picker\"";
    // One message for the insert with nothing chosen and one for the insert with a title chosen.
    EXPECT_EQ(said, std::vector<std::string>({box, box}));

    // An inserted actor takes the gizmo, and the Transform fields show where
    // it stands (the camera's point: nothing is under the mouse).
    const char* const fields[] = {"editor_tbtransformx", "editor_tbtransformy", "editor_tbtransformz",
                                  "editor_tbtransformsx", "editor_tbtransformrz"};
    // Filled with a value that none of the origin and angle fields should end with, so a field
    // that the insert does not write shows up.
    for (const char* name : fields) m_editor.FindTextbox(name)->SetText("7");
    qelTkTlist* list = m_editor.FindList("editor_actorlist");
    // ChooseInActorPicker would keep the title that is still selected, so the first definition is
    // selected here by hand.
    for (int32 i = 0; i < list->Count(); i++) {
        if (list->ItemAt(i)->depth != 2) continue;
        list->Select(list->ItemAt(i));
        break;
    }
    qelEditor::InsertActorAtMouse();
    auto* inserted = Newest<qelActorObject>();
    ASSERT_EQ(CountOf(qelActorObject::s_runtimeClass), actors + 1);
    EXPECT_TRUE(Selected(inserted));
    EXPECT_TRUE(m_viewport->m_gizmo.shown);
    EXPECT_EQ(m_viewport->m_gizmo.position, inserted->vOrigin);
    // In the order of fields: the camera's point (0, 0, 500), the scale as shown, that is divided
    // by MESH_SCALE, and no turn. Meshes are still hidden from the second mesh insert, so nothing
    // lies under the pointer.
    const float expected[] = {0.0f, 0.0f, EYE_Z, inserted->vScale.x / qelEditor::MESH_SCALE, 0.0f};
    for (size_t i = 0; i < std::size(fields); i++) {
        EXPECT_NEAR(std::strtof(Field(fields[i]).c_str(), nullptr), expected[i], 0.01f) << fields[i];
    }
}

// A choice in a picker's list leaves the keyboard with the list; Insert
// typed with the pointer over the viewport still inserts there, and with
// the pointer elsewhere does nothing.
TEST_P(EditorSelectGL, InsertOverTheViewportAfterAChoiceInAPickerInserts) {
    PassSplashTime(3000);
    qelTkWindow* main = m_editor.FindWindow("editor_mainwindow");
    ASSERT_NE(main, nullptr);
    // A picker's list, the toolbar button for the mode that goes with it, and the class of object
    // that Insert should then add.
    struct Row {
        const char* picker;
        const char* modeButton;
        const qelRuntimeClass* inserted;
    };
    const Row rows[] = {
        {"editor_actorlist", "editor_tbmodeactor", &qelActorObject::s_runtimeClass},
        {"editor_modellist", "editor_tbmodemesh", &qelStaticMeshObject::s_runtimeClass},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.picker);
        ClickButton(row.modeButton);
        // Comes after the click on the mode button, as it puts the pointer back over the viewport.
        AimMainCameraDown(EYE_Z);
        if (row.inserted == &qelActorObject::s_runtimeClass) {
            ASSERT_NO_FATAL_FAILURE(ChooseInActorPicker(2));
        } else {
            ASSERT_NO_FATAL_FAILURE(ChooseSquareInModelPicker());
        }
        // The click that chose it gave the list the keyboard.
        qelTkTlist* list = m_editor.FindList(row.picker);
        // Makes sure of the starting point: the list has the keyboard and the viewport has not.
        // With the viewport focused the key would arrive there anyway.
        main->FocusNow();
        ASSERT_TRUE(list->Focus());
        ASSERT_FALSE(m_viewport->IsFocused());
        const int32 before = CountOf(*row.inserted);
        // Sent through the interface and not by qelEditor::KeyDown, because the way from the
        // focused list to the viewport is what is tested.
        Key(QEL_TK_KEY_INSERT, 0);
        EXPECT_EQ(CountOf(*row.inserted), before + 1) << "inserted with the pointer over the viewport";
        const qelTkRect away = list->DisplayRect();
        m_driver->Mouse().MotionUpdate(away.x + away.w / 2, away.y + away.h / 2);
        Key(QEL_TK_KEY_INSERT, 0);
        // Still one more than at the start, so the second key press added nothing.
        EXPECT_EQ(CountOf(*row.inserted), before + 1) << "nothing with the pointer over the list";
        EXPECT_TRUE(list->IsFocused());
        // The object just inserted is selected, so the next row starts from an empty selection.
        qelEditor::DeselectAll();
    }
}

// Runs the context menu's entry whose text starts with the given one.
bool RunEntry(qelTkPopupMenu* popup, const char* text) {
    // Takes the first entry in menu order that begins with the text and has an action. A null
    // popup or no match gives false. Comparing only the beginning is needed because menu texts are
    // padded with spaces at the end.
    for (int32 i = 0; popup && i < popup->Root()->Count(); i++) {
        qelTkMenuItem* item = popup->Root()->At(i);
        if (std::strncmp(item->text, text, std::strlen(text)) == 0 && item->HasAction()) {
            item->Run();
            return true;
        }
    }
    return false;
}

// Every "... here" entry acts where the right click that opened the menu
// was, on the floor under it in the top view, although the pointer has gone
// to the entry meanwhile.
TEST_P(EditorSelectGL, ContextMenuHereEntriesActWhereTheRightClickWasOnTheFloorUnderItInTheTopView) {
    AimMainCameraDown(EYE_Z);
    // Away from the middle of the view, so an insert that used the camera's axis or the pointer's
    // later place would miss it. The floor reaches 100 to each side, from 100 to 300 in x and from
    // 50 to 250 in y.
    const qelVec3 target(200.0f, 150.0f, -100.0f);
    Mesh(target.x, target.y, target.z);
    m_viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    // With snapping on, the inserted origin could move to a grid line and no longer show where the
    // click was.
    m_viewport->m_snap = 0;
    // The changed mode flag has to be taken into the view before ProjectPoint is used, or the
    // click would be worked out for the perspective view.
    QelViewportSetupView(m_viewport);
    qelVec3 screen;
    m_viewport->m_view.ProjectPoint(screen, target);
    const qelTkRect r = m_viewport->DisplayRect();
    // ProjectPoint counts from the viewport's corner and the mouse from the window's, so the
    // corner is added.
    const int32 clickX = r.x + static_cast<int32>(std::lround(screen.x));
    const int32 clickY = r.y + static_cast<int32>(std::lround(screen.y));
    // The click is rounded to a whole pixel, so the place can be slightly off. One grid step is
    // allowed for that.
    const float step = m_viewport->m_gridSize;

    ASSERT_NO_FATAL_FAILURE(ChooseSquareInModelPicker());
    ASSERT_NO_FATAL_FAILURE(ChooseInActorPicker(2));

    // An entry's mode and text, and a function that finds the newest object of the class it
    // inserts. The lambdas capture nothing, so they convert to plain function pointers.
    struct entry_t {
        int32 mode;
        const char* text;
        qelActor* (*made)();
    };
    // The actor last: its own mesh would be the floor for what follows.
    const entry_t entries[] = {
        {EDITMODE_MESH, "Insert mesh here", [] { return static_cast<qelActor*>(Newest<qelStaticMeshObject>()); }},
        {EDITMODE_REGION, "Insert vertex here", [] { return static_cast<qelActor*>(Newest<qelVertexObject>()); }},
        {EDITMODE_REGION, "Insert vertex here and split region",
         [] { return static_cast<qelActor*>(Newest<qelVertexObject>()); }},
        {EDITMODE_ACTOR, "Insert actor here", [] { return static_cast<qelActor*>(Newest<qelActorObject>()); }},
    };
    for (const entry_t& entry : entries) {
        SCOPED_TRACE(entry.text);
        qelEditor::editMode = entry.mode;
        // The newest object of the class so far. The insert worked only if another one has taken
        // its place, since an entry that does nothing would leave an older object to be checked.
        qelActor* before = entry.made();
        // The pointer has to be at the click before the menu opens, as that is when the place is
        // taken.
        m_driver->Mouse().MotionUpdate(clickX, clickY);
        qelTkPopupMenu* popup = qelEditor::OpenContextMenu(m_viewport);
        ASSERT_NE(popup, nullptr);
        // Chosen from the menu's far corner.
        m_driver->Mouse().MotionUpdate(r.x + r.w - 5, r.y + 5);
        ASSERT_TRUE(RunEntry(popup, entry.text));
        popup->Close();
        qelActor* made = entry.made();
        ASSERT_TRUE(made && made != before) << "something was inserted";
        EXPECT_NEAR(made->vOrigin.x, target.x, step);
        EXPECT_NEAR(made->vOrigin.y, target.y, step);
        EXPECT_NEAR(made->vOrigin.z, target.z, step) << "on the floor";
    }
}

// Four actors, one for each case: in the box, beside it, behind the camera, and selected
// beforehand but outside the box.
TEST_P(EditorSelectGL, BoxSelectionOnlyAddsWhatLiesInsideAndNeverWhatIsBehindTheCamera) {
    qelEditor::editMode = EDITMODE_ACTOR;
    AimMainCameraDown(EYE_Z);
    // Brings the view up to date with the camera just aimed, so that the box and ProjectPoint use
    // the same projection.
    QelViewportSetupView(m_viewport);
    qelActorObject* inside = Actor(0, 0, 0);
    qelActorObject* outside = Actor(300, 300, 0);
    // At z = 800, above the eye at 500 that looks down, and on the same x and y as the inside one.
    // Only a check of the depth can leave it out.
    qelActorObject* behind = Actor(0, 0, EYE_Z + 300);
    qelActorObject* kept = Actor(-300, -300, 0);
    qelEditor::SelectObject(kept);

    qelVec3 centre;
    m_viewport->m_view.ProjectPoint(centre, inside->vOrigin);
    // Drawn from the lower right to the upper left: the corners need no order.
    qelEditor::BoxSelect(m_viewport, centre.x + 20, centre.y + 20, centre.x - 20, centre.y - 20);
    EXPECT_TRUE(Selected(inside));
    EXPECT_FALSE(Selected(outside));
    EXPECT_FALSE(Selected(behind)) << "behind the camera";
    EXPECT_TRUE(Selected(kept)) << "only additions";

    // Clears the earlier results, so that the expectations below depend on the second box alone.
    qelEditor::DeselectAll();
    m_viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    QelViewportSetupView(m_viewport);
    m_viewport->m_view.ProjectPoint(centre, inside->vOrigin);
    // The centre is projected again, since the switch to the orthographic view can change where
    // the point shows.
    qelEditor::BoxSelect(m_viewport, centre.x - 20, centre.y - 20, centre.x + 20, centre.y + 20);
    EXPECT_TRUE(Selected(inside));
    EXPECT_TRUE(Selected(behind)) << "the orthographic box compares x and y only";
    EXPECT_FALSE(Selected(outside));
    EXPECT_FALSE(Selected(kept));
}

// The entries' texts and shown hot keys, separators as "-".
std::vector<std::string> MenuRows(const qelTkMenuItem* root) {
    // Turns a menu into text that can be compared in one step, such as "Copy [Ctrl+c]", without
    // the padding at the end of the entries.
    std::vector<std::string> rows;
    for (int32 i = 0; i < root->Count(); i++) {
        const qelTkMenuItem* item = root->At(i);
        if (item->separator) {
            rows.emplace_back("-");
            continue;
        }
        char key[64];
        // Called for entries without a hot key as well, but its text is used only when the entry
        // has one.
        UI_HotkeyText(item, key, sizeof(key));
        std::string text = item->text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        rows.push_back(text + (item->HasHotkey() ? std::string(" [") + key + "]" : ""));
    }
    return rows;
}

TEST_P(EditorSelectGL, TheContextMenuListsTheModesEntriesThenTheCommonOnesWithTheirHotKeys) {
    qelEditor::editMode = EDITMODE_ACTOR;
    qelTkPopupMenu* popup = qelEditor::OpenContextMenu(m_viewport);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsShown());
    const std::vector<std::string> rows = MenuRows(popup->Root());
    ASSERT_GE(rows.size(), 2u);
    // Only the beginning is compared; the name of the key inside the brackets is left open.
    EXPECT_EQ(rows[0].rfind("Insert actor here [", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], "-");
    EXPECT_EQ(rows[2], "Select all [Ctrl+a]");
    // The stored text has 54 more characters than the words: 10 + 54 = 64. MenuRows cuts the
    // spaces off, so the padding has to be checked on the item itself.
    EXPECT_EQ(std::strlen(popup->Root()->At(2)->text), std::strlen("Select all") + 54);
    const std::vector<std::string> tail(rows.begin() + 2, rows.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Select all [Ctrl+a]", "Select invert [i]", "-", "Copy [Ctrl+c]",
                                               "Paste [Ctrl+v]", "Paste here", "-", "Hide selected [h]",
                                               "Unhide all [Ctrl+h]", "-", "Snap to floor [end]",
                                               "Snap to ceiling [Ctrl+end]", "Snap to grid [Shift+g]", "-",
                                               "Set pivot to cursor [p]", "-", "Properties [f4]"}));

    // A new menu for the mesh mode replaces the old one.
    qelEditor::editMode = EDITMODE_MESH;
    // Opened while the first menu is still there. The old one is gone only after the queues have
    // run, so the menus are counted after that.
    qelTkPopupMenu* meshMenu = qelEditor::OpenContextMenu(m_viewport);
    ASSERT_NE(meshMenu, nullptr);
    qelTkProcessQueues();
    const std::vector<std::string> meshRows = MenuRows(meshMenu->Root());
    EXPECT_EQ(meshRows[2], "Select matching meshes [Ctrl+Shift+a]");
    EXPECT_EQ(meshRows[5], "Scale selected meshes to fix z-fighting");
    // Counts the popup menus among the viewport's children, where a menu that was not removed
    // would still be found.
    int32 menus = 0;
    for (qelTkObject* child = m_viewport->GetFirstChild(); child; child = child->GetNextSibling()) {
        menus += dynamic_cast<qelTkPopupMenu*>(child) != nullptr;
    }
    EXPECT_EQ(menus, 1);

    // Choosing "Select all" runs it.
    qelStaticMeshObject* mesh = Mesh(0, 0, -100);
    for (int32 i = 0; i < meshMenu->Root()->Count(); i++) {
        if (std::strncmp(meshMenu->Root()->At(i)->text, "Select all", 10) == 0) meshMenu->Root()->At(i)->Run();
    }
    EXPECT_TRUE(Selected(mesh));
}

// What an entry or a key left behind: every editor object with its place
// and flags, the region modes, the gizmo and the windows open.
std::string Outcome() {
    // Objects are described by class, place and flags and not by address, so two scenes built
    // separately compare equal. Two decimals keep tiny float differences out.
    std::string outcome;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsKindOf(qelActor::s_runtimeClass)) continue;
        const auto* actor = static_cast<const qelActor*>(object);
        char line[160];
        std::snprintf(line, sizeof line, "%s %.2f %.2f %.2f%s%s%s\n", object->GetClass()->m_pName, actor->vOrigin.x,
                      actor->vOrigin.y, actor->vOrigin.z, actor->IsStale() ? " removed" : "",
                      (actor->Flags & AF_EDITORSELECTED) ? " selected" : "",
                      (actor->Flags & AF_HIDDEN) ? " hidden" : "");
        outcome += line;
    }
    outcome += std::string("plot ") + (qelEditor::bVertexPlotMode ? "1" : "0") + " create " +
               (qelEditor::bRegionCreateMode ? "1" : "0") + " shape " + (qelEditor::bRegionShapeMode ? "1" : "0") +
               " gizmo " + std::to_string(qelEditor::cLocal->MainViewport()->m_gizmo.shown) + "\n";
    for (qelTkObject* child = UI_GetDriver()->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* window = dynamic_cast<qelTkWindow*>(child);
        // A window that is closing may still be among the children, but counts as gone.
        if (window && !window->IsClosing()) outcome += std::string("window \"") + window->GetCaption() + "\"\n";
    }
    return outcome;
}

// Every hot key that a mode's context menu shows does what its entry does:
// the entry run from the menu and the key pressed, each on the same fresh
// scene with the pointer in the same place, leave the same outcome.
TEST_P(EditorSelectGL, EachHotKeyTheContextMenuShowsDoesWhatItsEntryDoes) {
    AimMainCameraDown(EYE_Z);
    ASSERT_NO_FATAL_FAILURE(ChooseSquareInModelPicker());
    ASSERT_NO_FATAL_FAILURE(ChooseInActorPicker(2));

    // A chosen mesh and its twin, a selected region with its corners, an actor.
    auto scene = [this] {
        // The twin at x = 300 is left unselected, so that commands such as select matching or
        // invert have something to change.
        qelEditor::SelectObject(Mesh(0, 0, -100));
        Mesh(300, 0, -100);
        qelRegionObject* region =
            MakeRegion(MakeVertex(-200, -200, -100), MakeVertex(-200, -100, -100), MakeVertex(-100, -200, -100));
        qelEditor::SelectObject(region);
        qelEditor::SelectObject(Actor(100, 100, -100));
    };
    auto clear = [this] {
        // The selection and the editor's windows go first, since they refer to the objects removed
        // next. Running the queues at the end finishes what was only queued.
        qelEditor::DeselectAll();
        qelEditor::CloseOwnWindows();
        m_game->RemoveAllGameObjects();
        qelTkProcessQueues();
    };
    // Holds copies of an entry's text and key, because the menu they are read from is replaced
    // when the next one opens. The index finds the same entry in the new menu.
    struct shownKey_t {
        int32 entry;
        std::string text;
        int32 key;
        uint32 modifiers;
    };
    // Counted so that the test cannot pass with empty menus or with none of the hot keys found.
    int32 tried = 0;
    for (int32 mode : {EDITMODE_MESH, EDITMODE_REGION, EDITMODE_ACTOR}) {
        qelEditor::editMode = mode;
        std::vector<shownKey_t> shown;
        const qelTkMenuItem* root = qelEditor::OpenContextMenu(m_viewport)->Root();
        for (int32 i = 0; i < root->Count(); i++) {
            const qelTkMenuItem* item = root->At(i);
            if (item->HasHotkey()) shown.push_back({i, item->text, item->key, item->modifiers});
        }
        for (const shownKey_t& shownKey : shown) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ": " + shownKey.text);
            clear();
            scene();
            // Opened only after the scene is built, so the entry runs on the same state that the
            // key will meet.
            qelTkPopupMenu* menu = qelEditor::OpenContextMenu(m_viewport);
            qelTkMenuItem* item = menu->Root()->At(shownKey.entry);
            // Without an action there is nothing to run. The key is then expected to leave the
            // scene as it was built.
            if (item->HasAction()) item->Run();
            menu->Close();
            qelTkProcessQueues();
            const std::string chosen = Outcome();

            // The entry may have moved, hidden or removed objects, so the key gets a new scene and
            // not the used one.
            clear();
            scene();
            qelEditor::KeyDown(shownKey.key, shownKey.modifiers);
            qelTkProcessQueues();
            EXPECT_EQ(Outcome(), chosen);
            tried++;
        }
    }
    clear();
    EXPECT_GE(tried, 40) << "every mode's keys were tried";
}

// Types into a property's textbox: finds it among the property's controls, sets the text and posts
// the event that follows a change. Setting the text alone would not tell the property about it.
void Type(qelEditorProperty* field, const char* text) {
    auto* box = qelUIControlMap::FindTyped<ag_textbox, qelTkTextbox>(field->m_controls, "textbox");
    ASSERT_NE(box, nullptr);
    box->SetText(text);
    box->Events().Post(box, "textbox-postchg");
}

// Two selected objects and one unselected one. A typed value must reach both selected ones at
// once, Cancel must give each its own old value back, and Ok must keep the new one.
TEST_P(EditorSelectGL, StaticMeshPropertiesShareOneRowPerLabelCancelRestoresBothAndOkKeeps) {
    qelStaticMeshObject* first = Mesh(0, 0, -100);
    qelStaticMeshObject* second = Mesh(200, 0, -100);
    qelStaticMeshObject* unselected = Mesh(400, 0, -100);
    // The two widths differ, so a Cancel that restored one common value would fail for one of
    // them.
    first->m_placement.collisionWidth = 16.0f;
    second->m_placement.collisionWidth = 32.0f;
    second->m_placement.flags = SMF_COLLISION;
    qelEditor::SelectObject(first);
    qelEditor::SelectObject(second);

    // Three after F1 is F4, the key that the context menu shows for "Properties".
    qelEditor::KeyDown(QEL_TK_KEY_F1 + 3, 0);
    qelTkWindow* window = m_driver->LastWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCaption(), "Static Mesh Properties");
    EXPECT_EQ(window->DisplayRect().w, 640);
    EXPECT_EQ(window->DisplayRect().h, 480);
    qelEditorPropertyController* page = qelEditorPropertyControllerMap::staticMeshProperties.Get("nbSettings");
    // The number of rows does not grow with the number of selected objects. A row stands for one
    // label and keeps a list of targets, two for the width here.
    EXPECT_EQ(page->Fields().Count(), 12u);
    qelEditorProperty* width = page->Find("Collision Width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->TargetCount(), 2u);
    ASSERT_NE(page->Find("High-Res Lightmap (x4)"), nullptr);

    Type(width, "64");
    // The change is applied while the window is still open, before Ok or Cancel.
    EXPECT_EQ(first->m_placement.collisionWidth, 64.0f);
    EXPECT_EQ(second->m_placement.collisionWidth, 64.0f);
    EXPECT_EQ(unselected->m_placement.collisionWidth, 0.0f);
    Push(window, "Cancel");
    qelTkProcessQueues();
    EXPECT_EQ(first->m_placement.collisionWidth, 16.0f);
    EXPECT_EQ(second->m_placement.collisionWidth, 32.0f);

    window = StaticMeshProperties_Open();
    ASSERT_NE(window, nullptr);
    // The page is looked up again, as the earlier pointer belongs to the window that was
    // cancelled.
    Type(qelEditorPropertyControllerMap::staticMeshProperties.Get("nbSettings")->Find("Texture Index"), "3");
    Push(window, "Ok");
    qelTkProcessQueues();
    EXPECT_EQ(first->m_placement.textureIndex, 3);
    EXPECT_EQ(second->m_placement.textureIndex, 3);
    // Only the typed row is written. The flags of the second object differ from those of the first
    // and must not be evened out.
    EXPECT_EQ(second->m_placement.flags, uint32{SMF_COLLISION});
}

struct Centre {
    int x;
    int y;
};

// Whole-number division rounds an odd size down: a width of 25 puts the centre 12 from the left
// edge. The header's constants have to be rounded the same way.
Centre CentreOf(const qelTkRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Ties the constants in editorScreenPlaces.h to the real layout. A change to the toolbar, the
// Transform tab or the starting camera makes this fail, and the constants then have to be brought
// up to date.
TEST_P(EditorSelectGL, TheProgramTestClicksWhereTheInterfaceAndTheCrateAre) {
    using namespace editorplaces;
    const Centre ortho = CentreOf(m_editor.FindButton("editor_btnortho")->DisplayRect());
    const Centre actorMode = CentreOf(m_editor.FindButton("editor_tbmodeactor")->DisplayRect());
    const Centre field = CentreOf(m_editor.FindTextbox("editor_tbtransformx")->DisplayRect());
    // Comparing pairs prints both coordinates on a failure, which gives the new values for the
    // header directly.
    EXPECT_EQ(std::vector<int>({ortho.x, ortho.y}), std::vector<int>({ORTHO_BUTTON_X, ORTHO_BUTTON_Y}));
    EXPECT_EQ(std::vector<int>({actorMode.x, actorMode.y}), std::vector<int>({ACTOR_MODE_BUTTON_X, ACTOR_MODE_BUTTON_Y}));
    EXPECT_EQ(std::vector<int>({field.x, field.y}), std::vector<int>({ORIGIN_X_FIELD_X, ORIGIN_X_FIELD_Y}));

    m_viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    // SetUp moved the camera to EYE_Z, so the starting height is put back before the crate is
    // projected.
    m_viewport->m_view.m_origin = qelVec3(0, 0, QelViewport::ORIGIN_Z);
    QelViewportSetupView(m_viewport);
    qelVec3 crate;
    m_viewport->m_view.ProjectPoint(crate, qelVec3(1400, 400, 128));
    const qelTkRect v = m_viewport->DisplayRect();
    // The projection gives fractions and the constant is a whole pixel, so one pixel of difference
    // is allowed.
    EXPECT_NEAR(v.x + crate.x, CRATE_X, 1.0f);
    EXPECT_NEAR(v.y + crate.y, CRATE_Y, 1.0f);
}

}  // namespace editorSelectTest
