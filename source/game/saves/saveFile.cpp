// The save-game file: the slots in the save folder, writing the 13 blocks of
// a save, the check the load menu makes, and restoring a game from a file.

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/blockArchive.h"
#include "core/cmd.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/session.h"
#include "core/cvar.h"
#include "framework/hash.h"
#include "game/actors/actor.h"
#include "game/cheats/cheatManager.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/effectSaves.h"
#include "game/player/player.h"
#include "game/saves/saveFileLayout.h"
#include "game/saves/saveManager.h"
#include "game/world/world.h"
#include "math/random.h"
#include "social/socialManager.h"
#include "system/dirIterator.h"
#include "system/fileSystem.h"
#include "system/outputFile.h"
#include "system/system.h"

namespace {

constexpr qelColor4b CHEATS_RESTORED_COLOR = {255, 0, 0, 255};

// A file read whole from under the base path, freed with the object.
class loadedFile_t {
public:
    // Both members have their defaults before this runs, so a read that stores no buffer leaves
    // m_pData null and the destructor frees nothing.
    explicit loadedFile_t(const char* name) { m_size = g_pPakFile->OpenFileFromDisk(name, &m_pData); }
    ~loadedFile_t() {
        if (m_pData) QEL_FREE(m_pData);
    }
    // A copy would hold the same buffer and free it a second time.
    loadedFile_t(const loadedFile_t&) = delete;
    loadedFile_t& operator=(const loadedFile_t&) = delete;

    bool Read() const { return m_pData && m_size >= 0; }
    // The archive is built on this object's buffer, so callers keep the object in scope for as
    // long as they use the view.
    qelBlockArchive View() { return qelBlockArchive(m_pData, m_size); }

private:
    void* m_pData = nullptr;
    int32 m_size = -1;
};

// Writes slot 0 directly through WriteSaveFile, under the same CanSave condition as the menu's way
// through SaveGame.
void TestSave_f() {
    if (g_pSaveManager->CanSave()) static_cast<qelSaveManagerLocal*>(g_pSaveManager)->WriteSaveFile(
        qelSaveManager::SlotFileName(0).c_str());
}

void TestLoad_f() { qelGame::cLocal->LoadGame(0); }

qelCommand s_testSaveCommand("testsave", TestSave_f);
qelCommand s_testLoadCommand("testload", TestLoad_f);

// Used both when a save is written and when it is checked. A missing key becomes an empty string,
// so that WriteString and strcmp get a real pointer.
const char* PackageHash() {
    const char* key = g_pPakFile ? g_pPakFile->GetArchiveKey() : nullptr;
    return key ? key : "";
}

// The zero-terminated text at the start of the block, or null when the block
// is missing or holds no NUL.
const char* BlockText(qelBlockArchive& archive, int32 block) {
    if (block < 0 || block >= archive.GetBlockCount()) return nullptr;
    int32 size = 0;
    const uint8* bytes = archive.GetBlock(block, &size);
    if (!bytes || size <= 0 || !std::memchr(bytes, 0, static_cast<size_t>(size))) return nullptr;
    return reinterpret_cast<const char*>(bytes);
}

bool BlockInt32(qelBlockArchive& archive, int32 block, int32& value) {
    // Cleared first, so a failed read leaves 0 and not an old value. The copy by memcpy below
    // works at any alignment, which a block inside a file does not promise.
    value = 0;
    if (block < 0 || block >= archive.GetBlockCount()) return false;
    int32 size = 0;
    const uint8* bytes = archive.GetBlock(block, &size);
    if (!bytes || size < 4) return false;
    std::memcpy(&value, bytes, sizeof(value));
    return true;
}

// The block count of a nested archive; -1 when the block is not one. The
// outer archive is left unfailed.
int32 NestedCount(qelBlockArchive& archive, int32 block) {
    if (block < 0 || block >= archive.GetBlockCount()) return -1;
    int32 size = 0;
    uint8* bytes = archive.GetBlock(block, &size);
    if (!bytes) return -1;
    qelBlockArchive nested(bytes, size);
    return nested.IsValid() ? nested.GetBlockCount() : -1;
}

// The order fixes the indexes inside the nested archive: CheckSaveBytes and RestoreFrom read the
// three version numbers as blocks 5, 6 and 7, after three strings and two values. Anything
// inserted before them shifts what those readers get.
void WriteVersionBlock(qelBlockArchive& archive) {
    qelBlockArchive version(qelBlockArchive::NEW);
    version.WriteString(saveFile::ENGINE_NAME);
    version.WriteString(saveFile::ENGINE_CODE_NAME);
    version.Write(saveFile::ENGINE_VALUE_A);
    version.Write(saveFile::ENGINE_VALUE_B);
    version.WriteString(saveFile::GAME_TITLE);
    version.Write(saveFile::VERSION_MAJOR);
    version.Write(saveFile::VERSION_MINOR);
    version.Write(saveFile::VERSION_REVISION);
    archive.AddArchive(version);
}

// Writes the bytes by the rule every writer keeps (system/outputFile.h),
// on the disk before the rename: a write that fails half-way, a full disk
// among the causes, leaves the last good save and says why.
bool WriteReplacing(const char* name, const void* data, int32 size, qelStr& failureText) {
    const qelStr path = qelStr::MakeBasePath(name);
    // The callback fills a temporary file, and Sys_ReplaceFile answers 0 for success. On any other
    // answer the text goes back to the caller, and WriteSaveFile leaves it in m_saveFailure for
    // TakeSaveFailure.
    const int32 failure = Sys_ReplaceFile(path.c_str(), [data, size](const char* temporary) {
        return Sys_WriteBytes(temporary, data, static_cast<size_t>(size));
    }, outputSync_t::TO_DISK);
    if (failure == 0) return true;
    failureText = Sys_FailureText(failure);
    g_pSystem->Warning("Could not save %s: %s; the old save is kept\n", path.c_str(), failureText.c_str());
    return false;
}

// Whether the file's first block begins with the magic.
bool HasMagic(qelBlockArchive& file) {
    if (!file.IsValid() || file.GetBlockCount() <= saveFile::BLOCK_MAGIC) return false;
    int32 size = 0;
    const int32 offset = file.GetBlockOffset(saveFile::BLOCK_MAGIC, &size);
    void* data = nullptr;
    int32 total = 0;
    file.GetData(&data, &total);
    // The size is compared first, so a short magic block is not read past its end.
    return size >= saveFile::MAGIC_SIZE &&
           std::memcmp(static_cast<const uint8*>(data) + offset, saveFile::MAGIC, saveFile::MAGIC_SIZE) == 0;
}

// Where the file's check value lies; -1 when its magic block has no room
// for one (a save written before files carried it, or a damaged one) or it
// is no save.
int32 CheckValueAt(qelBlockArchive& file) {
    if (!HasMagic(file)) return -1;
    int32 size = 0;
    const int32 offset = file.GetBlockOffset(saveFile::BLOCK_MAGIC, &size);
    return size < saveFile::MAGIC_BLOCK_SIZE ? -1 : offset + saveFile::CHECK_VALUE_OFFSET;
}

// A save whose magic block has no room for the check value, laid out as
// saves were before they carried one.
bool HasOlderLayout(qelBlockArchive& file) {
    if (file.GetBlockCount() <= saveFile::BLOCK_FORMAT) return false;
    int32 magicSize = 0;
    int32 formatSize = 0;
    // Called for the sizes alone; the offsets returned are not needed.
    file.GetBlockOffset(saveFile::BLOCK_MAGIC, &magicSize);
    file.GetBlockOffset(saveFile::BLOCK_FORMAT, &formatSize);
    return magicSize == saveFile::OLDER_MAGIC_BLOCK_SIZE && formatSize == saveFile::FORMAT_BLOCK_SIZE;
}

// Computes the CRC of the whole file with the four bytes at the given offset counted as zeros,
// since the stored value cannot cover itself. For 1000 bytes with the value at 16 it takes 16
// bytes, four zeros, then the 980 bytes from 20 on. The offset must leave room for those four
// bytes.
uint32 ComputeCheckValue(const uint8* bytes, int32 size, int32 at) {
    constexpr uint8 ZERO[4] = {};
    uint32 crc = Crc32_Update(0, bytes, static_cast<uint64>(at));
    crc = Crc32_Update(crc, ZERO, sizeof(ZERO));
    return Crc32_Update(crc, bytes + at + sizeof(ZERO), static_cast<uint64>(size - at - 4));
}

}  // namespace

// Sorts a file into three cases. A stored value is compared with a fresh one. Without room for a
// value, a file with the magic counts as differing unless its block sizes are those of the older
// layout. CHECK_VALUE_ABSENT also covers a file without the magic; the callers refuse
// CHECK_VALUE_DIFFERS alone and leave the rest to their other checks.
qelSaveManagerLocal::checkValue_t qelSaveManagerLocal::CheckValueOf(qelBlockArchive& file) {
    const int32 at = CheckValueAt(file);
    // A save that lost the room for its check value does not lose the check.
    if (at < 0) return HasMagic(file) && !HasOlderLayout(file) ? CHECK_VALUE_DIFFERS : CHECK_VALUE_ABSENT;
    void* data = nullptr;
    int32 size = 0;
    file.GetData(&data, &size);
    const auto* bytes = static_cast<const uint8*>(data);
    uint32 stored = 0;
    std::memcpy(&stored, bytes + at, sizeof(stored));
    return stored == ComputeCheckValue(bytes, size, at) ? CHECK_VALUE_MATCHES : CHECK_VALUE_DIFFERS;
}

// Has to come after the last block is added, since the value covers all the bytes and any later
// change makes it differ. An archive without room for the value is left as it is.
void qelSaveManagerLocal::SealSaveBytes(qelBlockArchive& file) {
    const int32 at = CheckValueAt(file);
    if (at < 0) return;
    void* data = nullptr;
    int32 size = 0;
    file.GetData(&data, &size);
    auto* bytes = static_cast<uint8*>(data);
    std::memset(bytes + at, 0, 4);
    const uint32 crc = ComputeCheckValue(bytes, size, at);
    std::memcpy(bytes + at, &crc, sizeof(crc));
}

// A negative slot means the quicksave, slot 3 gives save_03.sav in the save folder, and a slot
// past the last gives an empty name.
qelStr qelSaveManager::SlotFileName(int32 slot) {
    if (slot >= MAX_SLOTS) return qelStr();
    if (slot < 0) return qelStr::Format("%s/quicksave.sav", SAVES_FOLDER);
    return qelStr::Format("%s/save_%02d.sav", SAVES_FOLDER, slot);
}

// ---------------------------------------------------------------------------
// Slots

void qelSaveManagerLocal::Init() {
    const qelStr path = GetSaveFolder();
    if (Sys_DirectoryExists(path.c_str())) return;
    if (Sys_MakeDirectory(path.c_str()) != 0) {
        g_pSystem->Warning("Couldn't create %s. No save games will be stored.\n", path.c_str());
    }
}

qelStr qelSaveManagerLocal::GetSaveFolder() { return qelStr::MakeBasePath(SAVES_FOLDER); }

// Answers 1 for a file that is there, 0 for none, and -1 for a slot past the last or a folder that
// cannot be opened. Compare with 1: as a plain condition, -1 would count as true.
int32 qelSaveManagerLocal::SaveExists(int32 slot) {
    if (slot >= MAX_SLOTS) return -1;
    qelDirIterator folder;
    if (!folder.Open(GetSaveFolder().c_str())) return -1;
    const qelStr wanted = slot < 0 ? qelStr("quicksave.sav") : qelStr::Format("save_%02d.sav", slot);
    while (folder.Next()) {
        if (std::strcmp(folder.FileName().c_str(), wanted.c_str()) == 0) return 1;
    }
    return 0;
}

// Refuses negative slots, so a numbered save cannot land on the quicksave; that one is written
// through QuickSave.
bool qelSaveManagerLocal::SaveGame(int32 slot) {
    if (slot < 0 || slot >= MAX_SLOTS || !CanSave()) return false;
    return WriteSaveFile(SlotFileName(slot).c_str());
}

bool qelSaveManagerLocal::QuickSave() {
    if (!CanSave()) return false;
    return WriteSaveFile(SlotFileName(-1).c_str());
}

void qelSaveManagerLocal::QuickLoad() { qelGame::cLocal->LoadGame(-1); }

void qelSaveManagerLocal::LoadSlot(int32 slot) {
    if (slot >= 0 && slot < MAX_SLOTS) qelGame::cLocal->LoadGame(slot);
}

// A negative slot deletes the quicksave, as SlotFileName maps it.
bool qelSaveManagerLocal::DeleteSave(int32 slot) {
    if (slot >= MAX_SLOTS) return false;
    return std::remove(qelStr::MakeBasePath(SlotFileName(slot).c_str()).c_str()) == 0;
}

// A file that is there but cannot be described is shown as damaged, not as
// an empty slot: saving into it would replace it unasked.
qelStr qelSaveManagerLocal::GetSlotDescription(int32 slot) {
    if (slot >= MAX_SLOTS || SaveExists(slot) != 1) return qelStr("Empty Slot");
    const qelStr damaged(slot < 0 ? "Quicksave - Damaged Save" : "Damaged Save");
    loadedFile_t file(SlotFileName(slot).c_str());
    if (!file.Read()) return damaged;
    qelBlockArchive save = file.View();
    qelBlockArchive game;
    const char* date = BlockText(save, saveFile::BLOCK_DATE);
    // The check value is tested here as well, so the menu shows a file as damaged before the
    // player tries to load it.
    if (!save.IsValid() || !date || CheckValueOf(save) == CHECK_VALUE_DIFFERS) return damaged;
    // The quicksave is described by its date alone; the numbered slots go on to read the level
    // title from the first block of the game archive.
    if (slot < 0) return qelStr::Format("Quicksave - %s", date);
    if (saveFile::BLOCK_GAME >= save.GetBlockCount() || !save.GetArchive(saveFile::BLOCK_GAME, game)) return damaged;
    const char* title = BlockText(game, 0);
    return title ? qelStr::Format("%s - %s", title, date) : damaged;
}

// ---------------------------------------------------------------------------
// Writing

void qelSaveManagerLocal::WriteMarks(qelBlockArchive& archive, const qelHashMap<int32, qelBitMask>& table) const {
    // The table becomes one archive with an entry for each key, holding the key and then its mask.
    // ReadMarks relies on that order.
    qelBlockArchive marks(qelBlockArchive::NEW);
    table.ForEach([&marks](const auto& node) {
        qelBlockArchive entry(qelBlockArchive::NEW);
        entry.Write(node.key);
        entry.WriteBitMask(node.value);
        marks.AddArchive(entry);
    });
    archive.AddArchive(marks);
}

// The order of the calls is the file format: readers find blocks by the BLOCK_ indexes, so a part
// added, dropped or moved here must be matched there. KeepRunningGame uses the same function to
// hold a level in memory.
void qelSaveManagerLocal::BuildSaveArchive(qelBlockArchive& archive) {
    qelStr dateText;
    qelDateRecord date = {};
    date.pText = &dateText;
    g_pSystem->GetDateString(date);

    // The check value stays zero until SealSaveBytes computes it.
    uint8 magic[saveFile::MAGIC_BLOCK_SIZE] = {};
    std::memcpy(magic, saveFile::MAGIC, saveFile::MAGIC_SIZE);
    archive.AddBlock(magic, saveFile::MAGIC_BLOCK_SIZE);
    archive.Write(saveFile::FORMAT_VERSION);
    archive.WriteString(dateText);
    archive.WriteString(PackageHash());
    WriteVersionBlock(archive);
    archive.Write(qelMath::GetRandomSeed());
    // The player's archive is added even when there is no local player, so the blocks after it
    // keep their indexes.
    qelBlockArchive player(qelBlockArchive::NEW);
    if (const qelPlayer* local = qelGame::cLocal->GetLocalPlayer(0)) local->Serialize(player);
    archive.AddArchive(player);
    WriteMarks(archive, m_regionMarks);
    WriteMarks(archive, m_actorMarks);
    // From here on each part writes into the outer archive itself. RestoreParts reads session,
    // world and game as consecutive blocks, so each of these calls must go on adding exactly one.
    g_pSession->SaveState(archive);
    g_pWorld->Serialize(archive);
    qelGame::cLocal->Serialize(archive);
    g_pEffectSaves->SerializeTrails(archive);
}

// Builds, seals and then fetches the bytes, in that order, so that what reaches the disk carries
// its check value. The failure text of an earlier try is cleared first; a later TakeSaveFailure
// therefore speaks of this one.
bool qelSaveManagerLocal::WriteSaveFile(const char* name) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    BuildSaveArchive(archive);
    SealSaveBytes(archive);
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    m_saveFailure = qelStr();
    return data && WriteReplacing(name, data, size, m_saveFailure);
}

// ---------------------------------------------------------------------------
// The menu's check

int32 qelSaveManagerLocal::CheckSaveBytes(qelBlockArchive& file) {
    // A file changed after it was written reads as much as a damaged disk.
    if (!file.IsValid() || CheckValueOf(file) == CHECK_VALUE_DIFFERS) return SAVECHECK_UNREADABLE;
    // The order of the tests decides which answer the player gets. The count comes early because a
    // file with another number of blocks cannot be read by the fixed indexes used below.
    if (file.GetBlockCount() != saveFile::BLOCK_COUNT) return SAVECHECK_OLD_FORMAT;
    // In developer mode a save made with other packages goes on to the remaining checks.
    if (!developer.GetBool()) {
        const char* hash = BlockText(file, saveFile::BLOCK_PACKAGE_HASH);
        if (!hash) return SAVECHECK_NOT_A_SAVE;
        if (std::strcmp(hash, PackageHash()) != 0) return SAVECHECK_OTHER_PACKAGES;
    }
    const int32 counts[] = {NestedCount(file, saveFile::BLOCK_GAME), NestedCount(file, saveFile::BLOCK_PLAYER),
                            NestedCount(file, saveFile::BLOCK_WORLD)};
    // A block the check reads that is missing, cut short or not an archive
    // where one is due: not a save file.
    for (int32 count : counts) {
        if (count < 0) return SAVECHECK_NOT_A_SAVE;
    }
    // A nested archive with another number of blocks is sound but laid out differently, so it is
    // called an old format and not a broken file.
    if (counts[0] != saveFile::GAME_BLOCKS || counts[1] != saveFile::PLAYER_BLOCKS ||
        counts[2] != saveFile::WORLD_BLOCKS) {
        return SAVECHECK_OLD_FORMAT;
    }
    const char* magic = BlockText(file, saveFile::BLOCK_MAGIC);
    if (!magic || std::strcmp(magic, saveFile::MAGIC) != 0) return SAVECHECK_NOT_A_SAVE;
    int32 format = 0;
    if (!BlockInt32(file, saveFile::BLOCK_FORMAT, format)) return SAVECHECK_NOT_A_SAVE;
    if (format != saveFile::FORMAT_VERSION) return SAVECHECK_ARCHITECTURE;
    qelBlockArchive version;
    int32 numbers[3] = {};
    int32 versionSize = 0;
    uint8* versionBytes = file.GetBlock(saveFile::BLOCK_VERSION, &versionSize);
    if (versionBytes) version = qelBlockArchive(versionBytes, versionSize);
    // The tests stop at the first failure, so the numbers are read only from an archive that
    // opened properly.
    if (!version.IsValid() || !BlockInt32(version, 5, numbers[0]) ||
        !BlockInt32(version, 6, numbers[1]) || !BlockInt32(version, 7, numbers[2])) {
        return SAVECHECK_NOT_A_SAVE;
    }
    // A save from 1.1.4 checked by 1.2.4 stops here; one from 1.2.3 passes on and is reported as
    // SAVECHECK_OLDER_REVISION.
    if (numbers[0] != saveFile::VERSION_MAJOR || numbers[1] != saveFile::VERSION_MINOR) {
        return SAVECHECK_OTHER_VERSION;
    }
    return numbers[2] == saveFile::VERSION_REVISION ? SAVECHECK_LOADABLE : SAVECHECK_OLDER_REVISION;
}

int32 qelSaveManagerLocal::CheckSaveFile(int32 slot) {
    if (slot >= MAX_SLOTS) return SAVECHECK_BAD_SLOT;
    if (SaveExists(slot) != 1) return SAVECHECK_UNREADABLE;
    loadedFile_t file(SlotFileName(slot).c_str());
    if (!file.Read()) return SAVECHECK_UNREADABLE;
    qelBlockArchive save = file.View();
    return CheckSaveBytes(save);
}

// ---------------------------------------------------------------------------
// Loading

void qelSaveManagerLocal::ResetForLoad() {
    // Clears what the running game would otherwise carry into the restored one. The marks matter
    // most here: ReadMarks adds to the tables, so old entries would mix with the loaded ones.
    g_pCheatManager->DisableCheats();
    g_pEffectSaves->EmptyPools();
    g_pCinemaPlayer->StopCinema();
    g_pEffectSaves->ClearTrailMaps();
    ClearMarks();
}

// Entries read before a failure stay in the table. The caller refuses the whole load then, and
// DiscardHalfRestored clears them.
bool qelSaveManagerLocal::ReadMarks(qelBlockArchive& archive, qelHashMap<int32, qelBitMask>& table, qelStr& reason) {
    qelBlockArchive marks;
    if (!archive.ReadNextArchive(marks)) return (reason = archive.GetError()), false;
    for (int32 i = 0; i < marks.GetBlockCount(); i++) {
        qelBlockArchive entry;
        int32 mapID = 0;
        qelBitMask mask;
        if (!marks.GetArchive(i, entry)) return (reason = marks.GetError()), false;
        if (!entry.ReadNext(mapID) || !entry.ReadNextBitMask(mask)) {
            reason = qelStr::Format("entry %d: %s", i, entry.GetError());
            return false;
        }
        // An ID that occurs twice in the file keeps one node, and the later mask replaces the
        // earlier.
        auto* node = table.Find(mapID);
        if (!node) node = table.Add(mapID, qelBitMask());
        node->value = mask;
    }
    return true;
}

// Restores the parts in the order they depend on each other, which is not the order of the file:
// session, world, game, player, both mark tables, links and then trails. It stops at the first
// failure with the reason filled in, and cleaning up what was already restored is left to the
// caller.
bool qelSaveManagerLocal::RestoreParts(qelBlockArchive& file, refusedLoad_t& refusal) {
    qelStr& reason = refusal.reason;
    qelGameLocal* game = qelGame::cLocal;
    // ReadNext moves the cursor on before it reads, so it is set one short of the block wanted.
    file.SetCursor(saveFile::BLOCK_SESSION - 1);
    qelBlockArchive session;
    if (!file.ReadNextArchive(session) || !g_pSession->LoadState(session)) {
        reason = "the session block is damaged";
        return false;
    }
    qelBlockArchive world;
    // An error may already be raised when the load begins. Noting it here keeps that one from
    // being blamed on the saved level.
    const bool errorBefore = game->ErrorRaised();
    if (!file.ReadNextArchive(world)) return (reason = "the world block is not an archive"), false;
    g_pWorld->Deserialize(world);
    if (world.HasFailed()) return (reason = qelStr::Format("the world block: %s", world.GetError())), false;
    // The block read whole, but its level is not in the packages (a mod
    // taken away): the save is sound, and the reason names the level.
    if (!errorBefore && game->ErrorRaised()) {
        const char* level = BlockText(world, 0);
        reason = qelStr::Format("the level %s is not found", level ? level : "");
        refusal.damaged = false;
        return false;
    }
    qelBlockArchive gameBlock;
    if (!file.ReadNextArchive(gameBlock)) return (reason = "the game block is not an archive"), false;
    game->Deserialize(gameBlock);
    if (gameBlock.HasFailed()) {
        reason = qelStr::Format("the game block: %s", gameBlock.GetError());
        return false;
    }
    qelBlockArchive player;
    // Asked for after the game block has been read, because the player's state goes into the
    // game's local player. Without such a player the load is refused.
    qelPlayer* local = game->GetLocalPlayer(0);
    if (!file.GetArchive(saveFile::BLOCK_PLAYER, player) || !local || !local->Deserialize(player)) {
        reason = qelStr::Format("the player block: %s", player.GetError());
        return false;
    }
    // The player block was fetched by index, so the cursor is set anew. The two mark tables lie
    // next to each other, and the second ReadMarks goes on where the first stopped.
    file.SetCursor(saveFile::BLOCK_REGION_MARKS - 1);
    qelStr marksReason;
    if (!ReadMarks(file, m_regionMarks, marksReason)) {
        return (reason = qelStr::Format("the region marks: %s", marksReason.c_str())), false;
    }
    if (!ReadMarks(file, m_actorMarks, marksReason)) {
        return (reason = qelStr::Format("the actor marks: %s", marksReason.c_str())), false;
    }
    // Links can be resolved once world, game and player have all been read; earlier, an object
    // they point to might not exist yet.
    ResolveObjectLinks();
    file.SetCursor(saveFile::BLOCK_TRAILS - 1);
    if (!g_pEffectSaves->DeserializeTrails(file)) return (reason = "the trail block is damaged"), false;
    // Follows the trails, so that loaded particles are connected after everything they may refer
    // to has been restored.
    g_pEffectSaves->RelinkLoadedParticles();
    return true;
}

void qelSaveManagerLocal::DiscardHalfRestored() {
    // Links and marks go before the objects they describe, and the objects before the world they
    // stand in. Both ways out of a refused load, AbandonLoad and ReturnToKeptGame, pass through
    // here.
    ClearObjectLinks();
    ClearMarks();
    qelGame::cLocal->RemoveAllGameObjects();
    g_pWorld->Unload();
}

// A reader refused what the check let through: nothing of the half-restored
// level stays, and the title screen shows why.
// The title screen the error leads to shows the Load Game Error box.
void qelSaveManagerLocal::AbandonLoad(int32 slot, const refusedLoad_t& refusal) {
    DiscardHalfRestored();
    qelGame::cLocal->Error("Couldn't load %s: %s\n", SlotFileName(slot).c_str(), refusal.reason.c_str());
    // Kept for TakeRefusedLoad, which hands it over once.
    m_refusedLoad = refusal;
}

void qelSaveManagerLocal::RunPostLoadSetUp() {
    // Runs after every part is in place and the links are resolved, so an actor's set-up can look
    // at other restored objects.
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) actor->OnSpawn();
}

void qelSaveManagerLocal::RestoreCheatState() {
    // Cheats outside CHEATS_ACHIEVEMENT_BITS do not matter here and bring no message.
    if ((qelGame::cLocal->m_cheatFlags & CHEATS_ACHIEVEMENT_BITS) == 0) return;
    g_pSystem->CPrintf(CHEATS_RESTORED_COLOR, "Achievements disabled due to cheats enabled in savegame\n");
    g_pCheatManager->NotifyCheatsEnabled();
}

// Keeps the level being left, so that a refused load can go back to it. This applies to a
// single-player game inside a level; in other cases nothing is kept and ReturnToKeptGame answers
// false. The archive is not sealed, so it has to go straight to RestoreFrom and not through
// CheckValueOf.
void qelSaveManagerLocal::KeepRunningGame() {
    DropKeptGame();
    qelGameLocal* game = qelGame::cLocal;
    if (!game || game->m_gameMode != GM_SINGLEPLAYER || game->GameState() != GS_LEVEL) return;
    m_keptGame = qelBlockArchive(qelBlockArchive::NEW);
    BuildSaveArchive(m_keptGame);
    // Held apart because the save format has no block for the game mode's running state.
    m_keptPlayState = qelBlockArchive(qelBlockArchive::NEW);
    if (game->m_pGameModeObject.IsValid()) game->m_pGameModeObject->WritePlayState(m_keptPlayState);
}

// Empties the stored refusal while returning it, so a message is shown once and a second call gets
// a blank one.
refusedLoad_t qelSaveManagerLocal::TakeRefusedLoad() { return std::exchange(m_refusedLoad, refusedLoad_t()); }

qelStr qelSaveManagerLocal::TakeSaveFailure() { return std::exchange(m_saveFailure, qelStr()); }

// Shared by a file from disk and the level kept in memory. The caller must have checked the
// archive, and on false has to discard what was half restored.
bool qelSaveManagerLocal::RestoreFrom(qelBlockArchive& file, refusedLoad_t& refusal) {
    ResetForLoad();
    qelBlockArchive version;
    if (file.GetArchive(saveFile::BLOCK_VERSION, version)) {
        // BlockInt32 sets 0 for a number it cannot read, so no version from an earlier load stays
        // behind.
        for (int32 i = 0; i < 3; i++) BlockInt32(version, 5 + i, m_loadedVersion[i]);
    }
    uint64 seed = 0;
    file.SetCursor(saveFile::BLOCK_SEED - 1);
    if (file.ReadNext(seed)) qelMath::RestoreRandomSeed(seed);

    // The flag covers just the reading of the parts. It is cleared before the result is tested, so
    // a refused load does not leave it set, and the OnSpawn calls below already run without it.
    m_bLoadingFile = true;
    const bool restored = RestoreParts(file, refusal);
    m_bLoadingFile = false;
    if (!restored) return false;
    RunPostLoadSetUp();
    m_objects.Clear();
    RestoreCheatState();
    return true;
}

// The level the load left comes back as it was kept, and the game goes on
// there; what the refused file's reader raised (an error, a title screen
// asked for) gives way to it.
bool qelSaveManagerLocal::ReturnToKeptGame(int32 slot, const refusedLoad_t& refusal) {
    if (!m_keptGame.IsValid()) return false;
    // Both archives move into locals before DropKeptGame clears the members, so they last through
    // the restore and cannot be used for a second return.
    qelBlockArchive kept = std::move(m_keptGame);
    qelBlockArchive playState = std::move(m_keptPlayState);
    DropKeptGame();
    DiscardHalfRestored();
    refusedLoad_t keptRefusal;
    // On this failure the caller goes on to AbandonLoad, which reports why the chosen file was
    // refused; the reason for the kept level goes to the log alone.
    if (!RestoreFrom(kept, keptRefusal)) {
        g_pSystem->Warning("The level left for %s could not be restored: %s\n", SlotFileName(slot).c_str(),
                           keptRefusal.reason.c_str());
        return false;
    }
    // The rules' timers are no part of a save: a death under way when the
    // load was chosen runs on to its respawn.
    qelGameLocal* game = qelGame::cLocal;
    if (game->m_pGameModeObject.IsValid() && playState.IsValid()) {
        // The archive was just written, so its cursor is put back before the first block, block 0.
        playState.SetCursor(-1);
        game->m_pGameModeObject->ReadPlayState(playState);
    }
    // A warning and not an error, because the game goes on. The refusal is still stored for
    // TakeRefusedLoad.
    qelGame::cLocal->Warning("Couldn't load %s: %s\n", SlotFileName(slot).c_str(), refusal.reason.c_str());
    m_refusedLoad = refusal;
    qelGame::cLocal->m_pendingGameState = GAMESTATE_PLAY;
    return true;
}

// Loads a slot that the menu has already checked. There are three ends: the save is restored and
// play begins, the level that was left comes back, or, with neither possible, AbandonLoad clears
// everything and raises the error. A refusal left from an earlier load is cleared first.
void qelSaveManagerLocal::LoadSaveFile(int32 slot) {
    m_refusedLoad = refusedLoad_t();
    loadedFile_t contents(SlotFileName(slot).c_str());
    qelBlockArchive file = contents.Read() ? contents.View() : qelBlockArchive();
    // Changed on disk since the check: nothing of it is restored.
    if (!file.IsValid() || file.GetBlockCount() != saveFile::BLOCK_COUNT || CheckValueOf(file) == CHECK_VALUE_DIFFERS) {
        ReturnToKeptGame(slot, refusedLoad_t{"it changed on disk after it was checked"});
        DropKeptGame();
        return;
    }
    refusedLoad_t refusal;
    const bool restored = RestoreFrom(file, refusal);
    // The kept level is tried after a refusal alone, and AbandonLoad runs when that fails too or
    // nothing was kept.
    if (!restored && !ReturnToKeptGame(slot, refusal)) AbandonLoad(slot, refusal);
    // Frees the kept level on success as well; otherwise a later refused load could bring back a
    // game long left.
    DropKeptGame();
    if (!restored) return;
    qelGame::cLocal->m_pendingGameState = GAMESTATE_PLAY;
    g_pSystem->DPrintf("Loaded %s\n", SlotFileName(slot).c_str());
}
