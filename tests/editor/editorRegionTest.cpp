// Region editing in the running editor with its interface: splitting at an
// inserted vertex, a region from three picked vertices, growing a region
// from an edge, triangulating drawn shapes, flood selection, the region
// modes and the "Region Properties" and "Sky Layer Properties" windows.
// Every level a test edits is saved and read back by the checking reader.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editorFixture.h"
#include "editor/editorScreenPlaces.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/regionFlags.h"
#include "tools/editor/editorProperties.h"
#include "tools/editor/editor_mapFile.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetCollapseBox.h"
#include "ui/uiWidgetViewport.h"

using namespace editortest;

namespace editorRegionTest {

// A place in the plan. Height is left out because the shapes in these tests are drawn at height 0.
struct xy_t {
    float x;
    float y;
};

// Twice the signed area of the triangle a, b, c seen from above: positive
// when counter-clockwise.
float TwiceArea(const qelVec3& a, const qelVec3& b, const qelVec3& c) {
    // Heights are ignored, so a sloping region is judged by its plan. For (0, 0), (300, 0), (0,
    // 300) this gives 300 * 300 - 0 * 0 = 90000, and swapping two corners gives -90000. Three
    // points in a row give 0.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Takes the corners in the order the region stores them, so the sign shows the region's own
// winding.
float TwiceArea(const qelRegionObject& region) {
    return TwiceArea(region.Vertex(0)->vOrigin, region.Vertex(1)->vOrigin, region.Vertex(2)->vOrigin);
}

// Shoelace sum over the outline. The result is signed: SQUARE below runs clockwise and gives 0 -
// 40000 - 40000 + 0 = -80000, so a caller that wants the size must drop the sign. An empty outline
// gives 0.
float TwicePolygonArea(const std::vector<xy_t>& polygon) {
    float sum = 0.0f;
    for (size_t i = 0; i < polygon.size(); i++) {
        const xy_t& p = polygon[i];
        // The modulo joins the last corner back to the first. Without that closing term the sum
        // would depend on where the outline starts.
        const xy_t& q = polygon[(i + 1) % polygon.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

// Even-odd rule.
bool InsidePolygon(const std::vector<xy_t>& polygon, float x, float y) {
    bool inside = false;
    // j trails i by one and starts at the last corner, so the first edge tested is the closing
    // one. With no corners size() - 1 wraps round, but the loop body is not entered and j is not
    // used.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const xy_t& a = polygon[i];
        const xy_t& b = polygon[j];
        // The first test holds only when one end is above y and the other is not. That rules out
        // level edges, so the division by b.y - a.y cannot be by zero, and it counts a corner
        // exactly at y once for an outline passing through it. For ELL at (200, 200) the two edges
        // that cross y = 200 do so at x = 0 and x = 100, both left of the point, so it counts as
        // outside.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Shared ground for the region tests: region mode, no snapping, a view looking down, and the
// interface's messages captured. Much of the editor's state is static and outlives a test, so
// SetUp sets what the tests depend on and TearDown puts it back.
class EditorRegionGL : public EditorUIGLTest {
protected:
    void SetUp() override {
        EditorUIGLTest::SetUp();
        if (qelTkWindow* window = m_editor.FindWindow("editor_mainwindow")) window->Update();
        m_viewport = m_editor.MainViewport();
        ASSERT_NE(m_viewport, nullptr);
        LookDown(m_viewport->m_view, qelVec3(0.0f, 0.0f, 500.0f));
        m_viewport->m_snap = 0;
        // Clears EDF_HIDEREGIONS among the rest. Region commands do nothing while that flag is
        // set.
        m_editor.m_flags = 0;
        qelEditor::editMode = EDITMODE_REGION;
        // The list is static and still holds what the previous test left, so it is emptied before
        // the hook starts to fill it.
        messages.clear();
        qelTkSetPrintHook(Keep);
    }
    void TearDown() override {
        // The hook goes first, so that nothing printed during the clean-up lands in the list.
        qelTkSetPrintHook(nullptr);
        qelEditor::DeselectAll();
        // The list holds pointers to vertices of this test's level. They must not be left for the
        // next test to draw with.
        qelEditor::shapeVertices.Clear();
        qelEditor::editMode = EDITMODE_MESH;
        qelEditor::bRegionClickPending = false;
        qelEditorPropertyControllerMap::regionProperties.Clear();
        EditorUIGLTest::TearDown();
    }

    // Static because the print hook is a plain function without access to the fixture object.
    static inline std::vector<std::string> messages;
    static void Keep(qelTkMessageKind, const char* line) {
        // The prefix is 12 characters long, so line + 12 is the message itself. Other printed
        // lines are dropped, which lets a test compare the whole list with exactly what it
        // expects.
        if (std::strncmp(line, "ui: message ", 12) == 0) messages.push_back(line + 12);
    }
    // Messages are printed in double quotes and kept that way, so the expected text needs them
    // too.
    static std::string Said(const char* text) { return std::string("\"") + text + "\""; }

    // Gives the live regions in the order of the object list. Tests lean on that order: regions
    // made later come after the earlier ones, so Regions()[1] or back() is the one just made.
    static std::vector<qelRegionObject*> Regions() {
        std::vector<qelRegionObject*> regions;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            // Stale objects can still be in the list and must not be counted. The class check is
            // what makes the cast below valid.
            if (!object->IsStale() && object->IsKindOf(qelRegionObject::s_runtimeClass)) {
                regions.push_back(static_cast<qelRegionObject*>(object));
            }
        }
        return regions;
    }
    // Compares the corners slot by slot. The same triangle starting at another corner does not
    // match, which matters because link and edge numbers depend on the slots.
    static bool Is(const qelRegionObject* region, const qelVertexObject* a, const qelVertexObject* b,
                   const qelVertexObject* c) {
        return region->Vertex(0) == a && region->Vertex(1) == b && region->Vertex(2) == c;
    }
    static bool Selected(const qelActor* actor) { return (actor->Flags & AF_EDITORSELECTED) != 0; }
    // Keeps the pointers, so comparing two of these lists asks whether the very same objects are
    // live in the same order, not whether equal ones are.
    static std::vector<qelGameObject*> LiveObjects() {
        std::vector<qelGameObject*> live;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            if (!object->IsStale()) live.push_back(object);
        }
        return live;
    }

    // Saves the level and reads it back with the checking reader: it must
    // accept it, with every region counter-clockwise.
    void ExpectSavedLevelIsAccepted(uint32 regions) {
        const std::string path = m_baseDir.File("edited.map");
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but
        // carries on after the call.
        ASSERT_TRUE(MapFile_Save(path.c_str()));
        qelMapData map;
        mapReadReport_t report;
        ASSERT_TRUE(MapFile_ReadDisk(path.c_str(), map, report)) << report.error.c_str();
        ASSERT_EQ(map.regions.Length(), regions);
        for (const mapRegion_t& region : map.regions) {
            // A region on disk names its corners by index into the level's points.
            const mapPoint_t& a = map.points[static_cast<uint32>(region.points[0])];
            const mapPoint_t& b = map.points[static_cast<uint32>(region.points[1])];
            const mapPoint_t& c = map.points[static_cast<uint32>(region.points[2])];
            // The same sum as TwiceArea, written out because the corners here are disk points and
            // not qelVec3.
            EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f);
        }
    }

    // The top view over the origin, its camera set up for projecting.
    void LookFromTheTop() {
        m_viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
        m_viewport->m_view.m_origin = qelVec3(0, 0, QelViewport::ORIGIN_Z);
        // Comes last, so that the view is built from the mode and the camera place set above.
        // ClickCornersAt projects through it.
        QelViewportSetupView(m_viewport);
    }
    // Shape corners clicked with the middle button where the points show,
    // over no vertex: each click inserts one.
    void ClickCornersAt(const std::vector<xy_t>& points) {
        const qelTkRect r = m_viewport->DisplayRect();
        for (const xy_t& p : points) {
            qelVec3 screen;
            m_viewport->m_view.ProjectPoint(screen, qelVec3(p.x, p.y, 0));
            // The projected place counts from the viewport's own corner, so the viewport's place
            // is added for the mouse. Rounding to whole pixels can shift a corner a little, so the
            // tests that click check counts, identity and winding, not exact coordinates.
            m_driver->Mouse().SetPosition(r.x + static_cast<int32>(std::lround(screen.x)),
                                          r.y + static_cast<int32>(std::lround(screen.y)));
            // A highlighted vertex would be picked as the corner instead of a new one being
            // inserted, so the highlight is dropped before every click.
            qelEditor::highlightedVertex.Release();
            qelEditor::RegionMiddleClick();
        }
    }

    QelViewport* m_viewport = nullptr;
};
// The suite runs with the single parameter false. An instantiation covers just the named fixture,
// which is why GrowRegion below needs one of its own.
INSTANTIATE_TEST_SUITE_P(Emulated, EditorRegionGL, testing::Values(false), gltest::ModeName);

// Two regions share the edge v1 - v2, so that a split of r also has a neighbour whose link must
// follow. Each row puts one vertex at another kind of place.
TEST_P(EditorRegionGL, AVertexStrictlyInsideSplitsTheRegionInThreeAnywhereElseOnlyTheVertexIsMade) {
    struct row_t {
        const char* what;
        float x;
        float y;
        bool splits;
    };
    // The corners of r are (0, 0), (300, 0) and (0, 300). (60, 50) is inside, since 60 + 50 < 300.
    // (150, 0) lies on the side from v0 to v1, where a split would give one part no area. (500,
    // -100) is in neither region.
    const row_t rows[] = {
        {"inside", 60, 50, true},
        {"on an edge", 150, 0, false},
        {"outside every region", 500, -100, false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts every row from an empty level, or the region counts of 2 and 4 would include the
        // row before.
        m_game->RemoveAllGameObjects();
        qelVertexObject* v0 = MakeVertex(0, 0, 0);
        qelVertexObject* v1 = MakeVertex(300, 0, 0);
        qelVertexObject* v2 = MakeVertex(0, 300, 0);
        qelVertexObject* v3 = MakeVertex(300, 300, 0);
        qelRegionObject* r = MakeRegion(v0, v1, v2);
        qelRegionObject* n = MakeRegion(v1, v3, v2);  // holds v1 -> v2, r's edge 2 the other way
        // Marks r with a flag, two colours and a draw order, so that the checks below can tell a
        // copied record from a fresh one.
        r->m_record.flags = RSF_WATER;
        r->m_record.landColor[0] = 10;
        r->m_record.waterColor[2] = 200;
        r->m_drawOrder = 7;

        qelVertexObject* v = qelEditor::InsertVertexAt(qelVec3(row.x, row.y, 0), true);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_point.x, row.x);
        const std::vector<qelRegionObject*> regions = Regions();
        if (!row.splits) {
            EXPECT_EQ(regions.size(), 2u);
            EXPECT_TRUE(Is(r, v0, v1, v2));
            continue;
        }
        // Fatal on purpose, because the next lines index the third and fourth region.
        ASSERT_EQ(regions.size(), 4u);
        qelRegionObject* a = regions[2];
        qelRegionObject* b = regions[3];
        // Each part takes one side of the old triangle and has v as its last corner: v0 - v1 stays
        // with r, v1 - v2 goes to a, v2 - v0 to b. Their doubled areas are 15000, 57000 and 18000,
        // together the 90000 of the region before the split.
        EXPECT_TRUE(Is(r, v0, v1, v));
        EXPECT_TRUE(Is(a, v1, v2, v));
        EXPECT_TRUE(Is(b, v2, v0, v));
        for (qelRegionObject* part : {r, a, b}) EXPECT_GT(TwiceArea(*part), 0.0f);
        for (qelRegionObject* part : {a, b}) {
            EXPECT_TRUE(Selected(part));
            EXPECT_EQ(part->m_drawOrder, 7);
            EXPECT_EQ(part->m_record.flags, uint32{RSF_WATER});
            part->Tick();
            EXPECT_EQ(part->m_record.landColor[0], 10) << "its colours survive its tick";
            EXPECT_EQ(part->m_record.waterColor[2], 200);
        }
        EXPECT_FALSE(Selected(r));
        // Link i across edge i (edge 0: vertex 0-2, 1: 1-0, 2: 2-1), both ways.
        EXPECT_EQ(r->Link(0), b);
        EXPECT_EQ(r->Link(2), a);
        EXPECT_EQ(a->Link(0), r);
        // Edge 1 of a joins v2 and v1, the side r shared with n before the split, so the link to n
        // moves from r to a.
        EXPECT_EQ(a->Link(1), n);
        EXPECT_EQ(a->Link(2), b);
        EXPECT_EQ(b->Link(0), a);
        EXPECT_EQ(b->Link(2), r);
        // The other direction of the same move: n must now lead to a, because r no longer touches
        // it.
        EXPECT_EQ(n->Link(0), a);
        ExpectSavedLevelIsAccepted(4);
    }
}

TEST_P(EditorRegionGL, AnInsertedVertexLandsOnTheGridWhileSnappingAndKeepsThatAsItsMapPoint) {
    m_viewport->m_snap = 1;
    // With a step of 10.24, 100 is 9.77 steps from the origin and goes to the tenth line, at
    // 102.4; -100 goes to -102.4 in the same way.
    m_viewport->m_gridSize = 10.24f;
    qelVertexObject* v = qelEditor::InsertVertexAt(qelVec3(100, -100, 3), false);
    EXPECT_NEAR(v->vOrigin.x, 102.4f, 1e-4f);
    EXPECT_NEAR(v->vOrigin.y, -102.4f, 1e-4f);
    EXPECT_EQ(v->vOrigin.z, 0.0f);
    // Compared exactly, unlike the lines above: the map point must hold the very number the origin
    // got, not the place that was asked for.
    EXPECT_EQ(v->m_point.x, v->vOrigin.x);
    EXPECT_EQ(v->m_point.y, v->vOrigin.y);
    EXPECT_EQ(v->m_point.floorZ, 0.0f);
}

TEST_P(EditorRegionGL, ThreeVerticesChosenClockwiseMakeARegionStartingAtTheLastChosen) {
    qelVertexObject* p = MakeVertex(0, 0, 0);
    qelVertexObject* q = MakeVertex(0, 300, 0);
    qelVertexObject* r = MakeVertex(300, 0, 0);
    qelVertexObject* s = MakeVertex(300, 300, 0);
    qelRegionObject* u = MakeRegion(q, r, s);  // holds r -> q (its edge 1)
    // Selects the vertices in the given order by rising stamps and runs command 8. The old
    // selection is dropped first, and the messages are cleared just before the command, so each
    // check sees one attempt alone.
    auto choose = [&](std::vector<qelVertexObject*> order) {
        qelEditor::DeselectAll();
        uint32 stamp = 100;
        for (qelVertexObject* vertex : order) {
            vertex->Flags |= AF_EDITORSELECTED;
            vertex->m_selectStamp = stamp++;
        }
        messages.clear();
        qelEditor::RegionCommand(8);
    };

    // (300, 0), (0, 300), (0, 0) has a doubled area of +90000, which is the refused direction. The
    // order p, q, r further down gives -90000 and is taken.
    choose({r, q, p});  // counter-clockwise as seen from above
    EXPECT_EQ(messages, std::vector<std::string>{Said("Selected order of vertices must be in clockwise order")});
    choose({p, q});
    EXPECT_EQ(messages, std::vector<std::string>{Said("3 vertices must be selected")});
    choose({p, q, r, s});
    EXPECT_EQ(messages, std::vector<std::string>{Said("3 vertices must be selected")});
    ASSERT_EQ(Regions().size(), 1u) << "refusals make nothing";

    choose({p, q, r});
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(Regions().size(), 2u);
    qelRegionObject* made = Regions()[1];
    // The corners are stored in the reverse of the choosing order. That turns the clockwise choice
    // into the counter-clockwise region the saved level needs.
    EXPECT_TRUE(Is(made, r, q, p));
    EXPECT_GT(TwiceArea(*made), 0.0f);
    // Edge 1 of the new region joins its corners 1 and 0, q and r, the one side it has in common
    // with u. Its other two sides have no neighbour, so links 0 and 2 stay null.
    EXPECT_EQ(made->Link(1), u) << "slot (j + 1) mod 3 for u's edge r -> q";
    EXPECT_EQ(made->Link(0), nullptr);
    EXPECT_EQ(made->Link(2), nullptr);
    EXPECT_EQ(u->Link(1), nullptr) << "the neighbour's links stay";
    EXPECT_TRUE(Selected(made));
    for (qelVertexObject* vertex : {p, q, r}) EXPECT_FALSE(Selected(vertex));
    EXPECT_EQ(made->m_record.zFar, 1024.0f) << "the record keeps its defaults";
    ExpectSavedLevelIsAccepted(2);
}

TEST_P(EditorRegionGL, VerticesSelectedAtTheSameStampKeepListOrder) {
    qelVertexObject* p = MakeVertex(300, 0, 0);
    qelVertexObject* q = MakeVertex(0, 300, 0);
    qelVertexObject* r = MakeVertex(0, 0, 0);
    // No stamps are set, so the three are equal in choosing order. Stamps put the last chosen
    // first; on a tie the order of the object list decides, and p, q, r in that order is already
    // counter-clockwise.
    for (qelVertexObject* vertex : {p, q, r}) vertex->Flags |= AF_EDITORSELECTED;
    qelEditor::CreateRegionFromSelectedVertices();
    ASSERT_EQ(Regions().size(), 1u);
    EXPECT_TRUE(Is(Regions()[0], p, q, r));
}

// Adds one region with edge 2, its slanted side along x + y = 300, highlighted. A region grown
// there must lie on the far side of that line from v0.
class GrowRegion : public EditorRegionGL {
protected:
    void SetUp() override {
        EditorRegionGL::SetUp();
        v0 = MakeVertex(0, 0, 0);
        v1 = MakeVertex(300, 0, 0);
        v2 = MakeVertex(0, 300, 0);
        old = MakeRegion(v0, v1, v2);
        // These values differ from a fresh record, so a grown region that shows them must have
        // taken them from this one.
        old->m_record.flags2 = RSF2_CAVE;
        old->m_record.landColor[1] = 51;
        old->m_drawOrder = 3;
        old->Flags |= AF_EDITORSELECTED;
        old->m_highlightedEdge = 2;  // from v2 to v1
    }
    // Tries to grow a region to v and returns it, or null when the editor refuses. It highlights v
    // first, because growing without a highlighted vertex is refused whatever is passed in.
    qelRegionObject* Grow(qelVertexObject* v) {
        qelEditor::highlightedVertex = v;
        messages.clear();
        const size_t before = Regions().size();
        qelEditor::CreateRegionFromEdge(v);
        // Judged by the count, not by messages. When one was added it stands last in the list.
        return Regions().size() > before ? Regions().back() : nullptr;
    }

    qelVertexObject* v0 = nullptr;
    qelVertexObject* v1 = nullptr;
    qelVertexObject* v2 = nullptr;
    qelRegionObject* old = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Emulated, GrowRegion, testing::Values(false), gltest::ModeName);

TEST_P(GrowRegion, AVertexOnTheEdgeOrOnTheRegionsSideIsRefusedWithoutAHighlightNothingIsMade) {
    // 150 + 150 = 300 puts the vertex on the line of the edge, where the triangle would have no
    // area. At (50, 50) the sum is 100, so that one is on the same side as the region itself.
    EXPECT_EQ(Grow(MakeVertex(150, 150, 0)), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{Said("Vertex cannot be on the edge")});
    EXPECT_EQ(Grow(MakeVertex(50, 50, 0)), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{Said("Vertex must be behind the edge")});

    // (300, 300) is a place that would be accepted, so the two refusals that follow can come only
    // from the missing vertex highlight and the missing edge highlight.
    qelVertexObject* behind = MakeVertex(300, 300, 0);
    qelEditor::highlightedVertex.Release();
    messages.clear();
    // Called directly because Grow would set the highlight whose absence is being tested.
    qelEditor::CreateRegionFromEdge(behind);
    EXPECT_EQ(messages, std::vector<std::string>{Said("A vertex must be highlighted")});
    old->m_highlightedEdge = -1;
    EXPECT_EQ(Grow(behind), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{Said("A region edge must be highlighted")});
    EXPECT_EQ(Regions().size(), 1u);
}

TEST_P(GrowRegion, AVertexBehindTheEdgeGrowsALinkedRegionWithTheOldRecordAWallWhenSteeperThanSixtyDegrees) {
    // The new region leans over the edge x + y = 300 from (300, 300), a
    // horizontal run of 300 / sqrt 2; its unit normal's z is run / slant.
    const float run = 300.0f / std::sqrt(2.0f);
    // The run is about 212.1, so the limit of sixty degrees lies near a height of 367. The rows
    // are flat, just below and just above it: 360 gives a normal z of about 0.508 and no wall, 380
    // gives about 0.487 and a wall.
    for (const float height : {0.0f, 360.0f, 380.0f}) {
        SCOPED_TRACE(height);
        qelVertexObject* v = MakeVertex(300, 300, height);
        v->Flags |= AF_EDITORSELECTED;
        qelRegionObject* grown = Grow(v);
        ASSERT_NE(grown, nullptr);
        EXPECT_TRUE(messages.empty());
        // The shared side runs from v2 to v1 here and from v1 to v2 in the old region. Neighbours
        // go along a common side in opposite directions when both are counter-clockwise.
        EXPECT_TRUE(Is(grown, v, v2, v1));
        EXPECT_GT(TwiceArea(*grown), 0.0f);
        const bool steep = run / std::sqrt(run * run + height * height) <= 0.5f;
        EXPECT_EQ((grown->m_record.flags & RSF_WALL) != 0, steep);
        EXPECT_EQ(grown->m_record.flags2, uint16{RSF2_CAVE});
        EXPECT_EQ(grown->m_drawOrder, 3);
        // The record keeps colours as bytes and the object keeps them as fractions of 255, here 51
        // / 255 = 0.2.
        EXPECT_FLOAT_EQ(grown->m_landColor[1], 51.0f / 255.0f);
        EXPECT_TRUE(Selected(grown));
        EXPECT_FALSE(Selected(v));
        // In both regions the shared side lies between corners 2 and 1, so the link is number 2 on
        // each.
        EXPECT_EQ(grown->Link(2), old);
        EXPECT_EQ(old->Link(2), grown);
        ExpectSavedLevelIsAccepted(2);
        // Leaves the old region alone again, so that the next height starts from one region.
        grown->Remove();
    }
}

TEST_P(GrowRegion, InCreateModeAMiddleClickOnAVertexBehindTheNearestEdgeGrowsTheRegionThere) {
    m_viewport->m_modeFlags |= QEL_VIEWPORT_ORTHOGRAPHIC;
    m_viewport->m_view.m_origin = qelVec3(0, 0, QelViewport::ORIGIN_Z);
    QelViewportSetupView(m_viewport);
    // Cleared so that the create step has to find the nearest edge itself.
    old->m_highlightedEdge = -1;
    // Beside all three edges, nearest to edge 2 (212 units against 300).
    qelVertexObject* v = MakeVertex(300, 300, 0);
    qelVec3 screen;
    m_viewport->m_view.ProjectPoint(screen, v->vOrigin);
    const qelTkRect r = m_viewport->DisplayRect();
    m_driver->Mouse().SetPosition(r.x + static_cast<int32>(std::lround(screen.x)),
                                  r.y + static_cast<int32>(std::lround(screen.y)));
    qelEditor::RegionCommand(3);
    ASSERT_TRUE(qelEditor::bRegionCreateMode);
    // A step with the mouse resting over the vertex sets both highlights. The region comes only
    // once a click has been given and another step has run.
    m_editor.RegionCreateStep();
    EXPECT_EQ(old->m_highlightedEdge, 2);
    EXPECT_EQ(qelEditor::highlightedVertex.Get(), v);
    EXPECT_EQ(Regions().size(), 1u) << "nothing grows without a click";

    qelEditor::RegionMiddleClick();
    m_editor.RegionCreateStep();
    ASSERT_EQ(Regions().size(), 2u);
    EXPECT_TRUE(Is(Regions()[1], v, v2, v1));
    EXPECT_TRUE(messages.empty());
}

// Strictly inside the triangle, seen from above.
bool InsideRegion(const qelRegionObject& region, float x, float y) {
    const qelVec3 p(x, y, 0.0f);
    const qelVec3& a = region.Vertex(0)->vOrigin;
    const qelVec3& b = region.Vertex(1)->vOrigin;
    const qelVec3& c = region.Vertex(2)->vOrigin;
    // The point must lie to the left of all three sides, so a point on a side does not count. This
    // works for counter-clockwise regions only: a clockwise one would contain nothing, which is
    // why the caller checks the winding as well.
    return TwiceArea(a, b, p) > 0.0f && TwiceArea(b, c, p) > 0.0f && TwiceArea(c, a, p) > 0.0f;
}

// One outline and what triangulating it must give.
struct shapeRow_t {
    const char* what;
    std::vector<xy_t> points;
    // An outline of n corners gives n - 2 triangles: 4 for the six corners of the L, 10 for the
    // twelve of the comb. Corners on straight sides count too, so the rectangle with eight gives
    // 6.
    size_t regions;               // 0: refused
    std::vector<xy_t> notches;    // outside the outline, inside its hull
};

// The same outline drawn the other way round, to show that the drawing direction does not matter
// to the result.
std::vector<xy_t> Reversed(std::vector<xy_t> points) { return std::vector<xy_t>(points.rbegin(), points.rend()); }

const std::vector<xy_t> SQUARE = {{0, 0}, {0, 200}, {200, 200}, {200, 0}};
const std::vector<xy_t> ELL = {{0, 0}, {0, 300}, {100, 300}, {100, 100}, {300, 100}, {300, 0}};
// An arrow head whose notch D lies inside the triangle of its other three corners.
const std::vector<xy_t> DART = {{-1290, -655}, {-1075, 123}, {-860, -655}, {-1075, -440}};
const std::vector<xy_t> COMB = {{0, 0},     {500, 0},   {500, 300}, {400, 300}, {400, 100}, {300, 100},
                                {300, 300}, {200, 300}, {200, 100}, {100, 100}, {100, 300}, {0, 300}};
const std::vector<xy_t> SPIRAL = {{0, 0},     {500, 0},   {500, 500}, {0, 500},   {0, 200},   {300, 200},
                                  {300, 300}, {100, 300}, {100, 400}, {400, 400}, {400, 100}, {0, 100}};
const std::vector<xy_t> YOU = {{0, 0}, {300, 0}, {300, 300}, {200, 300}, {200, 100}, {100, 100}, {100, 300}, {0, 300}};
// Corners in the middle of straight sides.
const std::vector<xy_t> RECTANGLE_WITH_MIDPOINTS = {{0, 0},     {100, 0},   {200, 0}, {200, 100},
                                                    {200, 200}, {100, 200}, {0, 200}, {0, 100}};
// (0, 0), (150, 0) and (300, 0) lie in a row, and so do (0, 300), (0, 150) and (0, 0). A triangle
// of such three has no area and would fail the winding check, so the outline has to be cut some
// other way.
const std::vector<xy_t> ELL_WITH_MIDPOINTS = {{0, 0},     {150, 0},   {300, 0}, {300, 100},
                                              {100, 100}, {100, 300}, {0, 300}, {0, 150}};

// The last two rows must be refused. In the bow-tie, the side from (0, 0) to (200, 200) crosses
// the one from (200, 0) to (0, 200) at (100, 100). In the other, the corner (100, 0) touches the
// side from (0, 0) to (200, 0).
const shapeRow_t SHAPES[] = {
    {"square clockwise", SQUARE, 2, {}},
    {"square counter-clockwise", Reversed(SQUARE), 2, {}},
    {"L clockwise", ELL, 4, {{200, 200}}},
    {"L counter-clockwise", Reversed(ELL), 4, {{200, 200}}},
    {"dart", DART, 2, {{-1075, -600}, {-1075, -460}}},
    {"dart clockwise", Reversed(DART), 2, {{-1075, -600}}},
    {"comb", COMB, 10, {{150, 200}, {350, 200}}},
    {"spiral", SPIRAL, 10, {{200, 150}, {200, 350}, {350, 250}}},
    {"U", YOU, 6, {{150, 200}}},
    {"rectangle with corners on its sides", RECTANGLE_WITH_MIDPOINTS, 6, {}},
    {"L with corners on its sides", Reversed(ELL_WITH_MIDPOINTS), 6, {{200, 200}}},
    {"bow-tie", {{0, 0}, {200, 200}, {200, 0}, {0, 200}}, 0, {}},
    {"corner on another edge", {{0, 0}, {200, 0}, {200, 200}, {100, 0}, {0, 200}}, 0, {}},
};

// The regions' areas add up to the outline's and no region reaches into a
// notch; every vertex is kept, and the saved level is accepted.
TEST_P(EditorRegionGL, ShapesBecomeCounterClockwiseRegionsCoveringExactlyTheOutlineACrossingOneIsRefused) {
    for (const shapeRow_t& row : SHAPES) {
        SCOPED_TRACE(row.what);
        m_game->RemoveAllGameObjects();
        qelEditor::shapeVertices.Clear();
        messages.clear();
        std::vector<qelVertexObject*> vertices;
        for (const xy_t& p : row.points) {
            vertices.push_back(MakeVertex(p.x, p.y, 0));
            // The corners go straight into the list, without clicks, so that the triangulation is
            // tested apart from the drawing.
            qelEditor::shapeVertices.Push(vertices.back());
        }
        qelEditor::TriangulateShape();
        const std::vector<qelRegionObject*> regions = Regions();
        ASSERT_EQ(regions.size(), row.regions);
        if (!row.regions) {
            EXPECT_EQ(messages, std::vector<std::string>{Said("The shape's outline crosses itself: no region was made")});
            continue;
        }
        EXPECT_TRUE(messages.empty());
        double covered = 0.0;
        for (const qelRegionObject* region : regions) {
            EXPECT_GT(TwiceArea(*region), 0.0f);
            covered += TwiceArea(*region);
        }
        // The sign is dropped because the table holds outlines of both directions. The coordinates
        // are whole numbers and the products small enough for a float to hold exactly, so rounding
        // does not blur the comparison.
        EXPECT_DOUBLE_EQ(covered, std::fabs(TwicePolygonArea(row.points)));
        // Equal areas alone would not show a region that covers a notch while another part of the
        // outline is missed. These points catch that.
        for (const xy_t& notch : row.notches) {
            // Checks the table and not the editor: a notch point that was really inside the
            // outline would make the next check meaningless.
            ASSERT_FALSE(InsidePolygon(row.points, notch.x, notch.y)) << "the table's notch is outside";
            for (const qelRegionObject* region : regions) {
                EXPECT_FALSE(InsideRegion(*region, notch.x, notch.y)) << notch.x << " " << notch.y;
            }
        }
        for (const qelVertexObject* vertex : vertices) EXPECT_FALSE(vertex->IsStale()) << "every vertex is kept";
        ExpectSavedLevelIsAccepted(static_cast<uint32>(row.regions));
    }
}

TEST_P(EditorRegionGL, ClickingTheFirstShapePointClosesTheShapeWithFewerThanThreeNothingIsMade) {
    qelVertexObject* a = MakeVertex(0, 0, 0);
    qelVertexObject* b = MakeVertex(0, 200, 0);
    qelVertexObject* c = MakeVertex(200, 0, 0);
    // With a vertex highlighted, a middle click takes that vertex as the corner instead of
    // inserting one.
    auto click = [](qelVertexObject* vertex) {
        qelEditor::highlightedVertex = vertex;
        qelEditor::RegionMiddleClick();
    };
    qelEditor::RegionCommand(4);
    ASSERT_TRUE(qelEditor::bRegionShapeMode);
    click(a);
    click(b);
    // The outline has two corners when it is closed, too few for a region. The mode must still
    // end.
    click(a);
    EXPECT_FALSE(qelEditor::bRegionShapeMode) << "closing ends the mode";
    EXPECT_TRUE(Regions().empty());

    qelEditor::RegionCommand(4);
    EXPECT_EQ(qelEditor::shapeVertices.Count(), 0u) << "entering the mode empties the list";
    click(a);
    click(b);
    click(c);
    EXPECT_TRUE(qelEditor::bRegionShapeMode);
    // a, b, c run clockwise here, and the region made from them is still counter-clockwise.
    click(a);
    EXPECT_FALSE(qelEditor::bRegionShapeMode);
    ASSERT_EQ(Regions().size(), 1u);
    EXPECT_GT(TwiceArea(*Regions()[0]), 0.0f);
}

// A bow-tie drawn with the mouse: its first corner is a vertex plotted
// before (picked by its highlight), the others are inserted by the clicks.
// The refusal takes those away again and keeps the plotted one, in the
// level and in the saved file.
TEST_P(EditorRegionGL, ARefusedShapeLeavesTheLevelAsItWasKeepingOnlyTheVertexPlottedBefore) {
    LookFromTheTop();
    // A region apart, for a level the save takes.
    MakeRegion(MakeVertex(500, 0, 0), MakeVertex(600, 0, 0), MakeVertex(500, 100, 0));
    qelVertexObject* plotted = MakeVertex(0, 0, 0);
    // Taken before the shape mode starts, so that it holds the plotted vertex but none of the
    // corners the clicks will insert.
    const std::vector<qelGameObject*> before = LiveObjects();

    qelEditor::RegionCommand(4);
    ASSERT_TRUE(qelEditor::bRegionShapeMode);
    qelEditor::highlightedVertex = plotted;
    qelEditor::RegionMiddleClick();
    // Together with the plotted (0, 0) these make the bow-tie. The count is checked next because a
    // click that added nothing would leave an outline that might not cross itself.
    ClickCornersAt({{200, 200}, {200, 0}, {0, 200}});
    ASSERT_EQ(qelEditor::shapeVertices.Count(), 4u) << "every click added a corner";
    // Closing on the first corner is what triggers the triangulation and, here, the refusal.
    qelEditor::highlightedVertex = plotted;
    qelEditor::RegionMiddleClick();

    EXPECT_EQ(messages, std::vector<std::string>{Said("The shape's outline crosses itself: no region was made")});
    EXPECT_FALSE(qelEditor::bRegionShapeMode);
    EXPECT_EQ(LiveObjects(), before);
    const std::string path = m_baseDir.File("refused.map");
    qelStr error;
    ASSERT_TRUE(MapFile_Save(path.c_str(), &error)) << error.c_str();
    qelMapData map;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(path.c_str(), map, report)) << report.error.c_str();
    // Three corners of the region apart and the plotted vertex.
    EXPECT_EQ(map.points.Length(), 4u) << "no corner of the shape but the plotted one is saved";
}

// A shape left unfinished, by Escape, by another region mode or by the
// toolbar's mesh or actor mode button, takes away the corners its clicks
// inserted: the level saves as it did before it, and a middle click after
// it adds nothing.
TEST_P(EditorRegionGL, AShapeAbandonedWithEscapeAnotherModeOrAModeButtonLeavesTheSavedLevelByteIdentical) {
    LookFromTheTop();
    MakeRegion(MakeVertex(500, 0, 0), MakeVertex(600, 0, 0), MakeVertex(500, 100, 0));
    qelVertexObject* plotted = MakeVertex(0, 0, 0);
    const std::vector<qelGameObject*> before = LiveObjects();
    qelStr error;
    ASSERT_TRUE(MapFile_Save(m_baseDir.File("before.map").c_str(), &error)) << error.c_str();
    const std::string saved = m_baseDir.Read("before.map");

    struct Ending {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing and go through the
        // editor's static functions and the buttons.
        void (*end)();
        bool leavesRegionMode;  // a middle click then adds nothing
    };
    const Ending endings[] = {
        {"Escape", [] { qelEditor::KeyDown(QEL_TK_KEY_ESCAPE, 0); }, false},
        {"vertex plot mode", [] { qelEditor::RegionCommand(2); }, false},
        {"region create mode", [] { qelEditor::RegionCommand(3); }, false},
        {"the mesh mode button", [] { ClickButton("editor_tbmodemesh"); }, true},
        {"the actor mode button", [] { ClickButton("editor_tbmodeactor"); }, true},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        qelEditor::RegionCommand(4);
        qelEditor::highlightedVertex = plotted;
        qelEditor::RegionMiddleClick();
        ClickCornersAt({{200, 0}, {200, 200}});
        // Three corners were clicked, but the first is the plotted vertex, so only two objects are
        // new.
        ASSERT_EQ(LiveObjects().size(), before.size() + 2) << "the clicks inserted two corners";
        ending.end();
        EXPECT_FALSE(qelEditor::bRegionShapeMode);
        EXPECT_EQ(LiveObjects(), before);
        // Tried only after the mode buttons. The other endings stay in region mode, where a middle
        // click can have an effect of its own.
        if (ending.leavesRegionMode) {
            ClickCornersAt({{0, 200}});
            EXPECT_EQ(LiveObjects(), before) << "a middle click in the other mode";
        }
        ASSERT_TRUE(MapFile_Save(m_baseDir.File("after.map").c_str(), &error)) << error.c_str();
        // Compared inside EXPECT_TRUE so that a failure does not print two whole level files.
        EXPECT_TRUE(m_baseDir.Read("after.map") == saved) << "the saved level is byte for byte as before";
        qelEditor::DeselectAll();
        // The next round needs region mode again, since RegionCommand does nothing outside it. The
        // ASSERT stops the test if the button did not bring it back.
        ClickButton("editor_tbmoderegion");
        ASSERT_EQ(qelEditor::editMode, EDITMODE_REGION);
    }
}

// A shape begun in one level and another level opened (as the open
// dialog's choice does): the shape is gone with the old level, so the middle
// clicks in the new one add no corners and its save is the file opened.
TEST_P(EditorRegionGL, OpeningALevelAbandonsTheShapeBeingDrawnAndItsSaveIsTheFileOpened) {
    LookFromTheTop();
    // The demo once saved by the editor: saving that again keeps its bytes.
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    const std::string opened = m_baseDir.File("opened.map");
    ASSERT_TRUE(MapFile_Save(opened.c_str()));
    qelEditor::editMode = EDITMODE_REGION;
    // A vertex that is in the old level but not in the file. If it survived the opening, the bytes
    // compared at the end would differ.
    MakeVertex(500, 0, 0);
    qelEditor::RegionCommand(4);
    ClickCornersAt({{200, 0}, {200, 200}});
    ASSERT_TRUE(qelEditor::bRegionShapeMode);
    ASSERT_EQ(qelEditor::shapeVertices.Count(), 2u);
    m_editor.FileChosen(EFA_OPEN, opened.c_str());
    // Makes sure the level was really opened, or the checks that follow would say nothing about a
    // change of level.
    ASSERT_STREQ(qelEditor::mapPath.c_str(), opened.c_str());
    EXPECT_FALSE(qelEditor::bRegionShapeMode);
    LookFromTheTop();
    ClickCornersAt({{0, 200}, {300, 300}, {0, 300}});
    // If the shape mode had outlived the old level, these three clicks would have been added as
    // corners.
    EXPECT_EQ(qelEditor::shapeVertices.Count(), 0u);
    qelStr error;
    ASSERT_TRUE(MapFile_Save(m_baseDir.File("resaved.map").c_str(), &error)) << error.c_str();
    EXPECT_TRUE(m_baseDir.Read("resaved.map") == ReadWholeFile(opened)) << "the opened level, byte for byte";
}

// Delete over a corner of the shape being drawn takes it out of the outline
// (and out of the level when the shape's click inserted it); a selected
// corner deleted leaves the outline too. What is left closes as drawn.
TEST_P(EditorRegionGL, DeleteOverAShapeCornerTakesItOutOfTheOutlineAndTheVertexItsClickInserted) {
    LookFromTheTop();
    qelVertexObject* plotted = MakeVertex(0, 0, 0);
    qelEditor::RegionCommand(4);
    qelEditor::highlightedVertex = plotted;
    qelEditor::RegionMiddleClick();
    // With the plotted vertex as corner 0, these become corners 1 to 4. Corner 1, at (300, 0),
    // plays the misplaced one.
    ClickCornersAt({{300, 0}, {200, 0}, {200, 200}, {100, 300}});
    ASSERT_EQ(qelEditor::shapeVertices.Count(), 5u);
    qelVertexObject* wrong = qelEditor::shapeVertices[1];
    // Pointers are taken before anything is deleted, because each removal moves the later corners
    // down in the list.
    const std::vector<qelVertexObject*> kept = {qelEditor::shapeVertices[2], qelEditor::shapeVertices[3]};
    qelVertexObject* selected = qelEditor::shapeVertices[4];

    qelEditor::highlightedVertex = wrong;
    qelEditor::KeyDown(QEL_TK_KEY_DELETE, 0);
    EXPECT_TRUE(wrong->IsStale()) << "the corner its click inserted";
    qelEditor::highlightedVertex = plotted;
    qelEditor::KeyDown(QEL_TK_KEY_DELETE, 0);
    EXPECT_FALSE(plotted->IsStale()) << "a vertex plotted before stays in the level";
    selected->Flags |= AF_EDITORSELECTED;
    // Without a highlight the Delete key works on the selection, the second way a corner can leave
    // the outline.
    qelEditor::highlightedVertex.Release();
    qelEditor::KeyDown(QEL_TK_KEY_DELETE, 0);
    EXPECT_TRUE(selected->IsStale());
    // Checks the order as well as the members, since the order of the corners is the outline.
    EXPECT_EQ(std::vector<qelVertexObject*>(qelEditor::shapeVertices.Begin(), qelEditor::shapeVertices.End()), kept);
    EXPECT_TRUE(qelEditor::bRegionShapeMode);

    // Back to the plotted vertex, then closed on the first corner.
    qelEditor::highlightedVertex = plotted;
    // The plotted vertex has left the outline, so this click adds it again at the end and does not
    // close the shape. The outline is now (200, 0), (200, 200), (0, 0).
    qelEditor::RegionMiddleClick();
    qelEditor::highlightedVertex = qelEditor::shapeVertices[0];
    qelEditor::RegionMiddleClick();
    EXPECT_FALSE(qelEditor::bRegionShapeMode);
    ASSERT_EQ(Regions().size(), 1u);
    EXPECT_GT(TwiceArea(*Regions()[0]), 0.0f);
    ExpectSavedLevelIsAccepted(1);
}

TEST_P(EditorRegionGL, FloodFillCrossesLinksOnlyToRegionsWhoseFirstEighteenRecordBytesMatch) {
    // The regions stand 100 units apart and share no corners, so the links set by hand below are
    // the only way from one to another.
    auto region = [](float x) {
        return MakeRegion(MakeVertex(x, 0, 0), MakeVertex(x + 100, 0, 0), MakeVertex(x, 100, 0));
    };
    qelRegionObject* start = region(0);
    qelRegionObject* farWater = region(200);  // differs at byte 20
    qelRegionObject* colour = region(400);    // differs at byte 8
    qelRegionObject* beyond = region(600);    // like start, reached only through colour
    qelRegionObject* twin = region(800);      // like start, linked from farWater
    // Gives all five the same flag, so that the last check can see both a visit mark left behind
    // and a real flag lost.
    for (qelRegionObject* r : {start, farWater, colour, beyond, twin}) r->m_record.flags = RSF_WATER;
    // Bytes count from 0, so the compared part ends at byte 17. The difference at byte 20 goes
    // unnoticed, while the colour at byte 8 stops the fill.
    farWater->m_record.zFarWater = 4096.0f;
    colour->m_record.landColor[0] = 1;
    // The fill goes from start to farWater and on to twin. At colour it stops, and beyond stays
    // out although its own record would match.
    start->m_links[2] = farWater;
    farWater->m_links[0] = colour;
    farWater->m_links[1] = twin;
    colour->m_links[0] = beyond;

    qelEditor::RegionCommand(7);
    EXPECT_EQ(messages, std::vector<std::string>{Said("A region must be selected")});

    start->Flags |= AF_EDITORSELECTED;
    qelEditor::RegionCommand(7);
    EXPECT_TRUE(Selected(farWater));
    EXPECT_TRUE(Selected(twin));
    EXPECT_FALSE(Selected(colour));
    EXPECT_FALSE(Selected(beyond));
    for (qelRegionObject* r : Regions()) EXPECT_EQ(r->m_record.flags, uint32{RSF_WATER}) << "no visit mark left";
}

TEST_P(EditorRegionGL, ModesAreExclusiveCommandsDoNothingOutsideRegionModeOrWhileRegionsAreHidden) {
    // Refused at this point; the same command is accepted further down, once the region made below
    // is in the level.
    qelEditor::RegionCommand(3);
    EXPECT_EQ(messages, std::vector<std::string>{Said("A region must be selected")});
    EXPECT_FALSE(qelEditor::bRegionCreateMode);
    MakeRegion(MakeVertex(0, 0, 0), MakeVertex(100, 0, 0), MakeVertex(0, 100, 0));
    qelEditor::RegionCommand(2);
    EXPECT_TRUE(qelEditor::bVertexPlotMode);
    // Entering one mode has to switch off the one before, so each step checks the new flag and the
    // old one.
    qelEditor::RegionCommand(3);
    EXPECT_TRUE(qelEditor::bRegionCreateMode);
    EXPECT_FALSE(qelEditor::bVertexPlotMode);
    qelEditor::RegionCommand(4);
    EXPECT_TRUE(qelEditor::bRegionShapeMode);
    EXPECT_FALSE(qelEditor::bRegionCreateMode);
    qelEditor::DeselectAll();
    EXPECT_FALSE(qelEditor::bRegionShapeMode);

    const size_t objects = Regions().size();
    // Commands 2 and 0 are tried twice, first in the wrong edit mode and then in region mode with
    // regions hidden, so each condition is shown to block them by itself.
    qelEditor::editMode = EDITMODE_MESH;
    qelEditor::RegionCommand(2);
    qelEditor::RegionCommand(0);
    qelEditor::editMode = EDITMODE_REGION;
    m_editor.m_flags |= EDF_HIDEREGIONS;
    qelEditor::RegionCommand(2);
    qelEditor::RegionCommand(0);
    EXPECT_FALSE(qelEditor::bVertexPlotMode);
    EXPECT_EQ(Regions().size(), objects);
    // Stale vertices are counted as well, so one that was inserted and removed at once would still
    // show while it is in the list. The three expected are the corners of the one region.
    int32 vertices = 0;
    for (qelGameObject* o = qelGameObject::First(); o; o = o->Next()) {
        vertices += o->IsKindOf(qelVertexObject::s_runtimeClass);
    }
    EXPECT_EQ(vertices, 3) << "no vertex was inserted";
}

TEST_P(EditorRegionGL, SelectingVerticesOfSelectedRegionsMarksTheirCornersOnly) {
    qelVertexObject* a = MakeVertex(0, 0, 0);
    qelVertexObject* b = MakeVertex(100, 0, 0);
    qelVertexObject* c = MakeVertex(0, 100, 0);
    qelVertexObject* d = MakeVertex(100, 100, 0);
    MakeRegion(a, b, c)->Flags |= AF_EDITORSELECTED;
    // b and c belong to both regions and are marked through the selected one. d belongs to the
    // unselected region alone.
    MakeRegion(b, d, c);
    qelEditor::RegionCommand(6);
    for (qelVertexObject* v : {a, b, c}) EXPECT_TRUE(Selected(v));
    EXPECT_FALSE(Selected(d));
}

TEST_P(EditorRegionGL, RegionPropertiesBindEveryLabelToAllSelectedRegionsAndCancelRestoresThem) {
    std::vector<qelRegionObject*> regions;
    for (int32 i = 0; i < 3; i++) {
        qelRegionObject* r = MakeRegion(MakeVertex(i * 200.0f, 0, 0), MakeVertex(i * 200.0f + 100, 0, 0),
                                        MakeVertex(i * 200.0f, 100, 0));
        r->m_record.flags = RSF_LAVA;
        r->m_record.flags3 = RSF3_SECRET;
        // A different number in each region, so that Cancel has to bring back each region's own
        // value and not one value for all.
        r->m_record.args[0] = static_cast<int16>(i + 1);
        r->m_record.landColor[0] = 255;
        r->m_record.waterColor[2] = 51;
        r->Flags |= AF_EDITORSELECTED;
        regions.push_back(r);
    }
    qelRegionObject* unselected = MakeRegion(MakeVertex(0, 500, 0), MakeVertex(100, 500, 0), MakeVertex(0, 600, 0));

    qelEditor::KeyDown(QEL_TK_KEY_F1 + 3, 0);
    qelTkWindow* window = m_driver->LastWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCaption(), "Region Properties");
    EXPECT_EQ(window->DisplayRect().w, 640);
    EXPECT_EQ(window->DisplayRect().h, 640);
    int32 collapseBoxes = 0;
    window->WalkWidgets([&](qelTkWidget& widget) {
        // Adds 1 for a widget of that class and 0 for another. Returning true lets the walk go on.
        collapseBoxes += dynamic_cast<QelCollapseBox*>(&widget) != nullptr;
        return true;
    });
    EXPECT_EQ(collapseBoxes, 10);

    qelEditorPropertyControllerMap& pages = qelEditorPropertyControllerMap::regionProperties;
    const struct {
        const char* page;
        uint32 rows;
    } counts[] = {{"nbFog", 7}, {"nbFlags", 51}, {"nbProps", 8}, {"nbMisc", 13}, {"nbSound", 2}, {"jpBox", 3}};
    for (const auto& count : counts) {
        const qelEditorPropertyController* page = pages.Get(count.page);
        EXPECT_EQ(page->Fields().Count(), count.rows) << count.page;
        // Three targets on every row: the selected regions are bound and the fourth is not.
        page->Fields().ForEach([&](const auto& node) { EXPECT_EQ(node.value->TargetCount(), 3u) << count.page; });
    }
    EXPECT_EQ(pages.PageCount(), 6u);
    // Rows on the same page can be of different kinds, so the kind is checked row by row.
    EXPECT_EQ(pages.Get("nbFlags")->Find("Wall")->Kind(), EPT_INT);
    EXPECT_EQ(pages.Get("nbFlags")->Find("One-Way Bridge")->Kind(), EPT_SHORT);
    EXPECT_FLOAT_EQ(regions[2]->m_waterColor.z, 0.2f) << "the colours are refreshed from the record";

    // Edits reach every selected region's own fields.
    auto* arg = qelUIControlMap::FindTyped<ag_textbox, qelTkTextbox>(pages.Get("nbProps")->Find("Arg 1")->m_controls,
                                                                     "textbox");
    ASSERT_NE(arg, nullptr);
    arg->SetText("-9");
    // SetText stands in for typing and the event is posted by hand. The new number is looked for
    // in the records only after it.
    arg->Events().Post(arg, "textbox-postchg");
    for (qelRegionObject* r : regions) {
        EXPECT_EQ(r->m_record.args[0], -9);
        // Changes these fields directly, past the window, so that Cancel must restore whole
        // records and not merely undo the edits made in its rows.
        r->m_record.flags = RSF_WALL;
        r->m_record.flags3 = 0;
        r->m_landColor = qelVec3(0, 0, 0);
        r->m_waterColor = qelVec3(1, 1, 1);
    }
    EXPECT_EQ(unselected->m_record.args[0], 0);

    Push(window, "Cancel");
    // Runs the queued events so that the press on Cancel has been dealt with before the records
    // are checked.
    qelTkProcessQueues();
    for (int32 i = 0; i < 3; i++) {
        const qelRegionObject* r = regions[static_cast<size_t>(i)];
        EXPECT_EQ(r->m_record.flags, uint32{RSF_LAVA}) << i;
        EXPECT_EQ(r->m_record.flags3, uint16{RSF3_SECRET}) << i;
        EXPECT_EQ(r->m_record.args[0], i + 1) << i;
        // The colours come back as fractions of the record's bytes: 255 gives 1, 51 gives 0.2, and
        // the untouched 0 replaces the 1 put there above.
        EXPECT_EQ(r->m_landColor.x, 1.0f) << i;
        EXPECT_FLOAT_EQ(r->m_waterColor.z, 0.2f) << i;
        EXPECT_EQ(r->m_waterColor.x, 0.0f) << i;
    }
}

TEST_P(EditorRegionGL, SkyLayerPropertiesShowTenUnboundRowsAndTwoButtons) {
    qelEditor::OpenSkyLayerProperties();
    qelTkWindow* window = m_driver->LastWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCaption(), "Sky Layer Properties");
    EXPECT_EQ(window->DisplayRect().w, 640);
    EXPECT_EQ(window->DisplayRect().h, 480);
    std::vector<std::string> labels;
    int32 textboxes = 0;
    std::vector<std::string> buttons;
    window->WalkWidgets([&](qelTkWidget& widget) {
        if (auto* label = dynamic_cast<qelTkLabel*>(&widget)) labels.push_back(label->GetText());
        // Counts only empty boxes, so the ten expected below also show that no row displays a
        // value.
        if (auto* box = dynamic_cast<qelTkTextbox*>(&widget)) textboxes += std::strlen(box->GetText()) == 0;
        if (auto* button = dynamic_cast<qelTkButton*>(&widget)) buttons.push_back(button->GetText());
        return true;
    });
    // The walk meets the labels in the order of the rows, so this checks their order too.
    EXPECT_EQ(labels, (std::vector<std::string>{"Speed Scalar", "Tile", "Anim Speed", "Height Offset",
                                                "Fade-Through Distance", "Camera Track", "Fade In Time",
                                                "Fade Out Time", "Opacity", "Flags"}));
    EXPECT_EQ(textboxes, 10);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Ok", "Cancel"}));
    window->Close();
}

TEST_P(EditorRegionGL, TheProgramTestClicksWhereTheRegionModeButtonAndTheContextMenusEntriesAre) {
    using namespace editorplaces;
    // The constants in editorplaces are fixed screen places. This test measures the real layout
    // against them, so a moved button or menu entry shows up here.
    const qelTkRect button = m_editor.FindButton("editor_tbmoderegion")->DisplayRect();
    EXPECT_EQ(std::vector<int>({button.x + button.w / 2, button.y + button.h / 2}),
              std::vector<int>({REGION_MODE_BUTTON_X, REGION_MODE_BUTTON_Y}));
    const qelTkRect view = m_viewport->DisplayRect();
    for (int x : {MENU_AT_X, PLOT_X, PLOT_X + 150}) {
        // All nine pairings must fall strictly inside the viewport, because a click on its border
        // or beyond would not reach the level view.
        for (int y : {MENU_AT_Y, PLOT_Y, PLOT_Y + 150}) {
            EXPECT_TRUE(x > view.x && x < view.x + view.w && y > view.y && y < view.y + view.h) << x << " " << y;
        }
    }

    m_driver->Mouse().SetPosition(MENU_AT_X, MENU_AT_Y);
    qelTkPopupMenu* popup = qelEditor::OpenContextMenu(m_viewport);
    ASSERT_NE(popup, nullptr);
    qelTkWindow* menu = m_driver->LastWindow();
    ASSERT_NE(menu, nullptr);
    // Updated before the rows are measured below, since their places come from the menu's layout.
    menu->Update();
    qelTkMenuView* rows = nullptr;
    menu->WalkWidgets([&](qelTkWidget& widget) {
        // Keeps the first menu view that the walk meets.
        if (!rows) rows = dynamic_cast<qelTkMenuView*>(&widget);
        return true;
    });
    ASSERT_NE(rows, nullptr);
    const qelTkRect r = rows->DisplayRect();
    // Gives the middle of an entry as an offset from the point where the menu was opened. The
    // entry with index 2 has two whole rows and half of its own above it, below the top padding.
    auto centreOf = [&](const char* text) {
        for (int32 i = 0; i < popup->Root()->Count(); i++) {
            if (std::strcmp(popup->Root()->At(i)->text, text) == 0) {
                return std::vector<int>({r.x + r.w / 2 - MENU_AT_X,
                                         r.y + qelTkMenuView::TOP_PADDING + i * rows->RowHeight() +
                                             rows->RowHeight() / 2 - MENU_AT_Y});
            }
        }
        // An entry that is not found gives an empty list, which fails the comparison with the two
        // expected numbers.
        return std::vector<int>();
    };
    EXPECT_EQ(centreOf("Vertex plot mode"), std::vector<int>({VERTEX_PLOT_ENTRY_DX, VERTEX_PLOT_ENTRY_DY}));
    EXPECT_EQ(centreOf("Create region from selected vertices"),
              std::vector<int>({FROM_VERTICES_ENTRY_DX, FROM_VERTICES_ENTRY_DY}));
    popup->Close();
}

}  // namespace editorRegionTest
