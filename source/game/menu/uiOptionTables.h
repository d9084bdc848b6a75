#pragma once
// The control tables of the option pages and of the lobby settings page:
// one record per row, in the order the rows are shown. The builder writes
// into the records (row numbers, widgets, descriptions, slider values).

#include "game/menu/uiMenu.h"

constexpr int32 UI_INPUT_CONTROL_COUNT = 9;
constexpr int32 UI_BINDING_CONTROL_COUNT = 41;
constexpr int32 UI_AUDIO_CONTROL_COUNT = 8;
constexpr int32 UI_GAMEPLAY_CONTROL_COUNT = 17;
constexpr int32 UI_GRAPHICS_CONTROL_COUNT = 20;
constexpr int32 UI_TECHNICAL_CONTROL_COUNT = 5;
constexpr int32 UI_VIDEO_CONTROL_COUNT = 6;
constexpr int32 UI_BRIGHTNESS_CONTROL_COUNT = 1;
constexpr int32 UI_MULTIPLAYER_CONTROL_COUNT = 3;
constexpr int32 UI_SKIN_CONTROL_COUNT = 4;
constexpr int32 UI_LOBBY_CONTROL_COUNT = 9;
constexpr int32 UI_CHEAT_TEMPLATE_COUNT = 30;

extern qelUIMenuControl g_inputControls[UI_INPUT_CONTROL_COUNT];
extern qelUIMenuControl g_bindingControls[UI_BINDING_CONTROL_COUNT];
extern qelUIMenuControl g_audioControls[UI_AUDIO_CONTROL_COUNT];
// The Soundtrack row offers both soundtracks, or the first alone where the
// music definitions name no alternative.
constexpr int32 UI_AUDIO_SOUNDTRACK_ROW = 6;
extern const qelUIControlOptions g_bothSoundtracks;
extern const qelUIControlOptions g_firstSoundtrack;
// The Voice Language row offers German only where the packages hold its
// voices.
constexpr int32 UI_AUDIO_VOICE_LANGUAGE_ROW = 7;
extern const qelUIControlOptions g_bothVoiceLanguages;
extern const qelUIControlOptions g_englishVoices;
extern qelUIMenuControl g_gameplayControls[UI_GAMEPLAY_CONTROL_COUNT];
extern qelUIMenuControl g_graphicsControls[UI_GRAPHICS_CONTROL_COUNT];
extern qelUIMenuControl g_technicalControls[UI_TECHNICAL_CONTROL_COUNT];
// The display and resolution rows get their options when the page is built.
extern qelUIMenuControl g_videoControls[UI_VIDEO_CONTROL_COUNT];
constexpr int32 UI_VIDEO_DISPLAY_ROW = 3;
constexpr int32 UI_VIDEO_RESOLUTION_ROW = 5;
extern qelUIMenuControl g_brightnessControls[UI_BRIGHTNESS_CONTROL_COUNT];
// Rows 4 to 6 as stored: the skin links take rows 0 to 3.
extern qelUIMenuControl g_multiplayerControls[UI_MULTIPLAYER_CONTROL_COUNT];
// One per local player; the skin page gives it the skin names.
extern qelUIMenuControl g_skinControls[UI_SKIN_CONTROL_COUNT];
// The map and rotation rows get their options from the lobby page.
extern qelUIMenuControl g_lobbyControls[UI_LOBBY_CONTROL_COUNT];
// One per cheat in the cheat manager's order; the cheats page copies those
// unlocked.
extern qelUIMenuControl g_cheatTemplates[UI_CHEAT_TEMPLATE_COUNT];
extern const qelUIMenuControl g_noCheatControl;
