#pragma once
// The online service's achievement list: the game registers its
// achievements at start, in index order; other subsystems unlock them by
// that index. The count is set once the list is complete.

#include "core/types.h"
#include "framework/array.h"

struct qelAchievementInfo {
    static constexpr int32 TITLE_SIZE = 128;
    static constexpr int32 DESCRIPTION_SIZE = 256;

    int32 index = 0;
    const char* identifier = "";
    char title[TITLE_SIZE] = {};
    char description[DESCRIPTION_SIZE] = {};
    uint8 flag = 0;
    int32 value = 0;
};

struct qelAchievementList {
    qelArray<qelAchievementInfo> entries{16};
    int32 count = 0;
};

extern qelAchievementList g_achievements;
