#pragma once
// A save manager whose whole-file check passes every slot, installed for
// its scope: for tests of what a load request does, not of save files.

#include <utility>

#include "game/saves/saveManager.h"

class AcceptingSaves : public qelSaveManagerLocal {
public:
    AcceptingSaves() : m_saved(std::exchange(g_pSaveManager, this)) {}
    ~AcceptingSaves() override { g_pSaveManager = m_saved; }
    AcceptingSaves(const AcceptingSaves&) = delete;
    AcceptingSaves& operator=(const AcceptingSaves&) = delete;

    bool VerifySaveFile(int32, qelStr&) override { return true; }
    // The stand-in games have no level to save and return to.
    void KeepRunningGame() override {}

private:
    qelSaveManager* m_saved;
};
