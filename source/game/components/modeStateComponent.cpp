/*
 * Runs an actor's modes as a state machine over a table of records, each naming a set-up, a tick
 * and an animation handler. SetMode looks up the record, runs its set-up, resolves its tick
 * handler and applies its flags; Tick then advances the mode time, starts the mode's animation
 * once and calls the tick handler. MF_SCRIPTED decides whether a handler name means a script
 * function or a delegate. Named tables are shared by all components and grow through DefineMode,
 * which can move their records, so the current mode is held as an index and not as a pointer.
 */
#include "game/components/modeStateComponent.h"

#include <cstdarg>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "framework/hashMap.h"
#include "game/actors/actor.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/scriptComponent.h"
#include "game/gameLoop.h"
#include "game/player/puppet.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelModeStateComponent, qelComponent);

namespace {

using modeTableMap_t = qelHashMap<qelStr, qelSharedPtr<modeTable_t>>;

// The named tables of "DefineMode"; they live for the whole run.
modeTableMap_t& ModeTables() {
    static modeTableMap_t tables;
    return tables;
}

// Mode warnings belong to the game's messages once a game exists.
void ModeWarning(const char* format, ...) QEL_PRINTF(1, 2);
void ModeWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[1024];
    // Text beyond 1023 characters is cut off, and the result is still terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (qelGame::cLocal) {
        // The finished text goes through "%s" so that a percent sign in a handler or table name is
        // not taken for a format a second time.
        qelGame::cLocal->Warning("%s", text);
    } else {
        g_pSystem->Warning("%s", text);
    }
}

}  // namespace

qelModeStateComponent::qelModeStateComponent() = default;

qelModeStateComponent::~qelModeStateComponent() = default;

// ---------------------------------------------------------------------------
// Tables

const modeTable_t* qelModeStateComponent::FindModeTable(const char* name) {
    const auto* node = ModeTables().Find(name ? name : "");
    return node ? node->value.Get() : nullptr;
}

// A static table takes precedence over a scripted one, and m_modeCount is the only bound it has.
// For a scripted table the count was copied on assignment, so rows defined later stay out of reach
// until the table is assigned again; the extra length test covers a table shorter than the count.
const modeInfo_t* qelModeStateComponent::ModeRecord(int32 i) const {
    if (i < 0 || i >= m_modeCount) return nullptr;
    if (m_pStaticTable) return &m_pStaticTable[i];
    if (!m_scriptedTable.IsValid() || static_cast<uint32>(i) >= m_scriptedTable->Length()) return nullptr;
    return &(*m_scriptedTable)[static_cast<uint32>(i)];
}

// The first row for a name creates its table. A repeated id is appended and does not replace the
// earlier row, and the searches stop at the first match: with ids 3, 5, 3 the mode 3 is row 0.
// MF_SCRIPTED is added whatever flags are passed, so the handler names of these rows are looked up
// in the script.
void qelModeStateComponent::DefineMode(const qelStr& table, uint32 id, const qelStr& setup, const qelStr& tick,
                                       uint32 clipFlags, uint32 animation, const qelStr& animHandler, float speed,
                                       float blendTime, uint32 extra, uint32 flags) {
    auto* node = ModeTables().Find(table.c_str());
    if (!node) node = ModeTables().Add(table, qelSharedPtr<modeTable_t>(new modeTable_t(64)));
    node->value->Push(modeInfo_t{static_cast<int32>(id), setup, tick, clipFlags, animation, animHandler, speed,
                                 blendTime, extra, flags | MF_SCRIPTED});
}

void qelModeStateComponent::ClearModeTables() { ModeTables().Clear(); }

// An unknown or empty table, or an owner without a script component, leaves the present table in
// place. On success the mode number is kept but its index is dropped, so the mode has to be found
// again in the new table.
void qelModeStateComponent::AssignModeTable(const char* name) {
    const auto* node = ModeTables().Find(name ? name : "");
    if (!node || node->value->Length() == 0) return;
    if (!m_pScriptComponent) CacheLinks();
    if (!m_pScriptComponent) return;
    // ModeRecord prefers the static table, so the scripted one would stay hidden if this were not
    // cleared.
    m_pStaticTable = nullptr;
    m_scriptedTable = node->value;
    m_modeCount = static_cast<int32>(node->value->Length());
    m_currentIndex = -1;
    m_tableName = name;
}

// Turns the mode number into a row index. When the mode is not in the table the index stays at -1,
// for which ModeRecord returns null.
bool qelModeStateComponent::FindModeInfo() {
    m_currentIndex = -1;
    if (!HasModeTable()) {
        qelAssert(0);
        return false;
    }
    for (int32 i = 0; i < m_modeCount; i++) {
        if (ModeRecord(i)->id != m_mode) continue;
        m_currentIndex = i;
        return true;
    }
    return false;
}

// Without a mode there is nothing to refresh: false.
bool qelModeStateComponent::RefreshMode() {
    if (m_mode == -1 || !HasModeTable()) return false;
    if (!FindModeInfo()) return false;
    SetupModeTickCallback();
    return true;
}

// ---------------------------------------------------------------------------
// Links

qelScriptComponent* qelModeStateComponent::CacheLinks() {
    qelAssert(m_pOwner.Get());
    qelActor* owner = GetOwner();
    if (!owner) return nullptr;
    m_pAnimTrack = static_cast<qelAnimTrackComponent*>(owner->FindComponent(&qelAnimTrackComponent::s_runtimeClass));
    m_pScriptComponent = static_cast<qelScriptComponent*>(owner->FindComponent(&qelScriptComponent::s_runtimeClass));
    return m_pScriptComponent;
}

void qelModeStateComponent::Spawn() { CacheLinks(); }

// For places that cannot work without a script; the callers still test the result for null.
qelScriptComponent* qelModeStateComponent::RequireScriptComponent() {
    qelAssert(m_pScriptComponent);
    return m_pScriptComponent;
}

// A restored owner gets its scripted table back. A name the scripts no
// longer define leaves the machine idle.
void qelModeStateComponent::SetupCallbacks() {
    qelActor* owner = GetOwner();
    // Acts only on a restored owner that has a saved table name and no current mode yet, so a mode
    // already running is left alone.
    if (!owner || !owner->Deserialized() || CurrentMode() || m_tableName.Length() == 0) return;
    // The copy is needed because AssignModeTable writes m_tableName from the pointer it is given;
    // passing the member's own text would have it read from the string it overwrites.
    const qelStr name = m_tableName;
    AssignModeTable(name.c_str());
    if (!HasModeTable()) {
        ModeWarning("qelModeStateComponent: mode table %s is not defined; the modes of actor (TID: %i) stay idle\n",
                    name.c_str(), owner->TID);
        return;
    }
    // The mode number came from the save. Its set-up is not run again, so the mode resumes with
    // the saved time.
    FindModeInfo();
    SetupModeTickCallback();
}

// ---------------------------------------------------------------------------
// Switching modes

bool qelModeStateComponent::SetMode(int32 mode, bool force) {
    if (force) {
        // Forgetting the animated mode makes AnimationStep start the animation again even when the
        // mode number stays the same.
        m_animatedMode = -1;
    } else if (CurrentMode() && mode == m_mode) {
        return true;
    }
    m_prevMode = m_mode;
    m_mode = mode;
    m_modeTime = 0.0f;
    if (!HasModeTable() || !FindModeInfo()) return false;
    // The set-up may call SetMode itself, so the steps below work on whatever mode is current
    // afterwards. If the set-up of 3 switches to 5, this outer call resolves the tick handler of
    // 5, passes 3 to ApplyEntryFlags and returns false, as m_mode is no longer 3.
    if (CurrentMode()->setupName.Length() > 0 && !RunSetup(*CurrentMode())) return false;
    SetupModeTickCallback();
    ApplyEntryFlags(mode);
    return m_mode == mode;
}

// Set-up handlers may switch modes themselves; one that keeps switching
// back and forth is stopped at a depth instead of running off the stack.
bool qelModeStateComponent::RunSetup(const modeInfo_t& record) {
    if (m_setupDepth >= MAX_SETUP_DEPTH) {
        ModeWarning("qelModeStateComponent::SetMode: set-up handlers switched modes %i times in a row; mode %i stops "
                    "there\n",
                    MAX_SETUP_DEPTH, m_mode);
        return false;
    }
    m_setupDepth++;
    bool ran = true;
    // The record is not read once a handler has run: a script may define modes there, which can
    // move the rows.
    if (record.flags & MF_SCRIPTED) {
        qelScriptComponent* script = RequireScriptComponent();
        const int32 state = script ? script->PrepareCall(script->FindHandler(record.setupName.c_str()))
                                   : qelScriptComponent::NO_CALL;
        // A call that cannot be prepared or fails makes SetMode return false before the tick
        // handler is resolved.
        ran = state != qelScriptComponent::NO_CALL && script->ExecuteCall(state);
        if (ran) script->PopState(state);
    } else {
        // The outcome of the delegate call is not looked at, so a native set-up counts as run.
        m_delegates.Invoke(record.setupName.c_str());
    }
    m_setupDepth--;
    return ran;
}

// The flags come from the current record, which differs from the requested mode when the set-up
// switched. Sounds and movement are handled before the mesh test, so they also apply to an owner
// without a mesh.
void qelModeStateComponent::ApplyEntryFlags(int32 requested) {
    qelActor* owner = GetOwner();
    const modeInfo_t* record = CurrentMode();
    if (!owner || !record) return;
    const uint32 flags = record->flags;
    if (flags & MF_CLEARLOOPSOUNDS) owner->StopLoopingSounds();
    m_modeFlags = flags;
    if (m_modeFlags & MF_CLEARMOVEMENT) ClearOwnerMovement();
    auto* mesh = static_cast<qelRenderMeshComponent*>(owner->m_pRenderMeshComponent);
    if (!mesh) return;
    if (m_modeFlags & MF_HEADTRACK) {
        mesh->Flags() |= RMCF_HEADTRACK;
    } else {
        mesh->Flags() &= static_cast<uint8>(~RMCF_HEADTRACK);
    }
    // True only when the set-up moved on to another mode; the mesh then keeps just the parts
    // within SWITCHED_PART_MASK.
    if (m_mode != requested) mesh->SetPartMask(mesh->PartMask() & SWITCHED_PART_MASK);
}

// A mode that plants the owner (a landing, a stagger) starts it at rest: the
// velocity it carried in is dropped.
void qelModeStateComponent::ClearOwnerMovement() {
    auto* body = static_cast<qelMovementComponent*>(GetOwner()->m_pMovementComponent);
    if (body) body->velocity = qelVec3(0.0f, 0.0f, 0.0f);
}

void qelModeStateComponent::SetupModeTickCallback() {
    // Both are cleared first, so the previous mode's handler cannot run for the new one and at
    // most one of the two is set.
    m_pTickDelegate = nullptr;
    m_pTickFunction = nullptr;
    const modeInfo_t* record = CurrentMode();
    if (!record) {
        qelActor* owner = GetOwner();
        g_pSystem->Warning("qelModeStateComponent::SetupModeTickCallback - Owner (TID: %i) has no mode set!\n",
                           owner ? owner->TID : 0);
        return;
    }
    const qelStr& name = record->tickName;
    // A mode without a tick handler is valid and gives no warning.
    if (name.Length() == 0) return;
    if (record->flags & MF_SCRIPTED) {
        qelScriptComponent* script = RequireScriptComponent();
        m_pTickFunction = script ? script->FindHandler(name.c_str()) : nullptr;
        if (!m_pTickFunction) {
            ModeWarning("qelModeStateComponent::SetupModeTickCallback: Script function (%s) not found\n", name.c_str());
        }
        return;
    }
    m_pTickDelegate = m_delegates.Find(name.c_str());
    if (!m_pTickDelegate) {
        ModeWarning("qelModeStateComponent::SetupModeTickCallback: Delegate (%s) not found\n", name.c_str());
    }
}

// ---------------------------------------------------------------------------
// Ticks

void qelModeStateComponent::Tick() {
    qelActor* owner = GetOwner();
    const bool removed = !owner || owner->bStale;
    if (!HasModeTable() || !CurrentMode()) {
        // A mode whose index was dropped, for example by assigning a table, is looked up again
        // here. A removed owner gets no new lookup.
        if (removed || !HasModeTable() || !FindModeInfo()) return;
    }
    // Scripted modes leave m_pTickDelegate null, so their function is looked up by name on every
    // tick while the owner is present.
    if (!removed && !m_pTickDelegate) SetupModeTickCallback();
    // Four ticks make one unit of mode time. The time moves first, so the first tick handler call
    // after SetMode sees 0.25 and not 0.
    m_modeTime += 0.25f;
    AnimationStep();
    // Fetched after AnimationStep, because an animation handler may have moved the records.
    const modeInfo_t* record = CurrentMode();
    qelAssert(record);
    if (!record) return;
    if ((record->flags & MF_SCRIPTED) && m_pTickFunction) {
        qelScriptComponent* script = RequireScriptComponent();
        if (script) script->CallMethod(m_pTickFunction);
    } else if (m_pTickDelegate && m_pTickDelegate->IsLive()) {
        m_pTickDelegate->Invoke();
    }
}

void qelModeStateComponent::AnimationStep() {
    if (!m_pAnimTrack) {
        qelActor* owner = GetOwner();
        m_pAnimTrack = owner ? static_cast<qelAnimTrackComponent*>(owner->m_pAnimTrackComponent) : nullptr;
        if (!m_pAnimTrack) return;
    }
    // Once a mode's animation has been dealt with, the step is skipped until the mode changes or a
    // forced SetMode clears the mark.
    if (!CurrentMode() || m_animatedMode == m_mode) return;
    const modeInfo_t& record = *CurrentMode();
    // A negative speed keeps the one in use: after a mode with 1.5, a mode with -1 also plays at
    // 1.5.
    if (record.speed >= 0.0f) m_animSpeed = record.speed;
    m_prevModeFlags = m_modeFlags;
    m_modeFlags = record.flags;
    // Clears the old animation's completed mark so that it is not taken for this mode's. If no
    // animation follows, the track stays stopped.
    m_pAnimTrack->Flags() = (m_pAnimTrack->Flags() & ~ANF_CYCLECOMPLETED) | ANF_STOPPED;
    // The animation handler may define modes, which moves the records.
    const float blendTime = record.blendTime;
    int32 id = 0;
    // On failure the mode is not marked as animated, so the next tick tries again.
    if (!ModeAnimationID(record, id)) return;
    // An id of 0 means the mode plays nothing; it still counts as dealt with below.
    if (id != 0) {
        qelActor* owner = GetOwner();
        const bool plain = (owner && owner->IsKindOf(qelPuppet::s_runtimeClass)) || (m_modeFlags & MF_NOROOTMOTION);
        int32 flags = plain ? ANF_LOOP : (ANF_LOOP | ANF_ROOTMOTION);
        if (m_modeFlags & MF_NOACCUMULATION) flags |= ANF_NOACCUMULATION;
        if (m_modeFlags & MF_NO_BLEND) {
            m_pAnimTrack->Set(id, m_animSpeed, flags);
        } else {
            m_pAnimTrack->Blend(id, m_animSpeed, blendTime, flags);
        }
    }
    m_animatedMode = m_mode;
}

// Without a handler the id is the record's own. A script handler supplies it as its return value,
// a native one writes it through the pointer.
bool qelModeStateComponent::ModeAnimationID(const modeInfo_t& record, int32& id) {
    id = static_cast<int32>(record.animation);
    if (record.animHandlerName.Length() == 0) return true;
    if (record.flags & MF_SCRIPTED) {
        qelScriptComponent* script = RequireScriptComponent();
        if (!script) return false;
        const int32 state = script->PrepareCall(script->FindHandler(record.animHandlerName.c_str()));
        if (state == qelScriptComponent::NO_CALL || !script->ExecuteCall(state)) return false;
        script->ReturnDWord(state, id);
        return true;
    }
    // A native handler that writes nothing leaves -1, which AnimationStep, unlike 0, passes on to
    // the track.
    id = -1;
    m_delegates.InvokePointer(record.animHandlerName.c_str(), &id);
    return true;
}

// Tests a mode's animation against the owner's track without entering the mode. A fixed id is used
// as it is; the handler is asked only when that id is 0.
bool qelModeStateComponent::CheckModeAnim(int32 mode) {
    qelActor* owner = GetOwner();
    auto* track = owner ? static_cast<qelAnimTrackComponent*>(owner->m_pAnimTrackComponent) : nullptr;
    if (!track || !HasModeTable()) return false;
    const modeInfo_t* record = nullptr;
    for (int32 i = 0; i < m_modeCount && !record; i++) {
        if (ModeRecord(i)->id == mode) record = ModeRecord(i);
    }
    if (!record) return false;
    int32 id = static_cast<int32>(record->animation);
    if (id == 0) {
        if (record->animHandlerName.Length() == 0) return false;
        m_delegates.InvokePointer(record->animHandlerName.c_str(), &id);
        // The handler chose no animation, so there is nothing the track could lack.
        if (id == 0) return true;
    }
    return track->CheckAnimID(id);
}

// ---------------------------------------------------------------------------
// Saves

void qelModeStateComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    archive.Write(m_modeCount);
    archive.Write(m_mode);
    archive.Write(m_prevMode);
    archive.Write(m_animatedMode);
    archive.Write(m_prevModeFlags);
    archive.Write(m_modeFlags);
    archive.Write(m_modeTime);
    archive.Write(m_animSpeed);
    archive.WriteString(m_tableName);
}

// The count is the table's own, assigned again after the load; the saved
// one could index past a table the scripts now define shorter.
void qelModeStateComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    int32 savedCount = 0;
    // Read only to move past it in the archive.
    archive.ReadNext(savedCount);
    archive.ReadNext(m_mode);
    archive.ReadNext(m_prevMode);
    archive.ReadNext(m_animatedMode);
    archive.ReadNext(m_prevModeFlags);
    archive.ReadNext(m_modeFlags);
    archive.ReadNext(m_modeTime);
    archive.ReadNext(m_animSpeed);
    archive.ReadNextString(m_tableName);
    // With the index and handlers cleared, SetupCallbacks can tell that the mode still has to be
    // found in its table.
    m_currentIndex = -1;
    m_pTickDelegate = nullptr;
    m_pTickFunction = nullptr;
}
