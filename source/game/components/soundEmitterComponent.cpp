/*
 * Plays one sound for an actor by sending the play-sound action again on each tick while a
 * listener is near enough. Spawn applies the definition's properties, Tick tests distance and game
 * state, and OnRemove silences the owner.
 */
#include "game/components/soundEmitterComponent.h"

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/components/renderSpriteComponent.h"
#include "game/events/event.h"
#include "game/gameLoop.h"

QEL_DEFINE_CLASS(qelSoundEmitterComponent, qelComponent);

qelSoundEmitterComponent::qelSoundEmitterComponent() = default;
qelSoundEmitterComponent::~qelSoundEmitterComponent() = default;

void qelSoundEmitterComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &soundID, "soundID", -1, PF_PARSE_ONCE);
    AddProperty(list, &offset, "offset", qelVec3(0.0f, 0.0f, 0.0f), PF_PARSE_ONCE);
    AddProperty(list, &probabilityFactor, "probabilityFactor", 0.0f, PF_PARSE_ONCE);
}

void qelSoundEmitterComponent::Spawn() {
    qelAssert(m_pOwner.Get());
    if (m_pDefinition) ApplyProperties(m_pDefinition);
    qelRenderSpriteComponent::AddEditorIcon(GetOwner(), "materials/editor/mat_editor_icons/editor_icon_sound");
}

void qelSoundEmitterComponent::Tick() {
    qelActor* owner = GetOwner();
    qelAssert(owner);
    // Without a local player the answer is the owner's own origin: an
    // emitter then keeps playing, for a listener the sound shaders place.
    qelVec3 listener = owner->vOrigin;
    if (qelGame::cLocal) qelGame::cLocal->FindNearestLocalPlayer(owner->vOrigin, listener);
    // Squared distances avoid a square root. The limit itself is silent: a listener at exactly
    // 2048 units returns here, one at 2047 goes on.
    if (listener.DistanceSq(owner->vOrigin) >= REACH * REACH) return;
    if (qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR) return;
    actionArgs_t args;
    // The action takes its parameters as floats, so the index is converted and travels in slot 0.
    args.v[0] = static_cast<float>(soundID);
    qelActionEvent::Action_PlaySound(owner, args, qelVec3(0.0f, 0.0f, 0.0f));
}

void qelSoundEmitterComponent::OnRemove() {
    qelActor* owner = GetOwner();
    qelAssert(owner);
    // Ordinary and looping sounds are stopped by separate calls, so both are needed.
    owner->StopSound();
    owner->StopLoopingSounds();
}
