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

// The bytes of a resource's first subresource (null for anything else), and
// their row pitch.
std::vector<uint8>* ResourceBytes(ID3D11Resource* resource);
UINT RowPitch(ID3D11Resource* resource);

// Objects of the stand-in alive now.
int32 LiveObjects();

}  // namespace d3d11Standin
