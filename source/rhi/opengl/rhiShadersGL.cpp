// GLSL programs: stage compiles, the link with its logs, binding a program,
// its uniform setters and the per-program uniform block caches.

#include "rhi/opengl/rhiShadersGL.h"

#include <cassert>
#include <cstring>

#include "core/lexer.h"
#include "core/memHeap.h"
#include "core/parser.h"
#include "framework/array.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiOpenGLBuffers.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "system/system.h"

namespace {

// OpenGL guarantees at least 16 generic vertex attributes, so attrib0 to attrib15 stay within the
// limit of every driver.
constexpr int32 MAX_ATTRIBUTES = 16;
// Read as the plane equation ax+by+cz+d this is z + 1e30, which stays positive for ordinary
// coordinates: z = -5000 still gives about 1e30.
constexpr float DISABLED_CLIP_PLANE[4] = {0.0f, 0.0f, 1.0f, 1e30f};
// The order must match LOC_CLIP_PLANE0 and LOC_TEX0: Link stores the location of entry i in
// m_locations[i], so "uTex0" has to be entry 4.
constexpr const char* WELL_KNOWN_NAMES[qelRHIShaderGL::WELL_KNOWN_LOCATIONS] = {
    "uClipPlane0", "uClipPlane1", "uClipPlane2", "uClipPlane3", "uTex0", "uTex1", "uTex2", "uTex3"};

qelRHIShaderManagerGL& Manager() { return g_rhiShaderManagerGL; }

}  // namespace

// Tests the function pointers themselves, so it can be asked before GL is loaded. The constructor
// and ReleaseObjects then make no GL call.
bool GL_ShaderFunctionsLoaded() { return qglCreateProgram != nullptr && qglDeleteProgram != nullptr; }

// ---------------------------------------------------------------------------
// The shader object

qelRHIShaderGL::qelRHIShaderGL(qelResourceNode& bucket, const char* name) : qelRHIShader(bucket, name) {
    // m_locations has no initializer, and 0 is a valid uniform location. Filling it with -1 makes
    // the setters do nothing until Link has looked the names up.
    ForgetLocations();
    if (GL_ShaderFunctionsLoaded()) m_program = qglCreateProgram();
}

qelRHIShaderGL::~qelRHIShaderGL() {
    // Delete clears the manager's pointer only when the current program is this shader's. Init
    // sets the current program to 0 but keeps the shader, so the pointer is checked separately
    // here, else it would dangle.
    Delete();
    if (Manager().CurrentShader() == this) Manager().SetCurrent(nullptr, Manager().CurrentProgram());
}

void qelRHIShaderGL::ForgetLocations() {
    for (int32& location : m_locations) location = -1;
}

// The names are zeroed even when nothing may be deleted, so a second call finds nothing to do.
// Ownership returns to true because whatever is created next, such as the program ReloadShaders
// makes, belongs to this shader.
void qelRHIShaderGL::ReleaseObjects() {
    if (m_bOwnsObjects && GL_ShaderFunctionsLoaded()) {
        if (m_pixelShader) qglDeleteShader(m_pixelShader);
        if (m_vertexShader) qglDeleteShader(m_vertexShader);
        if (m_program) qglDeleteProgram(m_program);
    }
    m_program = 0;
    m_vertexShader = 0;
    m_pixelShader = 0;
    m_bOwnsObjects = true;
}

// Releases the objects also after a failed link, so that a reload or a
// failed shader's destruction does not leave them behind.
void qelRHIShaderGL::Delete() {
    ForgetLocations();
    // This has to come before ReleaseObjects, which zeroes m_program. Program 0 is excluded
    // because it stands for no program and would match a manager that has none current.
    if (Manager().CurrentProgram() == m_program && m_program != 0) Manager().SetCurrent(nullptr, 0);
    ReleaseObjects();
    m_bLoaded = 0;
}

// Only the GL names are copied, so they go stale once the owner deletes its objects; the manager
// repoints sharing shaders after it replaces the default one. The shader must not be passed to
// itself, since its names are zeroed before they are read.
void qelRHIShaderGL::ShareObjectsOf(const qelRHIShaderGL& owner) {
    // Own objects go first, because overwriting their names would leave nothing to delete them by.
    // Names that were already shared are just dropped.
    ReleaseObjects();
    m_program = owner.m_program;
    m_vertexShader = owner.m_vertexShader;
    m_pixelShader = owner.m_pixelShader;
    m_bOwnsObjects = false;
}

// Returns true when the program was already in use. The comparison is by program, not by shader,
// so two shaders sharing the default program switch without a driver call.
bool qelRHIShaderGL::Bind() {
    const bool alreadyCurrent = Manager().CurrentProgram() == m_program;
    if (!alreadyCurrent) {
        qglUseProgram(m_program);
        Manager().SetCurrent(this, m_program);
        BindUniformBlocks();
    }

    // The renderer loads a real plane itself while one is enabled; a plane
    // turned off since gets the plane that clips nothing.
    for (int32 i = 0; i < MAX_CLIP_PLANES; i++) {
        // A cleared flag means the uniform may hold a real plane. When the plane is turned off,
        // the first Bind after that uploads the disabled plane and sets the flag, and later ones
        // skip the upload. It must follow qglUseProgram, as uniforms go to the program in use.
        if (g_rhiStateGL.m_clipPlanes[i]) {
            m_clipFlags[i] = 0;
        } else if (!m_clipFlags[i]) {
            m_clipFlags[i] = 1;
            SetClipPlaneLoc(LOC_CLIP_PLANE0 + i, DISABLED_CLIP_PLANE);
        }
    }
    g_rhiStateGL.DisableVertexAttribs();
    // Needed even when the program did not change, because a different shader object may be
    // sharing it.
    Manager().SetCurrent(this, m_program);
    return alreadyCurrent;
}

void qelRHIShaderGL::BindUniformBlocks() {
    if (!g_rhiContextGL.SupportsUniformBuffers()) return;
    int32 binding = 0;
    // The binding number advances only for blocks the program has. With blocks A, B and C
    // registered and B absent from the program, A gets 0 and C gets 1. A buffer's binding point
    // can therefore differ between programs, which is why Bind repeats this at each program
    // change.
    for (const qelSharedPtr<qelRHIUniformBuffer>& block : g_rhiStateGL.m_uniformBlocks) {
        assert(block.IsValid());
        qelRHIUniformBuffer* pUniformBuffer = block.Get();
        // Where asserts are compiled out, an unset block or one without a buffer is skipped and
        // takes no binding number.
        if (!pUniformBuffer) continue;
        assert(pUniformBuffer->m_pBuffer.IsValid() && "pUniformBuffer->Buffer().RefType()");
        if (!pUniformBuffer->m_pBuffer.IsValid()) continue;

        const int32 index = qelGLBlockCache::GetUniformBlockLocation(m_program, pUniformBuffer->m_szStructName.c_str());
        if (index < 0) continue;
        auto* glBlock = static_cast<qelRHIUniformBufferGL*>(pUniformBuffer);
        glBlock->SetBindingPoint(binding);
        glBlock->BindRange();
        qelGLBlockCache::SetUniformBlockBinding(m_program, index, binding);
        binding++;
    }
}

int32 qelRHIShaderGL::GetUniformLocation(const char* name) {
    // A result of -1 is cached too, so a uniform the program lacks is asked of the driver only
    // once per link.
    if (auto* cached = m_locationCache.Find(name)) return cached->value;
    const int32 location = qglGetUniformLocation(m_program, name);
    m_locationCache.Add(qelStr(name), location);
    return location;
}

int32 qelRHIShaderGL::WellKnown(int32 index) const {
    // An index out of range gives -1, the same as a missing uniform, so the setters below need a
    // single test.
    return index >= 0 && index < WELL_KNOWN_LOCATIONS ? m_locations[index] : -1;
}

// Like the other setters, this writes to the program in use and not to m_program, so the shader
// has to be bound first. A missing uniform is silently skipped.
void qelRHIShaderGL::SetMat4Loc(int32 index, const float* matrices, bool transpose, int32 count) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniformMatrix4fv(location, count, transpose, matrices);
}

void qelRHIShaderGL::SetMat4Loc2(int32 index, const float* matrix, bool transpose) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniformMatrix4fv(location, 1, transpose, matrix);
}

void qelRHIShaderGL::SetVec4Loc(int32 index, const float* v) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniform4fv(location, 1, v);
}

// The count is in vectors, not floats: a count of 2 reads six floats from v.
void qelRHIShaderGL::SetVec3Loc(int32 index, const float* v, int32 count) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniform3fv(location, count, v);
}

void qelRHIShaderGL::SetVec3Loc2(int32 index, const float* v) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniform3fv(location, 1, v);
}

void qelRHIShaderGL::SetVec2Loc(int32 index, const float* v) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniform2fv(location, 1, v);
}

void qelRHIShaderGL::SetFloatLoc(int32 index, float value) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniform1f(location, value);
}

void qelRHIShaderGL::SetIntArrayLoc(int32 index, const int32* values, int32 count) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniform1iv(location, count, values);
}

void qelRHIShaderGL::SetIntLoc(int32 index, int32 value) {
    const int32 location = WellKnown(index);
    if (location != -1) qglUniform1i(location, value);
}

// The index is a well-known location index, LOC_CLIP_PLANE0 plus the plane's number, and v holds
// four floats.
void qelRHIShaderGL::SetClipPlaneLoc(int32 index, const float* v) { SetVec4Loc(index, v); }

// The by-name setters go through the location cache, which costs a hash lookup per call but
// reaches any uniform, not just the well-known ones. They too need this program in use.
void qelRHIShaderGL::SetMat4(const char* name, const float* matrices, bool transpose, int32 count) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniformMatrix4fv(location, count, transpose, matrices);
}

void qelRHIShaderGL::SetMat4v2(const char* name, const float* matrix, bool transpose) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniformMatrix4fv(location, 1, transpose, matrix);
}

void qelRHIShaderGL::SetVec4(const char* name, const float* v) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform4fv(location, 1, v);
}

// The count is the number of array elements, each of four floats.
void qelRHIShaderGL::SetVec4Array(const char* name, const float* v, int32 count) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform4fv(location, count, v);
}

void qelRHIShaderGL::SetVec3Array(const char* name, const float* v, int32 count) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform3fv(location, count, v);
}

void qelRHIShaderGL::SetVec2Array(const char* name, const float* v, int32 count) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform2fv(location, count, v);
}

void qelRHIShaderGL::SetVec3(const char* name, const float* v) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform3fv(location, 1, v);
}

void qelRHIShaderGL::SetVec2(const char* name, const float* v) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform2fv(location, 1, v);
}

void qelRHIShaderGL::SetFloat(const char* name, float value) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform1f(location, value);
}

void qelRHIShaderGL::SetIntArray(const char* name, const int32* values, int32 count) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform1iv(location, count, values);
}

void qelRHIShaderGL::SetInt(const char* name, int32 value) {
    const int32 location = GetUniformLocation(name);
    if (location != -1) qglUniform1i(location, value);
}

// ---------------------------------------------------------------------------
// Compiling and linking

const char* qelShaderObj::VersionLine(int32 glslVersion) {
    // The argument has the form ParseGLSLVersion returns, so a driver reporting 4.50 arrives as
    // 450 and gets the 330 line.
    return glslVersion >= 330 ? "#version 330\n" : "#version 130\n";
}

// The shader needs a program object already, as the stage is attached to it. Compile errors are
// not looked at here: they surface as a failed link, and Link then prints the log of each stage.
void qelShaderObj::Compile(qelRHIShaderGL& shader, const char* file, qelLexer* lexer, int32 stage) {
    qelStr text(VersionLine(Manager().GLSLVersion()));
    text += TranslateSource(lexer);

    uint32 object = 0;
    if (stage == 0) {
        object = qglCreateShader(GL_VERTEX_SHADER);
        shader.m_vertexShader = object;
        // The file name is kept as the label for this stage's log.
        shader.m_vertexSource = file;
    } else {
        object = qglCreateShader(GL_FRAGMENT_SHADER);
        shader.m_pixelShader = object;
        shader.m_pixelSource = file;
    }
    const GLchar* source = text.c_str();
    // The null length array tells GL that the string is zero-terminated. GL copies the text, so
    // the local string may go afterwards.
    qglShaderSource(object, 1, &source, nullptr);
    qglCompileShader(object);
    qglAttachShader(shader.m_program, object);
    // The lexer is not used past this point; its tokens were all read by TranslateSource.
    g_parser.Close();
}

qelStr qelShaderObj::TranslateSource(qelLexer* lexer) {
    // Tokens are joined below with nothing between them, so blanks and line ends must arrive as
    // tokens. Without them "var_in vec4 pos" would become "invec4pos".
    lexer->SetFlags(LEXFL_UNKNOWN_SYMBOLS | LEXFL_WHITESPACE | LEXFL_NEWLINES | LEXFL_DOT_ENDS_IDENT);
    qelStr text;
    while (g_parser.TokensLeft(lexer)) {
        lexer->ReadToken();
        const char* token = lexer->GetToken();
        // Only a whole identifier is replaced; a longer name such as var_output passes through
        // unchanged.
        if (lexer->GetTokenType() == TK_IDENTIFIER && std::strcmp(token, "var_out") == 0) {
            text += "out";
        } else if (lexer->GetTokenType() == TK_IDENTIFIER && std::strcmp(token, "var_in") == 0) {
            text += "in";
        } else {
            text += token;
        }
    }
    return text;
}

// On success the program is left in use and this shader is the current one; on failure neither a
// program nor a shader is current. Callers must not expect the earlier binding to survive.
bool qelShaderObj::Link(qelRHIShaderGL& shader) {
    shader.m_bLinkFailed = 0;
    for (int32 i = 0; i < MAX_ATTRIBUTES; i++)
        qglBindAttribLocation(shader.m_program, i, qelStr::Format("attrib%i", i));
    // Attribute bindings take effect at the next link, so they are set before it. Uniform
    // locations may change with a link, so the cached ones are dropped.
    shader.m_locationCache.Clear();
    qglLinkProgram(shader.m_program);
    qelGLBlockCache::ForgetBindings(shader.m_program);
    GLint status = 0;
    qglGetProgramiv(shader.m_program, GL_LINK_STATUS, &status);

    if (status == 0) {
        shader.m_bLinkFailed = 1;
        PrintLog(shader.m_program, "program");
        PrintLog(shader.m_vertexShader, shader.m_vertexSource.c_str());
        PrintLog(shader.m_pixelShader, shader.m_pixelSource.c_str());
        g_pSystem->Warning("qelShaderObj::Link: see log for shader compiler error");
        qglUseProgram(0);
        Manager().SetCurrent(nullptr, 0);
        return false;
    }

    // The uniform uploads below act on the program in use, so it is made current first.
    qglUseProgram(shader.m_program);
    Manager().SetCurrent(&shader, shader.m_program);
    for (int32 i = 0; i < qelRHIShaderGL::WELL_KNOWN_LOCATIONS; i++) {
        // Going through GetUniformLocation also puts these names into the by-name cache.
        shader.m_locations[i] = shader.GetUniformLocation(WELL_KNOWN_NAMES[i]);
    }
    // The flags are set along with the uploads, so the first Bind does not send the disabled
    // planes again.
    for (int32 i = 0; i < MAX_CLIP_PLANES; i++) {
        shader.SetClipPlaneLoc(qelRHIShaderGL::LOC_CLIP_PLANE0 + i, DISABLED_CLIP_PLANE);
        shader.m_clipFlags[i] = 1;
    }
    // Sampler uTexN reads texture unit N. A unit past uTex3 would give index 8 or more, which
    // WellKnown turns into -1.
    for (int32 unit = 0; unit < MAX_TEXTURE_UNITS; unit++) shader.SetIntLoc(qelRHIShaderGL::LOC_TEX0 + unit, unit);
    shader.BindUniformBlocks();
    shader.m_bLoaded = 1;
    return true;
}

void qelShaderObj::PrintLog(uint32 object, const char* label) {
    if (object == 0) return;
    // Programs and shaders have separate query functions, so the kind of object decides which pair
    // is used.
    const bool isProgram = qglIsProgram(object) == GL_TRUE;
    GLint length = 0;
    if (isProgram) {
        qglGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        qglGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    if (length <= 0) return;

    // The length GL reports includes the terminating zero. Clearing the buffer keeps it a valid
    // string even if the driver writes nothing.
    char* log = static_cast<char*>(QEL_MALLOC(static_cast<uint64>(length), g_tagAuto));
    std::memset(log, 0, static_cast<size_t>(length));
    if (isProgram) {
        qglGetProgramInfoLog(object, length, nullptr, log);
    } else {
        qglGetShaderInfoLog(object, length, nullptr, log);
    }

    const bool quietDriver = g_rhiContextGL.IsATI() || g_rhiContextGL.IsIntel();
    const bool nothingToSay = std::strstr(log, "Vertex shader(s) linked, fragment shader(s) linked.") != nullptr ||
                              std::strstr(log, "No errors.") != nullptr;
    // The log is held back only if both hold: an ATI or Intel driver, and one of its stock success
    // messages. Other drivers' logs are printed even when the link succeeded.
    if (!(quietDriver && nothingToSay)) {
        qelArray<qelStr> lines;
        qelStr::Split(log, lines, '\n');
        if (lines.Length() > 0) {
            g_pSystem->CPrintf(COLOR_HEADER, "Compile results for %s:\n", label);
            // The line is passed as an argument, so a percent sign in the driver's text is not
            // taken as a format.
            for (const qelStr& line : lines) g_pSystem->Warning("%s", line.c_str());
        }
    }
    QEL_FREE(log);
}

// ---------------------------------------------------------------------------
// Block caches

namespace {

using blockIndexMap_t = qelHashMap<qelStr, int32>;
using bindingMap_t = qelHashMap<int32, int32>;

// Process-wide, keyed by GL program name.
qelHashMap<uint32, blockIndexMap_t*> s_blockLocations;
// Maps a block index to the binding point last set for it. The outer maps hold owning pointers, so
// entries must be removed through FreeInner.
qelHashMap<uint32, bindingMap_t*> s_blockBindings;

template <typename MAP>
void FreeInner(qelHashMap<uint32, MAP*>& cache) {
    cache.ForEach([](auto& node) { delete node.value; });
    cache.Clear();
}

template <typename MAP>
MAP* InnerFor(qelHashMap<uint32, MAP*>& cache, uint32 program) {
    // Creates the inner map on a program's first use, so the result is never null.
    if (auto* node = cache.Find(program)) return node->value;
    return cache.Add(program, new MAP())->value;
}

// Frees the inner maps at exit; the outer maps free their own nodes.
struct blockCacheOwner_t {
    // Declared after both maps in this file, so it is destroyed before them, while they can still
    // be walked.
    ~blockCacheOwner_t() { qelGLBlockCache::Clear(); }
} s_blockCacheOwner;

}  // namespace

void qelGLBlockCache::Clear() {
    FreeInner(s_blockLocations);
    FreeInner(s_blockBindings);
}

int32 qelGLBlockCache::GetUniformBlockLocation(uint32 program, const char* blockName) {
    blockIndexMap_t* pLocations = InnerFor(s_blockLocations, program);
    assert(pLocations);
    if (auto* cached = pLocations->Find(blockName)) return cached->value;
    const GLuint index = qglGetUniformBlockIndex(program, blockName);
    // GL reports a missing block as the largest unsigned value; it becomes -1 here and is cached
    // like a real index.
    const int32 location = index == GL_INVALID_INDEX ? -1 : static_cast<int32>(index);
    pLocations->Add(qelStr(blockName), location);
    return location;
}

void qelGLBlockCache::SetUniformBlockBinding(uint32 program, int32 blockIndex, int32 binding) {
    bindingMap_t* pBindings = InnerFor(s_blockBindings, program);
    assert(pBindings);
    auto* entry = pBindings->Find(blockIndex);
    // A new entry starts at -1, which no real binding equals, so the first call reaches the driver
    // even for binding 0.
    if (!entry) entry = pBindings->Add(blockIndex, -1);
    if (entry->value == binding) return;
    entry->value = binding;
    qglUniformBlockBinding(program, static_cast<GLuint>(blockIndex), static_cast<GLuint>(binding));
}

void qelGLBlockCache::ForgetBindings(uint32 program) {
    // The inner map is emptied but kept for reuse, and the next binding of each block is sent to
    // the driver again. A program without an entry needs nothing.
    if (auto* node = s_blockBindings.Find(program)) node->value->Clear();
}
