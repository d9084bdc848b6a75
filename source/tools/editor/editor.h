#pragma once
// The level editor as a loop state of the game object (loop id 7), and the
// state every part of the editor shares: the running editor, its switches,
// the edit mode and region modes, the vertex under the mouse, the path of
// the map last loaded and the level's lightmapped geometry. Its interface
// and tools come with the editor loop; until then the loop only keeps this
// state.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"
#include "rhi/rhiResources.h"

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

class qelEditor : public qelGameLoop {
public:
    // The level's lightmapped geometry, one record per lookup of the map.
    struct lightmapLookup_t {
        int32 page = 0;
        qelRefCountPtr<qelRHIBuffer> vertexBuffer;
        qelRefCountPtr<qelRHIBuffer> indexBuffer;
    };

    static constexpr float DEFAULT_VIEW_DISTANCE = 4096.0f;

    qelEditor();
    ~qelEditor() override;
    qelEditor(const qelEditor&) = delete;
    qelEditor& operator=(const qelEditor&) = delete;

    void Start() override;
    void Stop() override;

    // The main viewport when the interface has one, else null.
    QelViewport* MainViewport() const;

    // The running editor: set first thing in Start, null after Stop.
    static qelEditor* cLocal;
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
    uint32 m_flags = 0;  // editorFlags_t
    qelArray<lightmapLookup_t> m_lightmapLookups;
};
