#pragma once
// The layout of a save-game file: one block archive of 13 blocks, in this
// order, with the sub-block counts its writers produce.

#include "core/types.h"

namespace saveFile {

enum block_t : int32 {
    BLOCK_MAGIC = 0,
    BLOCK_FORMAT = 1,
    BLOCK_DATE = 2,
    BLOCK_PACKAGE_HASH = 3,
    BLOCK_VERSION = 4,
    BLOCK_SEED = 5,
    BLOCK_PLAYER = 6,
    BLOCK_REGION_MARKS = 7,
    BLOCK_ACTOR_MARKS = 8,
    BLOCK_SESSION = 9,
    BLOCK_WORLD = 10,
    BLOCK_GAME = 11,
    BLOCK_TRAILS = 12,
    BLOCK_COUNT = 13
};

constexpr char MAGIC[] = "QSAV";
constexpr int32 MAGIC_SIZE = 5;
constexpr int32 FORMAT_VERSION = 8;

// The version block: two engine names, two numbers no reader uses, the
// game's title and its version.
constexpr const char* ENGINE_NAME = "Qel Engine";
constexpr const char* ENGINE_CODE_NAME = "Mirel";
constexpr int32 ENGINE_VALUE_A = 3;
constexpr int32 ENGINE_VALUE_B = 4;
constexpr const char* GAME_TITLE = "Sorvan 2 ZT";
constexpr int32 VERSION_MAJOR = 1;
constexpr int32 VERSION_MINOR = 5;
constexpr int32 VERSION_REVISION = 2;
constexpr int32 VERSION_BLOCKS = 8;

constexpr int32 PLAYER_BLOCKS = 17;
constexpr int32 SESSION_BLOCKS = 5;
constexpr int32 WORLD_BLOCKS = 5;
constexpr int32 GAME_BLOCKS = 24;
constexpr int32 MODE_BLOCKS = 22;

}  // namespace saveFile
