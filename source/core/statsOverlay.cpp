#include "core/statsOverlay.h"

// Set by the renderer's overlay when it is constructed.
constinit qelStatsOverlay* g_pStatsOverlay = nullptr;
