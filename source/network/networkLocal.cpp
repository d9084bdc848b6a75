#include "game/gameObject.h"
#include "game/player/player.h"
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
    // Of the session's reset only the auto-switch copy concerns a local game.
    void ResetSession() override { Player_CopyAutoSwitchToAll(); }
};

static qelNetworkLocal s_network;
qelNetwork* g_pNetwork = &s_network;
