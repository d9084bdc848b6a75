#pragma once
// The rendering interface's entry points as the engine loop sees them: the
// state object that clears and presents frames, reached through qelRHI.

#include "core/types.h"

enum : uint32 {
    RCF_COLOR = 0x1,
    RCF_DEPTH = 0x2,
    RCF_STENCIL = 0x4,
};

class qelRHIState {
public:
    virtual ~qelRHIState() = default;
    virtual void Clear(uint32 mask) = 0;
    virtual void SwapBuffers() = 0;
    virtual void PipelineSync() = 0;
};

namespace qelRHI {
// Null until Init has chosen the back end.
extern qelRHIState* cState;
void Init();
}  // namespace qelRHI
