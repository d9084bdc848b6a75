/*
 * Points g_pHud at one static qelHud, so it starts non-null.
 */
#include "game/hud.h"

static qelHud s_hud;
qelHud* g_pHud = &s_hud;
