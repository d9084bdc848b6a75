// Which attack an enemy starts, and the alerts that wake it.

#include <cmath>

#include "framework/selectionList.h"
#include "game/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "math/mathlib.h"

namespace {

constexpr int32 ATTACK_WEIGHT = 100;
constexpr float ATTACK_REACH_SCALE = 0.675f;
constexpr float ATTACK_BAND = 20.48f;
constexpr float ALERT_STRENGTH[4] = {0.0f, 3.0f, 7.0f, 10.0f};

float RadiusOf(const qelGameObject* object) {
    if (!object || !object->IsKindOf(qelActor::s_runtimeClass)) return 0.0f;
    const qelComponent* world = static_cast<const qelActor*>(object)->m_pWorldComponent;
    return world ? static_cast<const qelWorldComponent*>(world)->radius : 0.0f;
}

bool HasWorld(const qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) && static_cast<const qelActor*>(object)->m_pWorldComponent;
}

}  // namespace

int32 qelEnemyAIComponent::ChooseAttack() {
    const qelAITargetInfo& path = m_targetInfo.cPath;
    const qelAITargetInfo& sight = m_targetInfo.cSight;
    if (path.m_eType == EAITT_OBJECT) return 0;
    const auto available = [this](int32 attackMode) {
        return ModeState() && ModeState()->CheckModeAnim(attackMode);
    };
    float pathDistance = path.m_fDist;
    float sightDistance = sight.m_fDist;
    qelGameObject* target = m_pPathTarget.Get();
    if (m_eAction == EAIA_SNIPE && !available(EAIM_ATTACK_PROJECTILE)) {
        target = Owner()->target.Get();
        pathDistance = sightDistance;
    }
    const float reach = HasWorld(target) ? ATTACK_REACH_SCALE * (RadiusOf(target) + RadiusOf(Owner())) : 0.0f;
    pathDistance -= reach;
    sightDistance -= reach;
    qelSelectionList<int32> attacks;
    const auto inBand = [&](float radius) {
        return pathDistance >= reach + radius - ATTACK_BAND && pathDistance <= reach + radius + ATTACK_BAND;
    };
    if (path.m_eType != EAITT_COVER && target) {
        if (available(EAIM_ATTACK_COMBAT) && pathDistance <= reach + m_fAttackCombatRadius) {
            attacks.AddItem(EAIM_ATTACK_COMBAT, ATTACK_WEIGHT);
        }
        if (available(EAIM_ATTACK_LEAP) && inBand(m_fAttackLeapRadius)) attacks.AddItem(EAIM_ATTACK_LEAP, ATTACK_WEIGHT);
        if (available(EAIM_ATTACK_DART) && inBand(m_fAttackDartRadius)) attacks.AddItem(EAIM_ATTACK_DART, ATTACK_WEIGHT);
    }
    if (m_fProjectileTime <= 0.0f) {
        const float extra = qelGame::cLocal ? qelGame::cLocal->GetExtendedDrawDistance() : 0.0f;
        if (available(EAIM_ATTACK_PROJECTILE) && sightDistance <= extra + m_fAttackProjectileRadius) {
            attacks.AddItem(EAIM_ATTACK_PROJECTILE, ATTACK_WEIGHT);
        }
        if (available(EAIM_ATTACK_WEAPON) && sightDistance <= extra + m_fAttackWeaponRadius) {
            attacks.AddItem(EAIM_ATTACK_WEAPON, ATTACK_WEIGHT);
        }
    }
    return attacks.Count() > 0 ? attacks.Select(false) : 0;
}

void qelEnemyAIComponent::AlertToPoint(const qelVec3& point, int32 kind) {
    if (!ModeState() || kind < 1 || kind > 3) return;
    // The exact distance: the fast root comes out up to 0.2% short, which
    // let a noise at the very edge of the reach alert.
    const float distance = std::sqrt(Owner()->vOrigin.DistanceSq(point));
    if (distance >= ALERT_REACH) return;
    const float strength = ALERT_STRENGTH[kind] * (ALERT_REACH - distance) / ALERT_REACH;
    const float old = m_fAlertTime;
    if (strength > old) {
        m_fAlertTime = old + strength < strength ? old + strength : strength;
        m_vAlertPoint = point;
    }
    if (m_eAction == EAIA_PATROL && old <= 0.0f && m_fAlertTime > 0.0f) {
        m_vInvestigatePoint = m_vAlertPoint;
        if (CanAlert()) ModeState()->SetMode(EAIM_ALERT);
    }
}

bool qelEnemyAIComponent::CanAlert() const {
    if (CurrentMode() == EAIM_NUKED) return false;
    return HasMediumAnimFlag(m_wAlertAnimFlags);
}
