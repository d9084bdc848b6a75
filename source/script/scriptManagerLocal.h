#pragma once
// The script manager's implementation over AngelScript. Scripts are package
// data, so nothing a script does may crash or hang the game: the call stack,
// nested calls and the time of one call from the engine are capped, and a
// script that runs into a cap ends with a script exception.

#include "core/memHeap.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "script/scriptManager.h"

struct delayedCall_t;

// A member of the manager's circular list of pending calls.
struct delayedCallLink_t {
    delayedCallLink_t* next;
    delayedCallLink_t* prev;
    delayedCall_t* self;  // the record that holds the link; null for the list head
};

// One pending map-script call: queued, waiting, or suspended in "delay".
struct delayedCall_t : public qelHeapObject {
    qelStr name;  // of the level-script function
    qelActor* instigator = nullptr;
    float delay = 0.0f;  // seconds left before the call runs or resumes
    bool finished = false;  // the next service pass removes it
    AngelScript::asIScriptContext* context = nullptr;  // from the engine's pool; its user data is this record
    delayedCallLink_t link = {nullptr, nullptr, nullptr};
};

// A file the preprocessor is in: by the name its line markers give (the
// name the include wrote) and by its package path.
struct scriptMarkedFile_t {
    qelStr written;
    qelStr path;
};

// The text on its way into one section of a module: named by the package
// path of the file it begins with and placed at its first line there. A
// file pasted inside an open bracket goes on in the same section; the line
// map keeps where its rows came from.
struct scriptSectionText_t {
    qelStr text;
    qelStr name;
    int32 firstRow = 1;
    int32 row = 1;  // of the section, that the next text goes on
    qelStr fileName;  // of the text going on now
    int32 line = 1;  // in that file, of the next text
    int32 depth = 0;  // of brackets open
    char quote = 0;  // that opened the string literal under way
    bool escaped = false;  // the token before was a backslash
    bool hasContent = false;
    bool atLineStart = true;  // nothing of the current line was read yet
    class qelScriptLineMap* lineMap = nullptr;  // of the module
    // The preprocessor's files open at this point, outermost first.
    qelArray<scriptMarkedFile_t> markedFiles;
};

class qelScriptManagerLocal final : public qelScriptManager {
public:
    static constexpr const char* CORE_MODULE = "core";
    static constexpr const char* LEVEL_MODULE = "levelScript";
    static constexpr const char* MAIN_SCRIPT = "scripts/main.txt";
    static constexpr const char* MAP_SCRIPT_NAME = "mapscript_%i_root";
    // One game tick of 1/60 second, subtracted in single precision.
    static constexpr float DELAYED_CALL_STEP = 0.016666668f;
    // Caps on what a script may do before it ends with a script exception.
    static constexpr int32 MAX_CALL_STACK = 1024;          // nested script functions on one context
    static constexpr int32 MAX_STACK_BYTES = 4 << 20;      // of the context's data stack
    static constexpr int32 MAX_NESTED_CALLS = 64;          // script -> engine -> script on one context
    static constexpr int32 DEFAULT_TIME_BUDGET_MS = 10000; // of one call from the engine into scripts

    qelScriptManagerLocal();
    ~qelScriptManagerLocal() override;
    qelScriptManagerLocal(const qelScriptManagerLocal&) = delete;
    qelScriptManagerLocal& operator=(const qelScriptManagerLocal&) = delete;

    void Init() override;
    void Shutdown() override;
    void CallInSection(const char* fileName, const char* declaration) override;
    int32 CallDeclaration(const char* declaration) override;
    plainCall_t CallPlainDeclaration(const char* declaration, qelStr& failure) override;
    void PrintObjectStats() override;
    void PushState() override;
    void PopState() override;
    bool Prepare(AngelScript::asIScriptFunction* function) override;
    bool PrepareDeclaration(const char* declaration) override;
    bool Execute() override;
    int32 RegisterHelper(const char* typeName, const char* declaration,
                         const AngelScript::asSFuncPtr& function) override;
    bool CompileLevelScript(const char* fileName) override;
    void InvokeMapScript(int32 number, qelActor* instigator) override;
    void InvokeMapScript2(int32 number, qelActor* instigator, float delay) override;
    void QueueDelayedMapScript(const char* functionName, qelActor* instigator, float delay) override;
    void CancelMapScript(int32 number) override;
    void RunDelayedCalls() override;
    void ClearDelayedCalls() override;

    // Preprocesses one file (and what it includes) into the module, adding
    // the text to the script text as it goes.
    void ProcessScript(const char* fileName, AngelScript::asIScriptModule* module);
    // Starts a build afresh: no script text, no included file, map script 0.
    void ResetPreprocessing();
    // Builds a module that was preprocessed: the compiler's messages name
    // the file and line of each row.
    int32 BuildModule(AngelScript::asIScriptModule* module);
    // The file and line a row of a module's section was written on.
    static const char* SourcePlace(const AngelScript::asIScriptModule* module, const char* section, int32 row,
                                   int32& line);

    // The statistics overlay ("statscripts").
    bool StatsEnabled() const { return m_bShowStats; }
    void ToggleStats() { m_bShowStats = !m_bShowStats; }

    // The text of the build in progress (kept for the dump and the clipboard).
    const qelStr& ScriptText() const { return m_scriptText; }

    AngelScript::asIScriptModule* LevelModule() const { return m_pLevelModule; }
    // The newest pending call first; null when there is none.
    delayedCall_t* FirstPendingCall() const { return m_pendingCalls.next->self; }
    static delayedCall_t* NextPendingCall(const delayedCall_t* call) { return call->link.next->self; }
    int32 PendingCallCount() const;
    // Runs the call queued last at once ("puke").
    void RunNewestCall() { RunCall(FirstPendingCall()); }

    // How long one call from the engine into scripts may run.
    void SetTimeBudget(int32 milliseconds) { m_timeBudgetMs = milliseconds; }

    // "void delay(const float)" of the scripts.
    static void Script_Delay(float seconds);

    // Executes the shared context, prepared by the caller, under the caps
    // (an overrun is fatal); the engine's result.
    int32 ExecuteShared();
    // Execution with the caps: every call from the engine into scripts goes
    // through here, so the time budget counts from the outermost one. A
    // context stopped for its time answers asEXECUTION_ABORTED; what that
    // means for the program is the caller's to decide.
    int32 ExecuteContext(AngelScript::asIScriptContext* context);

    // Read directly by the parts that run their own calls on the shared
    // context (script components, the mode state, player weapons).
    AngelScript::asIScriptEngine* m_pEngine = nullptr;
    AngelScript::asIScriptContext* m_pCtx = nullptr;
    AngelScript::asIScriptModule* m_pModule = nullptr;

private:
    // Init's steps.
    void RegisterConstants();
    void RegisterGroups();
    void BuildCoreModule();
    bool AskToRecompile();
    void DumpScriptText() const;

    // Preprocessing.
    void ProcessPoundDirective(class qelLexer* lexer, scriptSectionText_t& section,
                               AngelScript::asIScriptModule* module);
    void ProcessDollarDirective(class qelLexer* lexer, scriptSectionText_t& section);
    void FollowLineMarker(class qelLexer* lexer, scriptSectionText_t& section, AngelScript::asIScriptModule* module);
    void AppendText(scriptSectionText_t& section, const char* text);
    static void CountBrackets(scriptSectionText_t& section, int32 tokenType, const char* token);
    static void AddSection(const scriptSectionText_t& section, AngelScript::asIScriptModule* module);
    static void StartSection(scriptSectionText_t& section, const char* fileName, int32 line);
    static class qelScriptLineMap* LineMapOf(AngelScript::asIScriptModule* module);
    static void FreeLineMap(AngelScript::asIScriptModule* module);
    static qelStr IncludedName(const qelStr& includer, const char* written);
    static qelStr MarkedFile(scriptSectionText_t& section, int32 line, const qelStr& written);

    static void LineCallback(AngelScript::asIScriptContext* context, void* manager);
    // A report of the exception (or the exceeded budget) of a context.
    qelStr ExceptionReport(AngelScript::asIScriptContext* context) const;
    // The exception's (or the exceeded budget's) description.
    const char* ExceptionText(AngelScript::asIScriptContext* context) const;
    void FailWhenStopped(int32 result) const;
    // Stops the context with the reason, to be reported as its exception.
    void Stop(AngelScript::asIScriptContext* context, const char* reason);
    // A write a script made since its last statement that was refused: the
    // context is stopped; true then.
    bool StopOnRefusedWrite(AngelScript::asIScriptContext* context);
    bool WarnWhenNotRunning(const char* operation) const;

    // Delayed calls.
    void RunCall(delayedCall_t* call);
    void ExecuteCall(delayedCall_t* call);
    void RemoveCall(delayedCall_t* call);
    void LinkAtFront(delayedCall_t* call);

    static void MessageCallback(const AngelScript::asSMessageInfo* message, void* manager);
    static void ExceptionCallback(AngelScript::asIScriptContext* context, void* manager);

    bool m_bShowStats = false;
    delayedCallLink_t m_pendingCalls;
    qelArray<qelStr> m_includedFiles;
    qelStr m_scriptText;
    AngelScript::asIScriptModule* m_pLevelModule = nullptr;
    int32 m_mapScriptNumber = 0;
    int32 m_savedState = 0;
    bool m_bBuildFailed = false;
    bool m_bBuildingCore = false;
    // Whose compiler messages arrive now.
    AngelScript::asIScriptModule* m_pBuildingModule = nullptr;
    qelStr m_errorText;

    // The files being processed, outermost first (an include of one of them
    // is a cycle).
    qelArray<qelStr> m_includeChain;
    // The outermost call into scripts: how deep calls nest, when it began,
    // and whether a context was stopped (it ran past the budget, or wrote a
    // number that is not finite) and why.
    int32 m_executionDepth = 0;
    // A call under way takes a script exception as its answer.
    bool m_answerExceptions = false;
    int64 m_executionStartMs = 0;
    int32 m_timeBudgetMs = DEFAULT_TIME_BUDGET_MS;
    AngelScript::asIScriptContext* m_pStoppedContext = nullptr;
    qelStr m_stopReason;
    // Where that context was stopped.
    const AngelScript::asIScriptFunction* m_pStoppedFunction = nullptr;
    int32 m_stoppedLine = 0;
    int32 m_stoppedColumn = 0;
    const char* m_pStoppedSection = nullptr;
};

extern qelScriptManagerLocal g_scriptManagerLocal;
