#pragma once
// The engine's and the game's names and versions, written once: the
// console's banners, the What's New page, save files, the network handshake
// and the lobby all give these, so a new version changes them together.

#include "core/types.h"

namespace qelVersion {

constexpr const char* ENGINE_NAME = "Qel Engine";
constexpr const char* ENGINE_CODE_NAME = "Mirel";
constexpr int32 ENGINE_MAJOR = 3;
constexpr int32 ENGINE_MINOR = 4;

constexpr const char* GAME_TITLE = "Sorvan 2 ZT";
constexpr int32 GAME_MAJOR = 1;
constexpr int32 GAME_MINOR = 5;
constexpr int32 GAME_REVISION = 2;
// The build's date as the window's title gives it.
constexpr const char* GAME_VERSION_DATE = "Apr 10 2017";

}  // namespace qelVersion
