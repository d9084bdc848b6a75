#pragma once
// Where the program tests click on the editor's 1280 x 720 window: the
// centres of three toolbar buttons and of the Transform tab's "X" field,
// where the demo level's crate (1400, 400, 128) shows in the orthographic
// view from the starting camera, where the region mode's context menu opens
// and its two entries' centres lie from there, and where vertices are
// plotted. Unit tests check them against the laid out interface.

namespace editorplaces {

constexpr int ORTHO_BUTTON_X = 119;
constexpr int ORTHO_BUTTON_Y = 94;
constexpr int ACTOR_MODE_BUTTON_X = 287;
constexpr int ACTOR_MODE_BUTTON_Y = 94;
constexpr int ORIGIN_X_FIELD_X = 1087;
constexpr int ORIGIN_X_FIELD_Y = 143;
constexpr int CRATE_X = 871;
constexpr int CRATE_Y = 277;
constexpr int REGION_MODE_BUTTON_X = 265;
constexpr int REGION_MODE_BUTTON_Y = 94;
constexpr int MENU_AT_X = 200;
constexpr int MENU_AT_Y = 200;
// "Vertex plot mode" and "Create region from selected vertices": the menu
// is moved up to fit the window.
constexpr int VERTEX_PLOT_ENTRY_DX = 218;
constexpr int VERTEX_PLOT_ENTRY_DY = -72;
constexpr int FROM_VERTICES_ENTRY_DX = 218;
constexpr int FROM_VERTICES_ENTRY_DY = -3;
// Inside the viewport, clear of the menu's place.
constexpr int PLOT_X = 500;
constexpr int PLOT_Y = 300;

}  // namespace editorplaces
