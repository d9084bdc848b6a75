#include "renderer/matrixStackLocal.h"

#include "core/assert.h"
#include "renderer/uniformBlocks.h"

qelMatrixStackLocal g_matrixStackLocal;
qelMatrixStack* g_pMatrixStack = &g_matrixStackLocal;

namespace {

// Where each mode's top lands in "RenderView".
constexpr uint32 BLOCK_OFFSETS[MM_COUNT] = {RVO_PROJECTION, RVO_MODELVIEW, RVO_NORMAL};

}  // namespace

bool qelMatrixStackLocal::ValidMode(int32 mode) {
    const bool valid = mode >= 0 && mode < MM_COUNT;
    qelAssert(valid);
    return valid;
}

// The rendering interface can be up without the renderer's start having run
// (a session before its game starts, a tool, a test): whatever draws then
// still finds one entry on every stack.
qelMatrixStackLocal::qelMatrixStackLocal() { PushIdentityEntries(); }

void qelMatrixStackLocal::PushIdentityEntries() {
    for (qelStack<qelMatrix>& stack : m_stacks) {
        stack.Free();
        stack.Push(qelMatrix());
    }
}

void qelMatrixStackLocal::Init() {
    PushIdentityEntries();
    for (int32 mode = 0; mode < MM_COUNT; mode++) LoadIdentity(mode);
    m_mode = MM_PROJECTION;
}

void qelMatrixStackLocal::SetMode(int32 mode) {
    if (ValidMode(mode)) m_mode = mode;
}

void qelMatrixStackLocal::Load(int32 mode, const qelMatrix& matrix) {
    if (!ValidMode(mode)) return;
    m_mode = mode;
    LoadCurrent(matrix);
}

void qelMatrixStackLocal::LoadCurrent(const qelMatrix& matrix) {
    Current().Top() = matrix;
    m_changes[m_mode]++;
    Upload();
}

void qelMatrixStackLocal::LoadSide(const qelMatrix& matrix) {
    m_side[m_mode] = matrix;
    m_changes[m_mode]++;
    Upload();
}

void qelMatrixStackLocal::LoadIdentity(int32 mode) { Load(mode, qelMatrix()); }

qelMatrix* qelMatrixStackLocal::Top(int32 mode) {
    if (!ValidMode(mode)) mode = MM_MODELVIEW;
    return &m_stacks[mode].Top();
}

qelMatrix* qelMatrixStackLocal::TopCurrent() { return &Current().Top(); }

void qelMatrixStackLocal::PushIdentity(int32 mode) {
    if (!ValidMode(mode)) return;
    m_mode = mode;
    PushCopyOfTop();
    LoadCurrent(qelMatrix());
}

void qelMatrixStackLocal::Push() {
    PushCopyOfTop();
    LoadCurrent(Current().Top());
}

// The copy is taken before the push, which may move the storage.
void qelMatrixStackLocal::PushCopyOfTop() {
    const qelMatrix top = Current().Top();
    Current().Push(top);
}

void qelMatrixStackLocal::PopMode(int32 mode) {
    if (!ValidMode(mode)) return;
    m_mode = mode;
    Pop();
}

void qelMatrixStackLocal::Pop() {
    if (Current().Count() <= 1) return;
    Current().Pop();
    const qelMatrix top = Current().Top();
    LoadCurrent(top);
}

void qelMatrixStackLocal::LoadRelativeMode(int32 mode, const qelMatrix& matrix) {
    if (!ValidMode(mode)) return;
    m_mode = mode;
    LoadRelative(matrix);
}

void qelMatrixStackLocal::LoadRelative(const qelMatrix& matrix) {
    qelStack<qelMatrix>& stack = Current();
    qelMatrix product = matrix;
    for (int32 i = static_cast<int32>(stack.Count()) - 2; i >= 0; i--) product *= stack[static_cast<uint32>(i)];
    LoadCurrent(product);
}

void qelMatrixStackLocal::LoadProjection(const qelMatrix& matrix) { Load(MM_PROJECTION, matrix); }

void qelMatrixStackLocal::LoadModelView(const qelMatrix& matrix) { Load(MM_MODELVIEW, matrix); }

// Before the renderer's blocks are made there is nowhere to write: Init
// uploads every top once they are.
void qelMatrixStackLocal::Upload() {
    if (!g_renderViewBlock.IsValid()) return;
    g_renderViewBlock->Update(Current().Top().m, BLOCK_OFFSETS[m_mode], sizeof(qelMatrix));
}
