#include "core/statsOverlay.h"

namespace {

constinit qelStatsOverlay s_noOverlay;

}  // namespace

// The renderer's overlay replaces this when it is constructed.
constinit qelStatsOverlay* g_pStatsOverlay = &s_noOverlay;
