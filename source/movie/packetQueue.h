#pragma once
// Demultiplexed packets waiting for their decoder: a singly linked list with
// its own mutex. The end item marks the end of the file and stays at the
// head once it is reached.

#include <SDL2/SDL_mutex.h>

#include "core/types.h"

struct AVPacket;

class qelPacketQueue {
public:
    enum takeResult_t { TAKE_EMPTY, TAKE_END, TAKE_PACKET };

    qelPacketQueue();
    ~qelPacketQueue();
    qelPacketQueue(const qelPacketQueue&) = delete;
    qelPacketQueue& operator=(const qelPacketQueue&) = delete;

    // Takes over the packet's data; the packet is left blank.
    void Append(AVPacket* packet);
    void AppendEnd();
    // On TAKE_PACKET the caller owns `packet` and frees it with av_packet_free.
    takeResult_t Take(AVPacket*& packet);

private:
    struct packetItem {
        AVPacket* packet;
        packetItem* next;
        bool end;
    };

    void Link(packetItem* item);

    packetItem* m_pFirst = nullptr;
    packetItem* m_pLast = nullptr;
    SDL_mutex* m_pMutex = nullptr;
};
