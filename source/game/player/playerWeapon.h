#pragma once
// The weapons as the game's start sees them: their definitions are set up
// once. The weapons come with the player; until then there is nothing to set up.

class qelPlayerWeapons {
public:
    virtual ~qelPlayerWeapons() = default;

    virtual void InitWeapons() {}
};

extern qelPlayerWeapons* g_pPlayerWeapons;
