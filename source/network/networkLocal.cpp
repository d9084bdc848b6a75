#include "game/gameObject.h"
#include "network/network.h"

// A local game only: nothing to send, nothing to show, and every object may go.
class qelNetworkLocal final : public qelNetwork {
public:
    void RunFrame() override {}
    void DrawStats() override {}
    netRole_t GetRole() const override { return NETROLE_LOCAL; }
    bool NetObjRemove(qelGameObject* object) override {
        if (object) object->NetID = -1;
        return true;
    }
};

static qelNetworkLocal s_network;
qelNetwork* g_pNetwork = &s_network;
