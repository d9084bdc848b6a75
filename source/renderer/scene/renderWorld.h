#pragma once
// The render world: made by the play loop for the loaded level, it draws
// the world once for each local player's view. The level's surfaces, actors
// and lights come with the scene renderer; until then it draws nothing.

class qelPlayer;

class qelRenderWorld {
public:
    virtual ~qelRenderWorld() = default;

    // Draws the level as the player's view sees it.
    virtual void Draw(qelPlayer& player) {}
};
