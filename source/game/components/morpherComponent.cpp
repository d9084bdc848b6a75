/*
 * Plays a vertex morph on a mesh in step with drawing. Once the level has begun, OnPostBeginLevel
 * finds the frame series by file name and holds it in m_frames; a refused series leaves that array
 * empty, and Step does nothing below two frames. A draw then runs Step, which writes the current
 * blend to the vertex buffer and afterwards advances blend and frame for the next draw. The tick
 * stamps live on the shown mesh, so components sharing a mesh also share its clock.
 */
#include "game/components/morpherComponent.h"

#include <cmath>
#include <cstring>

#include "core/blockArchive.h"
#include "core/pakFile.h"
#include "game/actors/actor.h"
#include "game/components/staticMeshComponent.h"
#include "game/gameLoop.h"
#include "renderer/renderResources.h"
#include "renderer/staticMesh.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelMorpherComponent, qelComponent);

namespace {

constexpr float MAX_BLEND_REMAINDER = 4.0f;

}  // namespace

qelMorpherComponent::qelMorpherComponent() = default;

qelMorpherComponent::~qelMorpherComponent() { m_frames.Empty(); }

void qelMorpherComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &speed, "speed", 1.0f, PF_PARSE_ONCE);
}

void qelMorpherComponent::SetupCallbacks() {
    GetOwner()->m_events.Add(qelMakeDelegate("OnPostBeginLevel", this, &qelMorpherComponent::OnPostBeginLevel));
}

void qelMorpherComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    archive.Write(m_blend);
    archive.Write(m_currentFrame);
}

void qelMorpherComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (!ReadSavedBlock(archive, m_blend, "blend") || !ReadSavedBlock(archive, m_currentFrame, "current frame")) return;
    // The frames are found again once the level begins; a frame outside
    // that series is taken as 0 then.
    if (m_currentFrame < 0) m_currentFrame = 0;
    // A NaN fails both range comparisons in Advance, so it would stay in m_blend and reach the
    // vertices on each step.
    if (!std::isfinite(m_blend)) m_blend = 0.0f;
}

// Splits at the first dot of the whole name: "a.b.c" with n = 2 gives "a_02.b.c", and "flag"
// without a dot gives "flag_02".
qelStr qelMorpherComponent::FrameName(const char* meshName, int32 n) {
    const char* dot = std::strchr(meshName, '.');
    const qelStr base = dot ? qelStr(meshName, static_cast<int32>(dot - meshName)) : qelStr(meshName);
    return qelStr::Format("%s_%02d%s", base.c_str(), n, dot ? dot : "");
}

qelStaticMeshComponent* qelMorpherComponent::FindStaticMeshComponent() {
    if (!m_pStaticMeshComponent) {
        const qelActor* owner = GetOwner();
        m_pStaticMeshComponent = owner ? static_cast<qelStaticMeshComponent*>(owner->m_pStaticMeshComponent) : nullptr;
    }
    return m_pStaticMeshComponent;
}

void qelMorpherComponent::WarnOnce(const char* format, const char* name) {
    if (m_bWarned) return;
    m_bWarned = true;
    g_pSystem->Warning(format, name);
}

void qelMorpherComponent::OnPostBeginLevel() {
    const qelStaticMeshComponent* shown = FindStaticMeshComponent();
    if (!shown) {
        const qelActor* owner = GetOwner();
        WarnOnce("qelMorpherComponent: actor %s has no static mesh component to morph\n",
                 owner ? owner->GetClassName() : "?");
        return;
    }
    if (!shown->Mesh()) return;
    // CollectFrames can fail after pushing some frames, say three when the fourth does not load;
    // emptying the array keeps Step from playing the partial series.
    if (!CollectFrames(shown->Mesh()->GetName())) m_frames.Empty();
}

// A morph needs two frames, each loaded and holding at least the shown
// mesh's vertices; anything less leaves the mesh as it is.
bool qelMorpherComponent::CollectFrames(const char* meshName) {
    m_frames.Empty();
    // Counts from _01 up to the first gap: with _01, _02 and _04 present the series has two
    // frames. The limit of 99 keeps the number at two digits.
    int32 count = 0;
    while (count < 99 && g_pPakFile->FileExists(FrameName(meshName, count + 1).c_str())) count++;
    if (count == 0) return true;
    if (count == 1) {
        WarnOnce("qelMorpherComponent: %s has one morph frame; it needs two\n", meshName);
        return false;
    }
    // Uses the cached pointer directly, so FindStaticMeshComponent must have succeeded first, as
    // it has in OnPostBeginLevel.
    const int32 needed = m_pStaticMeshComponent->Mesh()->m_vertexCount;
    for (int32 n = 1; n <= count; n++) {
        // Held at once: a frame refused below is freed with the hold, not
        // left unreferenced in the mesh table.
        const qelRefCountPtr<qelStaticMesh> frame(
            g_pRenderResources->LoadStaticMesh(FrameName(meshName, n).c_str(), RBU_STATIC, false));
        if (!frame.IsValid()) {
            WarnOnce("qelMorpherComponent: a morph frame of %s does not load\n", meshName);
            return false;
        }
        // BlendVertices indexes m_vertices without a bounds check, so the array's real length
        // matters as well as the stated count. Extra vertices are allowed and ignored.
        if (frame->m_vertexCount < needed || static_cast<int32>(frame->m_vertices.Length()) < needed) {
            WarnOnce("qelMorpherComponent: a morph frame of %s has fewer vertices than the mesh\n", meshName);
            return false;
        }
        m_frames.Push(frame);
    }
    return true;
}

void qelMorpherComponent::DrawDebug(void* drawContext) { Step(); }

void qelMorpherComponent::Step() {
    const int32 count = FrameCount();
    if (count < 2) return;
    qelStaticMeshComponent* component = FindStaticMeshComponent();
    if (!component || !component->Mesh()) return;
    qelStaticMesh& shown = *component->Mesh();
    const int32 tick = qelGame::cLocal->m_tick;
    // A second view, or another actor with this mesh, stops here within the same tick and advances
    // nothing.
    if (shown.m_morphTick == tick) return;
    if (m_currentFrame < 0 || m_currentFrame >= count) m_currentFrame = 0;
    shown.m_prevMorphTick = shown.m_morphTick;
    shown.m_morphTick = tick;

    const int32 a = m_currentFrame < count ? m_currentFrame : 1;
    // Past the last frame the blend heads for index 1, not 0. With three frames the pairs run 0-1,
    // 1-2, 2-1, 1-2 and so on; with two it settles on 1-1 and the mesh holds still.
    const int32 b = m_currentFrame + 1 < count ? m_currentFrame + 1 : 1;
    WriteBlend(shown, *m_frames[a], *m_frames[b]);
    Advance(shown.m_morphTick - shown.m_prevMorphTick);
}

void qelMorpherComponent::WriteBlend(qelStaticMesh& shown, const qelStaticMesh& a, const qelStaticMesh& b) const {
    qelRHIBuffer* buffer = shown.m_pVertexBuffer.Get();
    if (!buffer) return;
    buffer->Bind();
    auto* vertices = static_cast<qelMeshFormat::staticVertex_t*>(buffer->AllocateAndMap(RBA_READWRITE, false));
    if (vertices) {
        BlendVertices(vertices, &a.m_vertices[0], &b.m_vertices[0], shown.m_vertexCount, m_blend);
        buffer->Unmap();
    }
    buffer->Unbind();
}

void qelMorpherComponent::BlendVertices(qelMeshFormat::staticVertex_t* out, const qelMeshFormat::staticVertex_t* a,
                                        const qelMeshFormat::staticVertex_t* b, int32 count, float blend) {
    for (int32 i = 0; i < count; i++) {
        for (int32 k = 0; k < 3; k++) {
            out[i].xyz[k] = a[i].xyz[k] + (b[i].xyz[k] - a[i].xyz[k]) * blend;
            out[i].normal[k] = a[i].normal[k] + (b[i].normal[k] - a[i].normal[k]) * blend;
        }
    }
}

// At speed 1 a tick adds 0.25, so one tick from 0.75 reaches 1.0: the frame steps on and the blend
// restarts at 0. A call moves on by at most one frame, and a remainder above MAX_BLEND_REMAINDER
// is dropped: 40 ticks from 0 give 10, then 9, then 0. A negative speed holds the blend at 0.
void qelMorpherComponent::Advance(int32 elapsedTicks) {
    m_blend += static_cast<float>(elapsedTicks) * (1.0f / TICKS_PER_FRAME) * speed;
    if (m_blend < 0.0f) m_blend = 0.0f;
    if (m_blend < 1.0f) return;
    m_currentFrame++;
    m_blend -= 1.0f;
    if (m_blend > MAX_BLEND_REMAINDER) m_blend = 0.0f;
    if (m_currentFrame >= FrameCount()) m_currentFrame = 1;
}
