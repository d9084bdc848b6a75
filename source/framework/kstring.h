#pragma once
// The engine's string: a heap buffer of 8-bit characters that always ends with
// a NUL, plus the static helpers that work on plain texts (formatting into
// rotating buffers, bounded copies, the name hashes, path helpers, Base64 and
// the UTF-8 to Windows-1252 conversion used for every displayed label).

#include <cstdarg>
#include <cstddef>

#include "core/types.h"

template <typename T>
class qelArray;

class qelStr {
public:
    // The longest text a string holds: its buffer, a multiple of 32 bytes
    // counted in an int32, must hold the text and its NUL. Growth past it is
    // refused and leaves the string as it was.
    static constexpr int32 MAX_LENGTH = 0x7FFFFFE0 - 1;

    qelStr();
    qelStr(const char* text);  // implicit: strings are built from literals everywhere
    qelStr(const char* text, int32 count);
    qelStr(const qelStr& other);
    qelStr(qelStr&& other) noexcept;
    ~qelStr();

    qelStr& operator=(const qelStr& other);
    qelStr& operator=(qelStr&& other) noexcept;
    qelStr& operator=(const char* text);
    qelStr& operator=(bool value);

    // Copies count characters (fewer when a NUL comes first); the source may
    // lie inside this string's own buffer. False, with the string unchanged,
    // when the text is longer than MAX_LENGTH.
    bool Assign(const char* text, int32 count);
    void Clear();
    // False, with the string unchanged, for a size past MAX_LENGTH + 1.
    bool Resize(int32 size, bool keep);
    bool Reserve(int32 size, bool keep);

    // False, with the string unchanged, when the result would be longer than
    // MAX_LENGTH; the operators below refuse in the same way.
    bool Append(const char* text, int32 count);
    qelStr& operator+=(const char* text);
    qelStr& operator+=(const qelStr& other);
    qelStr& operator+=(char c);
    qelStr& operator+=(bool value);

    qelStr operator+(const qelStr& other) const;
    qelStr operator+(const char* text) const;
    qelStr operator+(bool value) const;
    qelStr operator+(int value) const;
    qelStr operator+(float value) const;

    bool operator==(const qelStr& other) const;
    bool operator==(const char* text) const;
    bool operator<(const qelStr& other) const;

    char operator[](int32 index) const;
    char& operator[](int32 index);

    const char* c_str() const { return m_pBuffer ? m_pBuffer : ""; }
    int32 Length() const { return m_length; }
    int32 BufferSize() const { return m_bufferSize; }
    bool IsEmpty() const { return m_length == 0; }

    int32 IndexOf(const char* pattern) const;
    bool Contains(const char* pattern) const { return IndexOf(pattern) != -1; }
    bool Contains(const qelStr& pattern) const { return IndexOf(pattern.c_str()) != -1; }
    // First position of any character of the set ("*" for the menu text box).
    int32 IndexOfAny(const char* set) const;
    int32 LastIndexOf(char c) const;
    qelStr Substr(int32 index, int32 count) const;

    void Insert(const char* text, int32 position);
    void Truncate(int32 length);
    // A count of -1 removes everything from the position on.
    void Remove(int32 position, int32 count);
    int32 ReplaceChars(const char* set, char replacement);
    int32 ReplaceUnprintable();
    void ToUpper();
    void ToLower();
    int32 ToInt() const;
    float ToFloat() const;

    void Split(char delimiter, qelArray<qelStr>& fields) const;
    void WriteToFile(const char* path) const;

    void StripPath();
    void StripExtension();
    void StripFile();
    void ToBackslashes();
    void NormalizePath();

    static qelStr Base64Encode(const void* bytes, int32 count);
    // A malloc'ed buffer the caller frees with free(), or null (count 0) when
    // the text is not Base64.
    uint8* Base64Decode(int32& count) const;

    // Rotating buffers: a result stays valid for the next three calls of the
    // same function only. Format and VFormat have separate buffer sets.
    static const char* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static const char* VFormat(const char* format, va_list args);
    static int32 SNPrintf(char* buffer, size_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static int32 VSNPrintf(char* buffer, size_t size, const char* format, va_list args);
    static void Copy(char* sDest, const char* sSrc, size_t size);
    static int32 IndexOf(const char* text, const char* pattern);
    static void Split(const char* text, qelArray<qelStr>& fields, char delimiter);

    // 0 when equal, 1 when different: no ordering.
    static int32 Compare(const char* a, const char* b);
    // True when the texts differ in more than letter case.
    static bool ICompare(const char* a, const char* b);
    static uint32 Hash(const char* text);
    static uint32 HashNoCase(const char* text);

    static qelStr FromInt(int32 value);
    static qelStr FromBool(bool value);
    static qelStr FromUTF8(const char* text);
    // The name under the base folder, which the package file system names.
    static qelStr MakeBasePath(const char* name);
    static void SetBasePathSource(const char* (*source)());

private:
    bool Owns(const char* text) const;
    bool Reallocate(int32 size, bool keep);

    char* m_pBuffer;
    int32 m_length;
    int32 m_bufferSize;
};

// UTF-8 text decoded into code points, terminated by a 0 code point.
class qelUnicodeStr {
public:
    explicit qelUnicodeStr(const char* text);
    qelUnicodeStr(const qelUnicodeStr& other);
    qelUnicodeStr(qelUnicodeStr&& other) noexcept;
    ~qelUnicodeStr();

    qelUnicodeStr& operator=(const qelUnicodeStr& other);
    qelUnicodeStr& operator=(qelUnicodeStr&& other) noexcept;

    uint32 operator[](uint64 idx) const;
    // Code points including the terminating 0; 0 for text that is not UTF-8.
    uint64 Size() const { return m_size; }
    const uint32* Data() const { return m_pBuffer; }

    // Bytes of the sequence a lead byte starts (1 to 6), or -1.
    static int32 SequenceLength(uint8 lead);
    // False when a byte that cannot start a sequence is met; a sequence cut
    // short by the end of the text is not counted.
    static bool CountCodePoints(const char* text, uint64& count);

private:
    uint32* m_pBuffer;
    uint64 m_size;
};
