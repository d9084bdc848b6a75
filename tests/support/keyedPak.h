#pragma once
// A package file system that answers only what the network asks of it: the
// package key text and the mod list, both the test's; installed as
// g_pPakFile for its scope. Every file lookup finds nothing.

#include <string>

#include "core/pakFile.h"
#include "framework/array.h"
#include "framework/kstring.h"

class KeyedPak : public qelPakFile {
public:
    KeyedPak() : m_pSaved(g_pPakFile) { g_pPakFile = this; }
    ~KeyedPak() override { g_pPakFile = m_pSaved; }
    KeyedPak(const KeyedPak&) = delete;
    KeyedPak& operator=(const KeyedPak&) = delete;

    void Shutdown() override {}
    void LoadPackages() override {}
    void LoadZipFile(const char*, bool) override {}
    int32 OpenFile(const char*, void** data, qelHeapTag&) override {
        *data = nullptr;
        return -1;
    }
    int32 OpenFileFromDisk(const char*, void** data) override {
        *data = nullptr;
        return -1;
    }
    bool FileExists(const char*) override { return false; }
    void GetFileList(qelArray<qelStr>&, const char*, int32) override {}
    void GetDiskFileList(qelArray<qelStr>&, const char*) override {}
    void Init() override {}
    void FinishArchiveKey() override {}
    const char* GetArchiveKey() override { return key.c_str(); }
    qelStr GetModList(char separator) override {
        qelStr list(mods.c_str());
        list.ReplaceChars(" ", separator);
        return list;
    }

    std::string key;
    std::string mods;  // blank-separated

private:
    qelPakFile* m_pSaved;
};
