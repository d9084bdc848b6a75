#pragma once
// The build's check of the particle files.

class qelSystem;

// Every file under "particles/" is read with the game's reader (a structural
// fault is the parser's fatal error, an unknown key a warning); a file must
// read to its end, carry a type identifier, and every sprite and impact
// particle it names must be in the package. Each fault is a warning through
// `system`.
void CheckParticleFiles(qelSystem& system);
