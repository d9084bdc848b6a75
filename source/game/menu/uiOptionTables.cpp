/*
 * Defines the data behind the option menus: one array of controls per screen, plus the value
 * lists, step sizes and key-binding records those controls point to. There is no logic here, only
 * tables linked by pointer. A row's kind decides which pointer it fills in: sliders carry a step,
 * key rows carry a binding record, most cycles carry a value list, and checkboxes and buttons
 * carry none of these. All of it has static storage, so the pointers stay valid for the whole run.
 * The control arrays and the steps are not const, so a change made to them at run time lasts and
 * is seen by everything that reads the same table.
 */
#include "game/menu/uiOptionTables.h"

#include "game/menu/uiMenuManager.h"

namespace {

// --- options
const char* const MOUSE_SMOOTH_VALUES[] = {"1", "2", "3", "4"};
// Paired by position with the values above: "1" shows as Off and "2" as x2. The lowest stored
// value is 1, not 0, so a test for zero would not detect the Off setting.
const char* const MOUSE_SMOOTH_LABELS[] = {"Off", "x2", "x3", "x4"};
// The members are the stored strings, the displayed strings and the number of pairs. The count is
// written by hand, so adding a choice means changing three places: both arrays and this number. A
// count that is too large reads past the arrays, and one that is too small hides the last choices.
const qelUIControlOptions MOUSE_SMOOTH = {MOUSE_SMOOTH_VALUES, MOUSE_SMOOTH_LABELS, 4};
// The stored numbers are out of order on purpose of display: position 1 holds "2" (SMAA) and
// position 2 holds "1" (FXAA). Position and value must therefore not be swapped for one another.
// Sorting this array without the labels would make each name select the other mode.
const char* const ANTI_ALIAS_VALUES[] = {"0", "2", "1"};
const char* const ANTI_ALIAS_LABELS[] = {"Off", "SMAA (1x)", "FXAA"};
const qelUIControlOptions ANTI_ALIAS = {ANTI_ALIAS_VALUES, ANTI_ALIAS_LABELS, 3};
const char* const MOTION_BLUR_VALUES[] = {"0", "1", "2", "3", "4", "5"};
// Six names for values 0 to 5, where position and value happen to agree. Position 3, for example,
// is "3" and shows as Medium.
const char* const MOTION_BLUR_LABELS[] = {"Off", "Very Low", "Low", "Medium", "High", "Extreme"};
// Two graphics rows share this list, the screen-space and the per-bone blur settings, so a level
// added or renamed here changes both.
const qelUIControlOptions MOTION_BLUR = {MOTION_BLUR_VALUES, MOTION_BLUR_LABELS, 6};
const char* const AMBIENT_OCCLUSION_VALUES[] = {"0", "1", "2", "3"};
// The stored number names a method and not a strength: "1" is SSAO at half resolution, "2" is SSAO
// without that reduction, and "3" is SAO.
const char* const AMBIENT_OCCLUSION_LABELS[] = {"Off", "SSAO (Half Resolution)", "SSAO", "SAO"};
const qelUIControlOptions AMBIENT_OCCLUSION = {AMBIENT_OCCLUSION_VALUES, AMBIENT_OCCLUSION_LABELS, 4};
// These are real quantities rather than positions, and the spacing is uneven: 8, 16 and 32 double
// each time, then the last one jumps four times to 128. Position 3 cannot be turned into its value
// by a shift or a multiply, so it has to be looked up.
const char* const DECAL_OVERLAP_VALUES[] = {"8", "16", "32", "128"};
const char* const DECAL_OVERLAP_LABELS[] = {"Low", "Medium", "High", "Extreme"};
const qelUIControlOptions DECAL_OVERLAP = {DECAL_OVERLAP_VALUES, DECAL_OVERLAP_LABELS, 4};
// Codes, not factors. "0" is Full and "1" is Half, so multiplying a shadow map size by the stored
// number would give the wrong result.
const char* const SHADOW_SCALE_VALUES[] = {"0", "1", "2"};
const char* const SHADOW_SCALE_LABELS[] = {"Full", "Half", "Dynamic"};
const qelUIControlOptions SHADOW_SCALE = {SHADOW_SCALE_VALUES, SHADOW_SCALE_LABELS, 3};
// The negative value comes last, so position 2 stands for -1. Whatever parses this setting must
// keep the sign, because an unsigned read would lose Adaptive.
const char* const VSYNC_VALUES[] = {"0", "1", "-1"};
const char* const VSYNC_LABELS[] = {"Off", "On", "Adaptive"};
const qelUIControlOptions VSYNC = {VSYNC_VALUES, VSYNC_LABELS, 3};
const char* const RESOLUTION_SCALE_VALUES[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.25"};
const char* const RESOLUTION_SCALE_LABELS[] = {"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%", "125%"};
// Eleven pairs: ten from 10% to 100%, plus the 125% entry.
const qelUIControlOptions RESOLUTION_SCALE = {RESOLUTION_SCALE_VALUES, RESOLUTION_SCALE_LABELS, 11};
// The stored value divides a rate of 60, which is why the numbers fall while the labels rise: 60/4
// is 15Hz, 60/3 is 20Hz, 60/2 is 30Hz and 60/1 is 60Hz. A new entry has to follow the same rule to
// match its label, and zero cannot be used as a divisor.
const char* const NET_SPEED_VALUES[] = {"4", "3", "2", "1"};
const char* const NET_SPEED_LABELS[] = {"15Hz", "20Hz", "30Hz", "60Hz"};
const qelUIControlOptions NET_SPEED = {NET_SPEED_VALUES, NET_SPEED_LABELS, 4};
// Value and label are the same text, but the list starts at 1, so position 0 means one player and
// position 15 means sixteen.
const char* const MAX_PLAYERS_VALUES[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};
const char* const MAX_PLAYERS_LABELS[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};
const qelUIControlOptions MAX_PLAYERS = {MAX_PLAYERS_VALUES, MAX_PLAYERS_LABELS, 16};
// Numbering starts at 1, so the value is the position plus one: position 2 holds "3", Frag Tag.
// Reordering the names alone would make a menu entry start a different mode.
const char* const GAME_MODE_VALUES[] = {"1", "2", "3", "4", "5"};
const char* const GAME_MODE_LABELS[] = {"Sor Match", "Team Sor Match", "Frag Tag", "Last Sorvan Standing", "Sor Mix"};
const qelUIControlOptions GAME_MODE = {GAME_MODE_VALUES, GAME_MODE_LABELS, 5};
// Stored in seconds and labelled in minutes or hours: "2700" is 2700/60 = 45 minutes, and "3600"
// is 1 hour. "0" is the No limit entry, so code that uses the value has to test for zero before
// treating it as a duration.
const char* const TIME_LIMIT_VALUES[] = {"0", "60", "300", "600", "900", "1200", "1800", "2700", "3600"};
const char* const TIME_LIMIT_LABELS[] = {"No limit", "1 minute", "5 minutes", "10 minutes", "15 minutes", "20 minutes", "30 minutes", "45 minutes", "1 hour"};
const qelUIControlOptions TIME_LIMIT = {TIME_LIMIT_VALUES, TIME_LIMIT_LABELS, 9};
// Zero means No limit, and the other values equal their labels. The gaps widen after 30 (then 50,
// 75, 100, 200), so position 7 is 50 and not 35.
const char* const FRAG_LIMIT_VALUES[] = {"0", "5", "10", "15", "20", "25", "30", "50", "75", "100", "200"};
const char* const FRAG_LIMIT_LABELS[] = {"No limit", "5", "10", "15", "20", "25", "30", "50", "75", "100", "200"};
const qelUIControlOptions FRAG_LIMIT = {FRAG_LIMIT_VALUES, FRAG_LIMIT_LABELS, 11};
// Position equals value only up to 5. Position 6 is already "10", so the two part ways from there.
// Zero again stands for No limit.
const char* const POINT_LIMIT_VALUES[] = {"0", "1", "2", "3", "4", "5", "10", "15", "20", "30"};
const char* const POINT_LIMIT_LABELS[] = {"No limit", "1", "2", "3", "4", "5", "10", "15", "20", "30"};
const qelUIControlOptions POINT_LIMIT = {POINT_LIMIT_VALUES, POINT_LIMIT_LABELS, 10};

// --- steps
qelUIControlStep MOUSE_STEP = {0, 0, 0.009765625f};
// Same numbers as the X step but a separate object. In these tables no two sliders point to the
// same step, so changing one axis at run time leaves the other alone. The value 0.009765625 is
// 5/512, which a float holds exactly.
qelUIControlStep MOUSE_STEP_Y = {0, 0, 0.009765625f};
// 0.03125 is 1/32, exact in binary, so 32 of these add up to 1.0 with no rounding error.
qelUIControlStep JOY_STEP_X = {0, 0, 0.03125f};
qelUIControlStep JOY_STEP_Y = {0, 0, 0.03125f};
// Equal to the two look steps, but kept apart so that movement sensitivity can be tuned without
// touching looking.
qelUIControlStep JOY_STEP_MOVE = {0, 0, 0.03125f};
// Far coarser than the other steps: 100 units against fractions of one. The threshold therefore
// works on a much larger scale than the sensitivities, and copying a step between them would make
// the slider either jump or barely move.
qelUIControlStep JOY_THRESHOLD_STEP = {1, 0, 100.0f};
// 0.015625 is 1/64, so 64 steps cover a span of 1.0 and land on it exactly. The other audio steps
// use the same size, each in its own object.
qelUIControlStep AUDIO_SFX_STEP = {1, 0, 0.015625f};
qelUIControlStep AUDIO_MUSIC_STEP = {1, 0, 0.015625f};
qelUIControlStep AUDIO_VOICE_STEP = {1, 0, 0.015625f};
// Belongs to the low-pass gain slider. The filter's on/off switch is a checkbox and needs no step.
qelUIControlStep AUDIO_LOWPASS_STEP = {1, 0, 0.015625f};
qelUIControlStep HUD_OPACITY_STEP = {1, 0, 0.015625f};
qelUIControlStep BLOOM_ALPHA_STEP = {1, 0, 0.015625f};
// Same 1/64 size as the bloom opacity step, but the first member is 0 here and 1 there, so the two
// are not interchangeable.
qelUIControlStep BLOOM_THRESHOLD_STEP = {0, 0, 0.015625f};
// Half a unit per step, so going from 90 to 95 takes ten steps.
qelUIControlStep FOV_STEP = {0, 0, 0.5f};
// Twenty steps make 1.0 on paper, but 0.05 has no exact float form, unlike 0.5 or 1/64. Repeated
// adding can end slightly off a round number, so compare the result with a tolerance.
qelUIControlStep BRIGHTNESS_STEP = {0, 0, 0.05f};

// Pairs a number with a command string. The numbers 0 to 12 appear once each, and -1 is repeated
// on the rest, so -1 cannot identify a row. The number is not the row position either:
// "+altattack" is row 1 but carries 7, and "jump" is row 3 but carries 1. The leading + and * are
// part of the strings, so a search for a command has to include them. The key rows further down
// refer to these records by literal position, so add new ones at the end or renumber those
// references.
const qelUIBindingRecord BINDINGS[] = {
    {0, "attack"},
    {7, "+altattack"},
    {-1, "changeammotype"},
    {1, "jump"},
    {2, "forward"},
    {3, "backward"},
    {4, "strafeleft"},
    {5, "straferight"},
    {6, "crouch"},
    {-1, "weapnext"},
    {-1, "weapprev"},
    {8, "scopezoomin"},
    {9, "scopezoomout"},
    {-1, "weaponslot 1"},
    {-1, "weaponslot 2"},
    {-1, "weaponslot 3"},
    {-1, "weaponslot 4"},
    {-1, "weaponslot 5"},
    {-1, "weaponslot 6"},
    {-1, "weaponslot 7"},
    {-1, "weaponslot 8"},
    {-1, "weaponslot 9"},
    {-1, "weaponslot 0"},
    {-1, "weaponslot 10"},
    {-1, "weaponslot 11"},
    {10, "scoreboard"},
    {-1, "chat"},
    {-1, "automap"},
    {11, "mapzoomin"},
    {12, "mapzoomout"},
    {-1, "menu_up"},
    {-1, "menu_down"},
    {-1, "menu_left"},
    {-1, "menu_right"},
    {-1, "*menu_back"},
    {-1, "menu_activate"},
    {-1, "*menu_select"},
    {-1, "menu_delete"},
    {-1, "menu_quicksave"},
    {-1, "menu_quickload"},
    {-1, "screenshot"},
};

}  // namespace

// Shared by the two soundtrack lists below, which differ only in how many entries they expose. The
// order matters: the shorter list keeps just the front of the arrays, so the choice that must
// remain has to be at position 0.
const char* const MUSIC_VERSION_VALUES[] = {"0", "1"};
const char* const MUSIC_VERSION_LABELS[] = {"N64", "PC (CD)"};
// Offers both soundtracks and is the list the audio table starts with. A const object at namespace
// scope is local to its file by default in C++, so other files can link to this one only if an
// extern declaration comes before the definition.
const qelUIControlOptions g_bothSoundtracks = {MUSIC_VERSION_VALUES, MUSIC_VERSION_LABELS, 2};
// Same arrays with a count of 1, which leaves only "0", N64. Both lists have the same type, so a
// control can be switched between them by changing one pointer. If the setting already holds "1"
// when that happens, its value is no longer in the list.
const qelUIControlOptions g_firstSoundtrack = {MUSIC_VERSION_VALUES, MUSIC_VERSION_LABELS, 1};
// Follows the soundtrack pattern: "0" is English and must stay first, since the one-entry list
// below stops after it.
const char* const VOICE_LANGUAGE_VALUES[] = {"0", "1"};
const char* const VOICE_LANGUAGE_LABELS[] = {"English", "Deutsch"};
// The default for the voice language row in the audio table, with English and Deutsch both
// selectable.
const qelUIControlOptions g_bothVoiceLanguages = {VOICE_LANGUAGE_VALUES, VOICE_LANGUAGE_LABELS, 2};
// The count of 1 cuts off Deutsch without a second pair of arrays. With a single entry, cycling
// forward or back can only return to English.
const qelUIControlOptions g_englishVoices = {VOICE_LANGUAGE_VALUES, VOICE_LANGUAGE_LABELS, 1};

// Rows are filled by position, so the order of the struct's members matters and a null cannot be
// left out of the middle. The bound comes from a constant: an extra row fails to compile, but a
// missing one compiles and leaves a zeroed control at the end, so change the constant and the rows
// together. Control ids are unique within a table but not across tables ("sb7" is the joystick
// threshold here and the effects volume in the audio table), so look them up per table.
qelUIMenuControl g_inputControls[UI_INPUT_CONTROL_COUNT] = {
    {UI_CONTROL_SLIDER, "sb1", "$options_input_mxsens", "cl_msensitivityx", 1, 0, nullptr, &MOUSE_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb2", "$options_input_mysens", "cl_msensitivityy", 1, 0, nullptr, &MOUSE_STEP_Y, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sb3", "$options_input_msmooth", "cl_mousesmooth", 1, 0, &MOUSE_SMOOTH, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb1", "$options_input_minvert", "cl_mlookinvert", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb4", "$options_input_jxsens", "cl_joylooksensitivity_x", 1, 0, nullptr, &JOY_STEP_X, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb5", "$options_input_jysens", "cl_joylooksensitivity_y", 1, 0, nullptr, &JOY_STEP_Y, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb6", "$options_input_jmsens", "cl_joymovesensitivity", 1, 0, nullptr, &JOY_STEP_MOVE, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb7", "$options_input_jthresh", "cl_joystickthreshold", 1, 0, nullptr, &JOY_THRESHOLD_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb2", "$options_input_jinvert", "cvarJoyInvertLook", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// Row n points to BINDINGS[n] for all 41 rows, 0 to 40. Inserting a record in the middle of
// BINDINGS would silently give every later row its neighbour's command. The weapon slot names
// shift near the end: command "weaponslot 0" has id bc_weaponslot0 but label
// $binding_weaponslot10, and "weaponslot 10" has id bc_weaponslotA and label
// $binding_weaponslot11. Match those rows by record, not by the digits in their names.
qelUIMenuControl g_bindingControls[UI_BINDING_CONTROL_COUNT] = {
    {UI_CONTROL_BINDING, "bc_attack", "$binding_attack", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[0], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_altfire", "$binding_altfire", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[1], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_changeammo", "$binding_changeammo", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[2], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_jump", "$binding_jump", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[3], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_forward", "$binding_forward", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[4], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_backward", "$binding_backward", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[5], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_strafeleft", "$binding_strafeleft", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[6], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_straferight", "$binding_straferight", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[7], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_crouch", "$binding_crouch", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[8], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_nextweapon", "$binding_nextweapon", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[9], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_prevweapon", "$binding_prevweapon", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[10], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_scopein", "$binding_scopezoomin", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[11], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_scopeout", "$binding_scopezoomout", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[12], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot1", "$binding_weaponslot1", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[13], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot2", "$binding_weaponslot2", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[14], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot3", "$binding_weaponslot3", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[15], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot4", "$binding_weaponslot4", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[16], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot5", "$binding_weaponslot5", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[17], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot6", "$binding_weaponslot6", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[18], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot7", "$binding_weaponslot7", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[19], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot8", "$binding_weaponslot8", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[20], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot9", "$binding_weaponslot9", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[21], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslot0", "$binding_weaponslot10", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[22], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslotA", "$binding_weaponslot11", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[23], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_weaponslotB", "$binding_weaponslot12", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[24], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_scoreboard", "$binding_scoreboard", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[25], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_chat", "$binding_chat", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[26], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_automap", "$binding_togglemap", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[27], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_mapzoomin", "$binding_mapzoomin", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[28], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_mapzoomout", "$binding_mapzoomout", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[29], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_menuup", "$binding_menuup", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[30], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_menudown", "$binding_menudown", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[31], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_menuleft", "$binding_menuleft", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[32], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_menuright", "$binding_menuright", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[33], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_menuback", "$binding_menuback", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[34], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_menuact", "$binding_menuactivate", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[35], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_menuselect", "$binding_menuselect", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[36], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_menudelete", "$binding_menudelete", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[37], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_quicksave", "$binding_menuquicksave", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[38], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_quickload", "$binding_menuquickload", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[39], nullptr, nullptr, 0},
    {UI_CONTROL_BINDING, "bc_screenshot", "$binding_screenshot", "", 1, 0, nullptr, nullptr, nullptr, &BINDINGS[40], nullptr, nullptr, 0},
};

// The id prefix does not tell the kind of control: "cb1" is a checkbox, while "cb3" and "cb4" are
// cycles, so use the first member. The soundtrack and voice rows begin with the two-entry lists.
// Since this table can be modified, either row can be pointed at the one-entry list instead, with
// nothing else in the row changing.
qelUIMenuControl g_audioControls[UI_AUDIO_CONTROL_COUNT] = {
    {UI_CONTROL_SLIDER, "sb7", "$options_sound_sfxvol", "snd_volume", 1, 0, nullptr, &AUDIO_SFX_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb8", "$options_sound_musvol", "snd_musicvolume", 1, 0, nullptr, &AUDIO_MUSIC_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb9", "$options_sound_voice", "g_voicevolume", 1, 0, nullptr, &AUDIO_VOICE_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb1", "$options_sound_lowpass", "snd_lowpassfilter", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb10", "$options_sound_lpgain", "snd_lowpassgain", 1, 0, nullptr, &AUDIO_LOWPASS_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb2", "$options_sound_hwreverb", "snd_hardwarereverb", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "cb3", "$options_sound_musicver", "g_altsoundtrack", 1, 0, &g_bothSoundtracks, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "cb4", "$options_sound_voicelng", "snd_voicelanguage", 1, 0, &g_bothVoiceLanguages, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// Rows are in display order, not id order: "cb17" sits between "cb4" and "cb5". A new row can go
// anywhere as long as its id is unused in this table. The HUD opacity row is the only slider, and
// so the only one with a step; the checkboxes leave both the list and the step null.
qelUIMenuControl g_gameplayControls[UI_GAMEPLAY_CONTROL_COUNT] = {
    {UI_CONTROL_CHECKBOX, "cb1", "$options_gameplay_drawdistance", "g_extendeddrawdistance", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb2", "$options_gameplay_showmovieintro", "g_showintromovie", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb3", "$options_gameplay_showgameintros", "g_showgameintros", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb4", "$options_gameplay_showdeathcins", "g_showplayerdeath", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb17", "$options_gameplay_ledgegrabbing", "g_ledgeGrabbing", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb5", "$options_gameplay_headbob", "g_headbob", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb6", "$options_gameplay_turnbob", "g_turnbob", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb7", "$options_gameplay_straferoll", "g_straferoll", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb8", "$options_gameplay_underwaterbob", "g_underwaterbob", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb9", "$options_gameplay_altweaponbob", "g_weaponbobbing", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb10", "$options_gameplay_showhud", "hud_show", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sb11", "$options_gameplay_hudopacity", "hud_opacity", 1, 0, nullptr, &HUD_OPACITY_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb12", "$options_gameplay_showcrosshair", "hud_crosshair", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb13", "$options_gameplay_showhints", "hud_showhints", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb14", "$options_gameplay_autoswitch", "g_autoswitchnewweapon", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb15", "$options_gameplay_fastwarp", "g_fastwarp", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb16", "$options_gameplay_highlightlock", "g_weaponHightlightTrackedTargets", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// Ids skip and jump ("cb10", "cb18", "cb15", "cb12"), so neither the number in an id nor a count
// of ids gives a row's position. Cycles hold a list and sliders a step; changing a row's kind
// means changing that pointer too. Dependent settings such as bloom opacity or shadow scale are
// ordinary rows, and nothing in the table ties them to the checkbox above them.
qelUIMenuControl g_graphicsControls[UI_GRAPHICS_CONTROL_COUNT] = {
    {UI_CONTROL_CYCLE, "cb1", "$options_graphics_aa", "r_antialiasmode", 1, 0, &ANTI_ALIAS, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb2", "$options_graphics_bloom", "r_bloom", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sl2", "$options_graphics_bloom_opacity", "r_bloomalpha", 1, 0, nullptr, &BLOOM_ALPHA_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sl3", "$options_graphics_bloom_intensity", "r_bloomthreshold", 1, 0, nullptr, &BLOOM_THRESHOLD_STEP, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb3", "$options_graphics_scatter", "r_lightscatter", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb4", "$options_graphics_sat", "r_saturation", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "cb5", "$options_graphics_ssblur", "r_screenspacemotionblur", 1, 0, &MOTION_BLUR, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "cb6", "$options_graphics_omblur", "r_perBoneMotionBlur", 1, 0, &MOTION_BLUR, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "cb7", "$options_graphics_sao", "r_ambientOcclusionMode", 1, 0, &AMBIENT_OCCLUSION, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb8", "$options_graphics_reflect", "r_ssr", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb9", "$options_graphics_autoexp", "r_autoexposure", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb10", "$options_graphics_decals", "r_showDeferredDecals", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb18", "$options_graphics_fadedec", "r_fadeDeferredDecalsOnBadPerformance", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "cb15", "$options_graphics_maxover", "r_maxoverlappingdeferreddecals", 1, 0, &DECAL_OVERLAP, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb12", "$options_graphics_shadows", "r_shadowmaps", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "cb17", "$options_graphics_shscale", "r_shadowmapresolutionscale", 1, 0, &SHADOW_SCALE, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb19", "$options_graphics_litemap", "r_lightmaps", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb13", "$options_graphics_h2orefl", "r_water_reflection", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb14", "$options_graphics_h2orefr", "r_water_refraction", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_SLIDER, "sl1", "$options_graphics_fov", "r_fov", 1, 0, nullptr, &FOV_STEP, nullptr, nullptr, nullptr, nullptr, 0},
};

// The fourth member changes meaning with the kind. For the two buttons it is a command to run,
// "statscene" or "statrhi"; for the checkboxes it names a setting to toggle. Turning a button into
// a checkbox therefore needs a different string as well as a different kind.
qelUIMenuControl g_technicalControls[UI_TECHNICAL_CONTROL_COUNT] = {
    {UI_CONTROL_BUTTON, "cb_1", "$options_graphics_technical_statscene", "statscene", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_2", "$options_graphics_technical_statrhi", "statrhi", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_3", "$options_graphics_technical_showfps", "con_showfps", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_4", "$options_graphics_technical_uniformbuffers", "r_gl_useUniformBuffers", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_5", "$options_graphics_technical_pipelinesync", "r_gl_forcePipelineSync", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// The display and video resolution rows are cycles with a null list, so code that steps through a
// cycle must check the pointer before reading its count. Vertical sync and resolution scale do
// have fixed lists. Labels here are plain text, unlike the $-prefixed names in most of the other
// tables.
qelUIMenuControl g_videoControls[UI_VIDEO_CONTROL_COUNT] = {
    {UI_CONTROL_CHECKBOX, "cb1", "Windowed", "v_windowed", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb2", "Hide Window Border", "v_borderless", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sb2", "Vertical Sync", "v_vsync", 1, 0, &VSYNC, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "db1", "Primary Display", "v_displaymonitor", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sb1", "Resolution Scale", "r_resolutionscale_fixedscale", 1, 0, &RESOLUTION_SCALE, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "db2", "Video Resolution", "menu_videoResolution", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// A single row, still declared as an array so it has the same shape as the other screens. Its
// fifth member is 0, where the main option tables have 1.
qelUIMenuControl g_brightnessControls[UI_BRIGHTNESS_CONTROL_COUNT] = {
    {UI_CONTROL_SLIDER, "sl1", "Display Brightness", "r_brightness", 0, 0, nullptr, &BRIGHTNESS_STEP, nullptr, nullptr, nullptr, nullptr, 0},
};

// The only table whose sixth member is not 0: the rows carry 4, 5 and 6 in order. Keep those
// numbers with their rows when moving or copying them, since a row taken from another table would
// bring a 0.
qelUIMenuControl g_multiplayerControls[UI_MULTIPLAYER_CONTROL_COUNT] = {
    {UI_CONTROL_CYCLE, "cb1", "$options_net_speed", "cl_networktickmod", 1, 4, &NET_SPEED, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb2", "$options_mp_hit", "g_netdamagesound", 1, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb3", "$options_gameplay_spectatetext", "hud_spectatetext", 1, 6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// Four cycles with no list attached, one for each setting from playerskin1 to playerskin4. As with
// the display row, the null list has to be handled before anything is read through it.
qelUIMenuControl g_skinControls[UI_SKIN_CONTROL_COUNT] = {
    {UI_CONTROL_CYCLE, "db1", "$options_mp_skin1", "playerskin1", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "db2", "$options_mp_skin2", "playerskin2", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "db3", "$options_mp_skin3", "playerskin3", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "db4", "$options_mp_skin4", "playerskin4", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// Edits the same cl_networktickmod setting as the multiplayer table and shares its rate list, so
// the two screens offer the same choices; only the fifth and sixth members and the id differ. The
// time, frag and point limits have "sl" ids but are cycles over fixed lists, not sliders, and
// carry no step. The map and rotation rows have no list here.
qelUIMenuControl g_lobbyControls[UI_LOBBY_CONTROL_COUNT] = {
    {UI_CONTROL_CYCLE, "sb1", "$options_net_speed", "cl_networktickmod", 0, 0, &NET_SPEED, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sb2", "$mp_lobby_maxplayers", "sv_maxplayers", 0, 0, &MAX_PLAYERS, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sb3", "$mp_lobby_gamemode", "sv_gamemode", 0, 0, &GAME_MODE, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sb4", "$mp_lobby_map", "sv_map", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sb5", "$mp_lobby_rotation", "sv_maprotation", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sl1", "$mp_lobby_timelimit", "sv_timelimit", 0, 0, &TIME_LIMIT, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sl2", "$mp_lobby_fraglimit", "sv_fraglimit", 0, 0, &FRAG_LIMIT, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sl3", "$mp_lobby_pointlimit", "sv_pointlimit", 0, 0, &POINT_LIMIT, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb1", "$mp_lobby_forceteams", "sv_forcebalanceteams", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// Checkboxes name a setting, while buttons hold a full command line, arguments included. The extra
// spaces in strings such as "warp  51 11111" pad the first number to three characters and are part
// of the text, so an exact comparison must include them. Ids are not in numeric order: "cb_wrp8"
// comes before "cb_wrp7", and "cb_wrpA" and "cb_wrpB" carry the labels for warps 10 and 11. Find a
// cheat by its id, not by its position.
qelUIMenuControl g_cheatTemplates[UI_CHEAT_TEMPLATE_COUNT] = {
    {UI_CONTROL_CHECKBOX, "cb_invn", "$cheat_invincibility", "cvar_invincibility", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_infl", "$cheat_infinitelives", "cvar_infinitelives", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_allw", "$cheat_allweapons", "giveweapons", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_infa", "$cheat_infiniteammo", "cvar_infiniteammo", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_intr", "$cheat_inventory", "cvar_allinventory", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_bigh", "$cheat_bigheads", "cvar_bigheads", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_tiny", "$cheat_tinymode", "cvar_tinyenemies", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_stck", "$cheat_stickmode", "cvar_stickmode", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_bigl", "$cheat_biglimbs", "cvar_biglimbs", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_pndi", "$cheat_penandink", "cvar_penandink", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_raud", "$cheat_gouraud", "cvar_gouraudmode", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_olxe", "$cheat_oxle", "cvar_oxlemode", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_plin", "$cheat_plinattack", "cvar_plinattack", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_allm", "$cheat_allmap", "cvar_mapall", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_dkcy", "$cheat_darkcity", "cvar_darkcity", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_fstp", "$cheat_frootystripes", "cvar_frootystripes", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_ssor", "$cheat_supersor", "cvar_supersor", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_2spk", "$cheat_2spooky", "cvar_ghost", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb_flgt", "$cheat_flight", "cvar_fly", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp1", "$cheat_warp1", "warp  51 11111", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp2", "$cheat_warp2", "warp 125 12000", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp3", "$cheat_warp3", "warp  61 13000", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp4", "$cheat_warp4", "warp  98 14000", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp5", "$cheat_warp5", "warp 124 15000", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp6", "$cheat_warp6", "warp 114 16000", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp8", "$cheat_warp8", "warp   1 14666", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp7", "$cheat_warp7", "warp   2 17501", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrp9", "$cheat_warp9", "warp   3 17601", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrpA", "$cheat_warp10", "warp   4 17602", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_BUTTON, "cb_wrpB", "$cheat_warp11", "warpcredits", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

// A single const control rather than an array, with the label $cheat_none. It is a button, but its
// command is null where the other buttons hold a string, so code that runs a button's command must
// test for null first. Its id "cb1" has no match among the cheat rows, whose ids all begin with
// "cb_".
const qelUIMenuControl g_noCheatControl = {UI_CONTROL_BUTTON, "cb1", "$cheat_none", nullptr, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
