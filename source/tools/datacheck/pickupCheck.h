#pragma once
// Weapon and ammo pickups must name a weapon number and an ammo type the
// game knows: otherwise touching them can never give anything; a pickup's
// message names an English string with its "$". Each fault is
// a warning (which fails the check). Runs after the weapon definitions, the
// ammo types and the actor definitions are read.

void DataCheck_CheckPickups();
