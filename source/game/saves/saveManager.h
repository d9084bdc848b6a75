#pragma once
// The save manager's object links. A saved link is the linked object's id
// (its objID; 0 for none). While a save is read, every restored object enters
// the object-id map and every non-zero link is queued, with the address of
// the reference to set, on the list of the class it must name; once all
// objects exist the lists are resolved into counted references.

#include "core/blockArchive.h"
#include "core/types.h"
#include "core/version.h"
#include "framework/array.h"
#include "framework/bitMask.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"

class qelBlockArchive;
class qelGameObject;
class qelRef;
class qelRegion;

// The pending-link lists, each resolved against one class.
enum objectLinkList_t : int32 {
    LINK_GAMEOBJECT = 0,
    LINK_ACTOR,
    LINK_PUPPET,
    LINK_WEAPON,
    LINK_PARTICLE,
    LINK_LIST_COUNT
};

// CheckSaveFile's answers.
enum saveCheck_t : int32 {
    SAVECHECK_LOADABLE = -1,
    SAVECHECK_BAD_SLOT = 0,
    SAVECHECK_UNREADABLE = 1,
    SAVECHECK_OLD_FORMAT = 2,
    SAVECHECK_NOT_A_SAVE = 3,
    SAVECHECK_ARCHITECTURE = 4,
    SAVECHECK_OLDER_REVISION = 5,
    SAVECHECK_OTHER_VERSION = 6,
    SAVECHECK_OTHER_PACKAGES = 7,
};

// Why a load was refused once the level was left, and whether the file is
// damaged: a sound save whose level is not in the packages is not.
struct refusedLoad_t {
    qelStr reason;
    bool damaged = true;
};

class qelSaveManager {
public:
    virtual ~qelSaveManager() = default;

    // Queues a link; an id of 0 is a programming error.
    virtual void AddObjectLink(objectLinkList_t list, qelRef* reference, uint64 dwObjectID) = 0;
    virtual void RegisterObject(qelGameObject* object) = 0;
    // Sets every queued reference, then empties the lists and the map. A link
    // to an id the map lacks, or to an object of the wrong class, is left
    // unset with a warning: a damaged save, not a reason to stop the load.
    virtual void ResolveObjectLinks() = 0;
    // Forgets the queued links and the map (a load that failed half-way).
    virtual void ClearObjectLinks() = 0;
    virtual int32 PendingLinkCount(objectLinkList_t list) const = 0;
    // An object of the save being read, by id; null when it has none.
    virtual qelGameObject* FindObject(uint64 id) const = 0;

    // Marks, per map: placed actors by their index in the map file, and the
    // regions of the current map by their index in the world. A map's mask
    // is sized from its file on its first mark; the save hub is never marked.
    virtual void MarkActor(int32 mapID, int32 actorID, bool set) = 0;
    virtual void MarkActorInCurrentMap(int32 actorID, bool set) = 0;
    virtual bool ActorMarked(int32 mapID, int32 actorID) const = 0;
    virtual void MarkRegion(const qelRegion* region, bool set) = 0;
    virtual bool RegionMarked(const qelRegion* region) const = 0;
    // The same by the region's index (-1 for none).
    virtual bool RegionMarked(int32 regionID) const = 0;
    // Empties both tables.
    virtual void ClearMarks() = 0;
    // A map's mask; null when the map has no entry.
    virtual const qelBitMask* ActorMask(int32 mapID) const = 0;
    virtual const qelBitMask* RegionMask(int32 mapID) const = 0;

    // Creates the save folder when it is missing (a warning when it cannot).
    virtual void Init() = 0;
    // The folder under the base path that holds the slots.
    virtual qelStr GetSaveFolder() = 0;
    // 1 present, 0 absent, -1 folder missing or slot above 15; slot -1 is
    // the quick save. Names compare exactly.
    virtual int32 SaveExists(int32 slot) = 0;
    // Writes the slot (0-15) when CanSave holds.
    virtual bool SaveGame(int32 slot) = 0;
    virtual bool QuickSave() = 0;
    // Restores the game from the slot; the game object calls it in its load
    // state.
    virtual void LoadSaveFile(int32 slot) = 0;
    virtual void QuickLoad() = 0;
    // Asks the game object to load a slot 0-15; other slots are ignored.
    virtual void LoadSlot(int32 slot) = 0;
    // The menu's check code, -1 (loadable) to 7 (saveCheck_t).
    virtual int32 CheckSaveFile(int32 slot) = 0;
    // The whole file, as the load will read it: false with the rule that
    // failed when loading it would cost the running game. Check codes 5 and
    // 7 pass (the menus ask about them). A file that reads but is no whole
    // archive (cut short, overwritten) is named as such, with where it breaks.
    virtual bool VerifySaveFile(int32 slot, qelStr& reason) = 0;
    // Keeps the running single-player level in memory, as a save of this
    // moment, before a load leaves it: a load that an object's own reader
    // refuses (damage the whole-file check cannot see, in a save without
    // the check value) returns to it instead of ending at the title screen.
    // Elsewhere it keeps nothing.
    virtual void KeepRunningGame() = 0;
    // Why the last load was refused after the game returned to the level it
    // left; an empty reason when none. Emptied by the call.
    virtual refusedLoad_t TakeRefusedLoad() = 0;
    // Why the last save was not written, in the system's words ("No space
    // left on device"), for the box that says so; empty when none failed
    // since the last call. Emptied by the call.
    virtual qelStr TakeSaveFailure() = 0;
    virtual bool DeleteSave(int32 slot) = 0;
    // "Empty Slot", "Quicksave - <date>" or "<title> - <date>"; a file that
    // is there but cannot be described, "Damaged Save" ("Quicksave - Damaged
    // Save").
    virtual qelStr GetSlotDescription(int32 slot) = 0;

    // Whether the game may be saved now: a single-player game in a level,
    // where the player still has lives, may save and is alive.
    virtual bool CanSave();

    static constexpr int32 MAX_SLOTS = 16;
    static constexpr const char* SAVES_FOLDER = "saves";
    // The slot's file relative to the base path ("saves/quicksave.sav" for
    // slot -1); empty above 15.
    static qelStr SlotFileName(int32 slot);

    // One block: the object's link id.
    static void WriteObjectLink(qelBlockArchive& archive, const qelGameObject* object);
    // Reads that block (its first 8 bytes, the id and the padding) and queues
    // a non-zero id.
    void ReadObjectLink(qelBlockArchive& archive, objectLinkList_t list, qelRef& reference);
    // One block holding a nested archive with one id block per element.
    static void WriteObjectLinkArray(qelBlockArchive& archive, const qelArray<qelRef>& links);
    // The array takes the stored length; each non-zero id is queued.
    void ReadObjectLinkArray(qelBlockArchive& archive, objectLinkList_t list, qelArray<qelRef>& links);

    // The game's objects: a block with the serial counter, then one holding a
    // nested archive with every object that is not stale, in list order.
    static void WriteGameObjects(qelBlockArchive& archive);
    // Re-creates the objects at the list's tail (skipping unknown classes),
    // restores the serial counter and resolves the links; false (the objects
    // made and the links forgotten, the archive failed with the reason) when
    // a block is damaged.
    bool ReadGameObjects(qelBlockArchive& archive);

    static const char* ListClassName(objectLinkList_t list);
    static const char* ListName(objectLinkList_t list);

    // The three version numbers of the save being read. Until a save file
    // is read they hold the current version.
    int32 m_loadedVersion[3] = {qelVersion::GAME_MAJOR, qelVersion::GAME_MINOR, qelVersion::GAME_REVISION};

protected:
    // Set while a save file is restored: the object links wait for the
    // player record and are resolved once, after it.
    bool m_bLoadingFile = false;
};

extern qelSaveManager* g_pSaveManager;

class qelSaveManagerLocal : public qelSaveManager {
public:
    void AddObjectLink(objectLinkList_t list, qelRef* reference, uint64 dwObjectID) override;
    void RegisterObject(qelGameObject* object) override;
    void ResolveObjectLinks() override;
    void ClearObjectLinks() override;
    int32 PendingLinkCount(objectLinkList_t list) const override;
    qelGameObject* FindObject(uint64 id) const override;
    void MarkActor(int32 mapID, int32 actorID, bool set) override;
    void MarkActorInCurrentMap(int32 actorID, bool set) override;
    bool ActorMarked(int32 mapID, int32 actorID) const override;
    void MarkRegion(const qelRegion* region, bool set) override;
    bool RegionMarked(const qelRegion* region) const override;
    bool RegionMarked(int32 regionID) const override;
    void ClearMarks() override;
    const qelBitMask* ActorMask(int32 mapID) const override;
    const qelBitMask* RegionMask(int32 mapID) const override;

    void Init() override;
    qelStr GetSaveFolder() override;
    int32 SaveExists(int32 slot) override;
    bool SaveGame(int32 slot) override;
    bool QuickSave() override;
    void LoadSaveFile(int32 slot) override;
    void QuickLoad() override;
    void LoadSlot(int32 slot) override;
    int32 CheckSaveFile(int32 slot) override;
    bool VerifySaveFile(int32 slot, qelStr& reason) override;
    void KeepRunningGame() override;
    refusedLoad_t TakeRefusedLoad() override;
    qelStr TakeSaveFailure() override;
    bool DeleteSave(int32 slot) override;
    qelStr GetSlotDescription(int32 slot) override;

    // Builds the 13 blocks of a save of the running game and writes them to
    // the name under the base path: into a temporary file of the same
    // folder first, renamed over the name only once written and closed.
    bool WriteSaveFile(const char* name);
    // The save of the running game in memory.
    void BuildSaveArchive(qelBlockArchive& archive);
    // The check code of a file's bytes.
    static int32 CheckSaveBytes(qelBlockArchive& file);

    enum checkValue_t : int32 { CHECK_VALUE_ABSENT, CHECK_VALUE_MATCHES, CHECK_VALUE_DIFFERS };
    // Whether the file's bytes are those its check value was computed over;
    // absent for a save written before files carried one.
    static checkValue_t CheckValueOf(qelBlockArchive& file);
    // Computes and stores the check value of a whole save in memory.
    static void SealSaveBytes(qelBlockArchive& file);
    // Forgets the level KeepRunningGame kept (a load asked for and then not
    // made).
    void DropKeptGame() {
        m_keptGame = qelBlockArchive();
        m_keptPlayState = qelBlockArchive();
    }

private:
    struct pendingLink_t {
        qelRef* reference;
        uint64 id;
    };

    void ResolveList(objectLinkList_t list);
    void WriteMarks(qelBlockArchive& archive, const qelHashMap<int32, qelBitMask>& table) const;
    // Reads a mark table into the table; false with the reason at the first
    // entry it cannot read.
    bool ReadMarks(qelBlockArchive& archive, qelHashMap<int32, qelBitMask>& table, qelStr& reason);
    void TurnCheatsOff();
    void ResetForLoad();
    // Steps 6 to 9 of a load; false (with the reason) when a reader refused.
    bool RestoreParts(qelBlockArchive& file, refusedLoad_t& refusal);
    // The whole restore from a checked file; false (with the reason) when
    // a reader refused, with the half-restored level still there.
    bool RestoreFrom(qelBlockArchive& file, refusedLoad_t& refusal);
    // Removes what a refused load restored.
    void DiscardHalfRestored();
    // Restores the kept game after a refused load; false without one.
    bool ReturnToKeptGame(int32 slot, const refusedLoad_t& refusal);
    void AbandonLoad(int32 slot, const refusedLoad_t& refusal);
    void RunPostLoadSetUp();
    void RestoreCheatState();

    qelArray<pendingLink_t> m_links[LINK_LIST_COUNT] = {qelArray<pendingLink_t>(64), qelArray<pendingLink_t>(64),
                                                        qelArray<pendingLink_t>(64), qelArray<pendingLink_t>(64),
                                                        qelArray<pendingLink_t>(64)};
    qelHashMap<uint64, qelGameObject*> m_objects;
    qelHashMap<int32, qelBitMask> m_actorMarks;
    qelHashMap<int32, qelBitMask> m_regionMarks;
    // The running level as KeepRunningGame saved it; empty when none.
    qelBlockArchive m_keptGame;
    // What the save leaves out of it: the rules' timers.
    qelBlockArchive m_keptPlayState;
    refusedLoad_t m_refusedLoad;
    qelStr m_saveFailure;
};
