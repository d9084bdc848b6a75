// Level scripts: the module "levelScript" of numbered map scripts, each run
// on a context of its own from the engine's pool so that it can wait with
// "delay", and the list of pending calls that the per-tick service counts
// down.

#include <cmath>

#include "core/pakFile.h"
#include "core/parser.h"
#include "script/scriptManagerLocal.h"
#include "system/system.h"

using namespace AngelScript;

namespace {

// A delay that never counts down to 0 would hold its context for ever.
float UsableDelay(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }

}  // namespace

// Gives false for a null or empty name, a file the package lacks, or a manager that is not
// running. True says that the build was carried out; its result is not passed on here.
bool qelScriptManagerLocal::CompileLevelScript(const char* fileName) {
    if (!fileName || !*fileName || !g_pPakFile->FileExists(fileName)) return false;
    if (WarnWhenNotRunning("CompileLevelScript")) return false;
    // Comes before ProcessScript, which appends to the script text: text and included files left
    // from an earlier build would otherwise mix into this one.
    ResetPreprocessing();
    m_pLevelModule = m_pEngine->GetModule(LEVEL_MODULE, asGM_ALWAYS_CREATE);
    ProcessScript(fileName, m_pLevelModule);
    DumpScriptText();
    BuildModule(m_pLevelModule);
    return true;
}

// ---------------------------------------------------------------------------
// Queueing and running calls

void qelScriptManagerLocal::QueueDelayedMapScript(const char* functionName, qelActor* instigator, float delay) {
    if (!m_pLevelModule) return;
    // The record belongs to the pending list from here on; RunDelayedCalls or ClearDelayedCalls
    // deletes it.
    delayedCall_t* call = new (g_tagScript) delayedCall_t;
    call->name = functionName;
    call->instigator = instigator;
    call->delay = UsableDelay(delay);
    call->link.self = call;
    call->context = m_pEngine->RequestContext();
    if (call->context) {
        // Script_Delay gets from the running context back to its record through this pointer.
        call->context->SetUserData(call, 0);
        call->context->SetLineCallback(asFUNCTION(LineCallback), this, asCALL_CDECL);
    }
    // Front placement matters: InvokeMapScript and InvokeMapScript2 take FirstPendingCall right
    // afterwards and expect this record.
    LinkAtFront(call);
}

// Number 7 queues "mapscript_7_root" and runs it before returning, up to its end or its first
// "delay".
void qelScriptManagerLocal::InvokeMapScript(int32 number, qelActor* instigator) {
    if (!m_pLevelModule) return;
    QueueDelayedMapScript(qelStr::Format(MAP_SCRIPT_NAME, number), instigator, 0.0f);
    RunCall(FirstPendingCall());
}

void qelScriptManagerLocal::InvokeMapScript2(int32 number, qelActor* instigator, float delay) {
    if (!m_pLevelModule) return;
    QueueDelayedMapScript(qelStr::Format(MAP_SCRIPT_NAME, number), instigator, delay);
    // Map script 0 runs now whatever delay was given. Another number waits for RunDelayedCalls,
    // where a delay of 0 falls below zero at the first countdown.
    if (number == 0) RunCall(FirstPendingCall());
}

void qelScriptManagerLocal::RunCall(delayedCall_t* call) {
    if (!call) {
        g_pSystem->Warning("Tried to invoke null map script\n");
        return;
    }
    asIScriptContext* context = call->context;
    if (!context || !m_pLevelModule) {
        call->finished = true;
        return;
    }
    // A map script waiting in "delay" goes on where it stopped.
    if (context->GetState() == asEXECUTION_SUSPENDED) {
        ExecuteCall(call);
        return;
    }
    // The record's own context may be in the middle of a script that led here. Its state is saved
    // so that Prepare can succeed, and restored at the end.
    const bool pushed = context->GetState() == asEXECUTION_ACTIVE && context->PushState() >= 0;
    const qelStr declaration = qelStr("void ") + call->name + "(qActor@)";
    // The lookup goes by the whole declaration, such as "void mapscript_7_root(qActor@)". A
    // function with other parameters is not found, and the call ends without a warning.
    asIScriptFunction* function = m_pLevelModule->GetFunctionByDecl(declaration.c_str());
    if (function && context->Prepare(function) >= 0) {
        context->SetArgObject(0, call->instigator);
        ExecuteCall(call);
    } else {
        call->finished = true;
    }
    if (pushed) context->PopState();
}

// Map-script contexts have no exception callback: a failed call is a
// warning with the exception report and ends only that call.
void qelScriptManagerLocal::ExecuteCall(delayedCall_t* call) {
    const int32 result = ExecuteContext(call->context);
    // The record stays unfinished, so the countdown goes on and RunCall later resumes the same
    // context.
    if (result == asEXECUTION_SUSPENDED) return;
    if (result == asEXECUTION_EXCEPTION || result == asEXECUTION_ABORTED) {
        g_pSystem->Warning("%s\n", ExceptionReport(call->context).c_str());
    }
    // The record is marked, not deleted, because RunCall may still pop the state of its context.
    call->finished = true;
}

void qelScriptManagerLocal::Script_Delay(float seconds) {
    asIScriptContext* context = asGetActiveContext();
    if (!context || context == g_scriptManagerLocal.m_pCtx) return;
    auto* call = static_cast<delayedCall_t*>(context->GetUserData(0));
    if (!call) return;
    // Suspend is a request: the script stops once this function has returned, and ExecuteContext
    // then answers asEXECUTION_SUSPENDED. A delay of 0.5 takes about 30 service passes.
    context->Suspend();
    call->delay = UsableDelay(seconds);
}

// ---------------------------------------------------------------------------
// The pending list

void qelScriptManagerLocal::LinkAtFront(delayedCall_t* call) {
    call->link.prev = &m_pendingCalls;
    call->link.next = m_pendingCalls.next;
    m_pendingCalls.next->prev = &call->link;
    m_pendingCalls.next = &call->link;
}

void qelScriptManagerLocal::RemoveCall(delayedCall_t* call) {
    if (asIScriptContext* context = call->context) {
        if (context->GetState() == asEXECUTION_SUSPENDED) context->Abort();
        // The pool may hand the context out again, and a leftover pointer would lead Script_Delay
        // to a deleted record.
        context->SetUserData(nullptr, 0);
        m_pEngine->ReturnContext(context);
        call->context = nullptr;
    }
    call->link.prev->next = call->link.next;
    call->link.next->prev = call->link.prev;
    call->link.next = call->link.prev = &call->link;
}

int32 qelScriptManagerLocal::PendingCallCount() const {
    int32 count = 0;
    for (const delayedCallLink_t* link = m_pendingCalls.next; link != &m_pendingCalls; link = link->next) count++;
    return count;
}

// Records queued while the walk runs go to the front, behind it.
void qelScriptManagerLocal::RunDelayedCalls() {
    if (!m_pLevelModule) return;
    delayedCallLink_t* link = m_pendingCalls.next;
    while (link != &m_pendingCalls) {
        delayedCall_t* call = link->self;
        // Step on first, since the record may be deleted below.
        link = link->next;
        if (call->finished) {
            RemoveCall(call);
            delete call;
            continue;
        }
        call->delay -= DELAYED_CALL_STEP;
        if (call->delay <= 0.0f) RunCall(call);
    }
}

void qelScriptManagerLocal::CancelMapScript(int32 number) {
    // The closing underscore keeps number 1 from matching "mapscript_12_root".
    const qelStr prefix(qelStr::Format("mapscript_%i_", number));
    for (delayedCallLink_t* link = m_pendingCalls.next; link != &m_pendingCalls; link = link->next) {
        if (link->self->name.Contains(prefix)) link->self->finished = true;
    }
}

void qelScriptManagerLocal::ClearDelayedCalls() {
    // Contexts go back before the module is discarded, because a suspended one still stands in its
    // code.
    while (m_pendingCalls.next != &m_pendingCalls) {
        delayedCall_t* call = m_pendingCalls.next->self;
        RemoveCall(call);
        delete call;
    }
    if (!m_pLevelModule) return;
    m_pLevelModule->Discard();
    m_pLevelModule = nullptr;
}
