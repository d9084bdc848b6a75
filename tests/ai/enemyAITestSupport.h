#pragma once
// Enemies built from the real components over the real script manager: a
// package with an animation file of the test's ids, an actor of a world
// component, an animation track and the enemy AI (which adds its movement
// and mode-state components), and a stand-in game whose difficulty the
// test sets.

#include <vector>

#include "framework/dict.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "modes/modesTestSupport.h"
#include "support/standInGame.h"

namespace aitest {

class DifficultyGame : public StandInGame {
public:
    int32 GetDifficulty() override { return m_difficulty; }
    int32 m_difficulty = -1;
};

class EnemyAITest : public modestest::ModesTest {
protected:
    static constexpr const char* AI_ANIMS = "anims/ai.anim";

    void StartWithAnims(const std::vector<int32>& ids) {
        StartWith({{"scripts/main.txt", "void main(void) {}"}, {AI_ANIMS, modestest::AnimFile(ids)}});
    }

    // An enemy whose placement dictionary holds the pairs; spawned in play
    // when asked (then it starts at once).
    qelActor* MakeEnemy(std::initializer_list<std::pair<const char*, const char*>> placement = {},
                        bool spawnedInPlay = false) {
        qelDict dict;
        for (const auto& pair : placement) dict.Set(pair.first, pair.second);
        auto* actor = new qelActor;
        if (spawnedInPlay) actor->Flags |= AF_SPAWNEDINPLAY;
        actor->AddComponent(&qelWorldComponent::s_runtimeClass);
        actor->AddComponent(&qelAnimTrackComponent::s_runtimeClass);
        qelComponent* ai = actor->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
        ai->LoadProperties(&dict);
        actor->Spawn();
        Track(actor)->LoadAnimSet(AI_ANIMS);
        actor->SpawnComponents();
        return actor;
    }

    static qelEnemyAIComponent* AI(qelActor* actor) {
        return static_cast<qelEnemyAIComponent*>(actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    }

    ScopedGame<DifficultyGame> m_game;
};

}  // namespace aitest
