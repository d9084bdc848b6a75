#pragma once
// A puppet on the tile level (see worldComponentSupport.h) with the standard
// standing and crouching postures, attached to the test's own player record
// and driven by its command.

#include <gtest/gtest.h>

#include "framework/dict.h"
#include "game/components/movementComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "world/worldComponentSupport.h"

namespace worldtest {

class PuppetTest : public TileLevel {
protected:
    void SetUp() override {
        TileLevel::SetUp();
        m_standing.Set("viewHeight", "51.2");
        m_crouching.Set("frontspeed", "0.75");
        m_crouching.Set("backspeed", "0.75");
        m_crouching.Set("sidespeed", "0.75");
        m_crouching.Set("viewHeight", "25.6");
        m_crouching.Set("bAllowJump", "0");
        // The map builder leaves the walking scale of a set at 0 unless told.
        for (int32 i = 0; i < 2 * T_COUNT; i++) Region(i)->m_pRegionSet->cameraMoveScalar = 1.0f;
    }
    void TearDown() override {
        m_player.m_puppet.Release();
        TileLevel::TearDown();
    }

    // A puppet standing in a tile's lower triangle with the standard
    // postures, attached to the test's player record.
    qelPuppet* Spawn(int32 tile, float z = 0.0f, float yaw = 0.0f) {
        auto* puppet = qelObject::ConstructObject<qelPuppet>();
        puppet->vOrigin = InLower(tile, z);
        puppet->yaw = yaw;
        puppet->Health = 100.0f;
        m_player.AttachPuppet(puppet, 0);
        puppet->Spawn();
        puppet->standingDef.Parse(m_standing);
        puppet->crouchingDef.Parse(m_crouching);
        puppet->SetStandingPosture();
        WorldOf(*puppet)->SetRegionIndex(Lower(tile), false);
        puppet->SpawnComponents();
        return puppet;
    }
    static qelMovementComponent& Body(qelPuppet& puppet) {
        return *static_cast<qelMovementComponent*>(puppet.m_pMovementComponent);
    }
    // Ticks with the buttons held.
    void Run(qelPuppet& puppet, uint16 buttons, int32 ticks = 1) {
        for (int32 i = 0; i < ticks; i++) {
            m_player.m_cmd.buttons = buttons;
            puppet.Tick();
        }
    }

    qelPlayer m_player;
    qelDict m_standing;
    qelDict m_crouching;
};

}  // namespace worldtest
