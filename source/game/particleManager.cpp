/*
 * Provides the one particle manager, reached through g_pParticleManager.
 */
#include "game/particleManager.h"

static qelParticleManager s_particleManager;
qelParticleManager* g_pParticleManager = &s_particleManager;
