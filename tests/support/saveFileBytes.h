#pragma once
// Byte surgery on written save files: a block's bytes and text, and the
// file rebuilt with one block (or one block deep inside its nested
// archives) replaced, so a test can damage exactly the record it means to.
// A rebuilt save gets its check value anew, so that the record's own
// check is the one that meets the damage.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/saves/saveManager.h"

namespace savebytes {

// A block's padded bytes.
inline std::string BlockBytes(qelBlockArchive& archive, int32 block) {
    int32 size = 0;
    const uint8* bytes = archive.GetBlock(block, &size);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}
inline std::string BlockText(qelBlockArchive& archive, int32 block) {
    const std::string bytes = BlockBytes(archive, block);
    return bytes.substr(0, bytes.find('\0'));
}
inline int32 Int32At(qelBlockArchive& archive, int32 block) {
    int32 value = 0;
    std::memcpy(&value, BlockBytes(archive, block).data(), sizeof(value));
    return value;
}
// A copy of a nested archive of its own.
inline qelBlockArchive Nested(qelBlockArchive& archive, int32 block) {
    qelBlockArchive view;
    EXPECT_TRUE(archive.GetArchive(block, view)) << "block " << block;
    return qelBlockArchive(view);
}
inline std::string ArchiveBytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The archive's blocks with block n replaced by the bytes (count blocks
// kept from the front; -1 for all).
inline std::string Rebuilt(const std::string& bytes, int32 replaced, const std::string& with, int32 count = -1) {
    std::string copy = bytes;
    qelBlockArchive in(copy.data(), static_cast<int32>(copy.size()));
    qelBlockArchive out(qelBlockArchive::NEW);
    const int32 kept = count < 0 ? in.GetBlockCount() : count;
    for (int32 i = 0; i < kept; i++) {
        if (i == replaced) {
            out.AddBlock(with.data(), static_cast<int32>(with.size()));
        } else {
            out.AddBlockFrom(in, i);
        }
    }
    qelSaveManagerLocal::SealSaveBytes(out);
    return ArchiveBytes(out);
}

inline std::string WithBlock(const std::string& save, int32 block, const std::string& with) {
    return Rebuilt(save, block, with);
}

// The bytes of the archive at the path (block 11, then its block 23, ...).
inline std::string NestedBytes(const std::string& save, std::initializer_list<int32> path) {
    std::string bytes = save;
    for (int32 block : path) {
        std::string copy = bytes;
        qelBlockArchive archive(copy.data(), static_cast<int32>(copy.size()));
        bytes = BlockBytes(archive, block);
    }
    return bytes;
}

// The save with the archive at the path (game block 11, then 23, ...)
// replaced by what change makes of it.
template <typename Change>
std::string Changed(const std::string& save, std::vector<int32> path, Change change) {
    if (path.empty()) return change(save);
    const int32 block = path.front();
    const std::string inner = NestedBytes(save, {block});
    return WithBlock(save, block, Changed(inner, std::vector<int32>(path.begin() + 1, path.end()), change));
}

// The first object record of that class in the save's object list (the
// game block's block 23); -1 when there is none.
inline int32 FindObject(const std::string& save, const char* className) {
    std::string list = NestedBytes(save, {11, 23});
    qelBlockArchive archive(list.data(), static_cast<int32>(list.size()));
    for (int32 i = 0; i < archive.GetBlockCount(); i++) {
        qelBlockArchive record = Nested(archive, i);
        if (BlockText(record, 0) == className) return i;
    }
    return -1;
}

}  // namespace savebytes
