#pragma once
// Debug console commands of the game: "statsound" and "testsplitscreen".

// Flipped by "statsound": whether the sound statistics are wanted.
bool Game_SoundStatsEnabled();
