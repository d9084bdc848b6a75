#pragma once
// Game objects for the game tests: a class that counts its Release and Tick
// calls and can run a test's code in either, and a fixture that leaves the
// global game-object list, the serial counter and the freeze switch as it
// found them.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"
#include "game/saves/saveManager.h"

class TestGameObject : public qelGameObject {
    QEL_DECLARE_CLASS(TestGameObject)
public:
    ~TestGameObject() override { s_deleted.push_back(objID); }

    void Tick() override {
        ticks++;
        if (onTick) onTick(*this);
    }
    void Release() override {
        releases++;
        if (onRelease) onRelease(*this);
    }
    bool CanDelete() override { return !pooled; }

    static bool WasDeleted(int32 id) {
        for (int32 deleted : s_deleted) {
            if (deleted == id) return true;
        }
        return false;
    }

    int32 ticks = 0;
    int32 releases = 0;
    bool pooled = false;
    std::function<void(TestGameObject&)> onTick;
    std::function<void(TestGameObject&)> onRelease;

    static inline std::vector<int32> s_deleted;
};

inline int32 ListLength() {
    int32 count = 0;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) count++;
    return count;
}

inline bool InList(const qelGameObject* wanted) {
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object == wanted) return true;
    }
    return false;
}

// What the object's PrintInfo writes.
inline std::string PrintInfoText(qelGameObject& object) {
    FILE* file = std::tmpfile();
    object.PrintInfo(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), file)) text += buffer;
    std::fclose(file);
    return text;
}

class GameObjectListTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qelGameObject::First(), nullptr) << "a test left objects in the list";
        m_serial = qelGameObject::GetSerialCounter();
        TestGameObject::s_deleted.clear();
    }

    void TearDown() override {
        if (qelGame::cLocal->ObjectsFrozen()) Cmd_ExecuteString("freezeobjects", 0);
        ClearList();
        g_pSaveManager->ClearObjectLinks();
        qelGameObject::SetSerialCounter(m_serial);
    }

    // Deletes every listed object. All are unlinked first (which drops their
    // links) so that no reference outlives its object.
    static void ClearList() {
        std::vector<qelGameObject*> objects;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) objects.push_back(object);
        for (qelGameObject* object : objects) object->Unlink();
        for (qelGameObject* object : objects) delete object;
    }

    static void Walk() { qelGame::cLocal->TickGameObjects(); }

private:
    int32 m_serial = 0;
};
