#pragma once
// The device side of the rendering interface: capabilities, vendor tests and
// video memory. Each back end keeps its flags and device objects in its own
// class; the interface answers "no" to everything.

#include "core/types.h"

// Byte counts; all zero when unknown.
struct qelRHIVideoMemory {
    uint64 dedicated = 0;
    uint64 totalAvailable = 0;
    uint64 currentAvailable = 0;
};

class qelRHIContext {
public:
    virtual ~qelRHIContext() = default;

    // Brings up the device and fills the capability flags.
    virtual void Init() = 0;
    virtual void NoOp() = 0;
    // Hardware occlusion queries are available.
    virtual bool HasCapability() { return false; }
    virtual bool SupportsFramebufferBlit() { return false; }
    virtual bool SupportsAnisotropy() { return false; }
    // False: uniform blocks are emulated with per-program uniforms.
    virtual bool SupportsUniformBuffers() { return false; }
    virtual bool IsATI() { return false; }
    virtual bool IsNVIDIA() { return false; }
    virtual bool IsIntel() { return false; }
    virtual bool IsMesa() { return false; }
    virtual bool IsOtherDriver() { return false; }
    virtual void GetFreeVideoMemory(qelRHIVideoMemory& memory) { memory = qelRHIVideoMemory(); }
    // The device's name as the driver gives it; null before Init.
    virtual const char* GetRendererName() { return nullptr; }
};
