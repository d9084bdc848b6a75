#pragma once
// Animates the owner's static mesh by blending its vertices between the
// frames of a numbered series beside it ("flag.staticmesh" plays
// "flag_01.staticmesh", "flag_02.staticmesh", ...). The blend is written
// into the shown mesh's vertex buffer when the actor is drawn, at most once
// per game tick per mesh, so every actor showing that mesh shows the same
// morph. The first frame plays once; the rest loop.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/components/component.h"
#include "renderer/meshFormat.h"

class qelStaticMesh;
class qelStaticMeshComponent;

class qelMorpherComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelMorpherComponent)
public:
    // Frames advanced per this many game ticks at speed 1.
    static constexpr float TICKS_PER_FRAME = 4.0f;

    qelMorpherComponent();
    ~qelMorpherComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    // A restored frame outside the series or a non-finite blend reads 0.
    void Deserialize(qelBlockArchive& archive) override;
    void Spawn() override { m_blend = 0.0f; }
    void LoadProperties(const qelDict* dict) override { ApplyProperties(dict); }
    void SetupCallbacks() override;
    // The morph step: the actor is drawn once per rendered view.
    void DrawDebug(void* drawContext) override;
    void RegisterProperties(qelPropertyList& list) override;

    // Finds and loads the frame series of the shown mesh.
    void OnPostBeginLevel();
    // Blends the shown mesh once for the current game tick, then advances.
    void Step();

    // Positions and normals of count vertices blended from a toward b;
    // the texture coordinates of out stay as they are.
    static void BlendVertices(qelMeshFormat::staticVertex_t* out, const qelMeshFormat::staticVertex_t* a,
                              const qelMeshFormat::staticVertex_t* b, int32 count, float blend);
    // The name of frame n (from 1) of a mesh's series.
    static qelStr FrameName(const char* meshName, int32 n);

    int32 FrameCount() const { return static_cast<int32>(m_frames.Length()); }
    int32 CurrentFrame() const { return m_currentFrame; }
    float Blend() const { return m_blend; }

    float speed = 1.0f;

private:
    qelArray<qelRefCountPtr<qelStaticMesh>> m_frames{64};
    float m_blend = 0.0f;
    qelStaticMeshComponent* m_pStaticMeshComponent = nullptr;
    int32 m_currentFrame = 0;
    // Set once a series is found unusable, so it is reported once.
    bool m_bWarned = false;

    qelStaticMeshComponent* FindStaticMeshComponent();
    void WarnOnce(const char* format, const char* name);
    bool CollectFrames(const char* meshName);
    void WriteBlend(qelStaticMesh& shown, const qelStaticMesh& a, const qelStaticMesh& b) const;
    void Advance(int32 elapsedTicks);
};
