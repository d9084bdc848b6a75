#include "game/components/worldComponent.h"

#include "game/actor.h"

QEL_DEFINE_CLASS(qelWorldComponent, qelComponent);

// Objects come zero-filled: the members' own initialisers set the rest.
qelWorldComponent::qelWorldComponent() = default;

void qelWorldComponent::OnAttach() {
    qelAssert(m_pOwner.Get());
    qelActor* owner = GetOwner();
    m_regionLink.m_pOwner = owner;
    m_platformRiderLink.m_pOwner = owner;
    m_areaLink.m_pOwner = owner;
    m_areaLink.m_pNode = nullptr;
    qelComponent::OnAttach();
}
