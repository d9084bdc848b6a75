/*
 * Moves vertices, skeleton nodes, hot points and names between memory and a qelBinFile one value
 * at a time, so padding and the order of fields in memory do not reach the file. Each Read and its
 * Write visit the fields in the same order; change them together, along with the byte counts in
 * the header. The writes return their success, while the record reads return nothing and leave the
 * caller to check the file's error flag.
 */
#include "renderer/meshFormat.h"

#include <cstring>

#include "framework/binFile.h"

namespace qelMeshFormat {

namespace {

void ReadFloats(qelBinFile& file, float* out, int32 count) {
    for (int32 i = 0; i < count; i++) out[i] = file.ReadFloat();
}

bool WriteFloats(qelBinFile& file, const float* values, int32 count) {
    bool ok = true;
    // No short circuit: the remaining values are still attempted after a failure, and ok stays
    // false.
    for (int32 i = 0; i < count; i++) ok &= file.WriteFloat(values[i]);
    return ok;
}

}  // namespace

void ReadStaticVertex(qelBinFile& file, staticVertex_t& v) {
    ReadFloats(file, v.xyz, 3);
    ReadFloats(file, v.st, 2);
    ReadFloats(file, v.normal, 3);
}

bool WriteStaticVertex(qelBinFile& file, const staticVertex_t& v) {
    return WriteFloats(file, v.xyz, 3) && WriteFloats(file, v.st, 2) && WriteFloats(file, v.normal, 3);
}

void ReadSkinnedVertex(qelBinFile& file, skinnedVertex_t& v) {
    ReadFloats(file, v.xyz, 3);
    ReadFloats(file, v.st, 2);
    ReadFloats(file, v.normal, 3);
    v.node = file.Read16();
    v.pad = 0;
}

bool WriteSkinnedVertex(qelBinFile& file, const skinnedVertex_t& v) {
    return WriteFloats(file, v.xyz, 3) && WriteFloats(file, v.st, 2) && WriteFloats(file, v.normal, 3) &&
           file.Write16(v.node);
}

// The index field is not in the file and is left untouched, so the caller has to set it.
void ReadNode(qelBinFile& file, skinnedNode_t& node) {
    ReadFloats(file, node.mins, 3);
    ReadFloats(file, node.maxs, 3);
    node.kind = file.Read8();
    node.flags = file.Read8();
    // Stored as one signed byte: 0xFF reads back as -1.
    node.parent = static_cast<int8>(file.Read8());
    node.pad = 0;
    node.value = static_cast<int32>(file.Read32());
    node.partMask = static_cast<int32>(file.Read32());
}

bool WriteNode(qelBinFile& file, const skinnedNode_t& node) {
    return WriteFloats(file, node.mins, 3) && WriteFloats(file, node.maxs, 3) && file.Write8(node.kind) &&
           file.Write8(node.flags) && file.Write8(static_cast<uint8>(node.parent)) &&
           file.Write32(static_cast<uint32>(node.value)) && file.Write32(static_cast<uint32>(node.partMask));
}

void ReadHotPoint(qelBinFile& file, hotPoint_t& point) {
    ReadFloats(file, point.xyz, 3);
    point.mask = static_cast<int32>(file.Read32());
    point.node = file.Read16();
    point.particle1 = file.Read16();
    point.particle2 = file.Read16();
    point.pad = 0;
}

bool WriteHotPoint(qelBinFile& file, const hotPoint_t& point) {
    return WriteFloats(file, point.xyz, 3) && file.Write32(static_cast<uint32>(point.mask)) &&
           file.Write16(point.node) && file.Write16(point.particle1) && file.Write16(point.particle2);
}

bool ReadName(qelBinFile& file, char* out, int32 size) {
    int32 length = 0;
    for (;;) {
        const uint8 c = file.Read8();
        // Checked before the terminator test, so a failed read is not taken for the end of a name.
        if (file.HasError()) {
            out[0] = '\0';
            return false;
        }
        if (c == 0) break;
        // Bytes that do not fit are read and dropped, which leaves the file just past the
        // terminator: with size 4, "abcdef" becomes "abc". The size must be at least 1.
        if (length < size - 1) out[length++] = static_cast<char>(c);
    }
    out[length] = '\0';
    return true;
}

bool WriteName(qelBinFile& file, const char* name) {
    bool ok = true;
    for (const char* c = name; *c; c++) ok &= file.Write8(static_cast<uint8>(*c));
    return ok && file.Write8(0);
}

}  // namespace qelMeshFormat
