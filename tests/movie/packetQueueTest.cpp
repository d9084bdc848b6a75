// The queue of demultiplexed video packets: packets come out in order with
// their data, and the end of the file, once reached, stays.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include "movie/packetQueue.h"

namespace packetQueueTest {

AVPacket* MakePacket(int64 pts, int size) {
    AVPacket* packet = av_packet_alloc();
    EXPECT_EQ(av_new_packet(packet, size), 0);
    packet->pts = pts;
    for (int i = 0; i < size; i++) packet->data[i] = static_cast<uint8>(pts + i);
    return packet;
}

TEST(PacketQueue, GivesPacketsInOrderThenTheEndForGood) {
    qelPacketQueue queue;
    AVPacket* packet = nullptr;
    EXPECT_EQ(queue.Take(packet), qelPacketQueue::TAKE_EMPTY);
    for (int64 pts : {10, 20, 30}) {
        AVPacket* appended = MakePacket(pts, 8);
        queue.Append(appended);
        EXPECT_EQ(appended->data, nullptr) << "the queue took the packet's data";
        av_packet_free(&appended);
    }
    queue.AppendEnd();
    for (int64 pts : {10, 20, 30}) {
        ASSERT_EQ(queue.Take(packet), qelPacketQueue::TAKE_PACKET);
        EXPECT_EQ(packet->pts, pts);
        ASSERT_EQ(packet->size, 8);
        EXPECT_EQ(packet->data[7], static_cast<uint8>(pts + 7));
        av_packet_free(&packet);
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(queue.Take(packet), qelPacketQueue::TAKE_END) << i;
}

}  // namespace packetQueueTest