/*
 * Keeps the HUD's state and takes in what the game wants shown. Init loads the pictures and fonts,
 * Reset clears what a game left behind, and the calls after them fill either the state of one view
 * (messages, flash, markers, widgets) or the state shared by the views (obituaries, log, bars).
 * They store text, colours, durations and a starting state; no drawing happens in them. The calls
 * ending in ToAll repeat the call for one player over the active local views. Messages, obituaries
 * and log lines go into fixed rings, where a new entry takes the slot after the last one.
 */
#include "game/hud/sorvanHud.h"

#include "core/actions.h"
#include "core/assert.h"
#include "core/console.h"
#include "framework/dict.h"
#include "game/gameDefs.h"
#include "game/player/player.h"
#include "game/translation/translationLocal.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"

// The limits are those of an 8-bit alpha: 0 is invisible, 255 opaque.
qelCvar hud_opacity("hud_opacity", "255", "Controls HUD translucency", CVF_INT | CVF_SAVED, 0.0f, 255.0f);
qelCvar hud_show("hud_show", "1", "Draw or hide game hud", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar hud_crosshair("hud_crosshair", "1", "Draw or hide game crosshair", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar hud_spectatetext("hud_spectatetext", "1", "Draw or hide the spectating text", CVF_BOOL | CVF_SAVED, 0.0f,
                         1.0f);
qelCvar hud_showhints("hud_showhints", "1", "Show indicators for mission objectives and other interactive objects",
                      CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

qelSorvanHud g_sorvanHud;
// Both names reach the same object, so what is set through the base pointer is what users of
// g_sorvanHud see.
qelHud* g_pHud = &g_sorvanHud;

namespace {

constexpr const char* CROSSHAIR_PICTURE = "gfx/hud/crosshair.png";
constexpr const char* BAR_PICTURE = "gfx/hud/h_bar.png";
constexpr const char* MARKER_PICTURE = "gfx/hud/h_objective_marker.png";
constexpr const char* TRUETYPE_FONT = "ui/zerothre.ttf";
constexpr float TRUETYPE_SIZE = 18.0f;
constexpr int32 SCOREBOARD_ACTION = 10;

// Dereferences cLocal without a check, so the methods that use it need the game object to exist.
qelGameLocal& Game() { return *qelGame::cLocal; }

// The assertion's text names the rule; a bad index does nothing after it.
bool BarIndexValid(int32 index) {
    qelAssert(index >= 0 && index < qelSorvanHud::MAXBARS);
    return index >= 0 && index < qelSorvanHud::MAXBARS;
}

qelTexture* LoadPicture(const char* path, uint32 filter) {
    return g_pRenderResources->LoadTextureFromFile(path, RTW_CLAMP, filter);
}

}  // namespace

qelSorvanHud::qelSorvanHud() = default;
qelSorvanHud::~qelSorvanHud() = default;

// The wheel's Init has to come before LoadWeaponPictures, which stores icons by index in the
// images the wheel has just sized. Both use the same weapon count.
void qelSorvanHud::Init() {
    LoadPictures();
    m_pNumbersFont = qelFont::Get("numbers");
    m_pBigFont = qelFont::Get("bigfont");
    m_pTrueTypeFont = qelFont::AllocTrueType(TRUETYPE_FONT, TRUETYPE_SIZE, true, 1);
    const int32 weaponCount = static_cast<int32>(Game().m_weaponDefs.EntryCount());
    m_weaponWheel.Init(weaponCount);
    LoadWeaponPictures(weaponCount);
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        m_views[i].wheelSlide.Setup(-200.0f, 224.0f, 64.0f, 224.0f, 20.0f, 100.0f);
        m_views[i].player = Game().GetLocalPlayer(i);
    }
}

void qelSorvanHud::LoadPictures() {
    m_pCrosshair = LoadPicture(CROSSHAIR_PICTURE, RTF_NEAREST);
    m_pBarFrame = LoadPicture(BAR_PICTURE, RTF_LINEAR);
    m_pObjectiveMarker = LoadPicture(MARKER_PICTURE, RTF_LINEAR);
}

// The widgets go as well, because they hold textures and font pointers of their own. The HUD's
// font pointers are only set to null here, and Init has to run again before any of this is used.
void qelSorvanHud::ReleasePictures() {
    m_pCrosshair.Release();
    m_pBarFrame.Release();
    m_pObjectiveMarker.Release();
    m_weaponIcons.Empty();
    m_trackingCrosshairs.Empty();
    m_lockOnCrosshairs.Empty();
    m_scopeCrosshairs.Empty();
    m_weaponWheel.images.Empty();
    for (hudView_t& view : m_views) view.widgets.Empty();
    m_pNumbersFont = m_pBigFont = m_pTrueTypeFont = nullptr;
}

void qelSorvanHud::LoadWeaponPictures(int32 weaponCount) {
    qelArray<qelRefCountPtr<qelTexture>>* arrays[] = {&m_weaponIcons, &m_trackingCrosshairs, &m_lockOnCrosshairs,
                                                      &m_scopeCrosshairs};
    for (qelArray<qelRefCountPtr<qelTexture>>* list : arrays) {
        // Every weapon gets an empty slot first, so a missing definition or key leaves a null in
        // its place and the weapons after it keep their numbers as indices.
        list->Empty();
        for (int32 i = 0; i < weaponCount; i++) list->Push(qelRefCountPtr<qelTexture>());
    }
    const char* keys[] = {"icon", "trackingCrosshair", "lockonCrosshair", "scopeCrosshair"};
    for (int32 number = 0; number < weaponCount; number++) {
        const qelDict* dict = Game().m_weaponDefs.GetEntry(number);
        if (!dict) continue;
        const uint32 slot = static_cast<uint32>(number);
        for (int32 k = 0; k < 4; k++) {
            qelStr path;
            if (!dict->GetString(keys[k], path)) continue;
            qelTexture* texture = LoadPicture(path.c_str(), RTF_LINEAR);
            (*arrays[k])[slot] = texture;
            // Key 0 is the icon; the wheel shares that texture with m_weaponIcons.
            if (k == 0) m_weaponWheel.images[slot] = texture;
        }
    }
}

// The index is not checked. The view's widgets are dropped too, so those of a new level have to be
// added after this call or they are lost.
void qelSorvanHud::ResetView(int32 localIndex) {
    hudViewState_t& state = m_viewStates[localIndex];
    state.nextMessage = 0;
    state.flashTime = 0.0f;
    state.flashState = hudViewState_t::FLASH_OFF;
    state.scoreboardKey = 0;
    state.crosshairOpacity = 128;
    for (hudMessage_t& message : state.messages) {
        message.text.Clear();
        message.duration = 0;
        message.state = hudMessage_t::FREE;
    }
    state.markers.Clear();
    m_views[localIndex].widgets.Empty();
}

// Clears every view, active or not, then the shared lists. Players, pictures and fonts stay, and
// so do the ring positions of the obituaries and the log.
void qelSorvanHud::Reset() {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) ResetView(i);
    for (hudObituary_t& obituary : m_obituaries) {
        obituary.killer.Clear();
        obituary.victim.Clear();
        obituary.means = obituary.life = obituary.state = 0;
    }
    for (hudLogLine_t& line : m_log) {
        line.text.Clear();
        line.life = line.state = 0;
    }
    m_bHidden = 0;
    m_bChatActive = 0;
    m_tickCount = 0;
    m_chatText[0] = '\0';
    for (hudBar_t& bar : m_bars) bar = hudBar_t();
}

// The view keeps a plain pointer to its player, so this has to be called again when another player
// object takes the index.
void qelSorvanHud::SetView(int32 localIndex) {
    qelAssert(localIndex >= 0 && localIndex < MAX_LOCALPLAYERS);
    if (localIndex < 0 || localIndex >= MAX_LOCALPLAYERS) return;
    m_views[localIndex].player = Game().GetLocalPlayer(localIndex);
}

bool qelSorvanHud::ViewActive(int32 localIndex) const { return Game().IsLocalPlayerActive(localIndex); }

// Null gives -1. Callers take anything below 0 as a player without a local view and leave the view
// states alone.
int32 qelSorvanHud::ViewOf(const qelPlayer* player) const {
    if (!player) return -1;
    return Game().GetLocalIndex(player);
}

// The wheel is shared by the views; only the asking player's slides in.
void qelSorvanHud::ResetWeaponSelect(qelPlayer* player, bool backward) {
    m_weaponWheel.direction = backward ? 0 : 1;
    const int32 view = ViewOf(player);
    if (view >= 0) m_views[view].wheelSlide.Restart();
}

void qelSorvanHud::AddWidget(int32 localIndex, const qelSharedPtr<qelHudWidget>& widget) {
    qelAssert(localIndex >= 0 && localIndex < MAX_LOCALPLAYERS);
    if (localIndex < 0 || localIndex >= MAX_LOCALPLAYERS) return;
    // The list shares ownership, so the widget lives at least until ResetView or ReleasePictures
    // empties the list.
    m_views[localIndex].widgets.Push(widget);
}

void qelSorvanHud::MessageIndexToAll(int32 stringIndex, int32 ticks) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (ViewActive(i)) MessageIndex(Game().GetLocalPlayer(i), stringIndex, ticks);
    }
}

void qelSorvanHud::MessageToAll(const char* text, int32 ticks) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (ViewActive(i)) Message(Game().GetLocalPlayer(i), text, ticks);
    }
}

void qelSorvanHud::HintToAll(const char* text, int32 line, int32 ticks) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (ViewActive(i)) Hint(Game().GetLocalPlayer(i), text, line, ticks);
    }
}

void qelSorvanHud::FlashToAll(const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (ViewActive(i)) Flash(Game().GetLocalPlayer(i), color, fadeIn, hold, fadeOut);
    }
}

void qelSorvanHud::MessageIndex(qelPlayer* player, int32 stringIndex, int32 ticks) {
    const int32 language = g_language.GetInt();
    const char* text = nullptr;
    // The lookup reads the language from "g_language" itself.
    if (language >= 0 && language < qelTranslationLocal::NUM_LANGUAGES && stringIndex >= 0) {
        text = g_pTranslation->GetString(stringIndex);
    }
    Message(player, text, ticks);
}

// Fills the next slot of the view's ring, even if an older message is still showing there. The
// result is the slot the following message will take, not the one just written, and it is negative
// for a player without a local view.
int32 qelSorvanHud::Message(qelPlayer* player, const char* text, int32 ticks) {
    const int32 view = ViewOf(player);
    if (view < 0) return view;
    hudViewState_t& state = m_viewStates[view];
    hudMessage_t& message = state.messages[state.nextMessage];
    g_pTranslation->TranslateToStr(text, message.text);
    message.duration = ticks;
    message.scale = 1.0f;
    message.alpha = 0.0f;
    message.state = hudMessage_t::APPEARING;
    state.nextMessage = (state.nextMessage + 1) % hudViewState_t::NUM_MESSAGES;
    return state.nextMessage;
}

// Unlike Message, this writes to a line the caller picks and stores the text untranslated. It can
// be repeated for as long as the hint applies: the call is ignored while the line is appearing,
// and while it holds only the text and duration are renewed, so the fade does not start over.
void qelSorvanHud::Hint(qelPlayer* player, const char* text, int32 line, int32 ticks) {
    const int32 view = ViewOf(player);
    // A line below 0 would write before the first slot.
    if (view < 0 || line < 0 || line >= hudViewState_t::NUM_MESSAGES) return;
    hudViewState_t& state = m_viewStates[view];
    hudMessage_t& message = state.messages[line];
    if (message.state == hudMessage_t::APPEARING) return;
    message.text = text ? text : "";
    message.duration = ticks;
    if (message.state != hudMessage_t::HOLDING) {
        message.state = hudMessage_t::APPEARING;
        message.scale = 1.0f;
        message.alpha = 0.0f;
    }
    // The next Message goes to the slot after this line, so it does not replace the hint at once.
    state.nextMessage = (line + 1) % hudViewState_t::NUM_MESSAGES;
}

void qelSorvanHud::AddObjectiveMarker(const qelVec3& point) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        // Each active view gets its own copy of the point, since ResetView clears the markers view
        // by view.
        if (ViewActive(i)) m_viewStates[i].markers.Push(point);
    }
}

void qelSorvanHud::Notify(const qelStr& killer, const qelStr& victim, int32 means, const qelColor4b& color) {
    hudObituary_t& obituary = m_obituaries[m_nextObituary];
    obituary.killer = killer;
    obituary.victim = victim;
    obituary.means = means;
    obituary.color = color;
    // A full life and state 1 put the slot in use; Reset frees it by setting both to 0.
    obituary.life = OBITUARY_LIFE;
    obituary.state = 1;
    m_nextObituary = (m_nextObituary + 1) % NUM_OBITUARIES;
}

void qelSorvanHud::AddMessage(const qelStr& text, const qelColor4b& color) {
    hudLogLine_t& line = m_log[m_nextLogLine];
    line.text = text;
    line.color = color;
    line.life = LOG_LIFE;
    line.state = 1;
    // After the last slot the remainder brings the position back to 0, so the oldest line is the
    // next to be replaced.
    m_nextLogLine = (m_nextLogLine + 1) % NUM_LOG_LINES;
    g_console.Print(color, text.c_str());
}

bool qelSorvanHud::ProcessInput(const qelInputEvent& event) {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (!ViewActive(i)) continue;
        // The key is sampled for each active view on every event, whatever the event is. It has no
        // part in the result, which comes from ChatInput alone.
        m_viewStates[i].scoreboardKey = qelActions::GetActionState(SCOREBOARD_ACTION, i) != 0 ? 1 : 0;
    }
    return ChatInput(event);
}

void qelSorvanHud::Flash(qelPlayer* player, const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) {
    const int32 view = ViewOf(player);
    if (view < 0) return;
    hudViewState_t& state = m_viewStates[view];
    // The colour starts transparent, and the alpha that was asked for is kept apart as the target.
    state.flashColor = qelColor4b{color.r, color.g, color.b, 0};
    state.flashTarget = color.a;
    state.flashIn = fadeIn;
    state.flashHold = hold;
    state.flashOut = fadeOut;
    state.flashTime = 0.0f;
    state.flashState = hudViewState_t::FLASH_IN;
    // Phases of length 0 are skipped. A fadeIn of 0 starts in the hold; with hold 0 as well, the
    // flash starts in its fade-out, and the alpha is set to the target directly because no earlier
    // phase has raised it.
    if (fadeIn != 0) return;
    state.flashState = hudViewState_t::FLASH_HOLD;
    if (hold != 0) return;
    state.flashState = hudViewState_t::FLASH_OUT;
    state.flashColor.a = state.flashTarget;
}

void qelSorvanHud::ShowBar(uint8 index, const qelColor4b& color, int32 value) {
    if (!BarIndexValid(index)) return;
    hudBar_t& bar = m_bars[index];
    bar.color = color;
    // The value is both the target and the maximum, while the shown amount starts at 0: a bar
    // opened with 500 begins at 0 of 500. Clearing the hiding mark below also brings back a bar
    // that was on its way out.
    bar.target = bar.maximum = value;
    bar.shown = 0;
    bar.fade = 0.0f;
    bar.visible = 1;
    bar.hiding = 0;
}

void qelSorvanHud::SetBarValue(uint8 index, int32 value) {
    if (!BarIndexValid(index)) return;
    hudBar_t& bar = m_bars[index];
    // A bar that is hidden or on its way out keeps its old target, so ShowBar has to come before
    // new values count.
    if (bar.visible && !bar.hiding) bar.target = value;
}

void qelSorvanHud::HideBar(uint8 index) {
    if (!BarIndexValid(index)) return;
    // This only marks the bar, which stays visible for now. From here on SetBarValue is ignored
    // until ShowBar clears the mark.
    if (m_bars[index].visible) m_bars[index].hiding = 1;
}
