#pragma once
// The game object. For now it runs the configuration files at start-up and
// writes the configuration at the end.

#include "game/gameLoop.h"

class qelSorvanGame : public qelGameLocal {
public:
    static constexpr const char* CONFIG_FILE = "qelengine.cfg";
    static constexpr const char* DEFAULT_CONFIG_FILE = "default.cfg";
    static constexpr const char* AUTOEXEC_FILE = "autoexec.cfg";
    static constexpr const char* MAIN_PACKAGE = "game.qpf";

    void Init() override;
    void Start() override;
    void Stop() override;
    void Draw() override;
    void Tick() override;
    void PrintInfo(FILE*) override {}
    bool ProcessInput(const qelInputEvent& event) override;
    void TickGameObjects() override;
    void RemoveGameObject(qelGameObject* object) override;
    bool ObjectsFrozen() const override;

    // The bindable actions, in index order; registered before any
    // configuration file binds them.
    static void RegisterActions();

private:
    void TickSounds();
};
