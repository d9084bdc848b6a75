#pragma once
// Positional sound as the engine loop sees it.

class qelSound {
public:
    virtual ~qelSound() = default;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void UpdateListener() = 0;
};

extern qelSound* g_pSound;
