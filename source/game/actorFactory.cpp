/*
 * Provides the factory behind g_pActorFactory. Spawn allocates a qelActor, fills in its place and
 * type and runs the actor's own Spawn before handing it back. Definitions are shared pointers
 * looked up by type id.
 */
#include "game/actorFactory.h"

#include "game/actor.h"

namespace {

// Until definitions are read, every type id makes a plain actor.
class qelActorFactoryLocal final : public qelActorFactory {
public:
    void LoadDefinitions() override {}
    qelActor* Spawn(int32 typeID, const qelVec3& origin, float yaw, float pitch, float roll, bool duringPlay,
                    int16 region) override {
        auto* actor = new qelActor;
        actor->vOrigin = origin;
        actor->yaw = yaw;
        actor->pitch = pitch;
        actor->roll = roll;
        actor->Type = typeID;
        // Place and type are set first so that the actor's Spawn and its OnSpawn hook see them.
        actor->Spawn();
        return actor;
    }
    void AddComponents(qelActor*, int32) override {}
    qelSharedPtr<qelActorDefinition> FindDefinition(int32 typeID) override {
        const auto* node = m_definitions.Find(typeID);
        // An unknown id gives an empty pointer, which callers must test for.
        return node ? node->value : qelSharedPtr<qelActorDefinition>();
    }
    void SpawnFromList(uint32, int32, const qelVec3&, float, float, float, int16) override {}

private:
    qelHashMap<int32, qelSharedPtr<qelActorDefinition>> m_definitions;
};

qelActorFactoryLocal s_actorFactory;

}  // namespace

qelActorFactory* g_pActorFactory = &s_actorFactory;
