#pragma once
// The extras gallery as the game's start and stop see it: its entries are
// read at start, its progress written at shutdown. The entries come with
// the gallery; until then there is nothing to read or write.

class qelGallery {
public:
    virtual ~qelGallery() = default;

    virtual void Init() {}
    virtual void SaveProgress() {}
};

extern qelGallery* g_pGallery;
