// The stand-in's own bookkeeping: the call log, failures on demand, the fake
// adapter, the message table and the names the log uses.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "rhi/d3d11standin/d3d11StandinObjects.h"

namespace d3d11Standin {

namespace {

// Built on first use and never destroyed: objects released by static
// destructors at exit may still log.
struct standinState_t {
    adapterConfig_t adapter;
    std::vector<std::string> log;
    // Keyed by call name. An entry is not used up by a failing call: it holds until ClearFailures
    // or Reset.
    std::map<std::string, HRESULT> failures;
    // Reset leaves this count alone, because objects made before it are still alive.
    int32 liveObjects = 0;
    std::vector<uint64> timestamps;  // queued, oldest first
    // The last value NextTimestamp gave out, whether queued or counted up.
    uint64 clock = 0;
    bool queryDataReady = true;
};

// A function-local static is built on the first call, so code that runs during static
// initialization of another source file can already log.
standinState_t& State() {
    static standinState_t* s_pState = new standinState_t();
    return *s_pState;
}

struct messageEntry_t {
    HRESULT code;
    const char* text;
};

// FormatMessageText searches this from the top and takes the first entry whose code matches.
constexpr messageEntry_t MESSAGES[] = {
    {S_OK, "The call succeeded."},
    {E_NOINTERFACE, "The object does not offer the requested interface."},
    {E_FAIL, "The call failed for an unspecified reason."},
    {E_OUTOFMEMORY, "There is not enough memory to complete the call."},
    {E_INVALIDARG, "An argument of the call is not valid."},
    {DXGI_ERROR_INVALID_CALL, "The call is not valid for its arguments or for the state of the object."},
    {DXGI_ERROR_UNSUPPORTED, "The device does not support the requested interface or feature level."},
    {DXGI_ERROR_DEVICE_REMOVED, "The graphics device has been removed."},
    {DXGI_ERROR_WAS_STILL_DRAWING, "The device was still busy with earlier work."},
};

}  // namespace

// Hands out the live settings. A change shows the next time something reads them, such as a device
// creation or an adapter's GetDesc.
adapterConfig_t& Adapter() { return State().adapter; }

// This is the live log, not a snapshot: later calls lengthen it, and iterators or references to
// its lines may dangle after that.
const std::vector<std::string>& CallLog() { return State().log; }

void ClearCallLog() { State().log.clear(); }

// Each line gets its own line feed, the last one too. A start at or past the end gives an empty
// text.
std::string CallLogText(size_t fromLine) {
    std::string text;
    const std::vector<std::string>& log = State().log;
    for (size_t i = fromLine; i < log.size(); i++) text += log[i] + "\n";
    return text;
}

int32 CountCalls(const char* name, size_t fromLine) {
    // The parenthesis keeps a name from matching longer ones: "CreateTexture" does not count
    // "CreateTexture2D(". Calls that were made to fail count as well, since Refused logs them as
    // the name followed by "()".
    const std::string prefix = std::string(name) + "(";
    int32 count = 0;
    const std::vector<std::string>& log = State().log;
    for (size_t i = fromLine; i < log.size(); i++) {
        if (log[i].compare(0, prefix.size(), prefix) == 0) count++;
    }
    return count;
}

// A second code for the same name replaces the first.
void FailCall(const char* name, HRESULT code) { State().failures[name] = code; }

void ClearFailures() { State().failures.clear(); }

void Reset() {
    State().adapter = adapterConfig_t();
    State().log.clear();
    State().failures.clear();
    State().timestamps.clear();
    State().queryDataReady = true;
}

void QueueTimestamp(uint64 ticks) { State().timestamps.push_back(ticks); }

void SetQueryDataReady(bool ready) { State().queryDataReady = ready; }

// A queued value also sets the clock, and later values count on from it. From a clock of 0 with
// 5000 queued, three calls give 5000, 6000 and 7000.
uint64 NextTimestamp() {
    std::vector<uint64>& queued = State().timestamps;
    if (queued.empty()) return State().clock += 1000;
    State().clock = queued.front();
    queued.erase(queued.begin());
    return State().clock;
}

bool QueryDataReady() { return State().queryDataReady; }

// The pointer leads into the resource itself, so it must not be used after the resource is gone.
std::vector<uint8>* ResourceBytes(ID3D11Resource* resource) { return BytesOf(resource); }

UINT RowPitch(ID3D11Resource* resource) {
    Texture2D* texture = AsTexture2D(resource);
    return texture ? texture->Pitch() : 0;
}

int32 LiveObjects() { return State().liveObjects; }

void LogCall(const char* format, ...) {
    // A longer line is cut to 1023 characters plus the terminator, which vsnprintf writes in
    // either case.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    State().log.push_back(line);
}

// Looks the name up without logging. The code is left untouched when no failure is set.
bool Failing(const char* name, HRESULT& code) {
    const auto found = State().failures.find(name);
    if (found == State().failures.end()) return false;
    code = found->second;
    return true;
}

// Creation functions and methods call this before their own checks and LogCall, so a refused call
// leaves one line and has no other effect. The caller returns the result at once. The cast makes a
// negative HRESULT print as its eight hex digits.
bool Refused(const char* call, HRESULT& result) {
    if (!Failing(call, result)) return false;
    LogCall("%s() -> 0x%08X", call, static_cast<uint32>(result));
    return true;
}

void CountObject(int32 delta) { State().liveObjects += delta; }

// The names drop the DXGI_FORMAT_ prefix. A format missing here is logged as "?".
const char* FormatName(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_UNKNOWN: return "UNKNOWN";
        case DXGI_FORMAT_R32G32B32A32_FLOAT: return "R32G32B32A32_FLOAT";
        case DXGI_FORMAT_R32G32B32_FLOAT: return "R32G32B32_FLOAT";
        case DXGI_FORMAT_R16G16B16A16_FLOAT: return "R16G16B16A16_FLOAT";
        case DXGI_FORMAT_R32G32_FLOAT: return "R32G32_FLOAT";
        case DXGI_FORMAT_R8G8B8A8_UNORM: return "R8G8B8A8_UNORM";
        case DXGI_FORMAT_R8G8B8A8_UINT: return "R8G8B8A8_UINT";
        case DXGI_FORMAT_R16G16_FLOAT: return "R16G16_FLOAT";
        case DXGI_FORMAT_R16G16B16A16_UINT: return "R16G16B16A16_UINT";
        case DXGI_FORMAT_R16G16B16A16_SINT: return "R16G16B16A16_SINT";
        case DXGI_FORMAT_R16G16_UNORM: return "R16G16_UNORM";
        case DXGI_FORMAT_R16G16_UINT: return "R16G16_UINT";
        case DXGI_FORMAT_R16G16_SNORM: return "R16G16_SNORM";
        case DXGI_FORMAT_R16G16_SINT: return "R16G16_SINT";
        case DXGI_FORMAT_R32_FLOAT: return "R32_FLOAT";
        case DXGI_FORMAT_R32_UINT: return "R32_UINT";
        case DXGI_FORMAT_R24G8_TYPELESS: return "R24G8_TYPELESS";
        case DXGI_FORMAT_D24_UNORM_S8_UINT: return "D24_UNORM_S8_UINT";
        case DXGI_FORMAT_R24_UNORM_X8_TYPELESS: return "R24_UNORM_X8_TYPELESS";
        case DXGI_FORMAT_R8G8_UNORM: return "R8G8_UNORM";
        case DXGI_FORMAT_R16_FLOAT: return "R16_FLOAT";
        case DXGI_FORMAT_R16_UINT: return "R16_UINT";
        case DXGI_FORMAT_R8_UNORM: return "R8_UNORM";
    }
    return "?";
}

UINT BytesPerTexel(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R8_UNORM: return 1;
        case DXGI_FORMAT_R8G8_UNORM:
        case DXGI_FORMAT_R16_FLOAT:
        case DXGI_FORMAT_R16_UINT: return 2;
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UINT:
        case DXGI_FORMAT_R16G16_FLOAT:
        case DXGI_FORMAT_R16G16_UNORM:
        case DXGI_FORMAT_R16G16_UINT:
        case DXGI_FORMAT_R16G16_SNORM:
        case DXGI_FORMAT_R16G16_SINT:
        case DXGI_FORMAT_R32_FLOAT:
        case DXGI_FORMAT_R32_UINT:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
        case DXGI_FORMAT_R24_UNORM_X8_TYPELESS: return 4;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
        case DXGI_FORMAT_R16G16B16A16_UINT:
        case DXGI_FORMAT_R16G16B16A16_SINT:
        case DXGI_FORMAT_R32G32_FLOAT: return 8;
        case DXGI_FORMAT_R32G32B32_FLOAT: return 12;
        case DXGI_FORMAT_R32G32B32A32_FLOAT: return 16;
        case DXGI_FORMAT_UNKNOWN: return 0;
    }
    return 0;
}

}  // namespace d3d11Standin

UINT FormatMessageText(HRESULT code, char* buffer, UINT size) {
    if (!buffer || size == 0) return 0;
    // Cleared first, so an unknown code leaves an empty text along with the result 0.
    buffer[0] = '\0';
    for (const d3d11Standin::messageEntry_t& entry : d3d11Standin::MESSAGES) {
        if (entry.code != code) continue;
        std::snprintf(buffer, size, "%s", entry.text);
        // Measured after the copy, so it is the length that fitted: a size of 5 turns "The call
        // succeeded." into "The " and returns 4.
        return static_cast<UINT>(std::strlen(buffer));
    }
    return 0;
}
