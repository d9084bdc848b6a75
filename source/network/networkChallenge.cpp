// The stateless challenge of a connect request. Anyone can send a request
// from any address, so a request takes no node and no player slot until its
// sender has shown that it receives at that address: a first request is
// answered with a value only the host can make (a keyed hash of the
// sender's address and port, the request's key and a coarse time, under a
// secret drawn when the server starts), and only a request that carries it
// back goes on. The host keeps nothing per challenge, so forged requests
// hold nothing and push no one out.

#include <cstring>

#include "framework/hash.h"
#include "network/network.h"

namespace {

// Bits 0-47: the UDP host and port (see FindNodeByAddress).
constexpr netAddress_t HOST_AND_PORT = 0xFFFFFFFFFFFFull;
constexpr uint8 INNER_PAD = 0x36;
constexpr uint8 OUTER_PAD = 0x5C;
constexpr int32 DIGEST_BYTES = 20;

void PutBigEndian(uint8* out, uint64 value, int32 bytes) {
    for (int32 i = 0; i < bytes; i++) out[i] = static_cast<uint8>(value >> (8 * (bytes - 1 - i)));
}

// HMAC (RFC 2104) over SHA-1: the digest of the padded key and the message.
void PaddedDigest(const uint8* keyBlock, uint8 pad, const uint8* message, int32 length, uint8* digest) {
    uint8 padded[qelHash::BLOCK_SIZE];
    for (int32 i = 0; i < qelHash::BLOCK_SIZE; i++) padded[i] = keyBlock[i] ^ pad;
    qelHash hash;
    hash.InitSHA1();
    hash.Update(padded, sizeof(padded));
    hash.Update(message, static_cast<uint64>(length));
    hash.Final();
    for (int32 word = 0; word < DIGEST_BYTES / 4; word++) PutBigEndian(digest + 4 * word, hash.m_digest[word], 4);
}

}  // namespace

void qelNetwork::DrawChallengeSecret() {
    for (uint32& word : challengeSecret) word = DrawRandomWord();
}

uint32 qelNetwork::ChallengeValue(netAddress_t address, uint32 key, uint64 window) const {
    uint8 keyBlock[qelHash::BLOCK_SIZE] = {};
    for (int32 i = 0; i < CHALLENGE_SECRET_WORDS; i++) PutBigEndian(keyBlock + 4 * i, challengeSecret[i], 4);
    uint8 message[6 + 4 + 8];
    PutBigEndian(message, address & HOST_AND_PORT, 6);
    PutBigEndian(message + 6, key, 4);
    PutBigEndian(message + 10, window, 8);
    uint8 inner[DIGEST_BYTES];
    PaddedDigest(keyBlock, INNER_PAD, message, sizeof(message), inner);
    uint8 outer[DIGEST_BYTES];
    PaddedDigest(keyBlock, OUTER_PAD, inner, sizeof(inner), outer);
    uint32 value = 0;
    for (int32 i = 0; i < 4; i++) value = (value << 8) | outer[i];
    // 0 is a request that carries none.
    return value ? value : 1;
}

// The value of this window or of the one before: a client that asked just
// before a window ended still gets in.
bool qelNetwork::ChallengeHolds(netAddress_t address, uint32 key, uint32 value) const {
    if (value == 0) return false;
    const uint64 window = WallMilliseconds() / CHALLENGE_WINDOW_MS;
    if (value == ChallengeValue(address, key, window)) return true;
    return window > 0 && value == ChallengeValue(address, key, window - 1);
}

// A challenge is shorter than any request that reaches it, so it reflects
// less than was sent and amplifies nothing: it has an allowance of its own,
// in all only. Counted against a machine's few answers, a flood from the
// machine a player shares (a house behind one address, a campus) would
// starve that player of challenges.
bool qelNetwork::TakeChallengeTurn() {
    const uint64 now = WallMilliseconds();
    if (!challengeWindowOpen || now - challengeWindowMs >= CHALLENGE_COUNT_WINDOW_MS) {
        challengeWindowOpen = true;
        challengeWindowMs = now;
        challengesSent = 0;
    }
    if (challengesSent >= CHALLENGES_PER_SECOND) return false;
    challengesSent++;
    return true;
}

void qelNetwork::SendChallenge(netAddress_t address, uint32 key, int32 requestBytes) {
    qelPacketBuffer challenge(1 + 4);
    challenge.WriteByte(DATAGRAM_CHALLENGE);
    challenge.WriteUInt32(ChallengeValue(address, key, WallMilliseconds() / CHALLENGE_WINDOW_MS));
    if (challenge.GetLength() + CRC_BYTES > requestBytes) return;
    if (!TakeChallengeTurn()) {
        CountHostile("a connect request over the challenges a second");
        return;
    }
    SendPacketToAddress(address, challenge, key);
}
