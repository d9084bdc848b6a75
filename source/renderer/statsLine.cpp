#include "renderer/statsLine.h"

float g_statsLineY = STATS_LINE_TOP;
