// Delta frame sets over plain variables: the bytes of an entry, each type
// code's wire form read back by a client's frame set, the rings by role, the
// baseline an acknowledgement moves, and what a client keeps between reads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "network/deltaFrame.h"
#include "network/network.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace deltaFrameTest {

using Bytes = std::vector<uint8>;

constexpr int32 CLIENT = 1;

Bytes Content(const qelPacketBuffer& buffer) { return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength()); }

qelPacketBuffer Source(const Bytes& bytes) {
    qelPacketBuffer source;
    source.SetData(bytes.data(), static_cast<int32>(bytes.size()));
    return source;
}

class DeltaFrameTest : public testing::Test {
protected:
    void SetUp() override { m_game->m_gameState = GS_LEVEL; }
    // A frame set of ten floats, sized for the host's client on node 1.
    void RegisterFloats(qelDeltaFrame& frame) {
        frame.ResetNodeFrames();
        for (float& f : m_floats) frame.AddFloat(&f, false);
    }
    // The same slots on a client, into the mirror's variables.
    void RegisterMirror(qelDeltaFrame& mirror) {
        const netRole_t role = m_network.Role();
        m_network.session.role = NETROLE_CLIENT;
        mirror.ResetNodeFrames();
        for (float& f : m_mirror) mirror.AddFloat(&f, false);
        m_network.session.role = role;
    }
    // One host tic for the client: the entry (empty when nothing was
    // written) and the frame recorded.
    Bytes Tic(qelDeltaFrame& frame, uint32 id = 7) {
        qelPacketBuffer out;
        const bool written = frame.WriteDelta(CLIENT, out, id);
        frame.PushFrame(CLIENT, !written);
        return Content(out);
    }

    // A float of a frame the host recorded for the client.
    static float FloatOfEntry(qelDeltaFrame& frame, uint32 index, int32 slot) {
        const deltaEntry_t* entry = frame.Entry(CLIENT, index, slot);
        if (!entry) return std::numeric_limits<float>::quiet_NaN();
        float value;
        std::memcpy(&value, &entry->low, sizeof(value));
        return value;
    }

    RecordingSystem m_system;
    ScopedGame<> m_game;
    SessionInRole m_network{NETROLE_HOST};
    float m_floats[10] = {};
    float m_mirror[10] = {};
};

TEST_F(DeltaFrameTest, SlotsZeroAndNineChangedAreTheIdTheMaskAndTwoFloats) {
    qelDeltaFrame frame;
    RegisterFloats(frame);
    m_floats[0] = 1.5f;   // 3F C0 00 00
    m_floats[9] = -2.0f;  // C0 00 00 00
    qelPacketBuffer out;
    ASSERT_TRUE(frame.WriteDelta(CLIENT, out, 5));
    EXPECT_EQ(Content(out), (Bytes{0x05, 0x81, 0x04, 0x3F, 0xC0, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00}));
}

// Nothing differs from the baseline: nothing is written, and the frame
// recorded is the one before, not the variables.
TEST_F(DeltaFrameTest, AnUnchangedSetWritesNothingAndRecordsThePreviousFrame) {
    qelDeltaFrame frame;
    RegisterFloats(frame);
    qelPacketBuffer out;
    EXPECT_FALSE(frame.WriteDelta(CLIENT, out, 5));
    EXPECT_EQ(out.GetLength(), 0);
    m_floats[3] = 4.0f;
    frame.PushFrame(CLIENT, true);
    ASSERT_EQ(frame.Ring(CLIENT).usedlength, 1u);
    EXPECT_EQ(frame.Entry(CLIENT, 1, 3)->Value(), 0u) << "copied from frame 0";
    EXPECT_EQ(frame.Entry(CLIENT, 1, 3)->type, DELTA_FLOAT);
    frame.PushFrame(CLIENT, false);
    EXPECT_EQ(FloatOfEntry(frame, 2, 3), 4.0f) << "the variable's value";
    EXPECT_EQ(m_network.session.debugOversizeCount, 0);
}

TEST_F(DeltaFrameTest, ADestinationOneByteShortTakesNothingAndCountsTheOversize) {
    qelDeltaFrame frame;
    RegisterFloats(frame);
    m_floats[0] = 1.0f;
    // id 300 (2 bytes), mask 1 (1 byte), one float: 7 bytes.
    qelPacketBuffer exact(7), shortOne(6);
    EXPECT_FALSE(frame.WriteDelta(CLIENT, shortOne, 300));
    EXPECT_EQ(shortOne.GetLength(), 0);
    EXPECT_FALSE(shortOne.Error());
    EXPECT_EQ(m_network.session.debugOversizeCount, 1);
    EXPECT_TRUE(frame.WriteDelta(CLIENT, exact, 300));
    EXPECT_EQ(exact.GetLength(), 7);
    EXPECT_EQ(m_network.session.debugOversizeCount, 1);
    // Even an entry with nothing in it would not have fit a full buffer.
    m_floats[0] = 0.0f;
    qelPacketBuffer full(1);
    full.WriteByte(9);
    EXPECT_FALSE(frame.WriteDelta(CLIENT, full, 300));
    EXPECT_EQ(m_network.session.debugOversizeCount, 2);
}

// ---- Every type code: its wire form, read back into a client's variable ----

struct typeCase_t {
    const char* name;
    int32 type;
    uint64 value;  // the variable's bits
    Bytes wire;    // after the id and the mask
};

void PrintTo(const typeCase_t& c, std::ostream* out) { *out << c.name; }

class DeltaTypeCodes : public DeltaFrameTest, public testing::WithParamInterface<typeCase_t> {
protected:
    // A variable of the type's width, registered by the type's operation.
    static void Register(qelDeltaFrame& frame, int32 type, uint64& storage) {
        switch (type) {
            case DELTA_BYTE: frame.AddByte(reinterpret_cast<uint8*>(&storage), false); break;
            case DELTA_INT16: frame.AddInt16(reinterpret_cast<int16*>(&storage), false); break;
            case DELTA_UINT16: frame.AddUInt16(reinterpret_cast<uint16*>(&storage), false); break;
            case DELTA_INT32: frame.AddInt32(reinterpret_cast<int32*>(&storage)); break;
            case DELTA_UINT32: frame.AddUInt32(reinterpret_cast<uint32*>(&storage), false); break;
            case DELTA_INT64: frame.AddInt64(&storage); break;
            case DELTA_VARINT: frame.AddVarInt(reinterpret_cast<int32*>(&storage)); break;
            case DELTA_FLOAT: frame.AddFloat(reinterpret_cast<float*>(&storage), false); break;
        }
    }
};

TEST_P(DeltaTypeCodes, TheWireFormIsTheTypesAndTheClientGetsTheValueBack) {
    const typeCase_t& c = GetParam();
    uint64 hostValue = c.value;
    uint64 clientValue = 0;
    qelDeltaFrame host, client;
    host.ResetNodeFrames();
    Register(host, c.type, hostValue);
    m_network.session.role = NETROLE_CLIENT;
    client.ResetNodeFrames();
    Register(client, c.type, clientValue);
    m_network.session.role = NETROLE_HOST;
    EXPECT_EQ(host.Registration(0).type, c.type);

    qelPacketBuffer out;
    ASSERT_TRUE(host.WriteDelta(CLIENT, out, 1));
    Bytes expected{0x01, 0x01};
    expected.insert(expected.end(), c.wire.begin(), c.wire.end());
    EXPECT_EQ(Content(out), expected);

    qelPacketBuffer in = Source(Content(out));
    EXPECT_EQ(in.ReadVarInt(), 1u);
    ASSERT_TRUE(client.ReadDelta(0, in, 1));
    EXPECT_EQ(in.GetPosition(), in.GetLength()) << "read to its end";
    client.ApplyReceived();
    EXPECT_EQ(clientValue, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DeltaTypeCodes,
    testing::Values(typeCase_t{"byte", DELTA_BYTE, 0xAB, {0xAB}},
                    typeCase_t{"int16", DELTA_INT16, 0xFFFE, {0xFF, 0xFE}},
                    typeCase_t{"uint16", DELTA_UINT16, 0xBEEF, {0xBE, 0xEF}},
                    typeCase_t{"int32", DELTA_INT32, 0xFFFFFFFE, {0xFF, 0xFF, 0xFF, 0xFE}},
                    typeCase_t{"uint32", DELTA_UINT32, 0xDEADBEEF, {0xDE, 0xAD, 0xBE, 0xEF}},
                    typeCase_t{"int64", DELTA_INT64, 0x0102030405060708ull, {1, 2, 3, 4, 5, 6, 7, 8}},
                    typeCase_t{"varint 300", DELTA_VARINT, 300, {0xAC, 0x02}},
                    typeCase_t{"varint all bits", DELTA_VARINT, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
                    typeCase_t{"float 1", DELTA_FLOAT, 0x3F800000, {0x3F, 0x80, 0x00, 0x00}}));

// 0.0 equals -0.0, so a sign flip of zero is no change; a NaN differs even
// from itself, so it goes out every tic.
TEST_F(DeltaFrameTest, FloatsCompareByValue) {
    qelDeltaFrame frame;
    RegisterFloats(frame);
    m_floats[2] = -0.0f;
    EXPECT_TRUE(Tic(frame).empty());
    m_floats[2] = std::numeric_limits<float>::quiet_NaN();
    frame.Acknowledge(CLIENT, 1);
    for (int32 tic = 2; tic < 5; tic++) {
        EXPECT_FALSE(Tic(frame).empty()) << tic;
        frame.Acknowledge(CLIENT, tic);
    }
}

// ---- Rings ----

struct ringCase_t {
    const char* name;
    int32 pushes;
    int32 ack;  // below 0: none
    uint32 usedlength;
    uint32 baseline;
    int32 baselineTic;
};

void PrintTo(const ringCase_t& c, std::ostream* out) { *out << c.name; }

class DeltaRings : public DeltaFrameTest, public testing::WithParamInterface<ringCase_t> {};

// The node's delta tic is 50 when the ring is seeded.
TEST_P(DeltaRings, FramesInFlightAndTheBaselineAreAsTheCaseSays) {
    const ringCase_t& c = GetParam();
    m_network.session.NetNodes[CLIENT].deltaTic = 50;
    qelDeltaFrame frame;
    RegisterFloats(frame);
    EXPECT_EQ(frame.Ring(CLIENT).baselineTic, 50);
    for (int32 i = 0; i < c.pushes; i++) {
        m_floats[0] = static_cast<float>(i + 1);
        frame.PushFrame(CLIENT, false);
    }
    if (c.ack >= 0) frame.Acknowledge(CLIENT, c.ack);
    EXPECT_EQ(frame.Ring(CLIENT).usedlength, c.usedlength);
    EXPECT_EQ(frame.Ring(CLIENT).baseline, c.baseline);
    EXPECT_EQ(frame.Ring(CLIENT).baselineTic, c.baselineTic);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeltaRings,
    testing::Values(ringCase_t{"seeded at the node's delta tic", 0, -1, 0, 0, 50},
                    ringCase_t{"255 frames in flight fill 256", 255, -1, 255, 0, 50},
                    ringCase_t{"the 256th records nothing", 256, -1, 255, 0, 50},
                    ringCase_t{"an ack older than the baseline changes nothing", 10, 49, 10, 0, 50},
                    ringCase_t{"an ack of the baseline tic frees nothing", 10, 50, 10, 0, 50},
                    ringCase_t{"an ack 3 tics on frees 3", 10, 53, 7, 3, 53},
                    ringCase_t{"300 tics on with 10 in flight drops exactly 10", 10, 350, 0, 10, 350},
                    ringCase_t{"the baseline wraps round the ring", 255, 305, 0, 255, 305}));

TEST_F(DeltaFrameTest, TheFullRingKeepsItsFramesWhenAskedForOneMore) {
    qelDeltaFrame frame;
    RegisterFloats(frame);
    for (int32 i = 0; i < 255; i++) {
        m_floats[0] = static_cast<float>(i + 1);
        frame.PushFrame(CLIENT, false);
    }
    m_floats[0] = 999.0f;
    frame.PushFrame(CLIENT, false);
    EXPECT_EQ(FloatOfEntry(frame, 255, 0), 255.0f);
    EXPECT_EQ(FloatOfEntry(frame, 0, 0), 0.0f) << "the baseline stays the seed";
}

struct roleCase_t {
    netRole_t role;
    uint32 frames[3];  // nodes 0, 1 (in use on a host) and 2 (free)
};

TEST_F(DeltaFrameTest, RingsAreSizedByRole) {
    const roleCase_t cases[] = {{NETROLE_HOST, {0, 256, 0}},
                                {NETROLE_CLIENT, {2, 0, 0}},
                                {NETROLE_LOCAL, {0, 0, 0}},
                                {NETROLE_LOBBY, {0, 0, 0}},
                                {NETROLE_CONNECTING, {0, 0, 0}}};
    for (const roleCase_t& c : cases) {
        m_network.SetRole(c.role);
        qelDeltaFrame frame;
        RegisterFloats(frame);
        for (int32 node = 0; node < 3; node++) {
            EXPECT_EQ(frame.Ring(node).frameCount, c.frames[node]) << "role " << c.role << " node " << node;
        }
        for (int32 node = 3; node < MAX_NETNODES; node++) EXPECT_EQ(frame.Ring(node).frameCount, 0u);
    }
}

// ---- What the client holds ----

// A value sent while its frame is in flight may be what the client holds,
// whatever the host's value is now: it goes out again until a frame without
// it is the baseline. Here a flag goes 0, 1, 0 within the client's delay.
TEST_F(DeltaFrameTest, AValueBackAtTheBaselineIsSentAgainWhileItsChangeIsInFlight) {
    qelDeltaFrame host, mirror;
    RegisterFloats(host);
    RegisterMirror(mirror);
    const int32 delay = 6;
    const float flag[] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32 mismatches = 0;
    for (int32 tic = 1; tic <= 12; tic++) {
        m_floats[4] = flag[tic];
        if (tic > delay) host.Acknowledge(CLIENT, tic - delay);
        const Bytes entry = Tic(host);
        if (!entry.empty()) {
            qelPacketBuffer in = Source(entry);
            in.ReadVarInt();
            ASSERT_TRUE(mirror.ReadDelta(0, in, 7));
            mirror.ApplyReceived();
        }
        mismatches += m_mirror[4] != m_floats[4];
    }
    EXPECT_EQ(mismatches, 0);
    // Once a frame without it is acknowledged, the value goes quiet.
    for (int32 tic = 13; tic <= 20; tic++) {
        host.Acknowledge(CLIENT, tic - 1);
        EXPECT_TRUE(Tic(host).empty()) << tic;
    }
}

// Two entries read before one apply: both values are applied.
TEST_F(DeltaFrameTest, EntriesReadBeforeOneApplyAreAllApplied) {
    qelDeltaFrame mirror;
    RegisterMirror(mirror);
    qelPacketBuffer first = Source({0x01, 0x40, 0x80, 0x00, 0x00});   // slot 0: 4.0
    qelPacketBuffer second = Source({0x02, 0x40, 0x00, 0x00, 0x00});  // slot 1: 2.0
    ASSERT_TRUE(mirror.ReadDelta(0, first, 3));
    ASSERT_TRUE(mirror.ReadDelta(0, second, 3));
    EXPECT_TRUE(mirror.Received(0));
    mirror.ApplyReceived();
    EXPECT_EQ(m_mirror[0], 4.0f);
    EXPECT_EQ(m_mirror[1], 2.0f);
    EXPECT_FALSE(mirror.Received(0)) << "cleared by the apply";
    // Applying everything again touches only values ever received.
    m_mirror[0] = m_mirror[5] = 9.0f;
    mirror.ApplyAll();
    EXPECT_EQ(m_mirror[0], 4.0f);
    EXPECT_EQ(m_mirror[5], 9.0f) << "never received: not the seed's zero";
}

}  // namespace deltaFrameTest