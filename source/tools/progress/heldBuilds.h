#pragma once
// Builds asked for before the game's interface is up. The configuration
// files (autoexec.cfg among them, which is how a build runs from the command
// line) are run before the window, the renderer and the toolkit exist, and
// a build needs them to show its progress and, for "buildvis", to render. A
// build command asked for then is kept, as its words, and run once the
// game has started; outside a start-up (a tool, a test) nothing is held.

#include "core/types.h"

// From the beginning of the start-up: build commands are held from now on.
void HeldBuilds_HoldFromNow();
// Once the game has started: the held commands run in the order they were
// asked for, and later ones run at once.
void HeldBuilds_InterfaceUp();
// Called first by a build command: true when the command being run has been
// held (with a line saying so), in which case it does nothing more now.
bool HeldBuilds_Hold();
// How many commands wait.
int32 HeldBuilds_Count();
