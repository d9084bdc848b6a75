#pragma once
// The records of the two mesh file formats, read and written field by field
// (little-endian, no alignment gaps) by the one pair of functions below, so
// that the loaders and the mesh writer tool cannot disagree on a layout.

#include "core/types.h"

class qelBinFile;

namespace qelMeshFormat {

constexpr int32 STATIC_MESH_VERSION = 2;
constexpr int32 SKINNED_MESH_VERSION = 3;
// Ends a skinned-mesh section's index run; never an index itself.
constexpr uint16 SECTION_END = 0xFFFF;
// The size of the node-matrix array of the skinned programs: a vertex or hot
// point may not follow a node beyond it.
constexpr int32 MAX_SKIN_NODES = 128;

// Bytes in the file.
constexpr int64 STATIC_VERTEX_BYTES = 32;
constexpr int64 SKINNED_VERTEX_BYTES = 34;
constexpr int64 NODE_BYTES = 35;  // 6 floats, 3 bytes, 2 int32
constexpr int64 HOT_POINT_BYTES = 22;

// A static-mesh vertex, in memory as in the file.
struct staticVertex_t {
    float xyz[3];
    float st[2];
    float normal[3];
};
static_assert(sizeof(staticVertex_t) == 32);

// A skinned-mesh vertex in memory: the file's 34 bytes and two zero bytes.
struct skinnedVertex_t {
    float xyz[3];
    float st[2];
    float normal[3];
    uint16 node;
    uint16 pad;
};
static_assert(sizeof(skinnedVertex_t) == 36);

// A skeleton node in memory; the file stores kind, flags and parent in the
// opposite order and has no own index.
struct skinnedNode_t {
    float mins[3];
    float maxs[3];
    int8 parent;
    uint8 flags;
    uint8 kind;
    uint8 pad;
    int32 value;
    int32 partMask;
    int32 index;
};
static_assert(sizeof(skinnedNode_t) == 40);

struct hotPoint_t {
    float xyz[3];
    int32 mask;
    uint16 node;
    uint16 particle1;
    uint16 particle2;
    uint16 pad;
};
static_assert(sizeof(hotPoint_t) == 24);

// The reads leave the file's error flag set when the data ends early.
void ReadStaticVertex(qelBinFile& file, staticVertex_t& v);
bool WriteStaticVertex(qelBinFile& file, const staticVertex_t& v);
void ReadSkinnedVertex(qelBinFile& file, skinnedVertex_t& v);
bool WriteSkinnedVertex(qelBinFile& file, const skinnedVertex_t& v);
void ReadNode(qelBinFile& file, skinnedNode_t& node);
bool WriteNode(qelBinFile& file, const skinnedNode_t& node);
void ReadHotPoint(qelBinFile& file, hotPoint_t& point);
bool WriteHotPoint(qelBinFile& file, const hotPoint_t& point);
// A NUL-terminated name; false when the data ends before the terminator.
bool ReadName(qelBinFile& file, char* out, int32 size);
bool WriteName(qelBinFile& file, const char* name);

}  // namespace qelMeshFormat
