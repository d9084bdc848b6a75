#include "script/scriptManagerLocal.h"

#include <angelscript/scriptarray.h>

#include <time.h>

#include <cstdio>
#include <utility>

#include "core/assert.h"
#include "core/cvar.h"
#include "core/pakFile.h"
#include "renderer/debugText.h"
#include "renderer/statsLine.h"
#include "script/scriptFiniteWrites.h"
#include "script/scriptRegistration.h"
#include "system/system.h"

using namespace AngelScript;

qelScriptManagerLocal g_scriptManagerLocal;
qelScriptManager* g_pScriptManager = &g_scriptManagerLocal;

extern qelCvar g_dumpmapscripts;

namespace {

constexpr const char* MAIN_DECLARATION = "void main(void)";

// The script engine's memory is charged to the heap tag "script". The
// library may ask for nothing or free nothing; the heap takes neither.
void* ScriptAlloc(size_t size) { return QEL_MALLOC(size ? size : 1, g_tagScript); }

void ScriptFree(void* memory) {
    if (memory) QEL_FREE(memory);
}

// Read-only storage of the script constants.
const float s_gameFrameTime = 0.25f;
const float s_gameDeltaTime = 1.0f / 60.0f;
const float s_gameFrameUnit = 4.0f;
const float s_gameSeconds = 1.0f / 15.0f;
const float s_gameScale = 10.24f;

// The budget is checked on every line a script runs, so that a few slow
// engine calls cannot carry a script far past it: the coarse monotonic clock
// is read from memory the kernel shares, a fraction of the cost of the fine
// one, and its few milliseconds of resolution are small beside any budget.
int64 NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

qelScriptManagerLocal::qelScriptManagerLocal() : m_includedFiles(64) {
    m_pendingCalls.next = &m_pendingCalls;
    m_pendingCalls.prev = &m_pendingCalls;
    m_pendingCalls.self = nullptr;
}

qelScriptManagerLocal::~qelScriptManagerLocal() = default;

// ---------------------------------------------------------------------------
// Start-up and shutdown

void qelScriptManagerLocal::Init() {
    asSetGlobalMemoryFunctions(ScriptAlloc, ScriptFree);
    m_pEngine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (!m_pEngine) g_pSystem->Error("qelScriptManager::Init: Unable to register script engine\n");
    // Warnings are treated as errors.
    m_pEngine->SetEngineProperty(asEP_COMPILER_WARNINGS, 2);
    m_pEngine->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, MAX_CALL_STACK);
    m_pEngine->SetEngineProperty(asEP_MAX_STACK_SIZE, MAX_STACK_BYTES);
    m_pEngine->SetEngineProperty(asEP_MAX_NESTED_CALLS, MAX_NESTED_CALLS);
    m_pEngine->SetMessageCallback(asFUNCTION(MessageCallback), this, asCALL_CDECL);

    m_pCtx = m_pEngine->CreateContext();
    qelAssert(m_pCtx);
    m_pCtx->SetExceptionCallback(asFUNCTION(ExceptionCallback), this, asCALL_CDECL);
    m_pCtx->SetLineCallback(asFUNCTION(LineCallback), this, asCALL_CDECL);

    RegisterConstants();
    m_pEngine->RegisterGlobalFunction("void delay(const float)", asFUNCTION(Script_Delay), asCALL_CDECL);
    RegisterScriptArray(m_pEngine, true);
    RegisterGroups();
    m_pEngine->RegisterInterface("ScriptObject");

    BuildCoreModule();
    qelAssert(m_pModule);
    if (Prepare(m_pModule->GetFunctionByDecl(MAIN_DECLARATION))) Execute();
    g_pSystem->Printf("Script System Initialized\n");
}

void qelScriptManagerLocal::RegisterConstants() {
    m_pEngine->RegisterGlobalProperty("const float GAME_FRAME_TIME", const_cast<float*>(&s_gameFrameTime));
    m_pEngine->RegisterGlobalProperty("const float GAME_DELTA_TIME", const_cast<float*>(&s_gameDeltaTime));
    m_pEngine->RegisterGlobalProperty("const float GAME_FRAME_UNIT", const_cast<float*>(&s_gameFrameUnit));
    m_pEngine->RegisterGlobalProperty("const float GAME_SECONDS", const_cast<float*>(&s_gameSeconds));
    m_pEngine->RegisterGlobalProperty("const float GAME_SCALE", const_cast<float*>(&s_gameScale));
}

namespace {

// The script API, group by group, in the order later groups depend on:
// "ref" is the first type of all.
const scriptGroup_t s_scriptGroups[] = {
    {"ref", Script_RegisterHandleType},
    {"strings", Script_RegisterStringType},
    {"system", Script_RegisterSystemType},
    {"math", Script_RegisterMathTypes},
    {"dictionaries", Script_RegisterDictTypes},
    {"definition manager", Script_RegisterDefManagerType},
    {"index definition manager", Script_RegisterIndexDefManagerType},
    {"selection lists", Script_RegisterSelectionLists},
    {"actors", Script_RegisterActorTypes},
    {"hud", Script_RegisterHudType},
    {"cinema player", Script_RegisterCinemaPlayerType},
    {"game", Script_RegisterGameTypes},
    {"services", Script_RegisterServiceTypes},
    {"players", Script_RegisterPlayerTypes},
    {"warps", Script_RegisterWarpFunction},
    {"network", Script_RegisterNetworkType},
};

}  // namespace

const scriptGroup_t* Script_RegistrationGroups(int32& groupCount) {
    groupCount = static_cast<int32>(sizeof(s_scriptGroups) / sizeof(s_scriptGroups[0]));
    return s_scriptGroups;
}

// A group that does not go in whole is a fault of the program: the script
// engine has said why through the message callback.
void qelScriptManagerLocal::RegisterGroups() {
    for (const scriptGroup_t& group : s_scriptGroups) {
        const int32 result = group.Register(m_pEngine);
        if (result < 0) g_pSystem->Error("qelScriptManager::Init: registering the %s failed (%i)", group.name, result);
    }
}

void qelScriptManagerLocal::Shutdown() {
    g_pSystem->Printf("Shutting down scripting system\n");
    // Pending calls hold contexts of the engine and records of its heap tag.
    ClearDelayedCalls();
    if (m_pCtx) m_pCtx->Release();
    m_pCtx = nullptr;
    if (m_pEngine) m_pEngine->ShutDownAndRelease();
    m_pEngine = nullptr;
    Script_ClearStringConstants();
    m_pModule = nullptr;
    m_pLevelModule = nullptr;
    QEL_PURGE(g_tagScript);
}

bool qelScriptManagerLocal::WarnWhenNotRunning(const char* operation) const {
    if (m_pCtx && m_pEngine) return false;
    g_pSystem->Warning("qelScriptManagerLocal::%s: the script system is not running\n", operation);
    return true;
}

// ---------------------------------------------------------------------------
// The core module

void qelScriptManagerLocal::BuildCoreModule() {
    for (;;) {
        m_bBuildingCore = true;
        m_scriptText.Clear();
        m_pModule = m_pEngine->GetModule(CORE_MODULE, asGM_CREATE_IF_NOT_EXISTS);
        ProcessScript(MAIN_SCRIPT, m_pModule);
        m_bBuildFailed = false;
        m_includedFiles.Clear();
        m_errorText.Clear();
        DumpScriptText();
        const int32 built = BuildModule(m_pModule);
        // Without the prompt, a game without its core scripts would fail
        // later for a reason that names none of them.
        if (built < 0 && !m_bBuildFailed) {
            g_pSystem->Error("qelScriptManager::Init: %s does not compile:\n%s", MAIN_SCRIPT, m_errorText.c_str());
        }
        if (!m_bBuildFailed || !AskToRecompile()) break;
        m_pModule->Discard();
        m_pModule = nullptr;
    }
    m_scriptText.Clear();
    m_bBuildingCore = false;
}

// Shows the compiler's messages; true for "Yes". Any other answer ends the
// program.
bool qelScriptManagerLocal::AskToRecompile() {
    g_pSystem->SetClipboardText(m_scriptText.c_str());
    m_errorText += "\n\nRecompile?";
    if (const char* exception = m_pCtx->GetExceptionString()) m_errorText += exception;
    if (g_pSystem->Info("%s", m_errorText.c_str()) == 0) return true;
    m_bBuildFailed = false;
    // The program ends without its core scripts: a start that failed.
    g_pSystem->SetExitCode(1);
    g_pSystem->Shutdown();
    return false;
}

void qelScriptManagerLocal::DumpScriptText() const {
    if (!g_dumpmapscripts.GetBool() || m_scriptText.IsEmpty()) return;
    const qelStr path = qelStr::MakeBasePath("scriptout.txt");
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return;
    std::fprintf(file, "%s", m_scriptText.c_str());
    std::fclose(file);
}

// ---------------------------------------------------------------------------
// Compiler messages and exceptions

void qelScriptManagerLocal::MessageCallback(const asSMessageInfo* message, void* param) {
    auto* manager = static_cast<qelScriptManagerLocal*>(param);
    int32 row = message->row;
    const char* section = SourcePlace(manager->m_pBuildingModule, message->section, message->row, row);
    const char* line = qelStr::Format("%s (%d, %d) : %s\n", section, row, message->col, message->message);
    switch (message->type) {
        case asMSGTYPE_ERROR:
            // The core build's errors go to the recompile prompt, or (without
            // developer) to the fatal error that ends the start-up.
            if (manager->m_bBuildingCore) manager->m_errorText += line;
            if (manager->m_bBuildingCore && developer.GetInt() > 0) {
                manager->m_bBuildFailed = true;
            } else {
                g_pSystem->Printf("%s", line);
            }
            break;
        case asMSGTYPE_WARNING:
            manager->m_errorText += line;
            break;
        default:
            g_pSystem->Printf("%s", line);
            break;
    }
}

const char* qelScriptManagerLocal::ExceptionText(asIScriptContext* context) const {
    if (context == m_pStoppedContext && context->GetState() != asEXECUTION_EXCEPTION) return m_stopReason.c_str();
    const char* text = context->GetExceptionString();
    return text ? text : "";
}

// Only a context in the exception state has an exception's place: asked
// for one, a context that was stopped answers whatever its fields held, and
// a section index from that garbage ends the program inside the library.
qelStr qelScriptManagerLocal::ExceptionReport(asIScriptContext* context) const {
    const asIScriptFunction* function = nullptr;
    int line = 0;
    int column = 0;
    const char* section = nullptr;
    if (context->GetState() == asEXECUTION_EXCEPTION) {
        function = context->GetExceptionFunction();
        line = context->GetExceptionLineNumber(&column, &section);
    } else if (context == m_pStoppedContext) {
        function = m_pStoppedFunction;
        line = m_stoppedLine;
        column = m_stoppedColumn;
        section = m_pStoppedSection;
    }
    if (function) section = SourcePlace(function->GetModule(), section, line, line);
    qelStr report("Script exception has occured:");
    report += "\nException: ";
    report += ExceptionText(context);
    report += "\nFunction: ";
    report += function ? function->GetName() : "";
    report += qelStr::Format("\nLine: %i\nColumn: %i\nSection: ", line, column);
    report += section ? section : "";
    return report;
}

// An exception on the shared context ends the program with its report,
// except in a call whose caller takes the exception as its answer.
void qelScriptManagerLocal::ExceptionCallback(asIScriptContext* context, void* param) {
    const auto* manager = static_cast<const qelScriptManagerLocal*>(param);
    if (manager->m_answerExceptions && context == manager->m_pCtx) return;
    g_pSystem->Error("%s", manager->ExceptionReport(context).c_str());
}

// ---------------------------------------------------------------------------
// Execution with the caps

int32 qelScriptManagerLocal::ExecuteContext(asIScriptContext* context) {
    if (m_executionDepth++ == 0) {
        m_executionStartMs = NowMs();
        m_pStoppedContext = nullptr;
    }
    int32 result = context->Execute();
    m_executionDepth--;
    // A write made by the script's last statement, with no statement after it.
    if ((result == asEXECUTION_FINISHED || result == asEXECUTION_SUSPENDED) && StopOnRefusedWrite(context)) {
        result = asEXECUTION_ABORTED;
    }
    return result;
}

void qelScriptManagerLocal::Stop(asIScriptContext* context, const char* reason) {
    m_pStoppedContext = context;
    m_stopReason = reason;
    m_pStoppedFunction = context->GetFunction();
    m_stoppedLine = context->GetLineNumber(0, &m_stoppedColumn, &m_pStoppedSection);
}

bool qelScriptManagerLocal::StopOnRefusedWrite(asIScriptContext* context) {
    const char* refused = scriptFinite::RefusedWrite(true);
    if (!refused) return false;
    Stop(context, refused);
    return true;
}

// Before every statement: the writes of the one before are looked at, and a
// call that has run past the budget is stopped. Only calls started through
// the manager are timed.
void qelScriptManagerLocal::LineCallback(asIScriptContext* context, void* param) {
    auto* manager = static_cast<qelScriptManagerLocal*>(param);
    if (manager->StopOnRefusedWrite(context)) {
        context->Abort();
        return;
    }
    if (manager->m_executionDepth == 0) return;
    if (NowMs() - manager->m_executionStartMs <= manager->m_timeBudgetMs) return;
    manager->Stop(context, qelStr::Format("Script ran past its time budget of %i ms", manager->m_timeBudgetMs));
    context->Abort();
}

// A call on the shared context that was stopped ends the program as an
// exception there does.
void qelScriptManagerLocal::FailWhenStopped(int32 result) const {
    if (result == asEXECUTION_ABORTED && m_pCtx == m_pStoppedContext) {
        g_pSystem->Error("%s", ExceptionReport(m_pCtx).c_str());
    }
}

// ---------------------------------------------------------------------------
// Nested calls on the shared context

void qelScriptManagerLocal::PushState() {
    if (!m_pCtx) return;
    m_savedState = m_pCtx->GetState();
    if (m_savedState == asEXECUTION_ACTIVE) m_pCtx->PushState();
}

void qelScriptManagerLocal::PopState() {
    // The saved state may be a nested call's: pop only what was pushed.
    if (m_pCtx && m_savedState == asEXECUTION_ACTIVE && m_pCtx->IsNested()) m_pCtx->PopState();
}

bool qelScriptManagerLocal::Prepare(asIScriptFunction* function) {
    if (!function || !m_pCtx) return false;
    if (m_pCtx->GetState() == asEXECUTION_SUSPENDED) return false;
    m_savedState = m_pCtx->GetState();
    if (m_savedState == asEXECUTION_ACTIVE && m_pCtx->PushState() < 0) {
        m_savedState = asEXECUTION_UNINITIALIZED;
        return false;
    }
    if (m_pCtx->Prepare(function) >= 0) return true;
    PopState();
    return false;
}

bool qelScriptManagerLocal::PrepareDeclaration(const char* declaration) {
    return Prepare(m_pModule ? m_pModule->GetFunctionByDecl(declaration) : nullptr);
}

bool qelScriptManagerLocal::Execute() {
    if (!m_pCtx) return false;
    const int32 result = ExecuteContext(m_pCtx);
    if (result == asEXECUTION_EXCEPTION) {
        PopState();
        g_pSystem->Error("%s", ExceptionReport(m_pCtx).c_str());
    }
    FailWhenStopped(result);
    PopState();
    return true;
}

int32 qelScriptManagerLocal::ExecuteShared() {
    const int32 result = ExecuteContext(m_pCtx);
    FailWhenStopped(result);
    return result;
}

int32 qelScriptManagerLocal::CallDeclaration(const char* declaration) {
    if (WarnWhenNotRunning("CallDeclaration")) return 0;
    asIScriptFunction* function = m_pModule ? m_pModule->GetFunctionByDecl(declaration) : nullptr;
    if (!function) return 0;
    const bool nested = m_pCtx->GetState() == asEXECUTION_ACTIVE;
    if (nested && m_pCtx->PushState() < 0) return 0;
    int32 result = 0;
    if (m_pCtx->Prepare(function) >= 0) {
        result = ExecuteContext(m_pCtx);
        if (result == asEXECUTION_EXCEPTION) g_pSystem->Error("%s", ExceptionReport(m_pCtx).c_str());
        FailWhenStopped(result);
    }
    if (nested) m_pCtx->PopState();
    return result;
}

qelScriptManager::plainCall_t qelScriptManagerLocal::CallPlainDeclaration(const char* declaration,
                                                                           qelStr& failure) {
    if (WarnWhenNotRunning("CallPlainDeclaration")) {
        failure = "the script system is not running";
        return CALL_REFUSED;
    }
    asIScriptFunction* function = m_pModule ? m_pModule->GetFunctionByDecl(declaration) : nullptr;
    if (!function) {
        failure = "no such function";
        return CALL_REFUSED;
    }
    if (function->GetParamCount() != 0 || function->GetReturnTypeId() != asTYPEID_VOID) {
        failure = "not a function that returns nothing and takes no parameters";
        return CALL_REFUSED;
    }
    const bool nested = m_pCtx->GetState() == asEXECUTION_ACTIVE;
    if (nested && m_pCtx->PushState() < 0) {
        failure = "the script context is busy";
        return CALL_REFUSED;
    }
    plainCall_t answer = CALL_FAILED;
    failure = "the function could not be prepared";
    if (m_pCtx->Prepare(function) >= 0) {
        const bool answering = std::exchange(m_answerExceptions, true);
        const int32 result = ExecuteContext(m_pCtx);
        m_answerExceptions = answering;
        if (result == asEXECUTION_FINISHED) {
            answer = CALL_DONE;
            failure.Clear();
        } else {
            failure = ExceptionReport(m_pCtx);
        }
    }
    if (nested) m_pCtx->PopState();
    return answer;
}

int32 qelScriptManagerLocal::RegisterHelper(const char* typeName, const char* declaration,
                                            const asSFuncPtr& function) {
    if (!m_pEngine) return asERROR;
    return m_pEngine->RegisterObjectMethod(typeName, declaration, function, asCALL_THISCALL);
}

// ---------------------------------------------------------------------------
// A file of its own

void qelScriptManagerLocal::CallInSection(const char* fileName, const char* declarationText) {
    if (WarnWhenNotRunning("CallInSection")) return;
    // The caller's text may sit in a rotating format buffer that the
    // compiler's messages reuse.
    const qelStr declaration(declarationText);
    void* text = nullptr;
    const int32 size = g_pPakFile->OpenFileFromDisk(fileName, &text);
    if (size < 0 || !text) {
        g_pSystem->Warning("No file named %s\n", fileName);
        return;
    }
    qelStr moduleName(fileName);
    moduleName.StripExtension();
    moduleName.StripPath();
    // Rebuilding or discarding the core or level module here would leave the
    // manager's pointer to it dangling.
    if (moduleName == CORE_MODULE || moduleName == LEVEL_MODULE) moduleName += " (file)";
    asIScriptModule* module = m_pEngine->GetModule(moduleName.c_str(), asGM_CREATE_IF_NOT_EXISTS);
    module->AddScriptSection(fileName, static_cast<const char*>(text), static_cast<size_t>(size), 0);
    const int32 built = BuildModule(module);
    QEL_FREE(text);
    // The compiler's messages were printed; a missing function would be the
    // wrong reason.
    if (built < 0) {
        g_pSystem->Warning("%s does not compile\n", fileName);
        module->Discard();
        return;
    }

    asIScriptFunction* function = module->GetFunctionByDecl(declaration.c_str());
    if (!function) {
        g_pSystem->Warning("No function declared as %s\n", declaration.c_str());
        return;
    }
    m_pCtx->Prepare(function);
    const int32 result = ExecuteContext(m_pCtx);
    FailWhenStopped(result);
    if (result == asEXECUTION_FINISHED) {
        module->Discard();
        return;
    }
    g_pSystem->Warning("Execution of %s did not finish\n", declaration.c_str());
}

// ---------------------------------------------------------------------------
// Statistics

void qelScriptManagerLocal::PrintObjectStats() {
    if (!m_bShowStats || !m_pEngine) return;
    asUINT currentSize = 0, totalDestroyed = 0, totalDetected = 0, newObjects = 0, totalNewDestroyed = 0;
    m_pEngine->GetGCStatistics(&currentSize, &totalDestroyed, &totalDetected, &newObjects, &totalNewDestroyed);
    Draw_DebugText("CurrentSize:", ": %i", static_cast<int32>(currentSize));
    Draw_DebugText("Total Destroyed:", ": %i", static_cast<int32>(totalDestroyed));
    Draw_DebugText("Total Detected:", ": %i", static_cast<int32>(totalDetected));
    Draw_DebugText("New Objects:", ": %i", static_cast<int32>(newObjects));
    Draw_DebugText("Total New Destroyed:", ": %i", static_cast<int32>(totalNewDestroyed));
    g_statsLineY += STATS_LINE_STEP;
}
