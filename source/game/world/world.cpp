/*
 * Holds the world instance behind g_pWorld and turns region pointers into indices and back, giving
 * -1 or null for what lies outside the array.
 */
#include <cstdint>

#include "game/world/worldLocal.h"
#include "game/world/worldRegions.h"

namespace {
qelWorldLocal s_world;
}

qelWorld* g_pWorld = &s_world;

int32 qelWorld::RegionIndex(const qelRegion* region) const {
    if (!region || m_regions.Length() == 0) return -1;
    // Addresses compared as numbers: a pointer into some other array is no
    // region of this world.
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_regions.begin());
    const uintptr_t address = reinterpret_cast<uintptr_t>(region);
    if (address < base) return -1;
    // The division rounds down; in a world of 3 regions the address just past the last gives 3 and
    // so -1.
    const uintptr_t index = (address - base) / sizeof(qelRegion);
    return index < m_regions.Length() ? static_cast<int32>(index) : -1;
}

qelWorldLocal::~qelWorldLocal() {
    delete m_pVisibility;
    delete m_pReject;
}

uint32 World_RegionCount() { return g_pWorld ? g_pWorld->m_regions.Length() : 0; }

// Without a world the count is 0, so this test also guards the pointer.
qelRegion* World_RegionAt(uint32 index) { return index < World_RegionCount() ? &g_pWorld->m_regions[index] : nullptr; }

int32 World_RegionIndex(const qelRegion* region) { return g_pWorld ? g_pWorld->RegionIndex(region) : -1; }
