#pragma once
// Builds asked for before the game's interface is up or while another build
// runs. The configuration files (autoexec.cfg among them, which is how a
// build runs from the command line) are run before the window, the renderer
// and the toolkit exist, and a build needs them to show its progress and,
// for "buildvis", to render. A build command asked for then is kept, as its
// words, and run once the game has started. Builds run one at a time, in the
// order they were asked for: each reads its map when it starts and writes it
// at its end, so two at once on one map would each throw away the other's
// block. A command asked for while a build runs is kept the same way and
// run once that build has written its output. So is every command listed
// after a build in the same configuration file or command line, while that
// build waits or runs: "map" after a build of its map plays the built map.

#include "core/types.h"

// From the beginning of the start-up: build commands are held from now on.
void HeldBuilds_HoldFromNow();
// Once the game has started: the held commands run in the order they were
// asked for, each once the one before has ended; later ones run at once
// when no build runs.
void HeldBuilds_InterfaceUp();
// Called first by a build command: true when the command being run has been
// held (with a line saying so), in which case it does nothing more now.
bool HeldBuilds_Hold();
// Called once a build has written its output: the next held command runs.
void HeldBuilds_BuildEnded();
// How many commands wait.
int32 HeldBuilds_Count();
