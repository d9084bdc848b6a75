// The whole-file check made before a load leaves the running level: every
// archive the load opens, with its writer's block count; fixed-size blocks
// at their sizes; texts ending inside their blocks; the mark entries; the
// object records and their classes; hub ids within the definitions. What
// passes can only be refused by an object's own reader.

#include <cstring>

#include "core/blockArchive.h"
#include "core/classRegistry.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/gameObject.h"
#include "game/saves/saveFileLayout.h"
#include "game/saves/saveManager.h"

namespace {

// The game block's fixed-size values, by block: the byte count each holds.
constexpr int32 GAME_VALUE_SIZES[][2] = {{1, 4},  {2, 4},  {3, 4},  {4, 4},  {5, 4},  {6, 2},  {7, 4},  {8, 4},
                                         {9, 4},  {10, 4}, {11, 4}, {14, 4}, {15, 4}, {16, 4}, {17, 4}, {18, 4},
                                         {19, 1}, {20, 1}, {22, 4}};
constexpr int32 GAME_TEXTS[] = {0, 12, 13};
constexpr int32 GAME_MODE_BLOCK = 21;
constexpr int32 GAME_OBJECTS_BLOCK = 23;
// An object record: the class name, the class index, then the object's own.
constexpr int32 OBJECT_HEADER_BLOCKS = 2;

// The single-player mode's block: 14 values then 8 tables of entries.
constexpr int32 MODE_VALUE_SIZES[] = {1, 1, 4, 4, 4, 4, 2, 4, 4, 4, 2, 4, 4, 4};
constexpr int32 MODE_FIRST_TABLE = 14;
constexpr int32 MODE_ENTRY_BLOCKS[] = {2, 2, 2, 2, 2, 2, 3, 3};
constexpr int32 MODE_TABLE_HUB_INTROS = 15;
constexpr int32 MODE_TABLE_OBJECTIVES = 16;
constexpr int32 OBJECTIVE_BLOCKS = 6;

const char* const CHECK_TEXTS[] = {
    "Invalid save slot",
    "Disk read error",
    "File is from an older save format",
    "File is not a valid game save file",
    "Save file not compatible with operating system architecture",
    "",
    "Save file version not compatible with this version of the game",
};

class saveFileCheck_t {
public:
    bool Check(qelBlockArchive& file) {
        return Version(file) && Fixed(file, saveFile::BLOCK_DATE, 0, "the date") &&
               Text(file, saveFile::BLOCK_DATE, "the date") && Fixed(file, saveFile::BLOCK_SEED, 8, "the seed") &&
               Counted(file, saveFile::BLOCK_PLAYER, saveFile::PLAYER_BLOCKS, "the player block") &&
               Marks(file, saveFile::BLOCK_REGION_MARKS, "the region marks") &&
               Marks(file, saveFile::BLOCK_ACTOR_MARKS, "the actor marks") &&
               Counted(file, saveFile::BLOCK_SESSION, saveFile::SESSION_BLOCKS, "the session block") &&
               World(file) && Game(file) && Counted(file, saveFile::BLOCK_TRAILS, -1, "the trail block");
    }

    qelStr reason;

private:
    bool Fail(const char* what, const qelStr& rule) {
        reason = qelStr::Format("%s: %s", what, rule.c_str());
        return false;
    }

    // A block's bytes, without failing the archive it lies in.
    static const uint8* Bytes(qelBlockArchive& archive, int32 block, int32& size) {
        size = 0;
        if (block < 0 || block >= archive.GetBlockCount()) return nullptr;
        return archive.GetBlock(block, &size);
    }

    bool Fixed(qelBlockArchive& archive, int32 block, int32 size, const char* what) {
        int32 held = 0;
        if (!Bytes(archive, block, held)) return Fail(what, qelStr::Format("block %d is missing", block));
        if (held < size) return Fail(what, qelStr::Format("block %d holds %d bytes, not %d", block, held, size));
        return true;
    }

    bool Text(qelBlockArchive& archive, int32 block, const char* what) {
        int32 size = 0;
        const uint8* bytes = Bytes(archive, block, size);
        if (!bytes || !std::memchr(bytes, 0, static_cast<size_t>(size))) {
            return Fail(what, qelStr::Format("the text of block %d does not end inside it", block));
        }
        return true;
    }

    // The block as an archive of count blocks (any count for -1).
    bool Nested(qelBlockArchive& archive, int32 block, int32 count, qelBlockArchive& out, const char* what) {
        int32 size = 0;
        uint8* bytes = const_cast<uint8*>(Bytes(archive, block, size));
        if (!bytes) return Fail(what, qelStr::Format("block %d is missing", block));
        out = qelBlockArchive(bytes, size);
        if (!out.IsValid()) return Fail(what, qelStr::Format("block %d is not an archive: %s", block, out.GetError()));
        if (count >= 0 && out.GetBlockCount() != count) {
            return Fail(what, qelStr::Format("block %d holds %d blocks, not %d", block, out.GetBlockCount(), count));
        }
        return true;
    }

    bool Counted(qelBlockArchive& archive, int32 block, int32 count, const char* what) {
        qelBlockArchive nested;
        return Nested(archive, block, count, nested, what);
    }

    bool Version(qelBlockArchive& file) {
        qelBlockArchive version;
        if (!Nested(file, saveFile::BLOCK_VERSION, saveFile::VERSION_BLOCKS, version, "the version block")) {
            return false;
        }
        for (int32 text : {0, 1, 4}) {
            if (!Text(version, text, "the version block")) return false;
        }
        for (int32 value : {2, 3, 5, 6, 7}) {
            if (!Fixed(version, value, 4, "the version block")) return false;
        }
        return true;
    }

    bool Marks(qelBlockArchive& file, int32 block, const char* what) {
        qelBlockArchive marks;
        if (!Nested(file, block, -1, marks, what)) return false;
        for (int32 i = 0; i < marks.GetBlockCount(); i++) {
            qelBlockArchive entry;
            qelBlockArchive mask;
            // A mask is written as no block (empty) or one block of its
            // bytes: the reader takes no empty block.
            if (!Nested(marks, i, 2, entry, what) || !Fixed(entry, 0, 4, what) || !Nested(entry, 1, -1, mask, what) ||
                (mask.GetBlockCount() == 1 && !Fixed(mask, 0, 1, what))) {
                reason = qelStr::Format("%s (entry %d)", reason.c_str(), i);
                return false;
            }
            if (mask.GetBlockCount() > 1) return Fail(what, qelStr::Format("entry %d's mask has %d blocks", i, mask.GetBlockCount()));
        }
        return true;
    }

    bool World(qelBlockArchive& file) {
        qelBlockArchive world;
        return Nested(file, saveFile::BLOCK_WORLD, saveFile::WORLD_BLOCKS, world, "the world block") &&
               Text(world, 0, "the world block");
    }

    bool Game(qelBlockArchive& file) {
        const char* what = "the game block";
        qelBlockArchive game;
        if (!Nested(file, saveFile::BLOCK_GAME, saveFile::GAME_BLOCKS, game, what)) return false;
        for (int32 text : GAME_TEXTS) {
            if (!Text(game, text, what)) return false;
        }
        for (const auto& value : GAME_VALUE_SIZES) {
            if (!Fixed(game, value[0], value[1], what)) return false;
        }
        int32 size = 0;
        int32 hubID = 0;
        std::memcpy(&hubID, Bytes(game, 1, size), sizeof(hubID));
        const int16 hub = static_cast<int16>(hubID & 0xffff);
        if (hub >= static_cast<int16>(HubCount())) {
            return Fail(what, qelStr::Format("hub id %d is not below the %d hubs", hub, HubCount()));
        }
        return Mode(game) && Objects(game);
    }

    static int32 HubCount() { return static_cast<int32>(qelGame::cLocal->HubInfoList().Length()); }

    // An object record: its class name and index; the class, when this build
    // knows it, of the base. Null class for a record of an unknown class.
    bool ObjectRecord(qelBlockArchive& record, const qelRuntimeClass& base, const qelRuntimeClass*& found,
                      const char* what) {
        if (!Text(record, 0, what) || !Fixed(record, 1, 4, what)) return false;
        int32 size = 0;
        const char* name = reinterpret_cast<const char*>(Bytes(record, 0, size));
        found = qelRuntimeClass::Find(name);
        if (found && !found->IsKindOf(base)) {
            return Fail(what, qelStr::Format("\"%s\" is no %s", name, base.m_pName));
        }
        return true;
    }

    bool Mode(qelBlockArchive& game) {
        const char* what = "the game mode";
        qelBlockArchive record;
        const qelRuntimeClass* found = nullptr;
        if (!Nested(game, GAME_MODE_BLOCK, -1, record, what) ||
            !ObjectRecord(record, qelGameMode::s_runtimeClass, found, what)) {
            return false;
        }
        if (!found) return Fail(what, "its class is unknown");
        if (!found->IsKindOf(qelGameModeSP::s_runtimeClass)) return true;
        if (record.GetBlockCount() != OBJECT_HEADER_BLOCKS + saveFile::MODE_BLOCKS) {
            return Fail(what, qelStr::Format("%d blocks, not %d", record.GetBlockCount() - OBJECT_HEADER_BLOCKS,
                                             saveFile::MODE_BLOCKS));
        }
        for (int32 i = 0; i < MODE_FIRST_TABLE; i++) {
            if (!Fixed(record, OBJECT_HEADER_BLOCKS + i, MODE_VALUE_SIZES[i], what)) return false;
        }
        for (int32 t = 0; t < saveFile::MODE_BLOCKS - MODE_FIRST_TABLE; t++) {
            if (!ModeTable(record, MODE_FIRST_TABLE + t, MODE_ENTRY_BLOCKS[t])) return false;
        }
        return true;
    }

    bool ModeTable(qelBlockArchive& record, int32 table, int32 entryBlocks) {
        const qelStr what = qelStr::Format("the game mode's table %d", table);
        qelBlockArchive entries;
        if (!Nested(record, OBJECT_HEADER_BLOCKS + table, -1, entries, what.c_str())) return false;
        for (int32 i = 0; i < entries.GetBlockCount(); i++) {
            qelBlockArchive entry;
            if (!Nested(entries, i, entryBlocks, entry, what.c_str())) return false;
            const bool hubKeyed = table == MODE_TABLE_HUB_INTROS || table == MODE_TABLE_OBJECTIVES;
            if (!Fixed(entry, 0, hubKeyed ? 2 : 4, what.c_str())) return false;
            if (hubKeyed && !HubIndexInRange(entry, what.c_str())) return false;
            if (table == MODE_TABLE_OBJECTIVES) {
                if (!Objectives(entry, what.c_str())) return false;
            } else {
                for (int32 b = 1; b < entryBlocks; b++) {
                    if (!Fixed(entry, b, 4, what.c_str())) return false;
                }
            }
        }
        return true;
    }

    bool HubIndexInRange(qelBlockArchive& entry, const char* what) {
        int32 size = 0;
        int16 hub = 0;
        std::memcpy(&hub, Bytes(entry, 0, size), sizeof(hub));
        if (hub < 0 || hub >= HubCount()) {
            return Fail(what, qelStr::Format("hub index %d is outside the %d hubs", hub, HubCount()));
        }
        return true;
    }

    bool Objectives(qelBlockArchive& entry, const char* what) {
        qelBlockArchive list;
        if (!Nested(entry, 1, -1, list, what)) return false;
        for (int32 i = 0; i < list.GetBlockCount(); i++) {
            qelBlockArchive objective;
            if (!Nested(list, i, OBJECTIVE_BLOCKS, objective, what) || !Fixed(objective, 0, 4, what) ||
                !Fixed(objective, 1, 4, what) || !Text(objective, 2, what) || !Text(objective, 3, what) ||
                !Fixed(objective, 4, 4, what) || !Fixed(objective, 5, 4, what)) {
                return false;
            }
        }
        return true;
    }

    bool Objects(qelBlockArchive& game) {
        qelBlockArchive list;
        if (!Nested(game, GAME_OBJECTS_BLOCK, -1, list, "the game objects")) return false;
        for (int32 i = 0; i < list.GetBlockCount(); i++) {
            const qelStr what = qelStr::Format("game object %d", i);
            qelBlockArchive record;
            const qelRuntimeClass* found = nullptr;
            if (!Nested(list, i, -1, record, what.c_str()) ||
                !ObjectRecord(record, qelGameObject::s_runtimeClass, found, what.c_str())) {
                return false;
            }
        }
        return true;
    }
};

// The check codes the menus ask about before loading (5 and 7) pass.
bool PassesMenuCheck(int32 code, qelStr& reason) {
    if (code == SAVECHECK_LOADABLE || code == SAVECHECK_OLDER_REVISION || code == SAVECHECK_OTHER_PACKAGES) {
        return true;
    }
    reason = CHECK_TEXTS[code];
    return false;
}

}  // namespace

bool qelSaveManagerLocal::VerifySaveFile(int32 slot, qelStr& reason) {
    const int32 code = CheckSaveFile(slot);
    // An unreadable answer may be a file that reads but breaks: the file
    // itself tells where.
    if (code != SAVECHECK_UNREADABLE && !PassesMenuCheck(code, reason)) return false;
    void* data = nullptr;
    const qelStr name = SlotFileName(slot);
    const int32 size = code == SAVECHECK_BAD_SLOT ? -1 : g_pPakFile->OpenFileFromDisk(name.c_str(), &data);
    if (size < 0 || !data) {
        if (data) QEL_FREE(data);
        reason = CHECK_TEXTS[SAVECHECK_UNREADABLE];
        return false;
    }
    qelBlockArchive file(data, size);
    if (file.IsValid() && CheckValueOf(file) == CHECK_VALUE_DIFFERS) {
        QEL_FREE(data);
        reason = "its bytes are not those it was saved with (its check value differs)";
        return false;
    }
    saveFileCheck_t check;
    const bool passed = file.IsValid() && check.Check(file);
    reason = file.IsValid() ? check.reason : qelStr::Format("the file is cut short or damaged: %s", file.GetError());
    QEL_FREE(data);
    return passed;
}
