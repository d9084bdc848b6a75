#pragma once
// Where the program test clicks on the editor's 1280 x 720 window: the
// centres of two toolbar buttons and of the Transform tab's "X" field, and
// where the demo level's crate (1400, 400, 128) shows in the orthographic
// view from the starting camera. A unit test checks them against the laid
// out interface.

namespace editorplaces {

constexpr int ORTHO_BUTTON_X = 119;
constexpr int ORTHO_BUTTON_Y = 94;
constexpr int ACTOR_MODE_BUTTON_X = 287;
constexpr int ACTOR_MODE_BUTTON_Y = 94;
constexpr int ORIGIN_X_FIELD_X = 1087;
constexpr int ORIGIN_X_FIELD_Y = 143;
constexpr int CRATE_X = 871;
constexpr int CRATE_Y = 277;

}  // namespace editorplaces
