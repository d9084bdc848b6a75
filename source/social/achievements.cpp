/*
 * Holds the storage of the one achievement list the header declares.
 */
#include "social/achievements.h"

qelAchievementList g_achievements;
