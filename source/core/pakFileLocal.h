#pragma once
// The package file system over zip packages: mounted packages form a list,
// newest first; each holds its central directory in an entry table hashed
// into buckets, so a lookup costs one hash and one bucket scan per package.
// Every mounted entry also feeds the archive key, a SHA-1 digest that names
// the mounted content to save games and network peers.

#include "core/pakFile.h"
#include "core/types.h"
#include "framework/unzip.h"

class qelHash;

struct qelPakEntry {
    static constexpr int32 NAME_SIZE = 512;
    char name[NAME_SIZE];  // as stored in the zip: case and '/' kept
    uint32 directoryPos;   // of the entry's central-directory record
    Unzip_FileInfo info;
    void* pData;  // the block last read, while its owner keeps it (the heap clears this when it goes)
};

struct qelPakArchive {
    Unzip_Archive* pArchive;
    int32 entryCount;    // as the end record holds it
    int32 mountedCount;  // entries in the table
    char* pPath;         // as opened
    qelPakEntry* pEntries;
    uint32 bucketCount;  // a power of two
    qelPakEntry*** pppBuckets;
    uint32* pBucketLengths;
    qelPakArchive* pNext;  // the next older package
};

class qelPakFileLocal final : public qelPakFile {
public:
    static constexpr uint32 MAX_BUCKETS = 32768;
    static constexpr int32 KEY_RECORD_SIZE = 56;
    static constexpr int32 KEY_TEXT_SIZE = 41;

    qelPakFileLocal() = default;
    ~qelPakFileLocal() override;
    qelPakFileLocal(const qelPakFileLocal&) = delete;
    qelPakFileLocal& operator=(const qelPakFileLocal&) = delete;

    void Shutdown() override;
    void LoadPackages() override;
    void LoadZipFile(const char* name, bool relativeToBasePath) override;
    int32 OpenFile(const char* name, void** data, qelHeapTag& tag) override;
    int32 OpenFileFromDisk(const char* name, void** data) override;
    bool FileExists(const char* name) override;
    void GetFileList(qelArray<qelStr>& list, const char* pattern, int32 mode) override;
    void GetDiskFileList(qelArray<qelStr>& list, const char* folder) override;
    void Init() override;
    void FinishArchiveKey() override;
    const char* GetArchiveKey() override;
    qelStr GetModList(char separator) override;

    // Feeds one entry's 56-byte key record into the archive key.
    void AddArchiveHash(const qelPakEntry& entry);

    // The newest package, or null.
    const qelPakArchive* Packages() const { return m_pPackages; }
    static uint32 BucketCountFor(int32 entryCount);

private:
    qelPakEntry* FindEntry(const char* name, qelPakArchive** ppPackage) const;
    void MountEntries(qelPakArchive& package);
    bool ReadEntry(qelPakArchive& package, qelPakEntry& entry, void* block);
    bool EntryFitsPackage(const qelPakArchive& package, const qelPakEntry& entry) const;
    int32 ReadLooseFile(const char* name, void** data, qelHeapTag& tag);

    qelPakArchive* m_pPackages = nullptr;
    qelHash* m_pArchiveHash = nullptr;
    uint8 m_bKeyFinished = 0;
    char m_archiveKey[KEY_TEXT_SIZE] = {};
};
