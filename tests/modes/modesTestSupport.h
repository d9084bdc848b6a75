#pragma once
// Mode machines, script components and paths over the real script manager:
// a package of the test's own "scripts/main.txt" (and an animation file)
// mounted for each test, actors built from the real components, and the
// object list emptied afterwards.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/animation/animManager.h"
#include "game/components/animTrackComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/pathComponent.h"
#include "game/components/scriptComponent.h"
#include "game/saves/saveManager.h"
#include "script/scriptTestSupport.h"

namespace modestest {

// An animation file with one two-frame animation of one node per id.
inline std::string AnimFile(const std::vector<int32>& ids, float frameRate = 15.0f) {
    animBlock_s block;
    for (int32 id : ids) {
        anim_s anim;
        anim.id = id;
        anim.numFrames = 2;
        anim.numNodes = 1;
        anim.frameRate = frameRate;
        anim.loopFrame = -1;
        anim.loopKeyScale = 1.0f;
        anim.blendIn = 1.0f;
        anim.basePose.PushNew();
        qelArray<animKey_s>& keys = *anim.frames.PushNew();
        for (int32 f = 0; f < 2; f++) keys.PushNew()->rotation = qelQuat(0, 0, 0, 1);
        anim.yaw.Push(0.0f);
        anim.yaw.Push(0.0f);
        block.ids.Push(id);
        *block.anims.PushNew() = anim;
    }
    TempDir dir;
    const std::string path = dir.File("modes.anim");
    EXPECT_TRUE(qelAnimManager::WriteAnimFile(&block, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// An archive's whole content.
inline std::string Bytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Runs an int method of the component's script object.
inline int32 CallInt(qelScriptComponent* script, const char* declaration) {
    const int32 state = script->PrepareMethod(declaration);
    EXPECT_NE(state, qelScriptComponent::NO_CALL) << declaration;
    if (state == qelScriptComponent::NO_CALL || !script->ExecuteCall(state)) return -1;
    int32 value = 0;
    script->ReturnDWord(state, value);
    return value;
}

// Counts looping-sound stops, which a mode flag asks for.
class SoundCountingActor : public qelActor {
public:
    void StopLoopingSounds() override { loopStops++; }
    int32 loopStops = 0;
};

class ModesTest : public ScriptTest {
protected:
    static constexpr const char* ANIMS = "anims/modes.anim";

    // The package: the main script and an animation file of ids 1, 2 and 3.
    void StartScripts(const std::string& mainScript, MountedPackage::FileList extra = {}) {
        extra.push_back({"scripts/main.txt", mainScript});
        extra.push_back({ANIMS, AnimFile({1, 2, 3})});
        StartWith(extra);
    }

    void TearDown() override {
        ClearList();
        g_pSaveManager->ClearObjectLinks();
        qelModeStateComponent::ClearModeTables();
        qelAnimManager::Shutdown();
        ScriptTest::TearDown();
    }

    static void ClearList() {
        std::vector<qelGameObject*> objects;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) objects.push_back(object);
        for (qelGameObject* object : objects) object->Unlink();
        for (qelGameObject* object : objects) delete object;
    }

    // Components by record, in this order; then the actor's and its
    // components' spawn.
    template <typename A = qelActor>
    static A* MakeActor(std::initializer_list<const qelRuntimeClass*> classes, const qelDict* placement = nullptr) {
        auto* actor = new A;
        for (const qelRuntimeClass* record : classes) {
            qelComponent* component = actor->AddComponent(record);
            if (placement) component->LoadProperties(placement);
        }
        actor->Spawn();
        return actor;
    }
    static void Spawn(qelActor* actor) { actor->SpawnComponents(); }

    // The listed objects' save block.
    static std::string SavedObjects() {
        qelBlockArchive save(qelBlockArchive::NEW);
        qelSaveManager::WriteGameObjects(save);
        return Bytes(save);
    }
    // Saves every object, empties the list and loads them again; then the
    // restored actors' components get their callbacks as after a load.
    // Answers the save's bytes.
    static std::string SaveAndLoad() {
        const std::string bytes = SavedObjects();
        ClearList();
        g_pSaveManager->ClearObjectLinks();
        std::string copy = bytes;
        qelBlockArchive save(copy.data(), static_cast<int32>(copy.size()));
        EXPECT_TRUE(g_pSaveManager->ReadGameObjects(save));
        qActorIterator actors;
        while (qelActor* actor = actors.GetNext()) actor->SpawnComponents();
        return bytes;
    }
    // One component's save blocks.
    static std::string ComponentBytes(qelActor* actor, const qelRuntimeClass& record) {
        qelComponent* component = actor->FindComponent(&record);
        EXPECT_NE(component, nullptr) << record.m_pName;
        qelBlockArchive archive(qelBlockArchive::NEW);
        if (component) component->Serialize(archive);
        return Bytes(archive);
    }
    // The n-th listed actor.
    static qelActor* ListedActor(int32 n) {
        qActorIterator actors;
        qelActor* actor = actors.GetNext();
        for (int32 i = 0; i < n && actor; i++) actor = actors.GetNext();
        return actor;
    }

    static qelModeStateComponent* Modes(qelActor* actor) {
        return static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent);
    }
    static qelScriptComponent* Script(qelActor* actor) {
        return static_cast<qelScriptComponent*>(actor->FindComponent(&qelScriptComponent::s_runtimeClass));
    }
    static qelAnimTrackComponent* Track(qelActor* actor) {
        return static_cast<qelAnimTrackComponent*>(actor->m_pAnimTrackComponent);
    }
    static void Ticks(qelActor* actor, int32 count) {
        for (int32 i = 0; i < count; i++) actor->Tick();
    }

    // The warnings the test's system recorded, forgotten afterwards.
    std::vector<std::string> TakeWarnings() {
        std::vector<std::string> warnings = m_system.Warnings();
        m_system.Forget();
        return warnings;
    }
};

}  // namespace modestest
