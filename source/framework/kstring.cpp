/*
 * Implements a string that owns a heap buffer grown in 32-byte steps, along with path editing,
 * Base64, formatting, plain C-string helpers and a UTF-8 decoder. Assign replaces the text and
 * Append extends it; most other operations build on these two or edit the buffer in place, keeping
 * m_length and the terminator in step. A text that would pass MAX_LENGTH is refused and the old
 * one stays. A moved-from string has no buffer and length 0, and the next assignment allocates one
 * again.
 */
#include "framework/kstring.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/assert.h"
#include "framework/array.h"

namespace {

constexpr int32 STR_GRANULARITY = 32;
constexpr int32 FORMAT_BUFFER_COUNT = 4;
constexpr int32 FORMAT_BUFFER_SIZE = 1024;

// Format hands these out in turn, so a result stays valid until the fourth call after it, and up
// to four can be used in one expression.
char s_formatBuffers[FORMAT_BUFFER_COUNT][FORMAT_BUFFER_SIZE];
int32 s_formatIndex = 0;
// VFormat has its own set, so its calls do not overwrite results of Format.
char s_vformatBuffers[FORMAT_BUFFER_COUNT][FORMAT_BUFFER_SIZE];
int32 s_vformatIndex = 0;

const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 1 gives 32, 32 stays 32 and 33 gives 64. The mask works only while the granularity is a power of
// two.
int32 RoundToGranularity(int32 bytes) { return (bytes + STR_GRANULARITY - 1) & ~(STR_GRANULARITY - 1); }

char* AllocateZeroed(int32 size) { return static_cast<char*>(std::calloc(static_cast<size_t>(size), 1)); }

// Whether a text of length characters plus added more stays within the limit
// (added may be as large as an int32 holds).
bool StaysWithinLimit(int32 length, int32 added) { return added <= qelStr::MAX_LENGTH - length; }

// A text's length for the counted operations; one too long for an int32 is
// cut to a length that they refuse rather than wrapping to a negative count.
int32 TextLength(const char* text) {
    if (!text) return 0;
    const size_t length = std::strlen(text);
    return length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32>(length);
}

// Stops at count or at the terminator, whichever comes first, so a count larger than the text is
// harmless.
int32 BoundedLength(const char* text, int32 count) {
    if (!text || count <= 0) return 0;
    return static_cast<int32>(strnlen(text, static_cast<size_t>(count)));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char FoldLower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Code points Windows-1252 places at 0x80..0x9F; 0 marks the five unused bytes.
constexpr uint16 CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes below 0x80 and from 0xA0 up equal their code points; the rest are searched in the table.
// The euro sign 0x20AC is entry 0 and becomes 0x80, and a code point the page lacks becomes '?'.
char ToCodePage1252(uint32 codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<char>(codePoint);
    for (int32 i = 0; i < 32; i++) {
        if (CP1252_HIGH[i] != 0 && CP1252_HIGH[i] == codePoint) return static_cast<char>(0x80 + i);
    }
    return '?';
}

int32 Base64Value(char c) {
    // The zero character is excluded first, because strchr would find the alphabet's own
    // terminator and the result would be 64.
    const char* found = c ? std::strchr(BASE64_ALPHABET, c) : nullptr;
    return found ? static_cast<int32>(found - BASE64_ALPHABET) : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and assignment

qelStr::qelStr() : m_pBuffer(AllocateZeroed(STR_GRANULARITY)), m_length(0), m_bufferSize(STR_GRANULARITY) {}

// Delegating to the default constructor gives the string a buffer even when Assign refuses the
// text.
qelStr::qelStr(const char* text) : qelStr() {
    Assign(text, TextLength(text));
}

// With a buffer size of 0, Assign allocates even for an empty text.
qelStr::qelStr(const char* text, int32 count) : m_pBuffer(nullptr), m_length(0), m_bufferSize(0) {
    Assign(text, count);
}

qelStr::qelStr(const qelStr& other) : m_pBuffer(nullptr), m_length(0), m_bufferSize(0) {
    Assign(other.m_pBuffer, other.m_length);
}

qelStr::qelStr(qelStr&& other) noexcept
    : m_pBuffer(other.m_pBuffer), m_length(other.m_length), m_bufferSize(other.m_bufferSize) {
    other.m_pBuffer = nullptr;
    other.m_length = 0;
    other.m_bufferSize = 0;
}

qelStr::~qelStr() { std::free(m_pBuffer); }

qelStr& qelStr::operator=(const qelStr& other) {
    if (this != &other) Assign(other.m_pBuffer, other.m_length);
    return *this;
}

qelStr& qelStr::operator=(qelStr&& other) noexcept {
    // Covers self-assignment; two strings without a buffer are also equal here, and both are
    // already empty.
    if (m_pBuffer == other.m_pBuffer) return *this;
    std::free(m_pBuffer);
    m_pBuffer = other.m_pBuffer;
    m_length = other.m_length;
    m_bufferSize = other.m_bufferSize;
    other.m_pBuffer = nullptr;
    other.m_length = 0;
    other.m_bufferSize = 0;
    return *this;
}

qelStr& qelStr::operator=(const char* text) {
    Assign(text, TextLength(text));
    return *this;
}

qelStr& qelStr::operator=(bool value) { return *this = value ? "true" : "false"; }

// Tests against the whole allocation rather than the length, so a pointer to the terminator counts
// as owned too.
bool qelStr::Owns(const char* text) const {
    return m_pBuffer && text >= m_pBuffer && text < m_pBuffer + m_bufferSize;
}

// Takes the first count characters, or fewer when the text ends sooner. The text may be a part of
// this string, which is why a reused buffer is filled with memmove. A false result leaves the old
// text in place.
bool qelStr::Assign(const char* text, int32 count) {
    const int32 length = BoundedLength(text, count);
    if (!StaysWithinLimit(0, length)) return false;
    char* target = m_pBuffer;
    int32 bufferSize = m_bufferSize;
    // Needs length + 1 bytes; the unsigned form also lets the optimiser see the bound.
    if (static_cast<uint32>(length) >= static_cast<uint32>(m_bufferSize)) {
        // The old buffer is freed only after the copy: the text may live in it.
        bufferSize = RoundToGranularity(length + 1);
        target = AllocateZeroed(bufferSize);
        if (!target) return false;
    }
    if (length > 0) std::memmove(target, text, static_cast<size_t>(length));
    if (target != m_pBuffer) {
        std::free(m_pBuffer);
        m_pBuffer = target;
        m_bufferSize = bufferSize;
    }
    m_pBuffer[length] = '\0';
    m_length = length;
    return true;
}

// Keeps the buffer and its size, so refilling up to that size needs no allocation.
void qelStr::Clear() {
    if (m_pBuffer) std::memset(m_pBuffer, 0, static_cast<size_t>(m_bufferSize));
    m_length = 0;
}

// The size includes the terminator, hence size - 1 against the limit. Unlike Reserve this can also
// cut the text: size 5 with keep set leaves 4 characters of a longer one. A size below 1 changes
// nothing and counts as success.
bool qelStr::Resize(int32 size, bool keep) {
    if (size < 1) return true;
    if (!StaysWithinLimit(0, size - 1)) return false;
    return Reallocate(size, keep);
}

bool qelStr::Reserve(int32 size, bool keep) {
    return m_bufferSize >= size || Resize(size, keep);
}

bool qelStr::Reallocate(int32 size, bool keep) {
    const int32 bufferSize = RoundToGranularity(size);
    char* buffer = AllocateZeroed(bufferSize);
    if (!buffer) return false;
    if (keep && m_pBuffer) {
        const int32 kept = m_length < size - 1 ? m_length : size - 1;
        std::memcpy(buffer, m_pBuffer, static_cast<size_t>(kept));
    }
    std::free(m_pBuffer);
    m_pBuffer = buffer;
    m_bufferSize = bufferSize;
    // The new buffer is zero-filled, so strlen finds the end of what was kept, and gives 0 when
    // nothing was.
    m_length = static_cast<int32>(std::strlen(buffer));
    return true;
}

// ---------------------------------------------------------------------------
// Appending

bool qelStr::Append(const char* text, int32 count) {
    const int32 added = BoundedLength(text, count);
    // A string without a buffer carries on even when nothing is added, so that it ends up with a
    // terminated one.
    if (added == 0 && m_pBuffer) return true;
    if (!StaysWithinLimit(m_length, added)) return false;
    if (m_length + added + 1 > m_bufferSize) {
        // Appending a part of this very string: find it again in the new buffer.
        const ptrdiff_t offset = Owns(text) ? text - m_pBuffer : -1;
        if (!Resize(m_length + added + 1, true)) return false;
        if (offset >= 0) text = m_pBuffer + offset;
    }
    if (added) std::memmove(m_pBuffer + m_length, text, static_cast<size_t>(added));
    m_length += added;
    m_pBuffer[m_length] = '\0';
    return true;
}

qelStr& qelStr::operator+=(const char* text) {
    Append(text, TextLength(text));
    return *this;
}

qelStr& qelStr::operator+=(const qelStr& other) { return *this += other.c_str(); }

qelStr& qelStr::operator+=(char c) {
    if (!StaysWithinLimit(m_length, 1)) return *this;
    // Room for the new character and the terminator; when it cannot be had, the string stays as it
    // was.
    if (m_length + 2 > m_bufferSize && !Resize(m_length + 2, true)) return *this;
    m_pBuffer[m_length++] = c;
    m_pBuffer[m_length] = '\0';
    return *this;
}

qelStr& qelStr::operator+=(bool value) { return *this += value ? "true" : "false"; }

qelStr qelStr::operator+(const qelStr& other) const {
    qelStr result(*this);
    result += other;
    return result;
}

qelStr qelStr::operator+(const char* text) const {
    qelStr result(*this);
    result += text;
    return result;
}

qelStr qelStr::operator+(bool value) const { return *this + (value ? "true" : "false"); }

qelStr qelStr::operator+(int value) const {
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char text[16];
    SNPrintf(text, sizeof(text), "%i", value);
    return *this + text;
}

qelStr qelStr::operator+(float value) const {
    // The largest float prints as 39 digits, a point and 6 decimals, so 47 characters with a sign.
    char text[64];
    SNPrintf(text, sizeof(text), "%f", value);
    return *this + text;
}

// ---------------------------------------------------------------------------
// Comparison and access

bool qelStr::operator==(const qelStr& other) const {
    // memcmp over the stored length also compares what follows an embedded zero, where strcmp
    // would stop.
    return m_length == other.m_length && std::memcmp(c_str(), other.c_str(), static_cast<size_t>(m_length)) == 0;
}

bool qelStr::operator==(const char* text) const { return std::strcmp(c_str(), text ? text : "") == 0; }

bool qelStr::operator<(const qelStr& other) const { return std::strcmp(c_str(), other.c_str()) < 0; }

char qelStr::operator[](int32 index) const {
    const int32 length = m_length;
    assert(index >= 0 && index < length);
    // With asserts compiled out, an index outside the text reads as the zero character.
    if (index < 0 || index >= length) return '\0';
    return m_pBuffer[index];
}

char& qelStr::operator[](int32 index) {
    const int32 length = m_length;
    assert(index >= 0 && index < length);
    if (index < 0 || index >= length) {
        // The returned reference needs something to refer to. The character is reset on each use,
        // so a value written through one bad index is not read back through the next.
        static char scratch;
        scratch = '\0';
        return scratch;
    }
    return m_pBuffer[index];
}

// ---------------------------------------------------------------------------
// Searching

int32 qelStr::IndexOf(const char* pattern) const { return IndexOf(c_str(), pattern); }

int32 qelStr::IndexOf(const char* text, const char* pattern) {
    // An empty pattern is never found, not even at position 0.
    if (!text || !pattern || !*text || !*pattern) return -1;
    const size_t textLength = std::strlen(text);
    const size_t patternLength = std::strlen(pattern);
    // The subtraction cannot wrap: the pattern has at least one character, so the test fails
    // before start passes the end of the text.
    for (size_t start = 0; textLength - start >= patternLength; start++) {
        if (std::memcmp(text + start, pattern, patternLength) == 0) return static_cast<int32>(start);
    }
    return -1;
}

int32 qelStr::IndexOfAny(const char* set) const {
    if (!set || !*set) return -1;
    for (int32 i = 0; i < m_length; i++) {
        if (std::strchr(set, m_pBuffer[i])) return i;
    }
    return -1;
}

int32 qelStr::LastIndexOf(char c) const {
    for (int32 i = m_length - 1; i >= 0; i--) {
        if (m_pBuffer[i] == c) return i;
    }
    return -1;
}

qelStr qelStr::Substr(int32 index, int32 count) const {
    // On "hello", index 2 with count 100 gives "llo", while index 5 or a negative argument gives
    // an empty string.
    if (index < 0 || count < 0 || index >= m_length) return qelStr();
    // Written as a subtraction because index + count could overflow.
    if (count > m_length - index) count = m_length - index;
    return qelStr(m_pBuffer + index, count);
}

// ---------------------------------------------------------------------------
// Editing

void qelStr::Insert(const char* text, int32 position) {
    if (!text || position < 0 || position > m_length) return;
    const int32 added = TextLength(text);
    // Refused before a part of this very string is copied: the copy alone
    // may be as large as the string.
    if (added == 0 || !StaysWithinLimit(m_length, added)) return;
    // Growing would free the buffer the text lies in, and opening the gap would shift it, so a
    // separate copy is inserted. The copy is not owned by this string, so the recursion is one
    // level deep.
    if (Owns(text)) {
        const qelStr copy(text);
        Insert(copy.c_str(), position);
        return;
    }
    if (!Reserve(m_length + added + 1, true)) return;
    // Putting "XY" at position 1 of "abc" moves "bc" to index 3 and gives "aXYbc". The ranges can
    // overlap, hence memmove; the terminator is not moved but written again below.
    std::memmove(m_pBuffer + position + added, m_pBuffer + position, static_cast<size_t>(m_length - position));
    std::memcpy(m_pBuffer + position, text, static_cast<size_t>(added));
    m_length += added;
    m_pBuffer[m_length] = '\0';
}

void qelStr::Truncate(int32 length) {
    if (length < 0 || length >= m_length) return;
    // Zeroing the cut part also sets the new terminator.
    std::memset(m_pBuffer + length, 0, static_cast<size_t>(m_length - length));
    m_length = length;
}

void qelStr::Remove(int32 position, int32 count) {
    if (position < 0 || position >= m_length) return;
    // A count of -1 means everything from the position on; other counts below 1 do nothing.
    if (count == -1) {
        Truncate(position);
        return;
    }
    if (count <= 0) return;
    if (count > m_length - position) count = m_length - position;
    // Removing 2 characters at position 1 of "abcde" moves "de" to index 1; zeroing the last two
    // bytes then leaves "ade".
    std::memmove(m_pBuffer + position, m_pBuffer + position + count,
                 static_cast<size_t>(m_length - position - count));
    std::memset(m_pBuffer + m_length - count, 0, static_cast<size_t>(count));
    m_length -= count;
}

int32 qelStr::ReplaceChars(const char* set, char replacement) {
    if (!set) return 0;
    // One flag per byte value, so the text is scanned once however large the set is. The casts to
    // uint8 keep bytes from 0x80 up from becoming negative indices.
    bool inSet[256] = {};
    for (const char* c = set; *c; c++) inSet[static_cast<uint8>(*c)] = true;
    int32 replaced = 0;
    for (int32 i = 0; i < m_length; i++) {
        if (inSet[static_cast<uint8>(m_pBuffer[i])]) {
            m_pBuffer[i] = replacement;
            replaced++;
        }
    }
    return replaced;
}

int32 qelStr::ReplaceUnprintable() {
    // The printable set runs from ' ' to '}' without a gap; '~' is not in it.
    int32 replaced = 0;
    for (int32 i = 0; i < m_length; i++) {
        // Bytes from 0x80 up lie above '}' as unsigned values, so accented characters become
        // spaces as well.
        const uint8 c = static_cast<uint8>(m_pBuffer[i]);
        if (c < ' ' || c > '}') {
            m_pBuffer[i] = ' ';
            replaced++;
        }
    }
    return replaced;
}

// Changes ASCII letters only, whatever the C locale; accented characters stay as they are.
void qelStr::ToUpper() {
    for (int32 i = 0; i < m_length; i++) {
        if (m_pBuffer[i] >= 'a' && m_pBuffer[i] <= 'z') m_pBuffer[i] = static_cast<char>(m_pBuffer[i] - 'a' + 'A');
    }
}

void qelStr::ToLower() {
    for (int32 i = 0; i < m_length; i++) {
        if (m_pBuffer[i] >= 'A' && m_pBuffer[i] <= 'Z') m_pBuffer[i] = static_cast<char>(m_pBuffer[i] - 'A' + 'a');
    }
}

// A text that does not begin with a number gives 0.
int32 qelStr::ToInt() const { return std::atoi(c_str()); }

float qelStr::ToFloat() const { return static_cast<float>(std::atof(c_str())); }

void qelStr::Split(char delimiter, qelArray<qelStr>& fields) const { Split(c_str(), fields, delimiter); }

// Appends to the array without clearing it. Empty fields between delimiters are kept but an empty
// one at the end is not: "a,,b," yields "a", "" and "b".
void qelStr::Split(const char* text, qelArray<qelStr>& fields, char delimiter) {
    if (!text) return;
    int32 start = 0;
    int32 fieldLength = 0;
    bool sawDelimiter = false;
    for (int32 i = 0; text[i]; i++) {
        if (text[i] != delimiter) {
            fieldLength++;
            continue;
        }
        sawDelimiter = true;
        fields.Push(qelStr(text + start, fieldLength));
        start = i + 1;
        fieldLength = 0;
    }
    // A text without any delimiter yields no field at all.
    if (fieldLength > 0 && sawDelimiter) fields.Push(qelStr(text + start, fieldLength));
}

void qelStr::WriteToFile(const char* path) const {
    FILE* file = path ? std::fopen(path, "w") : nullptr;
    if (!file) return;
    std::fwrite(c_str(), 1, static_cast<size_t>(m_length), file);
    std::fclose(file);
}

// ---------------------------------------------------------------------------
// Paths

void qelStr::StripPath() {
    for (int32 i = m_length - 1; i >= 0; i--) {
        if (IsSeparator(m_pBuffer[i])) {
            // The text comes from this string's own buffer and is moved to its front. "maps/b.txt"
            // becomes "b.txt", and a path ending in a separator becomes empty.
            Assign(m_pBuffer + i + 1, m_length - i - 1);
            return;
        }
    }
}

// Cuts at the first dot of the whole text, so "a.tar.gz" becomes "a".
void qelStr::StripExtension() {
    const char* dot = std::strchr(c_str(), '.');
    if (dot) Truncate(static_cast<int32>(dot - m_pBuffer));
}

void qelStr::StripFile() {
    // A path without a dot is taken for a folder and left alone.
    if (!std::strchr(c_str(), '.')) return;
    int32 separator = m_length - 1;
    while (separator >= 0 && !IsSeparator(m_pBuffer[separator])) separator--;
    // The separator itself stays, so "maps/a.txt" becomes "maps/". Without one the index ends at
    // -1 and the whole text goes.
    Truncate(separator + 1);
}

void qelStr::ToBackslashes() {
    for (int32 i = 0; i < m_length; i++) {
        if (m_pBuffer[i] == '/') m_pBuffer[i] = '\\';
    }
}

void qelStr::NormalizePath() {
    // The write position never passes the read position, so the text can be rewritten in place. A
    // separator is written only when the last character kept is not one, so "a//b/" passes through
    // as "a/b/" and then loses its tail.
    int32 out = 0;
    for (int32 i = 0; i < m_length; i++) {
        const char c = m_pBuffer[i];
        if (!IsSeparator(c)) {
            m_pBuffer[out++] = c;
        } else if (out == 0 || m_pBuffer[out - 1] != '/') {
            m_pBuffer[out++] = '/';
        }
    }
    // Trailing separators go, but the root folder stays a folder.
    while (out > 1 && m_pBuffer[out - 1] == '/') out--;
    if (m_length > 0) std::memset(m_pBuffer + out, 0, static_cast<size_t>(m_length - out));
    m_length = static_cast<int32>(std::strlen(c_str()));
}

namespace {

using BasePathSource = const char* (*)();
// Constant initialisation makes this null before any static constructor runs; while it is null,
// the base path is empty.
constinit BasePathSource s_basePathSource = nullptr;

}  // namespace

void qelStr::SetBasePathSource(const char* (*source)()) { s_basePathSource = source; }

qelStr qelStr::MakeBasePath(const char* name) {
    // On this platform '/' separates folders, whichever separator the caller used.
    // One separator between the two, whether or not the base path ends with
    // one ("-basepath DIR" does not, a saved "DIR/" does); an empty base path
    // leaves the name relative to the working folder.
    qelStr path(s_basePathSource ? s_basePathSource() : "");
    if (path.Length() > 0 && !IsSeparator(path[path.Length() - 1]) && !IsSeparator(name[0])) path += '/';
    path += name;
    // Done after joining, so that backslashes from the base path change too.
    path.ReplaceChars("\\", '/');
    return path;
}

// ---------------------------------------------------------------------------
// Base64

qelStr qelStr::Base64Encode(const void* bytes, int32 count) {
    qelStr text;
    if (!bytes || count <= 0) return text;
    const uint8* in = static_cast<const uint8*>(bytes);
    // Four characters for each group of three bytes begun, plus the terminator: 4 bytes need 6 / 3
    // * 4 + 1 = 9.
    text.Reserve((count + 2) / 3 * 4 + 1, false);
    for (int32 i = 0; i < count; i += 3) {
        const int32 left = count - i;
        // Missing bytes count as zero bits and show up as '=' signs: the single byte 0x4D gives
        // "TQ==".
        const uint32 group = (uint32(in[i]) << 16) | (left > 1 ? uint32(in[i + 1]) << 8 : 0) |
                             (left > 2 ? uint32(in[i + 2]) : 0);
        text += BASE64_ALPHABET[(group >> 18) & 63];
        text += BASE64_ALPHABET[(group >> 12) & 63];
        text += left > 1 ? BASE64_ALPHABET[(group >> 6) & 63] : '=';
        text += left > 2 ? BASE64_ALPHABET[group & 63] : '=';
    }
    return text;
}

// Returns a malloc block that the caller frees. Text shorter than four characters or with a
// character outside the alphabet gives null and a count of 0.
uint8* qelStr::Base64Decode(int32& count) const {
    count = 0;
    const char* text = c_str();
    for (int32 i = 0; i < m_length; i++) {
        if (Base64Value(text[i]) >= 0) continue;
        // Only a final "=" or "==" may leave the alphabet.
        const bool padding = text[i] == '=' && (text[i + 1] == '\0' || (text[i + 1] == '=' && text[i + 2] == '\0'));
        if (!padding) return nullptr;
        break;
    }
    if (m_length < 4) return nullptr;

    // More than enough, since four characters give at most three bytes.
    uint8* bytes = static_cast<uint8*>(std::malloc(static_cast<size_t>(m_length)));
    // One to three characters after the last full group are ignored.
    const int32 groups = m_length / 4;
    for (int32 g = 0; g < groups; g++) {
        const char* quad = text + g * 4;
        uint32 value = 0;
        for (int32 k = 0; k < 4; k++) {
            const int32 digit = Base64Value(quad[k]);
            // Padding enters as zero bits, and the tests below stop before the bytes it stands
            // for: "TWE=" yields 0x4D and 0x61 only.
            value = (value << 6) | uint32(digit < 0 ? 0 : digit);
        }
        bytes[count++] = static_cast<uint8>(value >> 16);
        if (quad[2] == '=') break;
        bytes[count++] = static_cast<uint8>(value >> 8);
        if (quad[3] == '=') break;
        bytes[count++] = static_cast<uint8>(value);
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Formatting

const char* qelStr::Format(const char* format, ...) {
    char* buffer = s_formatBuffers[s_formatIndex];
    s_formatIndex = (s_formatIndex + 1) % FORMAT_BUFFER_COUNT;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, FORMAT_BUFFER_SIZE, format, args);
    va_end(args);
    return buffer;
}

const char* qelStr::VFormat(const char* format, va_list args) {
    char* buffer = s_vformatBuffers[s_vformatIndex];
    s_vformatIndex = (s_vformatIndex + 1) % FORMAT_BUFFER_COUNT;
    std::vsnprintf(buffer, FORMAT_BUFFER_SIZE, format, args);
    return buffer;
}

int32 qelStr::SNPrintf(char* buffer, size_t size, const char* format, ...) {
    if (size == 0) return 0;
    va_list args;
    va_start(args, format);
    const int32 written = VSNPrintf(buffer, size, format, args);
    va_end(args);
    return written;
}

int32 qelStr::VSNPrintf(char* buffer, size_t size, const char* format, va_list args) {
    if (!buffer || size == 0) return 0;
    const int result = std::vsnprintf(buffer, size, format, args);
    // vsnprintf returns the length the full output needs, so a result of size or more means it was
    // cut. The caller gets the number of characters stored instead: 8 characters into a size of 5
    // give 4.
    if (result < 0 || static_cast<size_t>(result) >= size) {
        buffer[size - 1] = '\0';
        return static_cast<int32>(size - 1);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Plain-text helpers

void qelStr::Copy(char* sDest, const char* sSrc, size_t size) {
    assert(sDest);
    assert(sSrc);
    if (!sDest || !sSrc || size == 0) return;
    // One byte is held back for the terminator.
    const size_t copied = strnlen(sSrc, size - 1);
    std::memmove(sDest, sSrc, copied);
    // The whole destination is written, so it must really hold size bytes. Copying "abc" with size
    // 8 moves 3 bytes and zeroes the other 5, terminator included.
    std::memset(sDest + copied, 0, size - copied);
}

// Tells only equal (0) from different (1), not which comes first; null counts as an empty text.
int32 qelStr::Compare(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0 ? 0 : 1; }

// Returns true when the texts differ, in the same sense as Compare.
bool qelStr::ICompare(const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    for (; *a && *b; a++, b++) {
        if (FoldLower(*a) != FoldLower(*b)) return true;
    }
    // At least one text has ended here, and they match only if both have: "ab" and "ABC" differ.
    return *a != *b;
}

// The character is taken as a signed char on purpose: stored hashes and bucket
// layouts depend on it, so a byte 0xE9 adds -23.
uint32 qelStr::Hash(const char* text) {
    uint32 hash = 0;
    // Wraps modulo 2^32. "ab" gives 97 * 65599 + 98 = 6363201, and null gives 0 like an empty
    // text.
    for (const char* c = text; c && *c; c++) hash = hash * 65599u + static_cast<uint32>(static_cast<int8>(*c));
    return hash;
}

// Texts that ICompare finds equal get the same value, because both fold each character the same
// way.
uint32 qelStr::HashNoCase(const char* text) {
    uint32 hash = 0;
    for (const char* c = text; c && *c; c++) hash = hash * 65599u + static_cast<uint32>(static_cast<int8>(FoldLower(*c)));
    return hash;
}

qelStr qelStr::FromInt(int32 value) {
    char text[16];
    SNPrintf(text, sizeof(text), "%d", value);
    return qelStr(text);
}

// Writes digits, whereas assigning or appending a bool writes "true" or "false".
qelStr qelStr::FromBool(bool value) { return qelStr(value ? "1" : "0"); }

qelStr qelStr::FromUTF8(const char* text) {
    const qelUnicodeStr decoded(text);
    qelStr result;
    // Null, or a byte that cannot begin a sequence, leaves the decoded text without a buffer and
    // the result empty.
    if (decoded.Size() == 0) return result;
    // The size includes the closing zero, which is not converted.
    const uint64 count = decoded.Size() - 1;
    result.Reserve(static_cast<int32>(count + 1), false);
    for (uint64 i = 0; i < count; i++) result += ToCodePage1252(decoded.Data()[i]);
    return result;
}

// ---------------------------------------------------------------------------
// qelUnicodeStr

int32 qelUnicodeStr::SequenceLength(uint8 lead) {
    // The leading one bits of the first byte give the length: 0xC3 is 11000011 and starts a
    // two-byte sequence. A continuation byte such as 0xA9 matches no pattern and gives -1, as do
    // 0xFE and 0xFF.
    if ((lead & 0x80) == 0x00) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    if ((lead & 0xFC) == 0xF8) return 5;
    if ((lead & 0xFE) == 0xFC) return 6;
    return -1;
}

// Returns false, with a count of 0, when a sequence starts with a byte that cannot begin one; null
// counts as an empty text.
bool qelUnicodeStr::CountCodePoints(const char* text, uint64& count) {
    count = 0;
    if (!text) return true;
    const uint8* p = reinterpret_cast<const uint8*>(text);
    while (*p) {
        const int32 length = SequenceLength(*p);
        if (length < 0) {
            count = 0;
            return false;
        }
        for (int32 k = 1; k < length; k++) {
            // A sequence cut off by the terminator is left out of the count, so the decoding loop
            // in the constructor does not read past the end.
            if (p[k] == 0) return true;
        }
        count++;
        p += length;
    }
    return true;
}

qelUnicodeStr::qelUnicodeStr(const char* text) : m_pBuffer(nullptr), m_size(0) {
    uint64 count = 0;
    if (!text || !CountCodePoints(text, count)) return;
    // One more for a closing zero: an empty text has size 1, while a null or rejected one keeps
    // size 0 and no buffer.
    m_size = count + 1;
    m_pBuffer = static_cast<uint32*>(std::calloc(m_size, sizeof(uint32)));
    // Indexed by sequence length, this masks the payload bits of the first byte. For 0xC3 0xA9,
    // 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives code point 0xE9.
    static constexpr uint8 LEAD_PAYLOAD[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    const uint8* p = reinterpret_cast<const uint8*>(text);
    for (uint64 i = 0; i < count; i++) {
        // Cannot be -1 here, because CountCodePoints accepted the first byte of each counted
        // sequence.
        const int32 length = SequenceLength(*p);
        uint32 codePoint = *p & LEAD_PAYLOAD[length];
        for (int32 k = 1; k < length; k++) codePoint = (codePoint << 6) | (p[k] & 0x3F);
        m_pBuffer[i] = codePoint;
        p += length;
    }
}

// Starting from a null buffer lets the assignment free it without harm.
qelUnicodeStr::qelUnicodeStr(const qelUnicodeStr& other) : m_pBuffer(nullptr), m_size(0) { *this = other; }

qelUnicodeStr::qelUnicodeStr(qelUnicodeStr&& other) noexcept : m_pBuffer(other.m_pBuffer), m_size(other.m_size) {
    other.m_pBuffer = nullptr;
    other.m_size = 0;
}

qelUnicodeStr::~qelUnicodeStr() { std::free(m_pBuffer); }

qelUnicodeStr& qelUnicodeStr::operator=(const qelUnicodeStr& other) {
    if (this == &other) return *this;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_size = other.m_size;
    if (other.m_pBuffer) {
        m_pBuffer = static_cast<uint32*>(std::calloc(m_size, sizeof(uint32)));
        std::memcpy(m_pBuffer, other.m_pBuffer, m_size * sizeof(uint32));
    }
    return *this;
}

qelUnicodeStr& qelUnicodeStr::operator=(qelUnicodeStr&& other) noexcept {
    if (this == &other) return *this;
    std::free(m_pBuffer);
    m_pBuffer = other.m_pBuffer;
    m_size = other.m_size;
    other.m_pBuffer = nullptr;
    other.m_size = 0;
    return *this;
}

uint32 qelUnicodeStr::operator[](uint64 idx) const {
    qelAssert(m_pBuffer != nullptr);
    // The closing zero lies inside the size, so reading it is allowed.
    qelAssert(idx < m_size);
    // After "Continue" an index outside the buffer reads nothing.
    if (!m_pBuffer || idx >= m_size) return 0;
    return m_pBuffer[idx];
}
