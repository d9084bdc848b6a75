#include "network/network.h"

// A local game only: nothing to send, nothing to show.
class qelNetworkLocal final : public qelNetwork {
public:
    void RunFrame() override {}
    void DrawStats() override {}
};

static qelNetworkLocal s_network;
qelNetwork* g_pNetwork = &s_network;
