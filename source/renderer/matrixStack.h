#pragma once
// The transforms every draw reads from the "RenderView" block: one stack per
// matrix mode. Each change of a top is written straight through to the
// block, so the shaders always see the current tops.

#include "core/types.h"
#include "math/matrix.h"

enum matrixMode_t : int32 {
    MM_PROJECTION = 0,
    MM_MODELVIEW = 1,  // 2D drawing puts its orthographic matrix here
    MM_NORMAL = 2,     // lands on the block's normal-matrix slot
    MM_COUNT = 3,
};

class qelMatrixStack {
public:
    virtual ~qelMatrixStack() = default;

    // Every stack holds one identity matrix, uploaded; mode 0 is current.
    virtual void Init() = 0;
    virtual void SetMode(int32 mode) = 0;
    virtual void Load(int32 mode, const qelMatrix& matrix) = 0;
    virtual void LoadCurrent(const qelMatrix& matrix) = 0;
    // Keeps the matrix beside the current mode's stack; no shader reads it.
    virtual void LoadSide(const qelMatrix& matrix) = 0;
    virtual void LoadIdentity(int32 mode) = 0;
    virtual qelMatrix* Top(int32 mode) = 0;
    virtual qelMatrix* TopCurrent() = 0;
    virtual void PushIdentity(int32 mode) = 0;
    // Pushes a copy of the current top.
    virtual void Push() = 0;
    virtual void PopMode(int32 mode) = 0;
    // The last entry of a stack is never popped.
    virtual void Pop() = 0;
    virtual void LoadRelativeMode(int32 mode, const qelMatrix& matrix) = 0;
    // The matrix composed with every entry below the top, nearest first:
    // matrix x S[n-2] x ... x S[0].
    virtual void LoadRelative(const qelMatrix& matrix) = 0;
    virtual void LoadProjection(const qelMatrix& matrix) = 0;
    virtual void LoadModelView(const qelMatrix& matrix) = 0;
};

extern qelMatrixStack* g_pMatrixStack;
