/*
 * Passes packets in file order from the reading thread to the decoding one. Append and AppendEnd
 * build their item outside the lock and Link hangs it on the tail, while Take works at the head
 * under the same mutex.
 */
#include "movie/packetQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <new>
#include <utility>

#include "core/assert.h"
#include "system/thread.h"

qelPacketQueue::qelPacketQueue() { m_pMutex = g_pThread->CreateMutex(); }

qelPacketQueue::~qelPacketQueue() {
    if (m_pMutex) g_pThread->DestroyMutex(m_pMutex);
    while (m_pFirst) {
        // The head moves on before the item is deleted, since next lives inside it. An end item
        // has a null packet, which av_packet_free accepts.
        packetItem* item = std::exchange(m_pFirst, m_pFirst->next);
        av_packet_free(&item->packet);
        delete item;
    }
}

void qelPacketQueue::Append(AVPacket* packet) {
    auto* item = new (std::nothrow) packetItem{nullptr, nullptr, false};
    qelAssert(item);
    item->packet = av_packet_alloc();
    qelAssert(item->packet);
    av_packet_move_ref(item->packet, packet);
    Link(item);
}

void qelPacketQueue::AppendEnd() {
    auto* item = new (std::nothrow) packetItem{nullptr, nullptr, true};
    qelAssert(item);
    Link(item);
}

void qelPacketQueue::Link(packetItem* item) {
    g_pThread->Lock(m_pMutex, false);
    if (m_pLast) {
        m_pLast->next = item;
    } else {
        m_pFirst = item;
    }
    m_pLast = item;
    g_pThread->Unlock(m_pMutex);
}

qelPacketQueue::takeResult_t qelPacketQueue::Take(AVPacket*& packet) {
    g_pThread->Lock(m_pMutex, false);
    takeResult_t result = TAKE_EMPTY;
    packetItem* item = m_pFirst;
    if (item && item->end) {
        result = TAKE_END;
    } else if (item) {
        m_pFirst = item->next;
        // Otherwise m_pLast would point at the deleted item and the next Link would write into it.
        if (!m_pFirst) m_pLast = nullptr;
        packet = item->packet;
        delete item;
        result = TAKE_PACKET;
    }
    g_pThread->Unlock(m_pMutex);
    return result;
}
