#pragma once
// The script manager: the one owner of the script engine. It builds the core
// module from "scripts/main.txt", runs its main, and serves every script call
// of the game on one shared context, nesting when a script calls back into
// the engine. It also keeps the level-script module with its map scripts and
// the delayed calls that a per-tick service counts down.

#include <angelscript.h>

#include "core/types.h"
#include "framework/kstring.h"

class qelActor;

class qelScriptManager {
public:
    virtual ~qelScriptManager() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // Builds a file read from disk under the base path as a module of its
    // own and runs the function of that declaration.
    virtual void CallInSection(const char* fileName, const char* declaration) = 0;
    // Runs a function of the core module at once; 0 when there is none.
    virtual int32 CallDeclaration(const char* declaration) = 0;
    enum plainCall_t : int32 { CALL_DONE, CALL_REFUSED, CALL_FAILED };
    // Runs the core module's function of the declaration only when it
    // returns nothing and takes no parameters. An exception in it is
    // answered (CALL_FAILED with its text in failure), not fatal: the caller
    // decides what a failed call ends.
    virtual plainCall_t CallPlainDeclaration(const char* declaration, qelStr& failure) = 0;
    virtual void PrintObjectStats() = 0;
    // The nested-call discipline on the shared context: Prepare (or
    // PrepareDeclaration), set the arguments, Execute. A call made while a
    // script is running pushes the context's state and pops it afterwards.
    virtual void PushState() = 0;
    virtual void PopState() = 0;
    virtual bool Prepare(AngelScript::asIScriptFunction* function) = 0;
    virtual bool PrepareDeclaration(const char* declaration) = 0;
    virtual bool Execute() = 0;
    // An object method with the this-call convention; the engine's result.
    virtual int32 RegisterHelper(const char* typeName, const char* declaration,
                                 const AngelScript::asSFuncPtr& function) = 0;
    // Level scripts: a module of numbered map scripts run on contexts of
    // their own, able to wait with "delay".
    virtual bool CompileLevelScript(const char* fileName) = 0;
    virtual void InvokeMapScript(int32 number, qelActor* instigator) = 0;
    virtual void InvokeMapScript2(int32 number, qelActor* instigator, float delay) = 0;
    virtual void QueueDelayedMapScript(const char* functionName, qelActor* instigator, float delay) = 0;
    virtual void CancelMapScript(int32 number) = 0;
    // Once per game tick.
    virtual void RunDelayedCalls() = 0;
    virtual void ClearDelayedCalls() = 0;
};

extern qelScriptManager* g_pScriptManager;
