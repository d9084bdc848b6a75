#include "game/particles/particle.h"

#include "game/actor.h"

QEL_DEFINE_CLASS(qelParticle, qelGameObject);

namespace {

qelGameObjectNode& LiveList() {
    static qelGameObjectNode list;
    return list;
}

}  // namespace

qelParticle::qelParticle() : m_liveNode(this) { m_liveNode.LinkBefore(LiveList()); }

qelParticle::~qelParticle() {
    m_liveNode.Unlink();
    m_owner.Release();
}

qelParticle* qelParticle::FirstLive() { return static_cast<qelParticle*>(LiveList().next->owner); }

qelParticle* qelParticle::NextLive() const {
    return m_liveNode.IsLinked() ? static_cast<qelParticle*>(m_liveNode.next->owner) : nullptr;
}

int32 qelParticle::LiveCount() {
    int32 count = 0;
    for (const qelParticle* particle = FirstLive(); particle; particle = particle->NextLive()) count++;
    return count;
}

qelActor* qelParticle::Owner() const {
    qelGameObject* owner = m_owner.Get();
    return owner && owner->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(owner) : nullptr;
}

void qelParticle::SetOwner(qelActor* owner) { m_owner.Assign(owner); }

// Until particles do more with their owner, forgetting it is all there is.
void qelParticle::OnActorRemoved(const qelActor* actor) {
    if (actor && m_owner.Get() == actor) m_owner.Release();
}

int32 qelParticle::HitBoneOn(const qelActor* target) const {
    return m_hitBone >= 0 && target && m_pContactOwner == target ? m_hitBone : -1;
}

qelMatrix qelParticle::GetOrientationMatrix(const qelRenderView&) const {
    qelMatrix matrix(m_rotation);
    matrix.SetTranslation(vOrigin);
    return matrix;
}
