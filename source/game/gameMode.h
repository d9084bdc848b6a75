#pragma once
// The game-mode object: the rules of single player and the network modes,
// indexed by the game object's m_gameMode. Its operations come with the
// game modes.

class qelGameMode {
public:
    virtual ~qelGameMode() = default;
};
