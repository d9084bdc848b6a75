// The start of an enemy: a placed one waits for its trigger (mode 0) when
// so linked, then plays its start animation and sound (mode 2) before it
// moves (mode 4) or, as a sniper or during a cinema, idles (mode 10).

#include "game/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/cinemaPlayer.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"

void qelEnemyAIComponent::MODE_SetupWaitForTrigger() {
    if (qelMovementComponent* movement = Movement()) movement->Toggle(false);
}

void qelEnemyAIComponent::MODE_WaitForTriggerThink() {
    if (!(m_dwCommonFlags & EAICF_LINK_TRIGGERED)) ModeState()->SetMode(EAIM_START);
}

void qelEnemyAIComponent::MODE_SetupStart() {
    Owner()->PlaySound(static_cast<int32>(m_wStartSound));
    if (qelMovementComponent* movement = Movement()) movement->Toggle(true);
}

void qelEnemyAIComponent::MODE_StartThink() {
    const bool inCinema = g_pCinemaPlayer && g_pCinemaPlayer->Playing();
    const int32 next = (m_eAction == EAIA_SNIPE || inCinema) ? EAIM_IDLE : EAIM_MOVE;
    GetTargetInfo(false, true);
    if (!(m_aiFlags & EAIGF_NO_AUTO_TURN)) Turn(TURN_LIMIT, m_targetInfo.cSight.m_fDeltaAngle);
    const qelAnimTrackComponent* track = AnimTrack();
    if (m_dwStartAnim == 0 || (track && track->CycleCompleted())) ModeState()->SetMode(next);
}

void qelEnemyAIComponent::MODE_StartAnim(void* animID) {
    static constexpr int32 IDLE_BASES[3] = {1, 10, 20};
    int32& id = *static_cast<int32*>(animID);
    if (m_dwStartAnim != 0) {
        id = static_cast<int32>(m_dwStartAnim);
        return;
    }
    if (m_eBehavior < EAIB_NORMAL || m_eBehavior > EAIB_UNDERWATER) return;
    id = PickAnim(m_wIdleAnimFlags, IDLE_BASES[m_eBehavior]);
}
