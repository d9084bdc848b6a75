// The single-player campaign in a save game: the mode's values and counters,
// then each campaign table as an archive with one archive per entry.

#include "core/blockArchive.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"

namespace {

// Writes the campaign state as a fixed run of plain values followed by nested archives, and reads
// it back in the same order. Nothing in the stream names a value, so the order and width of each
// write in Serialize must match the read in Deserialize. Each table is an archive of entry
// archives, filled through WriteTable and walked by ReadEntries, which passes an entry's error up
// to the table; Deserialize then passes it on to the outer archive. Flags travel as an int32 of 0
// or 1, and only 1 reads back as set.
int32 Flag(bool set) { return set ? 1 : 0; }

// The callback writes both key and value, so each table picks its own key width. No entry count is
// written: the reader takes it from the number of blocks.
template <typename V, typename WriteEntry>
void WriteTable(qelBlockArchive& archive, const qelHashMap<int32, V>& table, WriteEntry write) {
    qelBlockArchive entries(qelBlockArchive::NEW);
    table.ForEach([&entries, &write](const auto& node) {
        qelBlockArchive entry(qelBlockArchive::NEW);
        write(entry, node.key, node.value);
        entries.AddArchive(entry);
    });
    archive.AddArchive(entries);
}

// Keys are written here as full int32 values, unlike the int16 keys of the secret, intro and
// objective tables; ReadFlagTable reads the same width.
void WriteFlagTable(qelBlockArchive& archive, const qelHashMap<int32, uint8>& table) {
    WriteTable(archive, table, [](qelBlockArchive& entry, int32 key, uint8 flag) {
        entry.Write(key);
        entry.Write(Flag(flag != 0));
    });
}

// The field order is the one ReadObjective expects. Title, verb and required count are stored too,
// so a restored list does not need the mission definitions.
void WriteObjective(qelBlockArchive& list, const qelMissionObjective& objective) {
    qelBlockArchive record(qelBlockArchive::NEW);
    record.Write(objective.progress);
    record.Write(objective.required);
    record.WriteString(objective.title);
    record.WriteString(objective.verb);
    record.Write(objective.objectiveID);
    record.Write(objective.index);
    list.AddArchive(record);
}

// With 5 hubs the indices 0 to 4 pass. The failure is recorded on the archive handed in, here the
// single entry, from where ReadEntries carries the text upward.
bool HubIndexInRange(qelBlockArchive& archive, int32 hub) {
    const int32 count = static_cast<int32>(qelGame::cLocal->HubInfoList().Length());
    if (hub >= 0 && hub < count) return true;
    archive.FailLoad(qelStr::Format("hub index %d is outside the %d hubs", hub, count));
    return false;
}

// The chain stops at the first failed read, so on false the objective may be partly filled and the
// caller has to discard it.
bool ReadObjective(qelBlockArchive& list, qelMissionObjective& objective) {
    qelBlockArchive record;
    return list.ReadNextArchive(record) && record.ReadNext(objective.progress) &&
           record.ReadNext(objective.required) && record.ReadNextString(objective.title) &&
           record.ReadNextString(objective.verb) && record.ReadNext(objective.objectiveID) &&
           record.ReadNext(objective.index);
}

// Each entry of the archive as an archive of its own; false when one is not.
template <typename ReadEntry>
bool ReadEntries(qelBlockArchive& entries, ReadEntry read) {
    // The read position moves on with ReadNextArchive; the counter only bounds the loop and
    // numbers the entry in the messages.
    for (int32 i = 0; i < entries.GetBlockCount(); i++) {
        qelBlockArchive entry;
        if (!entries.ReadNextArchive(entry) || !read(entry)) {
            // An entry's own reason comes first, giving for example "entry 2: hub index 9 is
            // outside the 5 hubs". The general text on the next line is used only when no reason
            // has been recorded.
            if (entry.HasFailed()) entries.FailLoad(qelStr::Format("entry %d: %s", i, entry.GetError()));
            if (!entries.HasFailed()) entries.FailLoad(qelStr::Format("entry %d is damaged", i));
            return false;
        }
    }
    return true;
}

bool ReadFlagTable(qelBlockArchive& archive, qelHashMap<int32, uint8>& table) {
    qelBlockArchive entries;
    if (!archive.ReadNextArchive(entries)) return false;
    return ReadEntries(entries, [&table](qelBlockArchive& entry) {
        int32 key = 0;
        int32 flag = 0;
        if (!entry.ReadNext(key) || !entry.ReadNext(flag)) return false;
        // Removing first means a key that occurs twice in the save ends with its later value
        // instead of two entries.
        table.Remove(key);
        table.Add(key, static_cast<uint8>(flag == 1 ? 1 : 0));
        return true;
    });
}

}  // namespace

void qelGameModeSP::Serialize(qelBlockArchive& archive) {
    archive.Write(m_lives);
    archive.Write(m_lifeForce);
    archive.Write(m_levelID);
    archive.Write(m_warpID);
    archive.Write(m_checkpointID);
    archive.Write(m_checkpointLevelID);
    archive.Write(m_bNoSave);
    archive.Write(Flag(m_bGameOver));
    archive.Write(m_gameOverTime);
    // The difficulty is widened to 32 bits here; Deserialize reads an int32 and cuts it back to
    // the low byte.
    archive.Write(int32{m_difficulty});
    archive.Write(m_secretsFound);
    archive.Write(s_quickKillsCounter.count);
    archive.Write(s_killsCounter.count);
    archive.Write(s_secretsCounter.count);

    WriteTable(archive, m_secretMasks, [](qelBlockArchive& entry, int32 mapID, uint16 mask) {
        // The key goes out as 16 bits because the reader takes an int16; map ids have to fit that
        // range to come back unchanged.
        entry.Write(static_cast<int16>(mapID));
        entry.Write(mask);
    });
    WriteTable(archive, m_hubIntrosPlayed, [](qelBlockArchive& entry, int32 hub, uint8 played) {
        entry.Write(static_cast<int16>(hub));
        entry.Write(Flag(played != 0));
    });
    WriteTable(archive, m_objectiveTables,
               [](qelBlockArchive& entry, int32 hub, const qelArray<qelMissionObjective>& objectives) {
                   entry.Write(static_cast<int16>(hub));
                   qelBlockArchive list(qelBlockArchive::NEW);
                   for (const qelMissionObjective& objective : objectives) WriteObjective(list, objective);
                   entry.AddArchive(list);
               });
    WriteFlagTable(archive, m_ammoOptions);
    WriteFlagTable(archive, m_healthOptions);
    WriteFlagTable(archive, m_finishedBossLevels);
    qelBlockArchive warps(qelBlockArchive::NEW);
    for (const qelWarpPoint& warp : m_warpPoints) {
        qelBlockArchive entry(qelBlockArchive::NEW);
        entry.Write(warp.hubIndex);
        entry.Write(warp.mapID);
        entry.Write(warp.checkpointID);
        warps.AddArchive(entry);
    }
    archive.AddArchive(warps);
    qelBlockArchive items(qelBlockArchive::NEW);
    for (const qelItemCount& item : m_itemCounts) {
        qelBlockArchive entry(qelBlockArchive::NEW);
        entry.Write(item.count);
        entry.Write(item.hubIndex);
        entry.Write(item.itemID);
        items.AddArchive(entry);
    }
    archive.AddArchive(items);
}

// Reports failure through the archive and not by a return value. Values are read straight into the
// members, so after a failure the mode holds a mix of old and restored state.
void qelGameModeSP::Deserialize(qelBlockArchive& archive) {
    // Runs before the reads, so whatever it sets among the saved values is replaced by the save.
    SetSinglePlayerRules();
    // The picture is taken again by the first draw that shows it.
    m_gameOverImage.Release();
    // These two are stored as int32 but kept in other types, so they pass through locals.
    int32 gameOver = 0;
    int32 difficulty = 0;
    if (!archive.ReadNext(m_lives) || !archive.ReadNext(m_lifeForce) || !archive.ReadNext(m_levelID) ||
        !archive.ReadNext(m_warpID) || !archive.ReadNext(m_checkpointID) || !archive.ReadNext(m_checkpointLevelID) ||
        !archive.ReadNext(m_bNoSave) || !archive.ReadNext(gameOver) || !archive.ReadNext(m_gameOverTime) ||
        !archive.ReadNext(difficulty) || !archive.ReadNext(m_secretsFound) ||
        !archive.ReadNext(s_quickKillsCounter.count) || !archive.ReadNext(s_killsCounter.count) ||
        !archive.ReadNext(s_secretsCounter.count)) {
        return;
    }
    m_bGameOver = gameOver == 1;
    // The low byte is taken as signed: a stored -1 masks to 255 and becomes -1 again.
    m_difficulty = static_cast<int8>(difficulty & 0xff);

    qelBlockArchive secrets;
    qelBlockArchive intros;
    qelBlockArchive objectives;
    // The three archives are fetched before the tables are cleared, so a save that lacks one
    // leaves the existing tables as they were.
    if (!archive.ReadNextArchive(secrets) || !archive.ReadNextArchive(intros) ||
        !archive.ReadNextArchive(objectives)) {
        return;
    }
    m_objectiveTables.Clear();
    m_hubIntrosPlayed.Clear();
    m_secretMasks.Clear();

    // A secret of a map these definitions lack is dropped.
    const bool secretsRead = ReadEntries(secrets, [this](qelBlockArchive& entry) {
        int16 mapID = 0;
        uint16 mask = 0;
        if (!entry.ReadNext(mapID) || !entry.ReadNext(mask)) return false;
        if (!qelGame::cLocal->FindMapByID(mapID)) return true;
        m_secretMasks.Remove(int32{mapID});
        m_secretMasks.Add(mapID, mask);
        return true;
    });
    // Each stage runs only if the one before succeeded. After a failure the remaining tables stay
    // empty, since they were cleared above.
    const bool introsRead = secretsRead && ReadEntries(intros, [this](qelBlockArchive& entry) {
        int16 hub = 0;
        int32 played = 0;
        // An unknown hub fails the whole load, unlike an unknown map in the secrets, because the
        // index is later used as a position in the hub list.
        if (!entry.ReadNext(hub) || !entry.ReadNext(played) || !HubIndexInRange(entry, hub)) return false;
        m_hubIntrosPlayed.Remove(int32{hub});
        m_hubIntrosPlayed.Add(hub, static_cast<uint8>(played == 1 ? 1 : 0));
        return true;
    });
    const bool objectivesRead = introsRead && ReadEntries(objectives, [this](qelBlockArchive& entry) {
        int16 hub = 0;
        qelBlockArchive list;
        if (!entry.ReadNext(hub) || !HubIndexInRange(entry, hub) || !entry.ReadNextArchive(list)) return false;
        // The list is gathered in a local array and stored only when each of its objectives was
        // read, so a damaged list does not replace anything in the table.
        qelArray<qelMissionObjective> stored(16);
        for (int32 i = 0; i < list.GetBlockCount(); i++) {
            if (!ReadObjective(list, *stored.PushNew())) return false;
        }
        m_objectiveTables.Remove(int32{hub});
        m_objectiveTables.Add(hub, stored);
        return true;
    });
    if (!objectivesRead) {
        // The reason sits on the nested archive that failed and has to be copied to the outer one,
        // which is the one the caller can see.
        for (qelBlockArchive* table : {&secrets, &intros, &objectives}) {
            if (table->HasFailed()) archive.FailLoad(table->GetError());
        }
        if (!archive.HasFailed()) archive.FailLoad("the campaign tables are damaged");
        return;
    }

    m_ammoOptions.Clear();
    m_healthOptions.Clear();
    m_finishedBossLevels.Clear();
    m_warpPoints.Empty();
    m_itemCounts.Empty();
    // The three tables have the same layout, so swapping two of these reads would go unnoticed and
    // exchange their contents.
    if (!ReadFlagTable(archive, m_ammoOptions) || !ReadFlagTable(archive, m_healthOptions) ||
        !ReadFlagTable(archive, m_finishedBossLevels)) {
        if (!archive.HasFailed()) archive.FailLoad("the option tables are damaged");
        return;
    }
    qelBlockArchive warps;
    qelBlockArchive items;
    if (!archive.ReadNextArchive(warps) || !archive.ReadNextArchive(items)) return;
    const bool warpsRead = ReadEntries(warps, [this](qelBlockArchive& entry) {
        qelWarpPoint warp;
        if (!entry.ReadNext(warp.hubIndex) || !entry.ReadNext(warp.mapID) || !entry.ReadNext(warp.checkpointID)) {
            return false;
        }
        // Pushed only once its three fields are read; points from earlier entries remain if a
        // later entry fails.
        m_warpPoints.Push(warp);
        return true;
    });
    const bool itemsRead = warpsRead && ReadEntries(items, [this](qelBlockArchive& entry) {
        qelItemCount item;
        if (!entry.ReadNext(item.count) || !entry.ReadNext(item.hubIndex) || !entry.ReadNext(item.itemID)) {
            return false;
        }
        m_itemCounts.Push(item);
        return true;
    });
    if (!itemsRead && !archive.HasFailed()) {
        // The items are not walked after a failure in the warps, so the message comes from the
        // warps if they failed and otherwise from the items.
        archive.FailLoad(warps.HasFailed() ? warps.GetError() : items.GetError());
    }
}

// The death timer is not part of Serialize; it travels through this pair of methods, which must
// keep writing and reading the same single value.
void qelGameModeSP::WritePlayState(qelBlockArchive& archive) const { archive.Write(m_deathTimer); }

void qelGameModeSP::ReadPlayState(qelBlockArchive& archive) { archive.ReadNext(m_deathTimer); }
