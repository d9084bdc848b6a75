#pragma once
// What tests see of the Direct3D 11 stand-in: the call log, the fake adapter,
// failures on demand and the bytes behind textures.

#include <string>
#include <vector>

#include "rhi/d3d11standin/d3d11Standin.h"

namespace d3d11Standin {

// The adapter that D3D11CreateDevice and the DXGI objects report.
struct adapterConfig_t {
    std::string description = "Standin Adapter";
    UINT vendorId = 0x10DE;
    UINT deviceId = 0;
    SIZE_T dedicatedVideoMemory = 256ull << 20;
    SIZE_T dedicatedSystemMemory = 0;
    SIZE_T sharedSystemMemory = 512ull << 20;
    std::vector<D3D_FEATURE_LEVEL> featureLevels = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                    D3D_FEATURE_LEVEL_10_0};
    // The client size a swap chain of width and height 0 takes.
    UINT clientWidth = 640;
    UINT clientHeight = 480;
};

adapterConfig_t& Adapter();

// Every call made so far, one line each, in order.
const std::vector<std::string>& CallLog();
void ClearCallLog();
// The log from the given line on, joined with line feeds.
std::string CallLogText(size_t fromLine = 0);
// Lines of the log that begin with the call name followed by '('.
int32 CountCalls(const char* name, size_t fromLine = 0);

// The named call (a method or function name, "CreateBlendState") answers the
// code from now on, without doing anything, until ClearFailures.
void FailCall(const char* name, HRESULT code);
void ClearFailures();

// Back to a fresh stand-in: default adapter, empty log, no failures. Objects
// that still exist stay valid.
void Reset();

// The bytes of a texture's or buffer's first subresource (null for anything
// else), and a 2D texture's row pitch.
std::vector<uint8>* ResourceBytes(ID3D11Resource* resource);
UINT RowPitch(ID3D11Resource* resource);

// Objects of the stand-in alive now.
int32 LiveObjects();

// The next End of a timestamp query records this value; without one queued
// the stand-in's clock advances by 1000 ticks.
void QueueTimestamp(uint64 ticks);
// While not ready, GetData of a query answers S_FALSE.
void SetQueryDataReady(bool ready);

// The stand-in's compiled program: the stage, the input signature and the
// constant buffers with their variables. "$Globals" holds the loose ones.
enum programStage_t : uint32 { STAGE_VERTEX = 0, STAGE_PIXEL = 1 };

struct programInput_t {
    std::string semantic;  // "ATTRIB"
    UINT index;
};

struct programVariable_t {
    std::string name;
    UINT offset;
    UINT size;
};

struct programBuffer_t {
    std::string name;
    UINT slot;  // register
    UINT size;
    std::vector<programVariable_t> variables;
};

struct program_t {
    programStage_t stage = STAGE_VERTEX;
    std::vector<programInput_t> inputs;
    std::vector<programBuffer_t> buffers;
};

// The bytes of a ".fxcv" or ".fxcp" file holding the program.
std::vector<uint8> WriteProgram(const program_t& program);
// False when the bytes are no program of this form (too short, a wrong tag,
// counts or texts that run past the end).
bool ReadProgram(const void* data, SIZE_T length, program_t& program);

}  // namespace d3d11Standin
