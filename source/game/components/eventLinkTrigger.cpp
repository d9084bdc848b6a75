// The event link's firing: the decision (PreTrigger, GroupReady), the
// delivery (SendTrigger), marks in other levels and the editor's arrows.
#include "core/assert.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/actors/actor.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/eventLinkComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hud.h"
#include "game/levelData/mapReader.h"
#include "game/mapInfo.h"
#include "game/player/player.h"
#include "game/saves/saveManager.h"
#include "game/world/world.h"
#include "renderer/debugDraw.h"
#include "renderer/debugText.h"
#include "system/system.h"

namespace {

// Only these two message types set the target's mark when a link acts on another level; with every
// other message MarkOtherLevel clears it.
constexpr int32 MESSAGE_OPEN = 1;
constexpr int32 MESSAGE_UNLOCK = 4;

qelGameLocal& Game() { return *qelGame::cLocal; }

// Null without a mode object or when the mode is of another class. The kind is tested before the
// cast, since the stored pointer is only a qelGameMode.
qelGameModeSP* SinglePlayerMode() {
    qelGameMode* mode = Game().m_pGameModeObject.Get();
    return mode && mode->IsKindOf(qelGameModeSP::s_runtimeClass) ? static_cast<qelGameModeSP*>(mode) : nullptr;
}

// A link group and a mission objective are tied together only by sharing a number. The result
// points into the mode's own array, so it is for immediate use and must not be kept.
qelMissionObjective* ObjectiveOfGroup(uint32 groupID) {
    qelGameModeSP* mode = SinglePlayerMode();
    qelArray<qelMissionObjective>* objectives = mode ? mode->GetMissionObjectives() : nullptr;
    if (!objectives) return nullptr;
    for (qelMissionObjective& objective : *objectives) {
        if (static_cast<uint32>(objective.objectiveID) == groupID) return &objective;
    }
    return nullptr;
}

// The enemy AI is a class of its own; an actor without it is never woken.
qelComponent* EnemyAIOf(const qelActor& actor) {
    // The class is looked up by name, so this code needs no header of the AI. An unregistered
    // class gives null, and then no actor counts as an enemy.
    const qelRuntimeClass* record = qelRuntimeClass::Find("qelEnemyAIComponent");
    return record ? actor.FindComponent(record) : nullptr;
}

bool CinemaStarts() { return g_pCinemaPlayer != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Marks

// The owner's mark counts only for a placed actor outside network games.
bool qelEventLinkComponent::MarkedInCurrentMap() const {
    const qelActor* owner = GetOwner();
    return owner && owner->actorID >= 0 && !Game().m_bNetworkGame && owner->IsMarked();
}

void qelEventLinkComponent::MarkOwner(bool set) {
    if (qelActor* owner = GetOwner()) owner->Mark(set);
}

// The used bit keeps FireGroupMembers from sending this link again, and the mark on the owner
// records the same thing outside the component.
void qelEventLinkComponent::UseUp() {
    m_flags |= LF_USED;
    MarkOwner(true);
}

int32 qelEventLinkComponent::FindActorInLevel(int32 tid, int32 mapID) {
    if (mapID < 0) return -1;
    const mapInfo_t* map = Game().FindMapByID(mapID);
    if (!map) return -1;
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(map->levelFile.c_str(), &data, g_tagFile);
    // The buffer can be set even when the size reports a failure, so it is freed on this path as
    // well as after the search.
    if (size <= 0) {
        if (data) QEL_FREE(data);
        g_pSystem->Warning("qelEventLinkComponent::FindActorInLevel: cannot read %s\n", map->levelFile.c_str());
        return -1;
    }
    int32 index = -1;
    qelStr error;
    if (!MapFile_FindActorByTID(data, size, tid, index, error)) {
        g_pSystem->Warning("qelEventLinkComponent::FindActorInLevel: %s: %s\n", map->levelFile.c_str(), error.c_str());
        // The reader gets the index by reference and may have written to it before failing, so the
        // "not found" value is put back.
        index = -1;
    }
    QEL_FREE(data);
    return index;
}

// A link acting on another level marks or unmarks that level's target in
// the save; nothing happens here. True when the link is done.
bool qelEventLinkComponent::MarkOtherLevel() {
    const int32 currentMap = Game().ActiveMapID();
    // On map 3 an effect level of 0 or 3 returns false and the link goes on to act here, while an
    // effect level of 5 continues to the marking below.
    if (currentMap < 0 || m_effectLevel == 0 || m_effectLevel == currentMap) return false;
    // A cinema has no target actor to mark, so it plays here and the link is done, even if a
    // silent refire kept it from starting. With an empty name the link is passed on to
    // SendTrigger, which prints the warning.
    if (m_triggerType == LTT_CINEMA) {
        if (m_targetString.Length() == 0) return false;
        if (!(m_flags & LF_SILENT_REFIRE) && CinemaStarts()) g_pCinemaPlayer->StartCinema(m_targetString.c_str());
        return true;
    }
    g_pSystem->DPrintf("qelEventLinkComponent::PreTrigger: Marking actor %i in level %i\n", m_targetTID,
                       m_effectLevel);
    const int32 index = FindActorInLevel(m_targetTID, m_effectLevel);
    if (index == -1) {
        g_pSystem->Warning("qelEventLinkComponent::PreTrigger: Actor with TID (%i) in level ID (%i) not found\n",
                           m_targetTID, m_effectLevel);
        // The link still counts as done. Returning false would send the message to actors of the
        // current map that happen to carry the same TID.
        return true;
    }
    const bool set = m_triggerType == MESSAGE_OPEN || m_triggerType == MESSAGE_UNLOCK;
    g_pSaveManager->MarkActor(m_effectLevel, index, set);
    return true;
}

// ---------------------------------------------------------------------------
// Deciding

void qelEventLinkComponent::PreTrigger(qelGameObject* instigator) {
    // The group test comes first: a link whose group is not complete keeps its triggered bit but
    // is not used up, and nothing is sent. Using up comes before the delay, so a one-shot link is
    // already spent while its message waits.
    if (m_nGroupID != 0) {
        m_flags |= LF_GROUP_TRIGGERED;
        if (!GroupReady()) return;
    }
    if (!(m_flags & LF_REPEATABLE)) UseUp();
    if (MarkOtherLevel()) return;
    // A silent refire skips the delay and sends at once.
    if ((m_flags & LF_DELAYED) && !(m_flags & LF_SILENT_REFIRE) && StartDelay(instigator)) return;
    SendTrigger(instigator);
    if (m_nGroupID != 0) FireGroupMembers(instigator);
}

// Hidden enemies the link will reach appear at once, while the message
// waits. True while the delay runs (the tick sends).
bool qelEventLinkComponent::StartDelay(qelGameObject* instigator) {
    // Firing again while the timer runs neither restarts it nor replaces the waiting instigator.
    if (m_delayTimer > 0.0f) return true;
    WakeHiddenTargets();
    // A user value of 2.5 starts the timer at 2.5 and returns true, so PreTrigger stops there. A
    // value of 0 or less returns false and PreTrigger sends in the same call.
    m_delayTimer = m_userValue;
    if (m_delayTimer > 0.0f) {
        m_pendingInstigator = instigator;
        return true;
    }
    // No delay after all: the link sends at once and keeps no one.
    m_delayTimer = 0.0f;
    return false;
}

void qelEventLinkComponent::WakeHiddenTargets() {
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        // Only hidden actors with an enemy AI are woken. Any other hidden actor with the target
        // TID stays hidden and just gets the message later.
        if (!(actor->Flags & AF_HIDDEN) || actor->TID != m_targetTID) continue;
        qelComponent* ai = EnemyAIOf(*actor);
        if (!ai) continue;
        ai->Toggle(true);
        actor->Flags &= ~AF_HIDDEN;
    }
}

// The group list refers to the owning actors, not to the links, so the component is searched on
// each use. The cast is unchecked: nothing but actors may be put in the list. Null means the actor
// is gone or has no link.
qelEventLinkComponent* qelEventLinkComponent::MemberLink(const qelRef& member) const {
    auto* actor = static_cast<qelActor*>(member.Get());
    return actor ? static_cast<qelEventLinkComponent*>(actor->FindComponent(&s_runtimeClass)) : nullptr;
}

// Members go straight to SendTrigger, not through PreTrigger. They therefore skip the group test,
// their own delay and the marking of other levels, and cannot start another round through the
// group.
void qelEventLinkComponent::FireGroupMembers(qelGameObject* instigator) {
    for (const qelRef& member : m_groupMembers) {
        qelEventLinkComponent* link = MemberLink(member);
        qelAssert(link);
        if (!link || link == this || link->m_nGroupID != m_nGroupID) continue;
        // A member aimed at the same TID is skipped, because this link has already sent to those
        // actors.
        if ((link->m_flags & LF_USED) || link->m_targetTID == m_targetTID) continue;
        if (!(link->m_flags & LF_REPEATABLE)) link->UseUp();
        link->SendTrigger(instigator);
    }
}

// A group ID that matches an objective turns the group into a counter, and AdvanceObjective
// decides whether the link may fire. Any other group needs the triggered bit on every member: of
// three links, the first two to fire return false and the third finds all bits set. An empty list
// is ready at once.
bool qelEventLinkComponent::GroupReady() {
    if (qelMissionObjective* objective = ObjectiveOfGroup(m_nGroupID)) {
        if (MarkedInCurrentMap()) return false;
        // The mark is set before the objective advances, so the same owner counts toward it only
        // once.
        MarkOwner(true);
        // The mode needs no null test here, since the objective was found through it.
        return SinglePlayerMode()->AdvanceObjective(*objective);
    }
    for (const qelRef& member : m_groupMembers) {
        qelEventLinkComponent* link = MemberLink(member);
        qelAssert(link);
        if (!link) continue;
        qelAssert(link->m_nGroupID == m_nGroupID);
        if (link->m_flags & LF_GROUP_TRIGGERED) continue;
        MarkOwner(true);
        return false;
    }
    return true;
}

bool qelEventLinkComponent::RequirementsMet(const qelPlayer* player) const {
    // A missing player owns nothing, so a link that asks for an item refuses a null player, while
    // a link without requirements accepts one.
    const auto count = [player](int32 item) { return player ? player->m_inventory.GetCount(item) : 0; };
    if ((m_triggerFlags & LTF_NEEDS_ITEM_4381) && count(ITEM_4381) < 1) return false;
    if ((m_triggerFlags & LTF_NEEDS_ITEM_4383) && count(ITEM_4383) < 1) return false;
    // Zero and negative values mean that no further item is required.
    return m_requiredInventory <= 0 || count(m_requiredInventory) > 0;
}

// ---------------------------------------------------------------------------
// Delivering

void qelEventLinkComponent::SendTrigger(qelGameObject* instigator) {
    // A silent refire leaves out the text and the voice but still carries out the action below.
    if (!(m_flags & LF_SILENT_REFIRE)) {
        if (m_triggerText.Length() > 0 && g_pHud) g_pHud->MessageToAll(m_triggerText.c_str(), TEXT_TICKS);
        if (m_voiceID > 0) Game().PlayVoice(m_voiceID);
    }
    // Ambience, music and cinema act on the whole game and return without looking for a target.
    // Sounds and plain messages take the default path, which needs actors with the target TID.
    switch (m_triggerType) {
    case LTT_AMBIENCE:
        if (g_pWorld) g_pWorld->SetGlobalAmbience(m_targetData);
        return;
    case LTT_MUSIC:
        Game().PlayMusic(m_targetData);
        return;
    case LTT_CINEMA:
        if (m_targetString.Length() == 0) {
            g_pSystem->Warning(
                "qelEventLinkComponent::SendTrigger: empty target string found (trigger type: %i, target TID: %i)\n",
                m_triggerType, m_targetTID);
        } else if (!MarkedInCurrentMap() && CinemaStarts()) {
            g_pCinemaPlayer->StartCinema(m_targetString.c_str());
        }
        return;
    default:
        DeliverToTargets(instigator);
    }
}

void qelEventLinkComponent::DeliverToTargets(qelGameObject* instigator) {
    bool found = false;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        // The loop does not stop at the first match: every actor with the TID gets the sound or
        // the message.
        if (actor->TID != m_targetTID) continue;
        found = true;
        if (m_triggerType == LTT_SOUND) {
            actor->PlaySound(static_cast<int32>(m_targetData));
        } else {
            // Trigger passes only the instigator. Receivers read the message and its data from
            // these fields, as the generator's OnTrigger does, so both must be set before the
            // call.
            actor->TriggerMessageID = m_triggerType;
            actor->TriggerData = m_targetData;
            actor->Trigger(instigator);
        }
        g_pSystem->DPrintf("Sent message %i (data: %i) to %i\n", m_triggerType, m_targetData, m_targetTID);
    }
    if (!found) g_pSystem->Warning("qelEventLinkComponent::SendTrigger: No object with TID (%i) found\n", m_targetTID);
}

// ---------------------------------------------------------------------------
// The editor's view

void qelEventLinkComponent::CollectSourceRegions(qelArray<editorRegion_t>& regions) const {
    // Outside the editor, or for a link that listens to actors, the list is left as it came in.
    if (!(m_triggerFlags & LTF_REGION_MODE) || !s_editorRegions) return;
    if (!qelGame::cLocal || qelGame::cLocal->GameState() != GAMESTATE_EDITOR) return;
    qelArray<editorRegion_t> all(64);
    s_editorRegions(all);
    for (const editorRegion_t& region : all) {
        // In region mode the source field holds a region tag instead of an actor's TID.
        if (region.tag == m_sourceTID) regions.Push(region);
    }
}

void qelEventLinkComponent::CollectArrows(qelArray<arrow_t>& arrows) const {
    const qelActor* owner = GetOwner();
    if (!owner) return;
    const bool regionMode = (m_triggerFlags & LTF_REGION_MODE) != 0;
    qelArray<editorRegion_t> regions(16);
    CollectSourceRegions(regions);
    for (const editorRegion_t& region : regions) {
        // The centre is the mean of the corners: (0, 0, 0), (3, 0, 0) and (0, 3, 0) give (1, 1,
        // 0).
        const qelVec3 centre = (region.corners[0] + region.corners[1] + region.corners[2]) * (1.0f / 3.0f);
        arrows.Push(arrow_t{centre, owner->vOrigin, SOURCE_COLOR, false});
    }
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        // In region mode the source number is a tag, so an actor whose TID happens to equal it
        // must not get an arrow. Source and target are tested separately, and an actor that is
        // both gets two arrows.
        if (!regionMode && actor->TID == m_sourceTID) {
            arrows.Push(arrow_t{actor->vOrigin, owner->vOrigin, SOURCE_COLOR, false});
        }
        if (actor->TID == m_targetTID) arrows.Push(arrow_t{owner->vOrigin, actor->vOrigin, TARGET_COLOR, true});
    }
}

void qelEventLinkComponent::CollectArrowsToLinks(const qelActor& actor, qelArray<arrow_t>& arrows) {
    qActorIterator actors;
    while (qelActor* other = actors.GetNext()) {
        // A selected link already draws its own arrows in DrawDebug, so drawing them from this
        // side too would double them.
        if (other == &actor || (other->Flags & AF_EDITORSELECTED)) continue;
        const auto* link = static_cast<const qelEventLinkComponent*>(other->FindComponent(&s_runtimeClass));
        if (!link || (link->m_triggerFlags & LTF_REGION_MODE)) continue;
        if (link->m_sourceTID == actor.TID) arrows.Push(arrow_t{actor.vOrigin, other->vOrigin, LINK_SOURCE_COLOR, false});
        if (link->m_targetTID == actor.TID) arrows.Push(arrow_t{other->vOrigin, actor.vOrigin, LINK_TARGET_COLOR, false});
    }
}

void qelEventLinkComponent::DrawDebug(void* drawContext) {
    const qelActor* owner = GetOwner();
    if (!owner || !(owner->Flags & AF_EDITORSELECTED)) return;
    qelArray<editorRegion_t> regions(16);
    CollectSourceRegions(regions);
    // Regions are collected here for their outlines and once more inside CollectArrows for the
    // arrows that start at their centres.
    for (const editorRegion_t& region : regions) Draw_DebugTriangle(region.corners, SOURCE_COLOR);
    qelArray<arrow_t> arrows(16);
    CollectArrows(arrows);
    for (const arrow_t& arrow : arrows) {
        Draw_DebugArrow(arrow.start, arrow.end, ARROW_SIZE, arrow.color);
        if (!arrow.toTarget) continue;
        // The label sits halfway: an arrow from (0, 0, 0) to (4, 2, 0) has its number at (2, 1,
        // 0).
        const qelVec3 middle = (arrow.start + arrow.end) * 0.5f;
        Draw_DebugText3D(qelMatrix(), TYPE_TEXT_SIZE, middle, TYPE_TEXT_COLOR, "%i", m_triggerType);
    }
}
