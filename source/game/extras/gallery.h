#pragma once
// The extras gallery: the creatures, weapons and objects the player has met.
// Its entries come from "defs/galleryInfo.txt" in the packages; what the
// player has unlocked (and the counters the gallery menu shows) persists in
// "gallery.qdict" in the saves folder, read at game start and written at
// game stop. Unlocks only ever enable: nothing disables an entry while the
// program runs.

#include "core/defManager.h"
#include "core/types.h"
#include "framework/array.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "math/vector.h"

enum qelGalleryFlags : uint32 {
    GALLERY_ENEMY = 0x1,
    GALLERY_WEAPON = 0x2,
    GALLERY_OBJECT = 0x4,
    GALLERY_NOROTATE = 0x8,  // the viewer does not turn the model
    GALLERY_ENABLED = 0x10   // listed by the gallery menu
};

struct qelGalleryEntry {
    qelStr defName;  // the block's name: the key of the progress file and of the name lookups
    qelStr name;
    qelStr mesh;
    qelStr anim;
    int32 startAnim = 0;
    qelVec3 scale{1.0f, 1.0f, 1.0f};
    qelVec3 offset{0.0f, 0.0f, 0.0f};
    uint32 flags = 0;
    int32 numCollected = 0;
    int32 numShotsFired = 0;  // only carried through the progress file
    int32 numKilled = 0;
    int32 spActor = 0;  // single-player weapon actor type
    int32 mpActor = 0;  // multiplayer weapon actor type
};

class qelGallery {
public:
    static constexpr const char* INFO_FILE = "defs/galleryInfo.txt";
    static constexpr const char* PROGRESS_FILE = "gallery.qdict";

    qelGallery() : m_entries(64) {}
    virtual ~qelGallery() { delete m_pDefs; }
    qelGallery(const qelGallery&) = delete;
    qelGallery& operator=(const qelGallery&) = delete;

    // Reads the entries and applies the saved progress.
    virtual void Init();
    // Writes every entry's progress; a progress file that cannot be written
    // leaves the previous one in place.
    virtual void SaveProgress();

    // A kill of the enemy whose model is at that resource path.
    virtual void AddKill(const qelStr& modelPath);
    // The first entry of that weapon actor type is enabled and counted.
    virtual void MarkCollected(int32 actorType);
    // Every entry of that weapon actor type is enabled and counted.
    virtual void MarkAllCollected(int32 actorType);
    // Enables the entry named by the path's file name.
    virtual void EnableByName(const char* pathOrName);

    // Appends every enabled entry, in entry order.
    void GetEnabledEntries(qelArray<qelGalleryEntry*>& out);

    uint32 EntryCount() const { return m_entries.Length(); }
    qelGalleryEntry& Entry(uint32 index) { return m_entries[index]; }
    // The entry of exactly that defName, or null.
    qelGalleryEntry* FindEntry(const char* defName);

    // The bare file name the name lookups use: the text after the last "/"
    // cut at its last ".".
    static qelStr LookupName(const qelStr& path);
    // Where the progress file lives ("saves" under the base path).
    static qelStr ProgressPath(const char* fileName);

private:
    void Clear();
    void LoadDefinitions();
    void LoadProgress();
    static void ReadEntry(const qelDict& dict, qelGalleryEntry& entry);
    static void WriteEntry(FILE* file, const qelGalleryEntry& entry);

    qelDefManager* m_pDefs = nullptr;  // renewed by each Init
    qelArray<qelGalleryEntry> m_entries;
    qelHashMap<qelStr, int32> m_indexByName;
};

extern qelGallery* g_pGallery;
