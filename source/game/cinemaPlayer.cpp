/*
 * Supplies one idle cinema player and the global pointer to it.
 */
#include "game/cinemaPlayer.h"

static qelCinemaPlayer s_cinemaPlayer;
qelCinemaPlayer* g_pCinemaPlayer = &s_cinemaPlayer;
