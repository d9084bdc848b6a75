// The video page, whose display and resolution rows list what the system
// reports, and the brightness page with its test picture.

#include "core/cvar.h"
#include "framework/array.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiOptionMenus.h"
#include "game/menu/uiOptionTables.h"
#include "system/system.h"
#include "ui/uiWidgetHotBox.h"

QEL_DEFINE_CLASS(qelUIOptionVideoMenuInstance, qelUIOptionMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionBrightnessMenuInstance, qelUIMenuInstance);

// The value is an index into the mode list that GetDisplayModes fills, not a size: "0" is the
// first mode reported.
qelCvar menu_videoResolution("menu_videoResolution", "0",
                             "Sets the video display resolution - Requires a restart for changes to take effect.",
                             CVF_INT, UI_VideoResolutionChanged);

namespace {

// The row highlighted when the page opens; it lies between the display row 3 and the resolution
// row 5.
constexpr int32 VIDEO_FOCUS_ROW = 4;
constexpr float BRIGHTNESS_FRACTION = 0.8f;
constexpr float PICTURE_SCALE = 0.5f;
constexpr float NOTE_SIZE = 25.6f;
constexpr qelColor4b WHITE = {255, 255, 255, 255};
constexpr qelColor4b TEXT_GREY = {176, 176, 176, 255};
constexpr uint32 LIST_GROWTH = 16;

// The six stored controls take rows 0 to 5, so the control count is also the link's own row, 6.
const qelUIMenuItem BRIGHTNESS_LINK = {"Brightness Setting", "qelUIOptionBrightnessMenuInstance", 1,
                                       UI_VIDEO_CONTROL_COUNT, nullptr};
const char* const BRIGHTNESS_HINTS[][2] = {{"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}};

// One run-time option list: the texts and the pointer arrays the control
// record reads.
struct RuntimeOptions {
    // Holds the text that valuePointers refers to, as labels does for labelPointers, so nothing
    // may be added between Finish and the next Clear.
    qelArray<qelStr> values{LIST_GROWTH};
    qelArray<qelStr> labels{LIST_GROWTH};
    qelArray<const char*> valuePointers{LIST_GROWTH};
    qelArray<const char*> labelPointers{LIST_GROWTH};
    qelUIControlOptions options = {nullptr, nullptr, 0};

    // Pushes to both arrays together, so that value i and label i belong to the same option.
    void Add(const qelStr& value, const qelStr& label) {
        values.Push(value);
        labels.Push(label);
    }
    // The pointers once every text is in place (the arrays may move as they
    // grow).
    const qelUIControlOptions* Finish() {
        // The pointers are appended to whatever is there, so Finish is to be called once after
        // each Clear.
        for (uint32 i = 0; i < values.Length(); i++) {
            valuePointers.Push(values[i].c_str());
            labelPointers.Push(labels[i].c_str());
        }
        // An empty list has no element 0 whose address could be taken; it gives null pointers and
        // a count of 0.
        options = {valuePointers.Length() ? &valuePointers[0] : nullptr,
                   labelPointers.Length() ? &labelPointers[0] : nullptr, values.Length()};
        return &options;
    }
    void Clear() {
        values.Clear();
        labels.Clear();
        valuePointers.Clear();
        labelPointers.Clear();
        options = {nullptr, nullptr, 0};
    }
};

// Both lists must outlast BuildControls: the records in the global g_videoControls point into them
// until FreeVideoLists runs.
RuntimeOptions s_displays;
RuntimeOptions s_modes;

// Unhooks the two records before emptying the lists, so the table does not point at texts that are
// gone.
void FreeVideoLists() {
    g_videoControls[UI_VIDEO_DISPLAY_ROW].options = nullptr;
    g_videoControls[UI_VIDEO_RESOLUTION_ROW].options = nullptr;
    s_displays.Clear();
    s_modes.Clear();
}

int32 CvarInt(const char* name) {
    qelCvar* cvar = qelCvar::Find(name);
    return cvar ? cvar->GetInt() : 0;
}

// The first mode of the video size (and, full screen, its refresh rate).
int32 CurrentModeIndex(const qelArray<qelDisplayMode>& modes) {
    // In a window the refresh rate does not count. With 1920x1080 at 60 Hz as entry 3 and at 144
    // Hz as entry 4, and v_refresh 144, full screen gives 4 and a window gives 3.
    qelCvar* windowed = qelCvar::Find("v_windowed");
    const bool sizeOnly = windowed && windowed->GetBool();
    const int32 width = CvarInt("v_width");
    const int32 height = CvarInt("v_height");
    const int32 refresh = CvarInt("v_refresh");
    for (uint32 i = 0; i < modes.Length(); i++) {
        if (modes[i].width != width || modes[i].height != height) continue;
        if (sizeOnly || modes[i].refresh == refresh) return static_cast<int32>(i);
    }
    // A size that no mode has, or an empty mode list, falls back to the first entry.
    return 0;
}

void SetCvar(const char* name, int32 value) {
    if (qelCvar* cvar = qelCvar::Find(name)) cvar->Set(qelStr::Format("%i", value));
}

}  // namespace

// The page shows the current mode by setting the row's cvar, which is not
// the player's choice: only a row the player chooses changes the video.
void UI_VideoResolutionChanged(qelCvar* cvar) {
    if (!qelCvar::PlayersChange()) return;
    const char* value = cvar->GetValue();
    if (qelCvar* restart = qelCvar::Find("v_displayrestart")) restart->Set(value);
    if (!g_pSystem) return;
    // The modes are asked for again because s_modes keeps only formatted text. The index is right
    // as long as the system reports the same order as when the page was built.
    qelArray<qelDisplayMode> modes(LIST_GROWTH);
    g_pSystem->GetDisplayModes(modes);
    const int32 index = cvar->GetInt();
    // The cvar is a plain integer, so it may be negative or past the end; the video size then
    // stays as it was.
    if (index < 0 || static_cast<uint32>(index) >= modes.Length()) return;
    SetCvar("v_width", modes[index].width);
    SetCvar("v_height", modes[index].height);
    SetCvar("v_refresh", modes[index].refresh);
}

qelUIOptionVideoMenuInstance::qelUIOptionVideoMenuInstance() : qelUIOptionMenuInstance("$options_video_title") {}

qelUIOptionVideoMenuInstance::~qelUIOptionVideoMenuInstance() { FreeVideoLists(); }

void qelUIOptionVideoMenuInstance::BuildControls(qelTkWidget* box) {
    // Without this a second build would append to the old lists and show each display and mode
    // twice.
    FreeVideoLists();
    // Names from the system are kept as text; nothing reads them as formats.
    const int32 displays = g_pSystem ? g_pSystem->GetDisplayCount() : 0;
    for (int32 i = 0; i < displays; i++) {
        const char* name = g_pSystem->GetDisplayName(i);
        // The value is the display's index as text. A null name becomes an empty label, so the
        // later displays keep their places.
        s_displays.Add(qelStr(qelStr::Format("%i", i)), qelStr(name ? name : ""));
    }
    g_videoControls[UI_VIDEO_DISPLAY_ROW].options = s_displays.Finish();

    qelArray<qelDisplayMode> modes(LIST_GROWTH);
    if (g_pSystem) g_pSystem->GetDisplayModes(modes);
    for (uint32 i = 0; i < modes.Length(); i++) {
        // Entry 2 with 1920, 1080 and 60 gets the value "2" and the label "1920x1080 60Hz".
        s_modes.Add(qelStr(qelStr::Format("%i", static_cast<int32>(i))),
                    qelStr(qelStr::Format("%ix%i %iHz", modes[i].width, modes[i].height, modes[i].refresh)));
    }
    // Uses the same array the labels came from, so the index fits the list, and is set before the
    // controls are built from the records below.
    menu_videoResolution.SetForThisStart(qelStr::Format("%i", CurrentModeIndex(modes)));
    g_videoControls[UI_VIDEO_RESOLUTION_ROW].options = s_modes.Finish();

    qelUIMenuInstance::BuildControls(this, box, g_videoControls, UI_VIDEO_CONTROL_COUNT, true);
    AddLink(box, &BRIGHTNESS_LINK);
    m_pNavigator->Focus(0, VIDEO_FOCUS_ROW);
}

// The single slider of g_brightnessControls sits between the test picture and the note, and is the
// row that gets the focus.
void qelUIOptionBrightnessMenuInstance::Build() {
    if (!m_pWindow) return;
    UI_PlaceOptionWindow(this, BRIGHTNESS_FRACTION, BRIGHTNESS_FRACTION);
    qelTkBox* outer = UI_OptionPanel(this);
    QelImageNew(outer, PICTURE, PICTURE_SCALE, WHITE);
    BuildControls(this, outer, g_brightnessControls, UI_BRIGHTNESS_CONTROL_COUNT, false);
    QelLabel* note = QelLabelNewFont(outer, 0, "Adjust slider until image is fully visible", UI_OptionFont(NOTE_SIZE));
    if (note) note->m_color = TEXT_GREY;
    UI_OptionHints(outer, BRIGHTNESS_HINTS, 2);
    m_pNavigator->Focus(0, 0);
    qelUIMenuInstance::Build();
}
