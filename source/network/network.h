#pragma once
// The network session as the engine loop sees it: a per-frame service run
// before the frame's ticks and a statistics overlay.

class qelNetwork {
public:
    virtual ~qelNetwork() = default;
    virtual void RunFrame() = 0;
    virtual void DrawStats() = 0;
};

extern qelNetwork* g_pNetwork;
