/*
 * Turns definition text into dictionaries filed by block name and, in the indexed manager, by
 * number too. The load functions open a lexer on the shared parser, pass it to the virtual Parse
 * and close the parser afterwards, so a derived class can change the block heading without
 * touching the loading. Parse handles the heading and leaves the body to ReadPairs.
 */
#include "core/defManager.h"

#include "core/lexer.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "framework/binFile.h"
#include "system/system.h"

qelDefManager::~qelDefManager() {
    // At shutdown the entries go with the purge of their heap tag.
    if (!qelSystem::Sys_IsQuitting()) m_entries.Clear();
}

void qelDefManager::LoadFile(const char* path, bool fromDisk) {
    if (!fromDisk) {
        qelLexer* lexer = g_parser.Open(path);
        if (!lexer) return;
        Parse(lexer);
        g_parser.Close();
        return;
    }

    qelBinFile file;
    if (!file.Open(path)) return;
    const int32 length = static_cast<int32>(file.BufferLength());
    char* text = static_cast<char*>(file.Detach());
    g_parser.PushFileName(path);
    qelLexer* lexer = g_parser.PushLexer(path, text, length);
    Parse(lexer);
    g_parser.Close();
}

void qelDefManager::LoadFilesInDirectory(const char* folder, const char* extension, bool fromDisk) {
    qelArray<qelStr> files;
    if (fromDisk) g_pPakFile->GetDiskFileList(files, folder);
    else g_pPakFile->GetFileList(files, folder, 1);

    for (const qelStr& name : files) {
        // The match may fall anywhere in the name: with ".txt", a file called "a.txt.bak" is
        // loaded too.
        if (!name.Contains(extension)) continue;
        qelLexer* lexer = g_parser.Open(name.c_str());
        if (!lexer) continue;
        Parse(lexer);
        g_parser.Close();
    }
}

void qelDefManager::ReadPairs(qelLexer* lexer, qelDict* dict, qelDict* second) {
    for (;;) {
        lexer->Find();
        if (lexer->IsEndToken() || lexer->GetTokenType() == TK_RBRACE) return;
        // Copied because the next Find moves the lexer on to the value.
        const qelStr key(lexer->GetToken());
        lexer->Find();
        // A brace in the value's place still closes the block: "{ a 1 b }" stores a = 1 and drops
        // b.
        if (lexer->IsEndToken() || lexer->GetTokenType() == TK_RBRACE) return;
        dict->Add(key.c_str(), lexer->GetToken());
        if (second) second->Add(key.c_str(), lexer->GetToken());
    }
}

void qelDefManager::Parse(qelLexer* lexer) {
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        const int32 type = lexer->GetTokenType();
        if (type != TK_STRING && type != TK_IDENTIFIER) continue;

        qelDict* dict = m_entries.Add(lexer->GetToken());
        m_names.Push(lexer->GetToken());
        lexer->ExpectTokenType(TK_LBRACE);
        ReadPairs(lexer, dict, nullptr);
        // The lexer has moved past the heading by now, so the name comes from the list.
        CheckEntry(m_names.Last().c_str(), *dict);
    }
}

void qelIndexDefManager::Parse(qelLexer* lexer) {
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        if (lexer->GetTokenType() != TK_IDENTIFIER) continue;

        const qelStr name(lexer->GetToken());
        m_names.Push(name);
        const int32 index = lexer->GetNumber();
        m_indices.Push(index);
        qelDict* byIndex = m_entries.Add(name.c_str(), index);
        // The entry filed under the name carries the number as well.
        qelDict* byName = m_entries.Add(name.c_str());
        // Add returns the dictionary and not its key, so the number is written through the head of
        // the bucket, which has to be the key just added. The mask works only while NUM_BUCKETS is
        // a power of two.
        const int32 bucket = static_cast<int32>(qelStr::Hash(name.c_str()) & (qelHashList<qelDict>::NUM_BUCKETS - 1));
        if (qelHashList<qelDict>::hashKey_t* key = m_entries.GetBucket(bucket)) key->number = index;

        lexer->ExpectTokenType(TK_LBRACE);
        ReadPairs(lexer, byIndex, byName);
    }
}

int32 qelIndexDefManager::FindHighestIndex() const {
    // Starting at 0 means negative block numbers never show in the result.
    int32 highest = 0;
    for (int32 bucket = 0; bucket < qelHashList<qelDict>::NUM_BUCKETS; bucket++) {
        for (const auto* key = m_entries.GetBucket(bucket); key; key = key->next) {
            if (key->number > highest) highest = key->number;
        }
    }
    return highest;
}
