/*
 * Holds one stack of matrices per mode plus the current mode, which the calls without a mode
 * argument work on. Load, PushIdentity, PopMode and LoadRelativeMode also make their mode current,
 * while Top does not. Apart from LoadSide, the loads, pushes and effective pops end in
 * LoadCurrent, which counts the change and uploads the top.
 */
#pragma once
// The matrix stack's one implementation; tests read its fields.

#include "framework/stack.h"
#include "renderer/matrixStack.h"

class qelMatrixStackLocal final : public qelMatrixStack {
public:
    static constexpr uint32 GROWTH = 128;

    qelMatrixStackLocal();

    void Init() override;
    void SetMode(int32 mode) override;
    void Load(int32 mode, const qelMatrix& matrix) override;
    void LoadCurrent(const qelMatrix& matrix) override;
    void LoadSide(const qelMatrix& matrix) override;
    void LoadIdentity(int32 mode) override;
    // Points into the stack's storage: writing through it is neither counted nor uploaded, and a
    // push may move it.
    qelMatrix* Top(int32 mode) override;
    qelMatrix* TopCurrent() override;
    void PushIdentity(int32 mode) override;
    void Push() override;
    void PopMode(int32 mode) override;
    void Pop() override;
    void LoadRelativeMode(int32 mode, const qelMatrix& matrix) override;
    void LoadRelative(const qelMatrix& matrix) override;
    void LoadProjection(const qelMatrix& matrix) override;
    void LoadModelView(const qelMatrix& matrix) override;

    qelStack<qelMatrix> m_stacks[MM_COUNT] = {qelStack<qelMatrix>(GROWTH), qelStack<qelMatrix>(GROWTH),
                                              qelStack<qelMatrix>(GROWTH)};
    int32 m_mode = MM_PROJECTION;
    qelMatrix m_side[MM_COUNT];
    // LoadSide counts here too, although the top stays the same.
    int32 m_changes[MM_COUNT] = {};

private:
    // A mode outside the three stacks is refused (asserted) before it can
    // index them.
    static bool ValidMode(int32 mode);
    qelStack<qelMatrix>& Current() { return m_stacks[m_mode]; }
    void PushIdentityEntries();
    void PushCopyOfTop();
    void Upload();
};

extern qelMatrixStackLocal g_matrixStackLocal;
