// The "Region Properties" window: every field of the selected regions'
// records in ten collapse boxes inside one scroll box, each label one row
// bound to every selected region, so an edit applies to all of them; and the
// "Sky Layer Properties" window, whose fields are not bound to anything yet
// and whose buttons and Escape close it.

#include "game/levelData/mapRecords.h"
#include "game/levelData/regionFlags.h"
#include "tools/editor/editor.h"
#include "tools/editor/editorActorProperties.h"
#include "tools/editor/editorProperties.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetCollapseBox.h"
#include "ui/uiWidgetScrollBox.h"

namespace {

constexpr uint32 WINDOW_FLAGS = QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE |
                                QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE;
constexpr int32 REGION_WINDOW_WIDTH = 640;
constexpr int32 REGION_WINDOW_HEIGHT = 640;
constexpr int32 SKY_WINDOW_WIDTH = 640;
constexpr int32 SKY_WINDOW_HEIGHT = 480;
constexpr const char* REGION_CAPTION = "Region Properties";
constexpr const char* SKY_CAPTION = "Sky Layer Properties";
constexpr int32 ALIGN_RIGHT = 2;

// The order is that of the boxes down the window. The values index both BOX_TITLES and the boxes
// array, so BOX_COUNT has to stay last.
enum regionBox_t : int32 {
    BOX_FOG,
    BOX_COLLISION,
    BOX_BEHAVIOR,
    BOX_PLAYER,
    BOX_RENDERING,
    BOX_SURFACE,
    BOX_GENERAL,
    BOX_SPECIAL,
    BOX_SOUNDS,
    BOX_JUMPPAD,
    BOX_COUNT,
};

// Titles stand in the order of regionBox_t. A box added there without a title here would get a
// null one, as the array's size comes from BOX_COUNT.
constexpr const char* BOX_TITLES[BOX_COUNT] = {"Fog Settings", "Collision", "Behavior", "Player Interaction",
                                               "Rendering",    "Surface",   "General",  "Special",
                                               "Sounds",       "JumpPad"};

// Names the record member a flag lives in: WORD_FLAGS is the 32-bit flags, WORD_1 the 16-bit
// flags2 and WORD_2 the 16-bit flags3.
enum flagWord_t : int32 { WORD_FLAGS, WORD_1, WORD_2 };

// Storage and display are independent: "Quick Warp" is a bit of flags3 but is shown under
// Behavior, next to bits of flags.
struct regionFlagRow_t {
    const char* label;
    flagWord_t word;
    // For WORD_1 and WORD_2 the bit must lie in the low 16 bits, or it would neither show as set
    // nor change anything.
    uint32 bit;
    regionBox_t box;
};

// Within a box the rows appear in table order, so moving a line here moves its checkbox. The word
// and the bit must belong together, since nothing checks an RSF2 bit against WORD_1.
constexpr regionFlagRow_t REGION_FLAG_ROWS[] = {
    {"Water", WORD_FLAGS, RSF_WATER, BOX_BEHAVIOR},
    {"Block", WORD_FLAGS, RSF_BLOCK, BOX_BEHAVIOR},
    {"Door (Opened)", WORD_FLAGS, RSF_DOOROPENED, BOX_BEHAVIOR},
    {"Wall", WORD_FLAGS, RSF_WALL, BOX_COLLISION},
    {"Climb", WORD_FLAGS, RSF_CLIMB, BOX_BEHAVIOR},
    {"Bridge", WORD_FLAGS, RSF_BRIDGE, BOX_COLLISION},
    {"Ceiling", WORD_FLAGS, RSF_CEILING, BOX_COLLISION},
    {"Crawl", WORD_FLAGS, RSF_CRAWL, BOX_BEHAVIOR},
    {"Enter Crawl", WORD_FLAGS, RSF_ENTERCRAWL, BOX_BEHAVIOR},
    {"Hidden", WORD_FLAGS, RSF_HIDDEN, BOX_BEHAVIOR},
    {"Leap Of Faith", WORD_FLAGS, RSF_LEAPOFFAITH, BOX_PLAYER},
    {"Slope Test", WORD_FLAGS, RSF_SLOPETEST, BOX_COLLISION},
    {"Restricted", WORD_FLAGS, RSF_RESTRICTED, BOX_COLLISION},
    {"Death Pit", WORD_FLAGS, RSF_DEATHPIT, BOX_SURFACE},
    {"Tremor", WORD_FLAGS, RSF_TREMOR, BOX_PLAYER},
    {"Whispers", WORD_FLAGS, RSF_WHISPERS, BOX_PLAYER},
    {"Teleport", WORD_FLAGS, RSF_TELEPORT, BOX_BEHAVIOR},
    {"Damage", WORD_FLAGS, RSF_DAMAGE, BOX_SURFACE},
    {"Draw Sky", WORD_FLAGS, RSF_DRAWSKY, BOX_RENDERING},
    {"Teleport Air", WORD_FLAGS, RSF_TELEPORTAIR, BOX_BEHAVIOR},
    {"Lava", WORD_FLAGS, RSF_LAVA, BOX_SURFACE},
    {"Whispers Collected", WORD_FLAGS, RSF_WHISPERSCOLLECTED, BOX_PLAYER},
    {"Anti-Gravity", WORD_FLAGS, RSF_ANTIGRAVITY, BOX_BEHAVIOR},
    {"Ladder", WORD_FLAGS, RSF_LADDER, BOX_BEHAVIOR},
    {"Shallow Water", WORD_FLAGS, RSF_SHALLOWWATER, BOX_SURFACE},
    {"Draw Sun", WORD_FLAGS, RSF_DRAWSUN, BOX_RENDERING},
    {"Poison Water", WORD_1, RSF2_POISONWATER, BOX_PLAYER},
    {"River of Souls", WORD_1, RSF2_RIVEROFSOULS, BOX_PLAYER},
    {"Cave", WORD_1, RSF2_CAVE, BOX_SURFACE},
    {"Cavern", WORD_1, RSF2_CAVERN, BOX_SURFACE},
    {"Falling", WORD_1, RSF2_FALLING, BOX_SURFACE},
    {"Spikes", WORD_1, RSF2_SPIKES, BOX_SURFACE},
    {"Quicksand", WORD_1, RSF2_QUICKSAND, BOX_SURFACE},
    {"Swamp", WORD_1, RSF2_SWAMP, BOX_SURFACE},
    {"Current", WORD_1, RSF2_CURRENT, BOX_PLAYER},
    {"Current Swirl CW", WORD_1, RSF2_CURRENTSWIRLCW, BOX_PLAYER},
    {"Current Swirl CCW", WORD_1, RSF2_CURRENTSWIRLCCW, BOX_PLAYER},
    {"Camera Apply Air", WORD_1, RSF2_CAMERAAPPLYAIR, BOX_PLAYER},
    {"Jumppad", WORD_1, RSF2_JUMPPAD, BOX_PLAYER},
    {"Orient Camera", WORD_1, RSF2_ORIENTCAMERA, BOX_PLAYER},
    {"Allow Player Control", WORD_1, RSF2_ALLOWPLAYERCONTROL, BOX_PLAYER},
    {"Stay In Current", WORD_1, RSF2_STAYINCURRENT, BOX_PLAYER},
    {"Quick Warp", WORD_2, RSF3_QUICKWARP, BOX_BEHAVIOR},
    {"Block Players", WORD_2, RSF3_BLOCKPLAYERS, BOX_COLLISION},
    {"No Damage AI", WORD_2, RSF3_NODAMAGEAI, BOX_BEHAVIOR},
    {"Dismount Area", WORD_2, RSF3_DISMOUNTAREA, BOX_PLAYER},
    {"Jumppad Whispers", WORD_2, RSF3_JUMPPADWHISPERS, BOX_PLAYER},
    {"Secret", WORD_2, RSF3_SECRET, BOX_BEHAVIOR},
    {"Local Teleport", WORD_2, RSF3_LOCALTELEPORT, BOX_BEHAVIOR},
    {"Mission Teleport", WORD_2, RSF3_MISSIONTELEPORT, BOX_BEHAVIOR},
    {"One-Way Bridge", WORD_2, RSF3_ONEWAYBRIDGE, BOX_COLLISION},
};
// 26 rows for flags, 16 for flags2 and 9 for flags3. Adding or dropping a row means changing this
// number on purpose.
static_assert(sizeof(REGION_FLAG_ROWS) / sizeof(REGION_FLAG_ROWS[0]) == 51);

constexpr const char* ARG_LABELS[8] = {"Arg 1", "Arg 2", "Arg 3", "Arg 4", "Arg 5", "Arg 6", "Arg 7", "Arg 8"};

constexpr const char* SKY_ROWS[] = {"Speed Scalar",  "Tile",          "Anim Speed",    "Height Offset", "Fade-Through Distance",
                                    "Camera Track",  "Fade In Time",  "Fade Out Time", "Opacity",       "Flags"};

// The map is shared and outlives any one window, so it has to be emptied between two openings.
qelEditorPropertyControllerMap& Pages() { return qelEditorPropertyControllerMap::regionProperties; }

// The window's widgets by name, from its first use to the program's exit.
qelUIControlMap** ControlMap() {
    // The local static makes the cell at the first call and frees it at exit. Copying is deleted
    // because two owners would free the same cell twice.
    static struct cell_t {
        cell_t() : cell(qelUIControlMap::NewCell()) {}
        ~cell_t() { qelUIControlMap::DeleteCell(cell); }
        cell_t(const cell_t&) = delete;
        cell_t& operator=(const cell_t&) = delete;
        qelUIControlMap** cell;
    } map;
    return map.cell;
}

// Runs once for each selected region, and the label is what brings the regions together in one
// row. Two different members on a page must therefore never share a label.
void AddFogRows(qelTkBox* box, qelRegionObject& region) {
    qelEditorPropertyController* page = Pages().Get("nbFog");
    mapRegionSet_t& record = region.m_record;
    page->AddTextProperty("ZFar", EPT_FLOAT, box, &record.zFar);
    page->AddTextProperty("ZNear", EPT_FLOAT, box, &record.zNear);
    page->AddTextProperty("ZFar (Water)", EPT_FLOAT, box, &record.zFarWater);
    page->AddTextProperty("ZNear (Water)", EPT_FLOAT, box, &record.zNearWater);
    // Colour rows write float vectors, while the record keeps bytes. They are bound to the
    // region's float copies, which AddRegionRows fills just before.
    page->AddColorProperty("On Land Color", box, &region.m_landColor);
    page->AddColorProperty("Underwater Color", box, &region.m_waterColor);
    page->AddTextProperty("Blend Length", EPT_FLOAT, box, &record.blendLength);
}

// Takes all the boxes, as each table row names its own. The reference to an array of BOX_COUNT
// keeps a shorter array from being passed.
void AddFlagRows(qelTkBox* const (&boxes)[BOX_COUNT], mapRegionSet_t& record) {
    qelEditorPropertyController* page = Pages().Get("nbFlags");
    for (const regionFlagRow_t& row : REGION_FLAG_ROWS) {
        void* word = &record.flags;
        uint32 value = record.flags;
        qelEditorPropertyType kind = EPT_INT;
        // The two 16-bit words need EPT_SHORT: with EPT_INT the checkbox handler would read and
        // write four bytes and reach past the member.
        if (row.word != WORD_FLAGS) {
            uint16* half = row.word == WORD_1 ? &record.flags2 : &record.flags3;
            word = half;
            // Widened to 32 bits, so that one test below serves all three words.
            value = *half;
            kind = EPT_SHORT;
        }
        // With flags2 at 0x0005, a row for bit 0x0004 starts checked and one for 0x0002 unchecked.
        // The state comes from this region alone, while the word's address adds it to the row's
        // targets.
        page->AddFlagProperty(row.label, kind, boxes[row.box], word, (value & row.bit) != 0, row.bit);
    }
}

void AddArgumentRows(qelTkBox* box, mapRegionSet_t& record) {
    qelEditorPropertyController* page = Pages().Get("nbProps");
    // Label and index differ by one: "Arg 1" edits args[0] and "Arg 8" edits args[7].
    for (int32 i = 0; i < 8; i++) page->AddTextProperty(ARG_LABELS[i], EPT_SHORT, box, &record.args[i]);
}

// Needs the whole region and not just its record, because the automap draw order is a member of
// the object.
void AddSpecialRows(qelTkBox* box, qelRegionObject& region) {
    qelEditorPropertyController* page = Pages().Get("nbMisc");
    mapRegionSet_t& record = region.m_record;
    page->AddTextProperty("Camera Z Offet", EPT_FLOAT, box, &record.cameraZOffset);
    page->AddTextProperty("Camera Movement Scalar", EPT_FLOAT, box, &record.cameraMovementScalar);
    // The kind must match the member's width, since the text handler stores by kind: EPT_UCHAR
    // writes one byte, and a wider kind would spill into the members behind it.
    page->AddTextProperty("Wall Impact ID", EPT_UCHAR, box, &record.wallImpactId);
    page->AddTextProperty("Floor Impact ID", EPT_UCHAR, box, &record.floorImpactId);
    page->AddTextProperty("Water Height", EPT_FLOAT, box, &record.waterHeight);
    page->AddTextProperty("Automap Draw Order", EPT_USHORT, box, &region.m_drawOrder);
    page->AddTextProperty("Tag ID", EPT_SHORT, box, &record.tagId);
    page->AddTextProperty("Automap Color ID", EPT_UCHAR, box, &record.automapColorId);
    page->AddTextProperty("Sky Layers", EPT_USHORT, box, &record.skyLayers);
    page->AddTextProperty("Current Strength", EPT_UCHAR, box, &record.currentStrength);
    // The direction is three single bytes, so it gets three rows; a vector row would write floats.
    // A typed -1 is stored as 0xFF, which a signed byte reads as -1.
    page->AddTextProperty("Current Direction X", EPT_CHAR, box, &record.currentDirection[0]);
    page->AddTextProperty("Current Direction Y", EPT_CHAR, box, &record.currentDirection[1]);
    page->AddTextProperty("Current Direction Z", EPT_CHAR, box, &record.currentDirection[2]);
}

void AddSoundRows(qelTkBox* box, mapRegionSet_t& record) {
    qelEditorPropertyController* page = Pages().Get("nbSound");
    page->AddTextProperty("Ambience ID", EPT_UCHAR, box, &record.ambienceId);
    page->AddTextProperty("Music ID", EPT_UCHAR, box, &record.musicId);
}

// The three floats of the jump pad's target are edited as one vector.
void AddJumpPadRows(qelTkBox* box, mapRegionSet_t& record) {
    // The cast below needs the array to be as large as the vector; if either type changes its
    // size, the build stops here instead of edits landing beside the member.
    static_assert(sizeof(qelVec3) == sizeof(record.jumpPadPosition));
    qelEditorPropertyController* page = Pages().Get("jpBox");
    page->AddTextProperty("Jump Pad Position", EPT_VEC3, box, reinterpret_cast<qelVec3*>(record.jumpPadPosition));
    page->AddTextProperty("Jump Pad Height", EPT_FLOAT, box, &record.jumpPadHeight);
    page->AddTextProperty("Jump Pad Time", EPT_UCHAR, box, &record.jumpPadTime);
}

// Adds one region to every page. The float colours come first, because AddFogRows hands them on
// and its rows should start from the record's present values.
void AddRegionRows(qelTkBox* const (&boxes)[BOX_COUNT], qelRegionObject& region) {
    for (int32 c = 0; c < 3; c++) {
        // A byte of 255 becomes 1.0 and 51 becomes 0.2, the range the colour button and the picker
        // turn back into bytes.
        region.m_landColor[c] = static_cast<float>(region.m_record.landColor[c]) / 255.0f;
        region.m_waterColor[c] = static_cast<float>(region.m_record.waterColor[c]) / 255.0f;
    }
    AddFogRows(boxes[BOX_FOG], region);
    // Flags spread over five boxes: collision, behavior, player interaction, rendering and
    // surface. The calls around it fill one box each.
    AddFlagRows(boxes, region.m_record);
    AddArgumentRows(boxes[BOX_GENERAL], region.m_record);
    AddSpecialRows(boxes[BOX_SPECIAL], region);
    AddSoundRows(boxes[BOX_SOUNDS], region.m_record);
    AddJumpPadRows(boxes[BOX_JUMPPAD], region.m_record);
}

// Edits reached their targets while they were typed, so nothing is left to apply: Ok closes the
// window and forgets the pages without restoring.
void OnRegionPropertiesOk(const qelTkEvent& event) {
    if (!PropertyWindow_Released(event)) return;
    static_cast<qelTkWindow*>(event.Ptr(1))->Events().Post(nullptr, "window-close");
    // The window may still exist at this point, as its closing was only posted. The holds on its
    // rows keep the fields alive until the widgets go.
    Pages().Clear();
}

// Undoes the edits already made. RestoreAll has to run before Clear, which empties the very map it
// works through.
void OnRegionPropertiesCancel(const qelTkEvent& event) {
    if (!PropertyWindow_Released(event)) return;
    Pages().RestoreAll();
    static_cast<qelTkWindow*>(event.Ptr(1))->Events().Post(nullptr, "window-close");
    Pages().Clear();
}

void OnSkyLayerButton(const qelTkEvent& event) {
    if (PropertyWindow_Released(event)) static_cast<qelTkWindow*>(event.Ptr(1))->Events().Post(nullptr, "window-close");
}

// Added without arguments of its own, so the key is argument 1, and the event's object is the
// window itself.
void OnSkyLayerKey(const qelTkEvent& event) {
    if (event.Int(1) == QEL_TK_KEY_ESCAPE) static_cast<qelTkWindow*>(event.GetSelf())->Events().Post(nullptr, "window-close");
}

// Returns a window that is not shown yet, so the caller can fill it and then call ShowWindow().
// Without a driver or a window it returns null, and both callers then give up.
qelTkWindow* NewPanelWindow(const char* caption, int32 width, int32 height) {
    qelTkDriverSw* driver = qelTkGetDriver();
    qelTkWindow* window = driver ? qelTkWindow::New(driver, WINDOW_FLAGS) : nullptr;
    if (!window) return nullptr;
    qelEditor::AdoptWindow(window);
    window->SetCaption("%s", caption);
    window->SetGeometryAligned(qelTkWindowAlign::MIDDLE_CENTER, width, height);
    return window;
}

}  // namespace

// Builds the window anew each time. With no region selected it still opens, with ten empty boxes
// and the buttons.
void qelEditor::OpenRegionProperties() {
    qelTkWindow* window = NewPanelWindow(REGION_CAPTION, REGION_WINDOW_WIDTH, REGION_WINDOW_HEIGHT);
    if (!window) return;
    // Both maps must be empty before the first row is added; otherwise new rows would join fields
    // of the last opening, whose targets may belong to regions no longer selected. It happens only
    // once there is a window.
    qelUIControlMap::Clear(ControlMap());
    Pages().Clear();
    qelTkBox* holder = qelTkBox::New(window, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    QelScrollBox* scroll = holder ? QelScrollBoxNew(holder, 0, QEL_SCROLLBOX_HFILL | QEL_SCROLLBOX_VFILL) : nullptr;
    qelTkBox* boxes[BOX_COUNT] = {};
    // scroll doubles as the success flag: a box that cannot be made sets it to null, which ends
    // this loop and skips the next one. AddRegionRows therefore never gets a null box, and the
    // window still comes up with its buttons.
    for (int32 i = 0; i < BOX_COUNT && scroll; i++) {
        QelCollapseBox* collapse = QelCollapseBoxNew(scroll, BOX_TITLES[i]);
        boxes[i] = collapse ? collapse->m_pContent : nullptr;
        if (!boxes[i]) scroll = nullptr;
    }
    for (qelGameObject* object = qelGameObject::First(); object && scroll; object = object->Next()) {
        // The class test is what makes the cast below valid, as the list holds game objects of
        // other kinds too; stale ones are passed over before that.
        if (object->IsStale() || !object->IsKindOf(qelRegionObject::s_runtimeClass)) continue;
        auto* region = static_cast<qelRegionObject*>(object);
        if (region->Flags & AF_EDITORSELECTED) AddRegionRows(boxes, *region);
    }
    // The buttons hang on the window and not in the scroll box, so they stay in view however far
    // the rows are scrolled.
    qelTkBox* bottom = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    if (bottom) {
        PropertyWindow_AddButton(bottom, window, "Ok", OnRegionPropertiesOk);
        PropertyWindow_AddButton(bottom, window, "Cancel", OnRegionPropertiesCancel);
        bottom->SetHorizAlign(ALIGN_RIGHT);
    }
    window->ShowWindow();
    // Comes last, when all rows exist and the window is up: the colour buttons take their colour
    // in answer to this notice, and one added later would miss it.
    Pages().PostWindowShown();
}

// What the sky layer fields should edit is not settled: they stay bound to
// nothing, and every way out of the window only closes it.
void qelEditor::OpenSkyLayerProperties() {
    qelTkWindow* window = NewPanelWindow(SKY_CAPTION, SKY_WINDOW_WIDTH, SKY_WINDOW_HEIGHT);
    if (!window) return;
    for (const char* label : SKY_ROWS) {
        qelTkBox* row = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
        // A row that cannot be made is left out, and the rest are still built.
        if (!row) continue;
        row->SetHorizAlign(ALIGN_RIGHT);
        qelTkLabel::New(row, 0, label);
        // The box takes the rest of the row, so there is room to type.
        qelTkTextbox::New(row, QEL_TK_WIDGET_HFILL, "");
    }
    qelTkBox* bottom = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    if (bottom) {
        PropertyWindow_AddButton(bottom, window, "Ok", OnSkyLayerButton);
        PropertyWindow_AddButton(bottom, window, "Cancel", OnSkyLayerButton);
        bottom->SetHorizAlign(ALIGN_RIGHT);
    }
    window->Events().Add("key-down", OnSkyLayerKey);
    window->ShowWindow();
}
