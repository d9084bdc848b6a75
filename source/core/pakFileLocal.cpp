#include <cstdio>

#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/kstring.h"
#include "system/system.h"

// Loose files only, until packages can be mounted.
class qelPakFileLocal final : public qelPakFile {
public:
    void Shutdown() override { QEL_PURGE(g_tagFile); }
    void LoadPackages() override {}
    void LoadZipFile(const char* name, bool relativeToBasePath) override {}
    int32 OpenFile(const char* name, void** data, qelHeapTag& tag) override { return -1; }
    int32 OpenFileFromDisk(const char* name, void** data) override;
    bool FileExists(const char* name) override { return g_pSystem->FileExists(name); }
    void GetFileList(qelArray<qelStr>& list, const char* pattern, int32 mode) override {}
    void GetDiskFileList(qelArray<qelStr>& list, const char* folder) override {}
    void Init() override;
    void FinishArchiveKey() override {}
    const char* GetArchiveKey() override { return ""; }
    qelStr GetModList(char separator) override { return qelStr(); }
};

int32 qelPakFileLocal::OpenFileFromDisk(const char* name, void** data) {
    qelStr path = qelStr::MakeBasePath(name);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0 || size > INT32_MAX - 1) {
        std::fclose(file);
        return -1;
    }
    void* block = QEL_CALLOC(static_cast<uint64>(size) + 1, g_tagFile);
    size_t read = std::fread(block, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    if (read != static_cast<size_t>(size)) {
        QEL_FREE(block);
        *data = nullptr;
        return -1;
    }
    *data = block;
    return static_cast<int32>(size);
}

void qelPakFileLocal::Init() {
    int32 index = g_pSystem->CheckParam("-basepath");
    if (index && index + 1 < g_pSystem->ArgCount()) {
        qf_basepath.Set(g_pSystem->ArgValues()[index + 1]);
    } else if (const char* base = g_pSystem->GetBasePath()) {
        qf_basepath.Set(base);
    }
    g_pSystem->Printf("File System Initialized\n");
}

static qelPakFileLocal s_pakFile;
qelPakFile* g_pPakFile = &s_pakFile;
