/*
 * Brings the OpenGL back end up in a fixed order: entry points are loaded into global q-prefixed
 * pointers, the indispensable ones are checked, then the driver's strings, limits and extensions
 * are read through them. From these it derives feature flags, which the rest of the back end asks
 * for through the context object. Vendor text matters beyond the log, because it can switch
 * uniform buffers to an emulation on a first run. The free functions at the end read and search
 * the extension list, which is fetched from the driver on demand and not kept.
 */
#include "rhi/opengl/rhiContextGL.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/cvar.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/rhi.h"
#include "system/system.h"

// Takes each pointer's type from the GL header's own prototype, so signatures cannot drift apart.
// decltype does not evaluate its operand, so this creates no link dependency on the GL library.
// The null start value is what later tests for a missing function rely on.
#define QEL_GL_DEFINE_POINTER(name) decltype(&::name) q##name = nullptr;
QEL_GL_OPENGL11_FUNCTIONS(QEL_GL_DEFINE_POINTER)
QEL_GL_DRIVER_FUNCTIONS(QEL_GL_DEFINE_POINTER)
#undef QEL_GL_DEFINE_POINTER

GLenum g_glDepthBufferFormat = GL_DEPTH24_STENCIL8;

// constinit makes the compiler prove that this object needs no run-time construction, so code in
// other static initialisers can never see it half built. It holds only while the class keeps a
// constexpr constructor and constant member defaults.
constinit qelRHIContextGL g_rhiContextGL;

namespace {

// Passing null to a %s conversion is undefined, and glGetString may return null, so the driver's
// strings go through here before they are printed.
const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Every integer read starts from 0, so a query the driver rejects reads 0.
GLint ReadInteger(GLenum name) {
    GLint value = 0;
    qglGetIntegerv(name, &value);
    return value;
}

// Null text matches nothing here or in Contains, so without a vendor string every vendor test
// answers false. This one compares the whole text in any case, while Contains looks for a part in
// exact case.
bool EqualsIgnoringCase(const char* text, const char* name) { return text && strcasecmp(text, name) == 0; }

bool Contains(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }

}  // namespace

void qelRHIContextGL::Init() {
    *this = qelRHIContextGL();
    // The order matters from here on: the readers call through the loaded pointers, and
    // ReadFeatures needs the vendor string that ReadIdentity stores. RHI_ChooseGPUConfig comes
    // last so that it receives a context with all its limits and flags filled in.
    LoadOpenGL11();
    LoadDriverFunctions();
    CheckRequiredFunctions();
    ReadIdentity();
    ReadLimits();
    PrintLimits();

    qelArray<qelStr> extensions;
    GL_GetExtensionList(extensions);
    ReadFeatures(extensions);
    PrintFeatures();
    RHI_ChooseGPUConfig(*this);
    g_pSystem->Printf("OpenGL Initialized\n");
}

void qelRHIContextGL::LoadOpenGL11() {
    void* library = g_pSystem->LoadObject(LIBRARY_NAME);
    if (!library) g_pSystem->Error("Unable to load %s", LIBRARY_NAME);

#define QEL_GL_LOAD(name) q##name = reinterpret_cast<decltype(q##name)>(g_pSystem->LoadFunction(library, #name));
    QEL_GL_OPENGL11_FUNCTIONS(QEL_GL_LOAD)
#undef QEL_GL_LOAD
    // The window's context keeps the library loaded; the pointers stay valid.
    g_pSystem->UnloadObject(library);

// Stays defined past this method because LoadDriverFunctions uses it as well and undefines it
// there. A missing function only causes a warning at this stage; CheckRequiredFunctions and
// ReadFeatures decide what its absence means.
#define QEL_GL_WARN_MISSING(name) \
    if (!q##name) g_pSystem->Warning("qelRHIContextGL::Init: %s not found\n", #name);
    QEL_GL_OPENGL11_FUNCTIONS(QEL_GL_WARN_MISSING)
}

void qelRHIContextGL::LoadDriverFunctions() {
#define QEL_GL_ASK_DRIVER(name) q##name = reinterpret_cast<decltype(q##name)>(g_pSystem->GetProcAddress(#name));
    QEL_GL_DRIVER_FUNCTIONS(QEL_GL_ASK_DRIVER)
#undef QEL_GL_ASK_DRIVER
    QEL_GL_DRIVER_FUNCTIONS(QEL_GL_WARN_MISSING)
#undef QEL_GL_WARN_MISSING
}

void qelRHIContextGL::CheckRequiredFunctions() {
    // The uniform buffer functions are demanded even though the emulation may be chosen later,
    // since a uniform block creates a GL buffer object in both modes.
    const bool complete = qglDisableVertexAttribArray && qglEnableVertexAttribArray && qglBindAttribLocation &&
                          qglBindBuffer && qglBufferSubData && qglBindBufferBase && qglUniformBlockBinding &&
                          qglGetUniformBlockIndex;
    if (!complete) {
        g_pSystem->Error(
            "OpenGL 3.1 is required. Missing vertex attribute array and/or uniform buffer support.\n"
            "Please upgrade your video driver to the manufacturer's latest version.\n");
    }
}

void qelRHIContextGL::ReadIdentity() {
    // The three strings belong to the driver and are kept as plain pointers, so they must not be
    // freed or written to.
    m_pVendor = reinterpret_cast<const char*>(qglGetString(GL_VENDOR));
    m_pRenderer = reinterpret_cast<const char*>(qglGetString(GL_RENDERER));
    m_pVersion = reinterpret_cast<const char*>(qglGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    // A version text of "2.1 ..." yields major 2 and minor 1 and selects the depth format without
    // stencil; "3.1 ..." leaves the format alone. Text that does not begin with two numbers fails
    // the count of 2 and also changes nothing.
    if (m_pVersion && std::sscanf(m_pVersion, "%d.%d", &major, &minor) == 2 && major < 3) {
        g_glDepthBufferFormat = GL_DEPTH_COMPONENT;
    }
}

void qelRHIContextGL::ReadLimits() {
    m_maxTextureSize = ReadInteger(GL_MAX_TEXTURE_SIZE);
    m_textureUnits = ReadInteger(GL_MAX_TEXTURE_UNITS);
    m_colorAttachments = ReadInteger(GL_MAX_COLOR_ATTACHMENTS);
}

void qelRHIContextGL::PrintLimits() {
    g_pSystem->Printf("GL_VENDOR: %s\n", TextOrEmpty(m_pVendor));
    g_pSystem->Printf("GL_RENDERER: %s\n", TextOrEmpty(m_pRenderer));
    g_pSystem->Printf("GL_VERSION: %s\n", TextOrEmpty(m_pVersion));
    g_pSystem->Printf("GL_MAX_TEXTURE_SIZE: %i\n", m_maxTextureSize);
    g_pSystem->Printf("GL_MAX_TEXTURE_UNITS_ARB: %i\n", m_textureUnits);
    g_pSystem->Printf("GL_MAX_COLOR_ATTACHMENTS: %i\n", m_colorAttachments);
    // From here on the values are read just for the log and are not stored in the context.
    g_pSystem->Printf("GL_MAX_UNIFORM_BUFFER_BINDINGS: %i\n", ReadInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS));
    g_pSystem->Printf("GL_MAX_UNIFORM_BLOCK_SIZE: %i\n", ReadInteger(GL_MAX_UNIFORM_BLOCK_SIZE));
    g_pSystem->Printf("GL_MAX_VERTEX_UNIFORM_BLOCKS: %i\n", ReadInteger(GL_MAX_VERTEX_UNIFORM_BLOCKS));
    g_pSystem->Printf("GL_MAX_FRAGMENT_UNIFORM_BLOCKS: %i\n", ReadInteger(GL_MAX_FRAGMENT_UNIFORM_BLOCKS));
    g_pSystem->Printf("GL_MAX_GEOMETRY_UNIFORM_BLOCKS: %i\n", ReadInteger(GL_MAX_GEOMETRY_UNIFORM_BLOCKS));
    g_pSystem->Printf("GL_MAX_SAMPLES: %i\n", ReadInteger(GL_MAX_SAMPLES));
    g_pSystem->Printf("GL_MAX_TEXTURE_BUFFER_SIZE: %i\n", ReadInteger(GL_MAX_TEXTURE_BUFFER_SIZE));
}

void qelRHIContextGL::ReadFeatures(const qelArray<qelStr>& extensions) {
    // Names are compared whole, so the entry ending in "query2" does not satisfy the first test
    // and needs its own.
    m_bOcclusionQueries = GL_HasExtension(extensions, "GL_ARB_occlusion_query") ||
                          GL_HasExtension(extensions, "GL_ARB_occlusion_query2");
    m_bTimerQueries =
        GL_HasExtension(extensions, "GL_ARB_timer_query") || GL_HasExtension(extensions, "GL_EXT_timer_query");
    m_bNVXMemoryInfo = GL_HasExtension(extensions, "GL_NVX_gpu_memory_info");
    m_bATIMemInfo = GL_HasExtension(extensions, "GL_ATI_meminfo");

    // Occlusion and timer queries share these eight functions, so a single missing pointer turns
    // both features off whatever the extension list says.
    const bool queryFunctions = qglGenQueries && qglDeleteQueries && qglIsQuery && qglBeginQuery && qglEndQuery &&
                                qglGetQueryiv && qglGetQueryObjectiv && qglGetQueryObjectuiv;
    if (!queryFunctions) {
        m_bOcclusionQueries = false;
        m_bTimerQueries = false;
    }

    GL_AMD_GpuAssociation_Init(extensions);

    m_bAnisotropy = GL_HasExtension(extensions, "GL_EXT_texture_filter_anisotropic");
    if (m_bAnisotropy) {
        GLfloat maximum = 0.0f;
        qglGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
        m_fMaxAnisotropy = maximum;
    }

    m_bUniformBuffers = ChooseUniformBuffers(extensions);
    m_bFramebufferBlit = qglBlitFramebuffer != nullptr;
}

bool qelRHIContextGL::ChooseUniformBuffers(const qelArray<qelStr>& extensions) {
    // Each later step can only turn buffers off, never on again. On a first run with a Mesa vendor
    // string the cvar becomes "0" and the result is false; once the config file exists the vendor
    // is ignored and the cvar decides.
    bool useBuffers = true;
    // A core-profile context always has them; a compatibility one only with the extension.
    if (ReadInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) {
        useBuffers = GL_HasExtension(extensions, "GL_ARB_uniform_buffer_object");
    }
    // On the first run, drivers known to mishandle them get the emulation; the
    // saved cvar keeps that choice.
    if (!g_pSystem->FileExists("qelengine.cfg") && (IsATI() || IsMesa() || IsOtherDriver())) {
        r_gl_useUniformBuffers.Set("0");
        useBuffers = false;
    }
    if (!r_gl_useUniformBuffers.GetBool()) useBuffers = false;
    return useBuffers;
}

void qelRHIContextGL::PrintFeatures() {
    g_pSystem->Printf("GL_ARB_timer_query = %i\n", m_bTimerQueries ? 1 : 0);
    g_pSystem->Printf("GL_ARB_uniform_buffer_object = %i\n", m_bUniformBuffers ? 1 : 0);
    g_pSystem->Printf("GL_ARB_occlusion_query = %i\n", m_bOcclusionQueries ? 1 : 0);
    g_pSystem->Printf("GL_NVX_gpu_memory_info = %i\n", m_bNVXMemoryInfo ? 1 : 0);
    g_pSystem->Printf("GL_ATI_meminfo = %i\n", m_bATIMemInfo ? 1 : 0);
}

bool qelRHIContextGL::IsATI() { return Contains(m_pVendor, "ATI Technologies"); }

bool qelRHIContextGL::IsNVIDIA() { return EqualsIgnoringCase(m_pVendor, "NVIDIA Corporation"); }

bool qelRHIContextGL::IsIntel() {
    static constexpr const char* NAMES[] = {"INTEL", "Parallels and Intel Inc.", "Intel Open Source Technology Center",
                                            "Intel Inc.", "Intel Corporation"};
    for (const char* name : NAMES) {
        if (EqualsIgnoringCase(m_pVendor, name)) return true;
    }
    return Contains(m_pVendor, "Intel");
}

bool qelRHIContextGL::IsMesa() {
    return EqualsIgnoringCase(m_pVendor, "Mesa project: www.mesa3d.org") ||
           EqualsIgnoringCase(m_pVendor, "Mesa Project") || Contains(m_pVendor, "Mesa");
}

bool qelRHIContextGL::IsOtherDriver() {
    return EqualsIgnoringCase(m_pVendor, "nouveau") || EqualsIgnoringCase(m_pVendor, "VMware, Inc.");
}

void qelRHIContextGL::GetFreeVideoMemory(qelRHIVideoMemory& memory) {
    memory = qelRHIVideoMemory();
    // The sizes arrive in kilobytes and are widened before the multiplication: 8388608 KB times
    // 1024 is 8589934592 bytes, which 32 bits cannot hold.
    if (m_bNVXMemoryInfo) {
        memory.dedicated = static_cast<uint64>(ReadInteger(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX)) * 1024;
        memory.totalAvailable = static_cast<uint64>(ReadInteger(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX)) * 1024;
        memory.currentAvailable =
            static_cast<uint64>(ReadInteger(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX)) * 1024;
    } else if (m_bATIMemInfo) {
        // This query writes four integers, so the array must have room for all of them although
        // only the first, the total free memory of the pool, is used.
        GLint free[4] = {};
        qglGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, free);
        memory.currentAvailable = static_cast<uint64>(free[0]) * 1024;
        const uint32 megabytes = GL_AMD_GetGPUMemory();
        if (megabytes != 0) {
            memory.dedicated = static_cast<uint64>(megabytes) * 1048576;
            memory.totalAvailable = memory.dedicated;
        }
    }
}

void GL_GetExtensionList(qelArray<qelStr>& extensions) {
    if (!qglGetString) return;
    qelStr::Split(reinterpret_cast<const char*>(qglGetString(GL_EXTENSIONS)), extensions, ' ');
}

bool GL_HasExtension(const qelArray<qelStr>& extensions, const char* name) {
    for (const qelStr& entry : extensions) {
        if (entry == name) return true;
    }
    return false;
}

bool GL_AMD_GpuAssociation_Init(const qelArray<qelStr>& extensions) { return false; }

uint32 GL_AMD_GetGPUMemory() { return 0; }

void GL_ListExtensions_f() {
    // Before the context is up there is no extension text to read.
    if (!qglGetString) return;
    qelArray<qelStr> extensions;
    GL_GetExtensionList(extensions);
    g_pSystem->CPrintf(COLOR_HEADER, "Supported OpenGL extensions:\n");
    g_pSystem->CPrintf(COLOR_HEADER, "------------------------------------------------------\n");
    for (const qelStr& entry : extensions) g_pSystem->CPrintf(COLOR_NAME, "%s\n", entry.c_str());
}
