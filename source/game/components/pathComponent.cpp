/*
 * Keeps a path as two lists with matching indices: the TIDs from the level, and a reference to the
 * actor carrying each. Loading properties or a save fills the TIDs and then sizes the references
 * with nulls. GetPathPoint, ResolvePath and CollectArrows replace those nulls by searching the
 * game's actors, and an entry not found is searched for again at the next request. NextPathPoint
 * uses none of this state and only works out a walker's next index.
 */
#include "game/components/pathComponent.h"

#include <cstdlib>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "renderer/debugDraw.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelPathComponent, qelComponent);

namespace {

bool InEditor() { return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR; }

// The first actor of the game-object list that carries the TID.
qelActor* FindActorByTID(int32 tid) {
    // A TID that no actor carries costs a pass over the whole list at each lookup.
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        if (actor->TID == tid) return actor;
    }
    return nullptr;
}

}  // namespace

qelPathComponent::qelPathComponent() = default;

qelPathComponent::~qelPathComponent() { FreeLists(); }

// Both lists are emptied together, because an index has to be valid in both or in neither.
void qelPathComponent::FreeLists() {
    m_pPathList.Empty();
    m_pathTIDList.Empty();
}

void qelPathComponent::OnRemove() { FreeLists(); }

void qelPathComponent::Release() { FreeLists(); }

void qelPathComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &m_type, "type", uint8{PATH_TURN_BACK}, PF_NOT_OWN_BLOCK);
}

// One null entry per TID, resolved when first needed.
void qelPathComponent::SizePathList() {
    // Starting over drops references resolved for an earlier list, which could belong to other
    // TIDs now.
    m_pPathList.Empty();
    for (uint32 i = 0; i < m_pathTIDList.Length(); i++) m_pPathList.Push(qelRef());
}

void qelPathComponent::LoadProperties(const qelDict* dict) {
    if (!dict) return;
    dict->GetIntArray("path", m_pathTIDList);
    m_type = PATH_TURN_BACK;
    int32 type = PATH_TURN_BACK;
    if (dict->GetInt("type", type)) m_type = static_cast<uint8>(type);
    // An unknown type is stored as read. It walks as type 0 because NextPathPoint tests only for
    // the loop: a type of 7 turns back at the ends.
    if (m_type != PATH_TURN_BACK && m_type != PATH_LOOP) {
        qelActor* owner = GetOwner();
        g_pSystem->Warning("qelPathComponent: path type %i of actor (TID: %i) is walked as type 0\n", type,
                           owner ? owner->TID : 0);
    }
    if (m_pathTIDList.Length() > 0) SizePathList();
}

void qelPathComponent::SaveProperties(qelDict& dict) {
    if (!InEditor()) return;
    for (uint32 i = 0; i < m_pathTIDList.Length(); i++) {
        // Keys count from 1 while the list counts from 0: TIDs 40 and 41 are written as path_1 and
        // path_2.
        dict.Add(qelStr::Format("path_%i", static_cast<int32>(i + 1)), qelStr::Format("%i", m_pathTIDList[i]));
    }
}

void qelPathComponent::ResolveEntry(uint32 index) {
    qelAssert(m_pathTIDList.Length() == m_pPathList.Length());
    if (index >= m_pPathList.Length()) return;
    qelActor* actor = FindActorByTID(m_pathTIDList[index]);
    // A miss leaves the entry null, so an actor that spawns later can still be found.
    if (actor) m_pPathList[index] = actor;
}

void qelPathComponent::ResolvePath() {
    for (uint32 i = 0; i < m_pPathList.Length(); i++) {
        // Entries already found are skipped, so the actor search runs only for the missing ones.
        if (!m_pPathList[i]) ResolveEntry(i);
    }
}

// Points come from level data: an index past either end, or a TID that no
// actor carries, answers null with a warning instead of stopping the game.
qelActor* qelPathComponent::GetPathPoint(int32 pointID) {
    // An index out of range returns null here without a message; the warning below is only for a
    // TID that no actor carries.
    if (pointID < 0 || m_pathTIDList.Length() == 0 || static_cast<uint32>(pointID) >= m_pathTIDList.Length()) {
        return nullptr;
    }
    const uint32 index = static_cast<uint32>(pointID);
    if (!m_pPathList[index]) ResolveEntry(index);
    if (!m_pPathList[index]) {
        qelActor* owner = GetOwner();
        g_pSystem->Warning("qelPathComponent::GetPathPoint: no actor carries TID %i (point %i of actor TID %i)\n",
                           m_pathTIDList[index], pointID, owner ? owner->TID : 0);
        return nullptr;
    }
    return static_cast<qelActor*>(m_pPathList[index].Get());
}

int32 qelPathComponent::NextPathPoint(int32 point, int32& direction, int32 count, uint8 type) {
    // Without this, turning back on a single point would answer -1.
    if (count <= 1) return 0;
    const int32 next = point + direction;
    // Expects a point inside the path and a direction of 1 or -1. With 4 points, going forward
    // from 3 gives 4, which is past the end: a loop answers 0, while turning back sets the
    // direction to -1 and answers 2, so the end is not visited twice in a row. Going backward from
    // 0, a loop answers 3.
    if (next >= 0 && next < count) return next;
    if (type == PATH_LOOP) return next < 0 ? count - 1 : 0;
    direction = -direction;
    return point + direction;
}

void qelPathComponent::CollectArrows(qelArray<arrow_t>& arrows) {
    qelActor* owner = GetOwner();
    if (!owner) return;
    qelVec3 start = owner->vOrigin;
    qelVec3 previous = start;
    bool first = true;
    for (uint32 i = 0; i < m_pPathList.Length(); i++) {
        if (!m_pPathList[i]) ResolveEntry(i);
        qelGameObject* point = m_pPathList[i].Get();
        // A point without an actor is passed over, and the next arrow runs straight from the last
        // point found.
        if (!point) continue;
        if (first) start = point->vOrigin;
        arrows.Push(arrow_t{previous, point->vOrigin, first ? FIRST_ARROW_COLOR : ARROW_COLOR});
        previous = point->vOrigin;
        first = false;
    }
    // The closing arrow is added for either path type. When no point was found, it starts and ends
    // at the owner's origin.
    arrows.Push(arrow_t{previous, start, ARROW_COLOR});
}

void qelPathComponent::DrawDebug(void* drawContext) {
    qelActor* owner = GetOwner();
    if (!owner || !(owner->Flags & AF_EDITORSELECTED)) return;
    qelArray<arrow_t> arrows(16);
    CollectArrows(arrows);
    for (const arrow_t& arrow : arrows) Draw_DebugArrow(arrow.start, arrow.end, ARROW_SIZE, arrow.color);
}

// ---------------------------------------------------------------------------
// Saves: the TIDs only; the actors are found again when needed.

void qelPathComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    qelBlockArchive tids(qelBlockArchive::NEW);
    // The nested archive's block count stands for the list's length, so no count is written. The
    // type follows it and must be read in that order.
    for (uint32 i = 0; i < m_pathTIDList.Length(); i++) tids.Write(m_pathTIDList[i]);
    archive.AddArchive(tids);
    archive.Write(m_type);
}

void qelPathComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    qelBlockArchive tids;
    if (!archive.ReadNextArchive(tids)) return;
    // The old path is dropped only after the new record has been found.
    FreeLists();
    const int32 count = tids.GetBlockCount();
    for (int32 i = 0; i < count; i++) {
        int32 tid = 0;
        if (!tids.ReadNext(tid)) {
            archive.FailLoad("qelPathComponent: damaged path record");
            return;
        }
        m_pathTIDList.Push(tid);
    }
    archive.ReadNext(m_type);
    // References are not saved, so each point starts null again. This has to follow the reading of
    // the TIDs, whose number sets the size.
    SizePathList();
}
