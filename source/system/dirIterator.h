#pragma once
// Walks the entries of one disk folder (see dirStream.h for the order and
// the index that Tell and Seek use).

#include "core/types.h"
#include "framework/kstring.h"
#include "system/dirStream.h"

class qelDirIterator {
public:
    qelDirIterator() = default;
    ~qelDirIterator() { Close(); }
    qelDirIterator(const qelDirIterator&) = delete;
    qelDirIterator& operator=(const qelDirIterator&) = delete;

    bool Open(const char* path);
    // Reads the next entry; false at the end.
    bool Next();
    // The current entry's name; empty when there is none.
    qelStr FileName() const;
    bool Rewind();
    int64 Tell();
    bool Seek(int64 index);
    void Close();

    bool IsOpen() const { return m_pHandle != nullptr; }

private:
    qelDirStream* m_pHandle = nullptr;
    qelDirEntry* m_pEntry = nullptr;
};
