#include "game/player/playerWeapon.h"

static qelPlayerWeapons s_playerWeapons;
qelPlayerWeapons* g_pPlayerWeapons = &s_playerWeapons;
