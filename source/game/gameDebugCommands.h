#pragma once
// Debug console commands of the game: "statsound", "testsplitscreen" and
// "mp_testfrag" (the last only in a program started with -mptest).

// Flipped by "statsound": whether the sound statistics are wanted.
bool Game_SoundStatsEnabled();
