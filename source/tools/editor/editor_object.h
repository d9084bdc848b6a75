#pragma once
// The level as the editor keeps it: every element is an actor of the game's
// object list, so it ticks, draws and is picked like any other. A static-mesh
// placement is a qelStaticMeshObject, a collision point a qelVertexObject, a
// collision region a qelRegionObject and a placed actor a qelActorObject.
// They share qelEditorObject, which adds a pick test and an in-view test.
//
// The objects read the running editor's switches (qelEditor::cLocal): a
// hidden kind neither draws nor is in view. Actor flag 0x80 marks a
// selected object, 0x2 a hidden one.

#include "game/actors/actor.h"
#include "game/levelData/mapBuild.h"
#include "game/levelData/mapRecords.h"
#include "math/bounds.h"
#include "system/system.h"

class qelRenderView;
class qelStaticMeshComponent;
class qelVertexObject;

class qelEditorObject : public qelActor {
    QEL_DECLARE_CLASS(qelEditorObject)
public:
    // Whether the object is hit, given a view, a segment in world space
    // (ray mode) or a point in window pixels (screen mode). The fraction it
    // reports through `fraction` lets the caller keep the nearest hit.
    virtual bool PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end, float& fraction,
                          bool screenMode, const qelVec3& screenPoint);
    // Whether the view can see the object.
    virtual bool IsInView(const qelRenderView& view);

    // Set and read by region editing.
    uint8 m_mark = 0;

protected:
    // The running editor's switch is on (false without an editor).
    static bool EditorFlag(uint32 flag);
    // The checks every overlay starts with: neither removed nor hidden, its
    // kind not hidden (hideFlag) and in view.
    bool ShouldDraw(const qelRenderView* view, uint32 hideFlag);
    // The default program with the view's matrices.
    static void BeginOverlay(const qelRenderView& view);
    // Screen mode over a box: the point inside the projected corners' x and
    // y ranges; the fraction is the far corner's depth over the far clip.
    static bool PickProjectedBox(const qelRenderView& view, const qelBBox& box, const qelVec3& point,
                                 float& fraction);
};

class qelStaticMeshObject : public qelEditorObject {
    QEL_DECLARE_CLASS(qelStaticMeshObject)
public:
    qelStaticMeshObject();

    // Pushes the placement's values into the components, then ticks as an actor.
    void Tick() override;
    void Draw(void* drawContext) override;
    bool PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end, float& fraction,
                  bool screenMode, const qelVec3& screenPoint) override;

    qelStaticMeshComponent* StaticMeshComponent() const;
    // Gives the component the matrix and bounds of the placement where the
    // object now stands.
    void PlaceMesh();

    // The placement as loaded (its origin, scale and angles are the actor's
    // own once loaded); an inserted mesh keeps the empty box as its bounds.
    mapStaticMesh_t m_placement;
};

class qelVertexObject : public qelEditorObject {
    QEL_DECLARE_CLASS(qelVertexObject)
public:
    // Half the side of the box a vertex is picked by, and of the one drawn:
    // the same, so that a click on what shows always hits.
    static constexpr float PICK_HALF_SIZE = 6.0f;
    static constexpr float DRAW_HALF_SIZE = PICK_HALF_SIZE;
    static constexpr float VIEW_RADIUS = 81.92f;

    void Draw(void* drawContext) override;
    bool PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end, float& fraction,
                  bool screenMode, const qelVec3& screenPoint) override;
    bool IsInView(const qelRenderView& view) override;

    // The point as loaded; the live position is the actor's origin.
    mapPoint_t m_point{};
    uint32 m_selectStamp = 0;
    // Inserted by the shape being drawn: a refused shape takes it away again.
    bool m_newInShape = false;
};

// An edge as a 2D line: start, end, delta, normal (delta y, -delta x) and
// the unit normal.
struct editorEdgeLine_t {
    float start[2];
    float end[2];
    float delta[2];
    float normal[2];
    float unitNormal[2];
};

// The line from one point to another, seen from above.
editorEdgeLine_t EditorEdgeLine_Between(const qelVec3& from, const qelVec3& to);

class qelRegionObject : public qelEditorObject {
    QEL_DECLARE_CLASS(qelRegionObject)
public:
    static constexpr float DEFAULT_Z_FAR = 1024.0f;
    static constexpr float DEFAULT_Z_NEAR = 512.0f;
    // A jump path's time unit per "Jump Pad Time" and its step.
    static constexpr float JUMP_TICKS_PER_UNIT = 15.0f;
    static constexpr float JUMP_STEP = 0.25f;

    qelRegionObject();

    // Drops neighbours that were removed, writes the editable colours back
    // into the record and stands at the centre of its vertices.
    void Tick() override;
    void Remove() override;
    void Draw(void* drawContext) override;
    bool PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end, float& fraction,
                  bool screenMode, const qelVec3& screenPoint) override;
    bool IsInView(const qelRenderView& view) override;

    qelVertexObject* Vertex(int32 index) const;
    qelRegionObject* Link(int32 index) const;
    // False when a vertex is missing.
    bool HasVertices() const;
    // The floor (or ceiling) corners of the three vertices.
    void Corners(qelVec3 (&out)[3], bool ceiling = false) const;
    // The mean of the vertex origins; zero when removed or lacking a vertex.
    qelVec3 Centre() const;
    // Edge 0 runs from vertex 0 to vertex 2, edge 1 from 1 to 0, edge 2 from 2 to 1.
    editorEdgeLine_t EdgeLine(int32 edge) const;
    // The edge nearest the window point among those it lies beside, when
    // nearer than `distance` (which it then holds); its index in `edge`.
    bool PickEdge(const qelRenderView& view, const qelVec3& screenPoint, float& distance, int32& edge) const;
    // The overlay colour: the first row of the colour table that matches.
    qelColor4b Colour() const;

    qelRef m_vertices[3];
    qelRef m_links[3];
    uint16 m_drawOrder = 0;
    qelBBox m_bounds;
    mapRegionSet_t m_record{};
    const mapRegionSet_t* m_setSource = nullptr;  // only while saving
    qelVec3 m_landColor;                            // 0..1
    qelVec3 m_waterColor;
    int32 m_highlightedEdge = -1;

private:
    void DrawTriangles(const qelColor4b& colour);
    void DrawJumpPath();
    void DrawHighlightedEdge();
};

class qelActorObject : public qelEditorObject {
    QEL_DECLARE_CLASS(qelActorObject)
public:
    // Present on all four difficulties.
    static constexpr int32 DEFAULT_FLAGS = AF_MAPFLAG1 | AF_MAPFLAG2 | AF_MAPFLAG4 | AF_MAPFLAG8;
    // The side of the cube an actor without a mesh is picked by grows with
    // its scale: (0.75 + 0.25 x |scale|) x 10.24 each way.
    static constexpr float PICK_UNIT = 10.24f;

    qelActorObject();

    void Draw(void* drawContext) override;
    bool PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end, float& fraction,
                  bool screenMode, const qelVec3& screenPoint) override;
    bool IsInView(const qelRenderView& view) override;

    // The box it is picked by.
    qelBBox PickBox() const;

    // What a save writes of the components (editor_mapFile.cpp): the blocks
    // the map gave the actor and every value the actor held when the editor
    // made it, so that a save writes the map's own keys and the author's
    // changes, never the definition's values, defaults or components the
    // editor added for itself.
    struct componentRecord_t {
        const qelRuntimeClass* record = nullptr;
        bool listed = false;         // the map gave a block of this class
        bool listedWithProperties = false;
        qelArray<qelStr> listedProperties;  // that block's keys and values in turn
        qelArray<qelStr> madeWith;          // every key and value when made
    };
    qelArray<componentRecord_t> m_componentRecords;
    bool m_recorded = false;
    bool m_hadComponentList = false;
};

// The region objects' floor triangles in object-list order, as the world
// and event-link components ask for them while the editor runs.
void Editor_RegionTriangles(qelArray<mapTriangle_t>& out);

// Every editor object is made through its class record (loading, inserting
// and duplicating alike); a record that makes nothing is fatal.
template <typename T>
T* EditorObject_Construct() {
    qelObject* object = T::s_runtimeClass.m_pfnCreate ? T::s_runtimeClass.m_pfnCreate() : nullptr;
    if (!object) {
        g_pSystem->Error("qelObject::ConstructObject: could not construct object (\"%s\")\n",
                         T::s_runtimeClass.m_pName);
    }
    return static_cast<T*>(object);
}
