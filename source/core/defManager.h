#pragma once
// Definition files: a sequence of named blocks of key and value tokens,
//     name { key value key "value with spaces" ... }
// read through the parser (preprocessed, from the package file system) into
// one dictionary per block. qelIndexDefManager reads blocks that also carry a
// number, "name 3 { ... }", found by name or by number.

#include "core/types.h"
#include "framework/array.h"
#include "framework/dict.h"
#include "framework/hashList.h"
#include "framework/kstring.h"

class qelLexer;

class qelDefManager {
public:
    static constexpr uint32 NAME_GROWTH = 64;

    qelDefManager() : m_names(NAME_GROWTH) {}
    virtual ~qelDefManager();
    qelDefManager(const qelDefManager&) = delete;
    qelDefManager& operator=(const qelDefManager&) = delete;

    // Reads every block of the lexer's file group (following #include and
    // #define) into the table.
    virtual void Parse(qelLexer* lexer);

    // Reads one file through the parser; with fromDisk the path is read from
    // disk as given and not preprocessed. A file that cannot be opened is
    // skipped.
    void LoadFile(const char* path, bool fromDisk = false);
    // Loads every file of the folder whose name contains the extension.
    void LoadFilesInDirectory(const char* folder, const char* extension = ".txt", bool fromDisk = false);

    // The dictionary of the newest block of exactly that name, or null.
    qelDict* GetEntry(const char* name) const { return m_entries.Find(name); }
    // Blocks read, duplicates included.
    uint32 EntryCount() const { return m_names.Length(); }
    const qelArray<qelStr>& GetNames() const { return m_names; }
    // Forgets every block read, as before the first file.
    void Clear() {
        m_entries.Clear();
        m_names.Clear();
    }

protected:
    // Reads key and value pairs up to '}' (or the end of the text) into one
    // or two dictionaries; a key without a value is dropped.
    static void ReadPairs(qelLexer* lexer, qelDict* dict, qelDict* second);
    // Called for each block once it is read, while its file is still open, so
    // that a value its user cannot take is the parser's error at its place.
    virtual void CheckEntry(const char* name, const qelDict& dict) {}

    qelHashList<qelDict> m_entries;
    qelArray<qelStr> m_names;
};

class qelIndexDefManager : public qelDefManager {
public:
    void Parse(qelLexer* lexer) override;

    // The dictionary of a block with that number, or null.
    qelDict* GetEntry(int32 index) const { return m_entries.Find(index); }
    qelDict* GetEntry(const char* name) const { return qelDefManager::GetEntry(name); }
    // The number of the newest block of that name; -1 when there is none.
    int32 NumberOf(const char* name) const {
        const auto* key = m_entries.FindKey(name);
        return key ? key->number : -1;
    }
    // The largest number of any block; 0 when there is none.
    int32 FindHighestIndex() const;
    int32 GetMaxIndex() const { return FindHighestIndex(); }
    // The block numbers in file order, duplicates included.
    const qelArray<int32>& GetIndices() const { return m_indices; }

private:
    qelArray<int32> m_indices{NAME_GROWTH};
};
