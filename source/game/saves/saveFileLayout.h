#pragma once
// The layout of a save-game file: one block archive of 13 blocks, in this
// order, with the sub-block counts its writers produce.

#include "core/types.h"
#include "core/version.h"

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
// The magic block also carries the file's check value: the CRC-32 of the
// whole file with these four bytes taken as zero. Readers read the magic
// as text and skip what follows its NUL, so saves written before the check
// (an 8-byte magic block) still read, unchecked.
constexpr int32 CHECK_VALUE_OFFSET = 8;
constexpr int32 MAGIC_BLOCK_SIZE = CHECK_VALUE_OFFSET + 4;
// Those older saves: the magic padded to 8 bytes, then the format block's
// one value, padded to 8. A newer save whose header was damaged to shorten
// its magic block has the check value at the head of its format block,
// which is then longer: it is damaged, not older.
constexpr int32 OLDER_MAGIC_BLOCK_SIZE = 8;
constexpr int32 FORMAT_BLOCK_SIZE = 8;
constexpr int32 FORMAT_VERSION = 8;

// The version block: two engine names, two numbers no reader uses, the
// game's title and its version.
constexpr const char* ENGINE_NAME = qelVersion::ENGINE_NAME;
constexpr const char* ENGINE_CODE_NAME = qelVersion::ENGINE_CODE_NAME;
constexpr int32 ENGINE_VALUE_A = qelVersion::ENGINE_MAJOR;
constexpr int32 ENGINE_VALUE_B = qelVersion::ENGINE_MINOR;
constexpr const char* GAME_TITLE = qelVersion::GAME_TITLE;
constexpr int32 VERSION_MAJOR = qelVersion::GAME_MAJOR;
constexpr int32 VERSION_MINOR = qelVersion::GAME_MINOR;
constexpr int32 VERSION_REVISION = qelVersion::GAME_REVISION;
constexpr int32 VERSION_BLOCKS = 8;

constexpr int32 PLAYER_BLOCKS = 17;
constexpr int32 SESSION_BLOCKS = 5;
constexpr int32 WORLD_BLOCKS = 5;
constexpr int32 GAME_BLOCKS = 24;
constexpr int32 MODE_BLOCKS = 22;

}  // namespace saveFile
