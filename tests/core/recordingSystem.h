#pragma once
// Moved to tests/support so that every test area can use it.
#include "support/recordingSystem.h"
