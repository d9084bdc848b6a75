#pragma once
// Components for the actor tests: one with a property of every type that has
// a property class, which logs what its actor calls; a class derived from it;
// and stand-ins registered under two of the typed components' class names.

#include <string>
#include <vector>

#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/component.h"
#include "game/components/lightComponent.h"
#include "game/gameTestSupport.h"

class TestComponent : public qelComponent {
    QEL_DECLARE_CLASS(TestComponent)
public:
    TestComponent() { s_live++; }
    ~TestComponent() override { s_live--; }

    void RegisterProperties(qelPropertyList& list) override {
        AddProperty(list, &intValue, "int", int32{5});
        AddProperty(list, &shortValue, "short", int16{-3});
        AddProperty(list, &charValue, "char", int8{-1});
        AddProperty(list, &uintValue, "uint", uint32{0x80000001u});
        AddProperty(list, &ushortValue, "ushort", uint16{65000});
        AddProperty(list, &ucharValue, "uchar", uint8{200});
        AddProperty(list, &floatValue, "float", 0.25f);
        AddProperty(list, &vectorValue, "vector", qelVec3(1.0f, 2.0f, 3.0f));
        AddProperty(list, &stringValue, "string", qelStr("text"));
        AddProperty(list, &onceValue, "once", int32{0}, PF_PARSE_ONCE);
    }
    void Tick() override { Log("tick"); }
    void Spawn() override {
        ApplyProperties(m_pDefinition);
        Log("spawn");
    }
    void SetupCallbacks() override { Log("callbacks"); }
    void OnActivate() override { Log("activate"); }
    void OnDeactivate() override { Log("deactivate"); }
    void Release() override { Log("release"); }

    void Log(const char* what) {
        if (s_log) s_log->push_back(std::string(GetClassName()) + ":" + what);
    }

    int32 intValue = 0;
    int16 shortValue = 0;
    int8 charValue = 0;
    uint32 uintValue = 0;
    uint16 ushortValue = 0;
    uint8 ucharValue = 0;
    float floatValue = 0.0f;
    qelVec3 vectorValue;
    qelStr stringValue;
    int32 onceValue = 0;

    static inline std::vector<std::string>* s_log = nullptr;
    // How many exist, to tell a freed component from a leaked one.
    static inline int32 s_live = 0;
};

class TestDerivedComponent : public TestComponent {
    QEL_DECLARE_CLASS(TestDerivedComponent)
};

class TestPlainComponent : public qelComponent {
    QEL_DECLARE_CLASS(TestPlainComponent)
public:
    void Tick() override {
        if (TestComponent::s_log) TestComponent::s_log->push_back("TestPlainComponent:tick");
    }
};

class TestDerivedLight : public qelLightComponent {
    QEL_DECLARE_CLASS(TestDerivedLight)
};

// Keeps the log for the scope.
class ComponentLog {
public:
    ComponentLog() { TestComponent::s_log = &entries; }
    ~ComponentLog() { TestComponent::s_log = nullptr; }
    std::vector<std::string> entries;
};

// Stands in for the actor factory: one definition, and a record of the
// flag-set spawns asked of it.
class RecordingFactory : public qelActorFactory {
public:
    RecordingFactory() : m_pPrevious(g_pActorFactory) { g_pActorFactory = this; }
    ~RecordingFactory() override { g_pActorFactory = m_pPrevious; }
    void LoadDefinitions() override {}
    qelActor* Spawn(int32, const qelVec3&, float, float, float, bool, int16) override { return nullptr; }
    void AddComponents(qelActor*, int32) override {}
    qelSharedPtr<qelActorDefinition> FindDefinition(int32 typeID) override {
        return typeID == definition->typeID ? definition : qelSharedPtr<qelActorDefinition>();
    }
    void SpawnFromList(uint32 mask, int32 listIndex, const qelVec3& origin, float, float, float, int16 region) override {
        lists.push_back({mask, listIndex, region});
    }

    struct call_t {
        uint32 mask;
        int32 listIndex;
        int16 region;
    };
    std::vector<call_t> lists;
    qelSharedPtr<qelActorDefinition> definition{new qelActorDefinition};

private:
    qelActorFactory* m_pPrevious;
};

