#pragma once
// How far this process's resident memory peaked above where it stood when
// the object was made (the kernel's high-water mark, restarted by the
// constructor), to show that a step never took a large block.

#include "core/types.h"

class PeakMemory {
public:
    PeakMemory();
    int64 RiseInBytes() const;

private:
    int64 m_startBytes = 0;
};
