/*
 * Routes calls on a hash record to one of four stateless algorithm objects, looked up by the kind
 * stored in the record, and does the parts they share: equality and the hexadecimal form. Init has
 * to come first, because Update, Final and DigestWords find their algorithm through the kind it
 * stores. An unknown kind makes Update and Final do nothing and gives a digest of zero words.
 */
#include "framework/hash.h"

#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "framework/adler32.h"
#include "framework/crc32.h"
#include "framework/md5.h"
#include "framework/sha1.h"

namespace {

constinit const CRC32Hash s_crc32{};
constinit const Adler32Hash s_adler32{};
constinit const MD5Hash s_md5{};
constinit const SHA1Hash s_sha1{};

// Indexed by qelHashKind, so the order must match the enum: HASH_MD5 is 2 and finds MD5 at entry
// 2.
constexpr const HashAlgorithm* s_algorithms[HASH_KIND_COUNT] = {&s_crc32, &s_adler32, &s_md5, &s_sha1};

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr int32 DIGITS_PER_WORD = 8;

uint32 HexValue(char c) {
    if (c >= '0' && c <= '9') return uint32(c - '0');
    if (c >= 'a' && c <= 'f') return uint32(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint32(c - 'A' + 10);
    return 0;
}

}  // namespace

const HashAlgorithm* HashAlgorithm::ForKind(int32 kind) {
    return kind >= 0 && kind < HASH_KIND_COUNT ? s_algorithms[kind] : nullptr;
}

void qelHash::Init(int32 kind) {
    // Clears a reused record completely; the kind is stored afterwards because this would wipe it.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_kind = kind;
    const HashAlgorithm* algorithm = HashAlgorithm::ForKind(kind);
    qelAssert(algorithm);
    if (algorithm) algorithm->Init(*this);
}

void qelHash::Compute(int32 kind, const void* bytes, uint64 count, bool finish) {
    Init(kind);
    Update(bytes, count);
    if (finish) Final();
}

void qelHash::Update(const void* bytes, uint64 count) {
    if (const HashAlgorithm* algorithm = HashAlgorithm::ForKind(m_kind)) algorithm->Update(*this, bytes, count);
}

void qelHash::Final() {
    if (const HashAlgorithm* algorithm = HashAlgorithm::ForKind(m_kind)) algorithm->Final(*this);
}

int32 qelHash::DigestWords() const {
    const HashAlgorithm* algorithm = HashAlgorithm::ForKind(m_kind);
    return algorithm ? algorithm->DigestWords() : 0;
}

bool qelHash::operator==(const qelHash& other) const {
    if (m_kind != other.m_kind) return false;
    const int32 words = DigestWords();
    for (int32 i = 0; i < words; i++) {
        if (m_digest[i] != other.m_digest[i]) return false;
    }
    return true;
}

char* qelHash::ToHexString() const {
    const int32 words = DigestWords();
    // Five words need 5 * 8 + 1 = 41 bytes; the zeroed block supplies the terminator.
    char* text = static_cast<char*>(QEL_CALLOC(uint64(words) * DIGITS_PER_WORD + 1, g_tagStatic));
    char* out = text;
    for (int32 i = 0; i < words; i++) {
        for (int32 shift = 28; shift >= 0; shift -= 4) *out++ = HEX_DIGITS[(m_digest[i] >> shift) & 0xF];
    }
    return text;
}

void qelHash::FromHexString(const char* text) {
    std::memset(m_digest, 0, sizeof(m_digest));
    if (!text) return;
    for (int32 i = 0; i < MAX_DIGEST_WORDS * DIGITS_PER_WORD && text[i]; i++) {
        // Character 0 gets shift 28, character 7 shift 0, and character 8 starts word 1 at shift
        // 28 again. A short text fills the high nibbles: "ab" gives 0xab000000.
        const int32 shift = (DIGITS_PER_WORD - 1 - i % DIGITS_PER_WORD) * 4;
        m_digest[i / DIGITS_PER_WORD] |= HexValue(text[i]) << shift;
    }
}
