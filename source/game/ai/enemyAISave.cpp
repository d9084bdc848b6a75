// The enemy AI's run-time state in a save: after the component base's
// blocks, the target records, the path finder, the timers, flags, medium,
// points and the movement summary, one block each in a fixed order.

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIArchive.h"
#include "game/ai/enemyAIComponent.h"

using namespace qelAIArchive;

// Deserialize reads these blocks back in this same order, so a field added, dropped or moved here
// needs the same change there.
void qelEnemyAIComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    WriteAITargetInfoPair(archive, m_targetInfo.cPath, m_targetInfo.cSight);
    WritePathFinder(archive, m_pathFinder);
    archive.Write(m_fPathHeight);
    archive.Write(m_fPathYaw);
    archive.Write(m_vLeashOrigin);
    // A region pointer holds good for this run only, so an index goes into the save.
    WriteRegionIndex(archive, m_pLeashRegion);
    // The targets are stored as link IDs for the same reason; ReadNextObjectLink restores them
    // when loading.
    archive.Write(qelGameObject::LinkID(m_pOverrideTarget.Get()));
    archive.Write(qelGameObject::LinkID(m_pPathTarget.Get()));
    // Widened to a full int32, the size Deserialize reads before it keeps the low byte.
    archive.Write(static_cast<int32>(m_eAction));
    // Ten floats in the order of the ten timer reads in Deserialize. As they share one type, two
    // of them swapped here would load into each other's timers without a mismatch to show it.
    for (const float* timer : {&m_fAlertTime, &m_fMiscTime, &m_fDelayedBehaviorTime, &m_fProjectileTime,
                               &m_fThinkDelayTime, &m_fCloakTime, &m_fCloakOffTime, &m_fTeleportTime,
                               &m_fTargetOverrideTime, &m_fOnFireTime}) {
        archive.Write(*timer);
    }
    archive.Write(m_aiFlags);
    archive.Write(m_vTargetOffset);
    archive.Write(m_dwLastDamageFlags);
    archive.Write(m_aggression);
    archive.Write(m_eBehavior);
    archive.Write(m_vAlertPoint);
    archive.Write(m_vInvestigatePoint);
    WriteAIMovementInfo(archive, m_movementInfo);
    archive.Write(m_vSpawnOrigin);
    archive.Write(m_fSpawnYaw);
    archive.Write(m_clipFlags);
    archive.Write(m_tranqCount);
    // Read back one by one as the ground, air and underwater actions.
    for (uint8 type : m_eBehaviorTypes) archive.Write(static_cast<int32>(type));
}

// Restores the state in two chains of reads. A failed read ends the load at that point: fields
// read before it keep their loaded values and later ones what they held before, so after a failure
// the component is partly changed.
void qelEnemyAIComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    // Unless the base has read its blocks in full, the archive does not stand at the target
    // records.
    if (archive.HasFailed()) return;
    // Action and medium go through locals, so their members change only once the first chain has
    // been read and the medium has passed its range check.
    int32 action = 0;
    int32 behavior = EAIB_NORMAL;
    // The chain stops at the first block that fails, so no later read runs out of step.
    const bool read =
        ReadNextAITargetInfoPair(archive, m_targetInfo.cPath, m_targetInfo.cSight) &&
        ReadNextPathFinder(archive, m_pathFinder) && ReadNextValue(archive, m_fPathHeight, "path height") &&
        ReadNextValue(archive, m_fPathYaw, "path yaw") && ReadNextValue(archive, m_vLeashOrigin, "leash origin") &&
        ReadNextRegionIndex(archive, m_pLeashRegion, "leash region") &&
        ReadNextObjectLink(archive, LINK_GAMEOBJECT, m_pOverrideTarget, "override target") &&
        ReadNextObjectLink(archive, LINK_GAMEOBJECT, m_pPathTarget, "path target") &&
        ReadNextValue(archive, action, "action") && ReadNextValue(archive, m_fAlertTime, "alert time") &&
        ReadNextValue(archive, m_fMiscTime, "misc time") &&
        ReadNextValue(archive, m_fDelayedBehaviorTime, "medium switch time") &&
        ReadNextValue(archive, m_fProjectileTime, "projectile time") &&
        ReadNextValue(archive, m_fThinkDelayTime, "think delay") && ReadNextValue(archive, m_fCloakTime, "cloak time") &&
        ReadNextValue(archive, m_fCloakOffTime, "cloak off time") &&
        ReadNextValue(archive, m_fTeleportTime, "teleport time") &&
        ReadNextValue(archive, m_fTargetOverrideTime, "target override time") &&
        ReadNextValue(archive, m_fOnFireTime, "on-fire time") && ReadNextValue(archive, m_aiFlags, "AI flags") &&
        ReadNextValue(archive, m_vTargetOffset, "target offset") &&
        ReadNextValue(archive, m_dwLastDamageFlags, "last damage flags") &&
        ReadNextValue(archive, m_aggression, "aggression") && ReadNextValue(archive, behavior, "medium");
    if (!read) return;
    // The medium indexes the mode tables and the action types.
    if (behavior < EAIB_NORMAL || behavior > EAIB_UNDERWATER) {
        // m_eBehavior still has its old value here, and none of the blocks after the medium are
        // read.
        FailRange(archive, "medium", behavior, EAIB_NORMAL, EAIB_UNDERWATER);
        return;
    }
    m_eBehavior = behavior;
    // The block holds an int32 but the member a byte, so 0x102 would become 2.
    m_eAction = static_cast<uint8>(action & 0xFF);
    // The three types wait in locals as well, so they are replaced together or not at all.
    int32 types[3] = {0, 0, 0};
    if (!ReadNextValue(archive, m_vAlertPoint, "alert point") ||
        !ReadNextValue(archive, m_vInvestigatePoint, "investigate point") ||
        !ReadNextAIMovementInfo(archive, m_movementInfo) || !ReadNextValue(archive, m_vSpawnOrigin, "spawn origin") ||
        !ReadNextValue(archive, m_fSpawnYaw, "spawn yaw") || !ReadNextValue(archive, m_clipFlags, "clip flags") ||
        !ReadNextValue(archive, m_tranqCount, "tranquilliser count") ||
        !ReadNextValue(archive, types[0], "ground action") || !ReadNextValue(archive, types[1], "air action") ||
        !ReadNextValue(archive, types[2], "underwater action")) {
        return;
    }
    for (int32 i = 0; i < 3; i++) m_eBehaviorTypes[i] = static_cast<uint8>(types[i] & 0xFF);
}
