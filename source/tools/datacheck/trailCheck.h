#pragma once
// The build's check of the trail files.

class qelSystem;

// Every file under "trails/" is read with the game's reader (a structural
// fault is the parser's fatal error); a file must read to its end, give a
// cross-section of at least two points and an edge time above 0, and name a
// material whose file is in the package. Every particle definition's
// "trail" must name a file in the package. Each fault is a warning through
// `system`.
void CheckTrailFiles(qelSystem& system);
