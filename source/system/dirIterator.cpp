/*
 * Forwards a folder walk to the Sys_ directory calls, keeping the stream and a pointer to its one
 * entry, which each successful read overwrites and a rewind, seek or close drops.
 */
#include "system/dirIterator.h"

#include <cerrno>

bool qelDirIterator::Open(const char* path) {
    Close();
    m_pHandle = Sys_OpenDir(path);
    return m_pHandle != nullptr;
}

bool qelDirIterator::Next() {
    m_pEntry = Sys_ReadDir(m_pHandle);
    return m_pEntry != nullptr;
}

qelStr qelDirIterator::FileName() const { return m_pEntry ? qelStr(m_pEntry->name) : qelStr(); }

bool qelDirIterator::Rewind() {
    Sys_RewindDir(m_pHandle);
    m_pEntry = nullptr;
    // With no folder open, the call above leaves EFAULT in errno.
    return errno == 0;
}

int64 qelDirIterator::Tell() { return Sys_TellDir(m_pHandle); }

bool qelDirIterator::Seek(int64 index) {
    Sys_SeekDir(m_pHandle, index);
    m_pEntry = nullptr;
    return errno == 0;
}

void qelDirIterator::Close() {
    if (m_pHandle) Sys_CloseDir(m_pHandle);
    m_pHandle = nullptr;
    m_pEntry = nullptr;
}
