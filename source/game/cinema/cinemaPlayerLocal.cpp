#include "game/cinema/cinemaPlayerLocal.h"

void qelCinemaPlayerLocal::ClearCinema() { m_desc = qelCinemaDescription(); }

static qelCinemaPlayerLocal s_cinemaPlayer;
qelCinemaPlayer* g_pCinemaPlayer = &s_cinemaPlayer;
