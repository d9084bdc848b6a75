/*
 * Resets a collision result and carries it through a saved game as one nested record. Pointers
 * cannot be saved, so components go out as their owner's link ID and regions as their index in the
 * world. Loading turns the region numbers back into pointers, leaves collider and platform to the
 * caller, and does not touch the edges, the static object or the material.
 */
#include "game/collision/clipInfo.h"

#include "core/blockArchive.h"
#include "game/actors/actor.h"
#include "game/components/worldComponent.h"
#include "game/world/world.h"
#include "renderer/material.h"

namespace {

int32 OwnerLinkID(const qelComponent* component) {
    // Names the owning object, not the component itself; 0 stands for no component.
    return component ? qelGameObject::LinkID(component->GetOwner()) : 0;
}

// A saved region number outside the world's regions leaves the pointer as it is.
void RestoreRegion(int32 number, qelRegion*& region) {
    if (number >= 0 && static_cast<uint32>(number) < g_pWorld->m_regions.Length()) {
        region = &g_pWorld->m_regions[static_cast<uint32>(number)];
    }
}

}  // namespace

// Zeroing the memory would not do the same: fraction goes back to 1, and contactRegion and the two
// bone fields to -1.
void qelClipInfo::Clear() {
    pContactCollider = nullptr;
    pPlatform = nullptr;
    pContactRegion = nullptr;
    pExtraRegion = nullptr;
    pStaticObject = nullptr;
    pClimbRegion = nullptr;
    contactRegion = -1;
    pEdge = nullptr;
    pExitEdge = nullptr;
    vInterceptVector = qelVec3();
    vWaterPoint = qelVec3();
    vContactNormal = qelVec3();
    fraction = 1.0f;
    clipResult = 0;
    impactType = 0;
    wBoneID = -1;
    wBoneType = -1;
    bHitWater = false;
    pMaterial = nullptr;
}

// The order of the writes is the format, and Deserialize reads by position. The climb region goes
// before the extra region, and changing one side means changing the other.
void qelClipInfo::Serialize(qelBlockArchive& archive) const {
    qelBlockArchive record(qelBlockArchive::NEW);
    record.Write(OwnerLinkID(pContactCollider));
    record.Write(OwnerLinkID(pPlatform));
    record.Write(g_pWorld->RegionIndex(pContactRegion));
    record.Write(g_pWorld->RegionIndex(pClimbRegion));
    record.Write(g_pWorld->RegionIndex(pExtraRegion));
    record.Write(contactRegion);
    record.Write(vInterceptVector);
    record.Write(vWaterPoint);
    record.Write(vContactNormal);
    record.Write(fraction);
    record.Write(clipResult);
    record.Write(impactType);
    record.Write(wBoneID);
    record.Write(wBoneType);
    record.Write(static_cast<int32>(bHitWater ? 1 : 0));
    // Materials are counted from 0 as they are made; the saved number
    // counts from 1 so that 0 can mean none.
    record.Write(static_cast<int32>(pMaterial ? pMaterial->m_serial + 1 : 0));
    archive.AddArchive(record);
}

bool qelClipInfo::Deserialize(qelBlockArchive& archive) {
    qelBlockArchive record;
    // A record with too few blocks is refused before any value is read.
    if (!archive.ReadNextArchive(record) || record.GetBlockCount() < SAVED_BLOCKS) {
        archive.FailLoad("qelClipInfo::Deserialize: the clip record is missing blocks");
        return false;
    }
    // Read into a copy first: a damaged record changes nothing.
    qelClipInfo saved = *this;
    int32 contact = 0;
    int32 climb = 0;
    int32 extra = 0;
    int32 water = 0;
    // Blocks 0 and 1 name the collider and the platform: the caller's.
    record.GetBlock(1);
    // Reading starts at block 2, the contact region. The chain stops at the first block that
    // fails, so the cursor still tells the message below where that was.
    const bool read = record.ReadNext(contact) && record.ReadNext(climb) && record.ReadNext(extra) &&
                      record.ReadNext(saved.contactRegion) && record.ReadNext(saved.vInterceptVector) &&
                      record.ReadNext(saved.vWaterPoint) && record.ReadNext(saved.vContactNormal) &&
                      record.ReadNext(saved.fraction) && record.ReadNext(saved.clipResult) &&
                      record.ReadNext(saved.impactType) && record.ReadNext(saved.wBoneID) &&
                      record.ReadNext(saved.wBoneType) && record.ReadNext(water);
    if (!read) {
        archive.FailLoad(qelStr::Format("qelClipInfo::Deserialize: block %d of the clip record is short",
                                        record.GetCursor() + 1));
        return false;
    }
    // saved began as a copy of this object, so an index of -1 keeps the region already held
    // instead of setting null. Call Clear first where old regions must not survive.
    RestoreRegion(contact, saved.pContactRegion);
    RestoreRegion(climb, saved.pClimbRegion);
    RestoreRegion(extra, saved.pExtraRegion);
    // Only 1 counts as true; another number loads as false.
    saved.bHitWater = water == 1;
    *this = saved;
    return true;
}
