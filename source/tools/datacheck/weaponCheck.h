#pragma once
// The weapon definitions as the game's start needs them: numbers from 0
// without gaps, known ammo types, and actor types that are player weapons.
// Each fault is a warning (which fails the check). Runs after the game's
// definitions and ammo types are read and the actor definitions loaded.

void DataCheck_CheckWeapons();
