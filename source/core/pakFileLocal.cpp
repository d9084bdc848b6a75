/*
 * Mounts zip packages and reads files out of them or, in developer mode, from loose files first.
 * LoadZipFile puts each package at the head of a list, and MountEntries fills its entry table and
 * hash buckets and feeds each entry's directory fields to the archive key. OpenFile finds the
 * entry, checks its sizes, reads it and compares the CRC; the entry then remembers the block so
 * that a later caller can be given a copy. Init has to come first because it creates the hash, and
 * nothing can be mounted once FinishArchiveKey has run.
 */
#include "core/pakFileLocal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/assert.h"
#include "core/cvar.h"
#include "core/cvarSystem.h"
#include "core/memHeap.h"
#include "framework/array.h"
#include "framework/hash.h"
#include "framework/kstring.h"
#include "system/dirIterator.h"
#include "system/system.h"

// The package file system owns these; every other module reads developer mode too.
qelCvar developer("developer", "0", "Developer mode", CVF_BOOL | CVF_SAVED);
// Until Init sets it from "-basepath" or the program's folder, files resolve
// against the working folder (an empty value would put them at the root).
qelCvar qf_basepath("qf_basepath", ".", "Base file path to look for files", CVF_STRING);

namespace {

constexpr const char* MAIN_PACKAGE = "game.qpf";
constexpr int32 MOD_LIST_LIMIT = 100;
constexpr const char* MOD_LIST_TOO_LARGE = "[MODLIST TOO LARGE TO PREVIEW]";
constexpr const char* MODS_FOLDER = "mods/";
constexpr uint64 LOCAL_HEADER_SIZE = 30;
// Deflate cannot expand a byte of input into more than 1032 bytes of output.
constexpr uint64 MAX_DEFLATE_RATIO = 1032;
constexpr uint64 MAX_DEFLATE_SLACK = 258;
constexpr uint32 MAX_ENTRY_SIZE = 0x7FFFFFFE;  // the size is returned as int32, and a NUL follows

bool DeveloperMode() { return developer.GetInt() > 0; }

// Paths under the base folder that the strings build follow the cvar.
const char* BasePath() { return Cvar_VariableString("qf_basepath"); }
struct BasePathRegistration {
    BasePathRegistration() { qelStr::SetBasePathSource(BasePath); }
} s_basePathRegistration;

// Entry names fold only ASCII letters; inlined here because every lookup
// hashes and compares whole paths.
inline uint32 FoldAscii(char c) {
    // char may be signed; without the cast a byte such as 0xE9 would become 0xFFFFFFE9.
    const uint32 byte = static_cast<uint8>(c);
    // One unsigned comparison tests both ends: 'Z' gives 25 and gains 32, while '@' wraps to a
    // huge value and is kept.
    return byte - 'A' < 26u ? byte + ('a' - 'A') : byte;
}

// Must fold letters just as SameName does, or equal names would land in different buckets. The
// value wraps at 32 bits; "Ab" and "ab" both give 97 * 65599 + 98 = 6363201.
uint32 NameHash(const char* name) {
    uint32 hash = 0;
    for (; *name; name++) hash = hash * 65599u + FoldAscii(*name);
    return hash;
}

// If b ends first, its NUL differs from the letter in a and the loop returns; if a ends first, the
// last test catches it. Slash and backslash stay different characters.
bool SameName(const char* a, const char* b) {
    for (; *a; a++, b++) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    }
    return *b == '\0';
}

bool HasPackageExtension(const char* name) { return std::strstr(name, ".qpf") || std::strstr(name, ".QPF"); }

// Loose files are read only from below the base path: no absolute names and
// no ".." components.
bool StaysUnderBasePath(const char* name) {
    if (!name || name[0] == '/' || name[0] == '\\') return false;
    const char* part = name;
    for (const char* c = name;; c++) {
        if (*c == '/' || *c == '\\' || *c == '\0') {
            // The end of the string closes a component like a slash does, so "maps/.." is refused
            // as well as "maps/../x". Names such as "a..b" or "..." pass, since the component must
            // be exactly two dots.
            if (c - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*c == '\0') return true;
            part = c + 1;
        }
    }
}

}  // namespace

bool qelPakFile_StaysUnderBasePath(const char* name) { return StaysUnderBasePath(name); }

namespace {

// Fixed byte order, so the archive key does not depend on the processor: 0x12345678 is written as
// 12 34 56 78.
void WriteBigEndian(uint8* out, uint32 value) {
    out[0] = uint8(value >> 24);
    out[1] = uint8(value >> 16);
    out[2] = uint8(value >> 8);
    out[3] = uint8(value);
}

struct qelFolderId {
    dev_t device;
    ino_t inode;
};

// Lists a folder under the base path recursively. A folder that is already
// being listed further up (reached again through a symbolic link) is skipped.
void ListDiskFolder(qelArray<qelStr>& list, const qelStr& folder, qelArray<qelFolderId>& ancestors) {
    // The folder must end in a slash, because names are appended to it directly.
    const qelStr path = qelStr::MakeBasePath(folder.c_str());
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    for (const qelFolderId& ancestor : ancestors) {
        if (ancestor.device == info.st_dev && ancestor.inode == info.st_ino) return;
    }
    qelDirIterator dir;
    if (!dir.Open(path.c_str())) return;
    ancestors.Push({info.st_dev, info.st_ino});
    while (dir.Next()) {
        const qelStr name = dir.FileName();
        if (name.c_str()[0] == '.') continue;
        // The dot alone tells files from folders: in "defs/", "a.txt" is listed as "defs/a.txt"
        // and "sub" is descended into as "defs/sub/".
        if (name.Contains(".")) {
            list.Push(folder + name);
        } else {
            ListDiskFolder(list, folder + name + "/", ancestors);
        }
    }
    // Only folders still open above stay in the array, so a folder reached twice side by side is
    // listed both times. The early returns come before the Push, which keeps the two balanced.
    ancestors.Remove(ancestors.Length() - 1);
}

bool ListContains(const qelArray<qelStr>& list, const char* name) {
    for (const qelStr& item : list) {
        if (item == name) return true;
    }
    return false;
}

// Stops the heap from clearing the entry's field when the block goes later
// (the entry table may be gone by then). While the system quits the heap
// clears no owners, and blocks freed meanwhile must not be touched.
void ForgetDataBlock(qelPakEntry& entry) {
    if (entry.pData && !g_pSystem->IsQuitting()) {
        qelHeap::GetBlock(entry.pData, __FILE__, __LINE__)->m_pOwner = nullptr;
    }
    entry.pData = nullptr;
}

// The block last read for the entry, still alive and unchanged by its holder
// (callers own their blocks and may write into them).
bool CachedBlockIntact(const qelPakEntry& entry) {
    if (!entry.pData) return false;
    const uint32 size = entry.info.uncompressedSize;
    // The block is size + 1 bytes long. The cheap NUL test runs first, then the CRC covers the
    // data; after a mismatch OpenFile reads the entry anew.
    return static_cast<const uint8*>(entry.pData)[size] == 0 && Crc32_Compute(entry.pData, size) == entry.info.crc;
}

void ReleasePackage(qelPakArchive* package, bool freeRecords) {
    Unzip_Close(package->pArchive);
    // The blocks' owner fields point into pEntries, so they must be detached before that table
    // goes, whether it is freed below or by the purge in Shutdown.
    for (int32 i = 0; i < package->mountedCount; i++) ForgetDataBlock(package->pEntries[i]);
    if (!freeRecords) return;
    for (uint32 b = 0; b < package->bucketCount; b++) {
        if (package->pppBuckets[b]) QEL_FREE(package->pppBuckets[b]);
    }
    QEL_FREE(package->pppBuckets);
    QEL_FREE(package->pBucketLengths);
    if (package->pEntries) QEL_FREE(package->pEntries);
    QEL_FREE(package->pPath);
    QEL_FREE(package);
}

}  // namespace

qelPakFileLocal::~qelPakFileLocal() {
    while (m_pPackages) {
        // Read before the release, which frees the record that holds the link.
        qelPakArchive* next = m_pPackages->pNext;
        ReleasePackage(m_pPackages, true);
        m_pPackages = next;
    }
    delete m_pArchiveHash;
}

// Smallest power of two above the entry count, until MAX_BUCKETS stops the growth: 0 entries give
// 1 bucket, 3 give 4, 4 give 8. Lookups mask the hash with the count minus one, so it must be a
// power of two.
uint32 qelPakFileLocal::BucketCountFor(int32 entryCount) {
    uint32 buckets = 1;
    while (buckets <= uint32(entryCount) && buckets < MAX_BUCKETS) buckets <<= 1;
    return buckets;
}

void qelPakFileLocal::Init() {
    // A "-basepath" without a value after it falls through to the system's own folder; if that is
    // null too, the cvar keeps its value.
    const int32 index = g_pSystem->CheckParam("-basepath");
    if (index && index + 1 < g_pSystem->ArgCount()) {
        qf_basepath.Set(g_pSystem->ArgValues()[index + 1]);
    } else if (const char* base = g_pSystem->GetBasePath()) {
        qf_basepath.Set(base);
    }
    // Init restarts the key, so it has to run before packages are mounted; a second call reuses
    // the hash object.
    if (!m_pArchiveHash) m_pArchiveHash = new qelHash;
    m_pArchiveHash->InitSHA1();
    m_bKeyFinished = 0;
    m_archiveKey[0] = '\0';
    g_pSystem->Printf("File System Initialized\n");
}

void qelPakFileLocal::Shutdown() {
    g_pSystem->Printf("Shutting down file system\n");
    // The records are still needed for this walk and belong to tag "file", so the purge below
    // frees them in one go, together with file data in that tag. Data read into other tags stays
    // with its holders.
    for (qelPakArchive* package = m_pPackages; package; package = package->pNext) ReleasePackage(package, false);
    m_pPackages = nullptr;
    QEL_PURGE(g_tagFile);
}

// ---------------------------------------------------------------------------
// Mounting

void qelPakFileLocal::LoadPackages() {
    const int32 argc = g_pSystem->ArgCount();
    char** argv = g_pSystem->ArgValues();
    const int32 fileParam = g_pSystem->CheckParam("-file");
    if (fileParam) {
        // "-file a.qpf b.qpf -x" mounts a, then b, and stops at the dash. The later package is
        // searched first, so b overrides a.
        for (int32 i = fileParam + 1; i < argc && argv[i] && argv[i][0] != '-'; i++) LoadZipFile(argv[i], true);
    } else {
        for (int32 i = 1; i < argc; i++) {
            if (argv[i] && HasPackageExtension(argv[i])) LoadZipFile(argv[i], false);
        }
    }
    // Mods come last and therefore win over the packages above.
    qelArray<qelStr> mods;
    GetDiskFileList(mods, MODS_FOLDER);
    for (const qelStr& mod : mods) {
        if (HasPackageExtension(mod.c_str())) LoadZipFile(mod.c_str(), true);
    }
}

void qelPakFileLocal::LoadZipFile(const char* name, bool relativeToBasePath) {
    qelStr path = relativeToBasePath ? qelStr::MakeBasePath(name) : qelStr(name);
    path.ReplaceChars("\\", '/');
    g_pSystem->Printf("qelPakFileLocal::LoadZipFile: Loading %s\n", path.c_str());
    // Checked before anything is read, so that an empty package cannot slip in either.
    if (m_bKeyFinished) g_pSystem->Error("qelPakFileLocal::AddArchiveHash: Archive loading was already finished.");

    const char* whyNot = nullptr;
    Unzip_Archive* archive = Unzip_Open(path.c_str(), &whyNot);
    if (!archive) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) g_pSystem->Error("qelPakFileLocal::LoadZipFile: Unable to find %s", path.c_str());
        if (S_ISDIR(info.st_mode)) whyNot = "it is a folder";
        g_pSystem->Error("qelPakFileLocal::LoadZipFile: %s is not a package: %s", path.c_str(), whyNot);
    }
    const int32 count = archive->entryCount;
    if (count < 0) {
        Unzip_Close(archive);
        g_pSystem->Error("qelPakFileLocal::LoadZipFile: %s has more entries than a package can hold (32767)",
                         path.c_str());
    }
    // Zero filling matters: mountedCount starts at 0, and the null buckets made below grow from
    // nothing through Realloc.
    qelPakArchive* package = static_cast<qelPakArchive*>(QEL_CALLOC(sizeof(qelPakArchive), g_tagFile));
    package->pArchive = archive;
    package->entryCount = count;
    package->pPath = static_cast<char*>(QEL_MALLOC(uint64(path.Length()) + 1, g_tagFile));
    std::memcpy(package->pPath, path.c_str(), size_t(path.Length()) + 1);
    package->bucketCount = BucketCountFor(count);
    if (count > 0) {
        package->pEntries = static_cast<qelPakEntry*>(QEL_CALLOC(uint64(count) * sizeof(qelPakEntry), g_tagFile));
    }
    package->pppBuckets =
        static_cast<qelPakEntry***>(QEL_CALLOC(package->bucketCount * sizeof(qelPakEntry**), g_tagFile));
    package->pBucketLengths = static_cast<uint32*>(QEL_CALLOC(package->bucketCount * sizeof(uint32), g_tagFile));
    package->pNext = m_pPackages;
    m_pPackages = package;
    MountEntries(*package);
}

// Reads the central directory into the entry table. A record that cannot be
// read ends the walk; the entries before it stay mounted.
void qelPakFileLocal::MountEntries(qelPakArchive& package) {
    Unzip_Archive* archive = package.pArchive;
    if (package.entryCount == 0 || Unzip_GoToFirstFile(archive) != UNZIP_OK) return;
    char name[qelPakEntry::NAME_SIZE];
    for (int32 i = 0; i < package.entryCount; i++) {
        Unzip_FileInfo info;
        if (Unzip_GetCurrentFileInfo(archive, &info, nullptr, name, sizeof(name)) != UNZIP_OK) return;
        // A name needs room for its NUL. A skipped entry takes no slot and stays out of the key,
        // so mountedCount can be lower than entryCount; loops over the table must use
        // mountedCount.
        if (info.NameBytes() >= uint32(qelPakEntry::NAME_SIZE)) {
            g_pSystem->Warning("qelPakFileLocal::LoadZipFile: %s: entry %d has a name of %u bytes (at most %d), "
                               "skipped\n",
                               package.pPath, i, info.NameBytes(), qelPakEntry::NAME_SIZE - 1);
        } else {
            // The table was allocated for all entries up front and does not move, so the buckets
            // can keep pointers into it.
            qelPakEntry& entry = package.pEntries[package.mountedCount++];
            std::memcpy(entry.name, name, sizeof(entry.name));
            entry.directoryPos = Unzip_GetOffset(archive);
            entry.info = info;
            entry.pData = nullptr;

            const uint32 bucket = NameHash(entry.name) & (package.bucketCount - 1);
            // New entries go at the end of their bucket, so of two equal names in one package the
            // first one is found.
            uint32& length = package.pBucketLengths[bucket];
            package.pppBuckets[bucket] = static_cast<qelPakEntry**>(
                QEL_REALLOC(package.pppBuckets[bucket], (uint64(length) + 1) * sizeof(qelPakEntry*), g_tagFile));
            package.pppBuckets[bucket][length++] = &entry;
            // Entries are hashed in directory order and packages in mount order, so both orders
            // shape the key.
            AddArchiveHash(entry);
        }
        if (i + 1 < package.entryCount && Unzip_GoToNextFile(archive) != UNZIP_OK) return;
    }
}

// ---------------------------------------------------------------------------
// The archive key

void qelPakFileLocal::AddArchiveHash(const qelPakEntry& entry) {
    qelAssert(m_pArchiveHash);
    if (!m_pArchiveHash) return;
    if (m_bKeyFinished) g_pSystem->Error("qelPakFileLocal::AddArchiveHash: Archive loading was already finished.");
    // The two-byte fields enter sign-extended (0x8000 as 0xFFFF8000): peers
    // and save games compare these exact bytes.
    const Unzip_FileInfo& info = entry.info;
    // The order of the fields is part of the key and must not change. A name enters only through
    // its length, and the contents through their CRC and sizes.
    const uint32 fields[KEY_RECORD_SIZE / 4] = {
        info.compressedSize,          uint32(info.method),        info.crc,
        uint32(info.diskNumberStart), info.dosDate,               info.externalAttributes,
        uint32(info.flags),           uint32(info.internalAttributes), uint32(info.nameLength),
        uint32(info.commentLength),   uint32(info.extraLength),   info.uncompressedSize,
        uint32(info.versionMadeBy),   uint32(info.versionNeeded)};
    uint8 record[KEY_RECORD_SIZE];
    for (int32 i = 0; i < KEY_RECORD_SIZE / 4; i++) WriteBigEndian(record + i * 4, fields[i]);
    m_pArchiveHash->Update(record, sizeof(record));
}

void qelPakFileLocal::FinishArchiveKey() {
    qelAssert(m_pArchiveHash);
    if (!m_pArchiveHash) return;
    if (!m_bKeyFinished) {
        m_pArchiveHash->Final();
        char* text = m_pArchiveHash->ToHexString();
        qelStr::Copy(m_archiveKey, text, sizeof(m_archiveKey));
        QEL_FREE(text);
        m_bKeyFinished = 1;
    }
    g_pSystem->Printf("Archive key built %s\n", m_archiveKey);
}

const char* qelPakFileLocal::GetArchiveKey() {
    qelAssert(m_pArchiveHash);
    return m_bKeyFinished ? m_archiveKey : "";
}

// ---------------------------------------------------------------------------
// Lookups and reading

qelPakEntry* qelPakFileLocal::FindEntry(const char* name, qelPakArchive** ppPackage) const {
    const uint32 hash = NameHash(name);
    for (qelPakArchive* package = m_pPackages; package; package = package->pNext) {
        const uint32 bucket = hash & (package->bucketCount - 1);
        qelPakEntry** entries = package->pppBuckets[bucket];
        for (uint32 i = 0; i < package->pBucketLengths[bucket]; i++) {
            if (SameName(entries[i]->name, name)) {
                if (ppPackage) *ppPackage = package;
                return entries[i];
            }
        }
    }
    return nullptr;
}

// Positions the reader on the entry and refuses sizes no real entry of this
// package can have, before anything is allocated for them.
bool qelPakFileLocal::EntryFitsPackage(const qelPakArchive& package, const qelPakEntry& entry) const {
    Unzip_Archive* archive = package.pArchive;
    // ReadEntry relies on this position, so this check has to come directly before it.
    Unzip_SetOffset(archive, entry.directoryPos);
    const Unzip_FileInfo& info = entry.info;
    const uint64 compressed = info.compressedSize;
    const uint64 uncompressed = info.uncompressedSize;
    // Summed in 64 bits, because two fields near 4 GiB would wrap in 32. A local extra field is
    // not counted, so this is the earliest possible end.
    const uint64 dataEnd = uint64(archive->localHeaderOffset) + LOCAL_HEADER_SIZE + info.NameBytes() + compressed;
    // A stored entry cannot grow. A deflated one of 10 bytes may claim up to 10 * 1032 + 258 =
    // 10578.
    const uint64 mostInflated = info.method == UNZIP_METHOD_STORED
                                    ? compressed
                                    : compressed * MAX_DEFLATE_RATIO + MAX_DEFLATE_SLACK;
    const bool packedFits = archive->bCurrentValid && dataEnd <= archive->centralDirOffset;
    if (!packedFits || uncompressed > mostInflated || uncompressed > MAX_ENTRY_SIZE) {
        // The size at fault: the packed data that runs past the entries, or
        // the unpacked size its data cannot make.
        const uint32 claimed = packedFits ? info.uncompressedSize : info.compressedSize;
        g_pSystem->Warning("qelPakFileLocal::OpenFile: %s in %s claims %u bytes, more than the package can hold\n",
                           entry.name, package.pPath, claimed);
        return false;
    }
    return true;
}

// Reads the whole entry and checks it: a damaged entry is never handed out.
bool qelPakFileLocal::ReadEntry(qelPakArchive& package, qelPakEntry& entry, void* block) {
    Unzip_Archive* archive = package.pArchive;
    const uint32 size = entry.info.uncompressedSize;
    const int32 opened = Unzip_OpenCurrentFile(archive);
    if (opened != UNZIP_OK) {
        g_pSystem->Warning("qelPakFileLocal::OpenFile: %s in %s cannot be opened (error %d)\n", entry.name,
                           package.pPath, opened);
        return false;
    }
    const int32 read = size > 0 ? Unzip_ReadCurrentFile(archive, block, size) : 0;
    // Closed before the checks, so no failure below leaves the entry open.
    Unzip_CloseCurrentFile(archive);
    if (read < 0) {
        g_pSystem->Warning("qelPakFileLocal::OpenFile: %s in %s is damaged (error %d)\n", entry.name, package.pPath,
                           read);
        return false;
    }
    if (uint32(read) != size) {
        g_pSystem->Warning("qelPakFileLocal::OpenFile: %s in %s is damaged: %d of %u bytes read\n", entry.name,
                           package.pPath, read, size);
        return false;
    }
    const uint32 crc = Crc32_Compute(block, size);
    if (crc != entry.info.crc) {
        g_pSystem->Warning("qelPakFileLocal::OpenFile: %s in %s is damaged: CRC-32 %08x, expected %08x\n",
                           entry.name, package.pPath, crc, entry.info.crc);
        return false;
    }
    return true;
}

int32 qelPakFileLocal::OpenFile(const char* name, void** data, qelHeapTag& tag) {
    qelAssert(data);
    if (!data) return -1;
    if (name && DeveloperMode()) {
        // -1 falls through to the packages; an empty loose file returns 0 and counts as found.
        const int32 size = ReadLooseFile(name, data, tag);
        if (size != -1) return size;
    }
    *data = nullptr;
    qelPakArchive* package = nullptr;
    qelPakEntry* entry = name ? FindEntry(name, &package) : nullptr;
    if (!entry) return -1;

    const uint32 size = entry->info.uncompressedSize;
    if (CachedBlockIntact(*entry)) {
        // Another caller still holds the entry's data: this caller gets a
        // copy, so that neither one's free affects the other.
        void* copy = QEL_MALLOC(uint64(size) + 1, tag);
        // The extra byte is the NUL that CachedBlockIntact has just checked. The copy is not
        // recorded: the entry goes on tracking the first block.
        std::memcpy(copy, entry->pData, size_t(size) + 1);
        *data = copy;
        return int32(size);
    }
    if (!EntryFitsPackage(*package, *entry)) return -1;
    void* block = QEL_MALLOC(uint64(size) + 1, tag);
    if (!ReadEntry(*package, *entry, block)) {
        QEL_FREE(block);
        return -1;
    }
    static_cast<uint8*>(block)[size] = 0;
    // A block its holder has altered may still be alive. It must let go of the field first, or
    // freeing it later would clear the pointer to the new block.
    if (entry->pData) ForgetDataBlock(*entry);
    entry->pData = block;
    // Registers the field with the heap, which clears it when the block is freed. SetOwner gets
    // only the field's address, so pData has to be set before.
    QEL_SETOWNER(&entry->pData);
    *data = block;
    return int32(size);
}

int32 qelPakFileLocal::OpenFileFromDisk(const char* name, void** data) { return ReadLooseFile(name, data, g_tagFile); }

// A loose file read for OpenFile lands in the caller's tag like a packed one.
int32 qelPakFileLocal::ReadLooseFile(const char* name, void** data, qelHeapTag& tag) {
    if (!data || !StaysUnderBasePath(name)) return -1;
    const qelStr path = qelStr::MakeBasePath(name);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    struct stat info;
    // fstat asks about the file already open, so the test and the read concern the same file.
    // Folders, devices and files too big for the int32 result are refused.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MAX_ENTRY_SIZE) {
        std::fclose(file);
        return -1;
    }
    const uint64 size = uint64(info.st_size);
    // Zero filling supplies the closing NUL, and the extra byte gives an empty file a block too.
    void* block = QEL_CALLOC(size + 1, tag);
    *data = block;
    const size_t read = std::fread(block, 1, size, file);
    std::fclose(file);
    if (read != size) {
        QEL_FREE(block);
        *data = nullptr;
        return -1;
    }
    return int32(size);
}

bool qelPakFileLocal::FileExists(const char* name) {
    if (!name) return false;
    if (DeveloperMode() && StaysUnderBasePath(name)) {
        struct stat info;
        if (stat(qelStr::MakeBasePath(name).c_str(), &info) == 0) return true;
    }
    // Package names are only compared with the entry table, so they need no path check.
    return FindEntry(name, nullptr) != nullptr;
}

// ---------------------------------------------------------------------------
// Listings

void qelPakFileLocal::GetDiskFileList(qelArray<qelStr>& list, const char* folder) {
    if (!folder || !StaysUnderBasePath(folder)) return;
    qelArray<qelFolderId> ancestors;
    ListDiskFolder(list, qelStr(folder), ancestors);
}

void qelPakFileLocal::GetFileList(qelArray<qelStr>& list, const char* pattern, int32 mode) {
    if (!pattern) return;
    const bool developerMode = DeveloperMode();
    // On disk the pattern is used as a folder name; one that does not exist adds nothing.
    if (developerMode) GetDiskFileList(list, pattern);
    const size_t patternLength = std::strlen(pattern);
    for (const qelPakArchive* package = m_pPackages; package; package = package->pNext) {
        for (int32 i = 0; i < package->mountedCount; i++) {
            const char* name = package->pEntries[i].name;
            if (name[0] == '.') continue;
            // Case counts here, unlike in FindEntry. A mode other than 0 and 1 matches no packed
            // file.
            const bool matches = (mode == 0 && std::strstr(name, pattern)) ||
                                 (mode == 1 && std::strncmp(name, pattern, patternLength) == 0);
            // Names without a '.' are folder entries.
            if (!matches || !std::strchr(name, '.')) continue;
            // In developer mode a packed file is skipped if its name is already listed, be it from
            // disk or from a newer package.
            if (developerMode && ListContains(list, name)) continue;
            list.Push(qelStr(name));
        }
    }
}

qelStr qelPakFileLocal::GetModList(char separator) {
    qelStr text;
    for (const qelPakArchive* package = m_pPackages; package; package = package->pNext) {
        qelStr file(package->pPath);
        file.StripPath();
        if (file == MAIN_PACKAGE) continue;
        if (!text.IsEmpty()) text += separator;
        text += file;
        // Exactly 100 characters still pass; at 101 the notice replaces the whole list.
        if (text.Length() > MOD_LIST_LIMIT) {
            text = MOD_LIST_TOO_LARGE;
            break;
        }
    }
    return text;
}

static qelPakFileLocal s_pakFile;
qelPakFile* g_pPakFile = &s_pakFile;
