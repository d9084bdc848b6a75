#pragma once
// The game object as the engine sees it: the loop operations that the system
// object and the session call at their fixed points.

#include <cstdio>

struct qelInputEvent;

class qelGameLoop {
public:
    virtual ~qelGameLoop() = default;

    virtual void Init() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Draw() = 0;
    virtual void Tick() = 0;
    // Writes the level's and the local player's status into the open file.
    virtual void PrintInfo(FILE* file) = 0;
    virtual bool ProcessInput(const qelInputEvent& event) = 0;
};

class qelGameLocal : public qelGameLoop {};

namespace qelGame {
extern qelGameLocal* cLocal;
}
