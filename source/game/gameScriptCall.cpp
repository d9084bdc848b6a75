/*
 * Runs a script function by its declaration and reduces the script manager's answer to three
 * codes.
 */
#include "game/gameScriptCall.h"

#include "script/scriptManager.h"

gameScriptCall_t GameScript_CallPlain(const char* declaration, qelStr& failure) {
    if (!g_pScriptManager) {
        failure = "the script system is not running";
        return GAMESCRIPT_REFUSED;
    }
    switch (g_pScriptManager->CallPlainDeclaration(declaration, failure)) {
        case qelScriptManager::CALL_DONE: return GAMESCRIPT_DONE;
        case qelScriptManager::CALL_REFUSED: return GAMESCRIPT_REFUSED;
        // Every result besides done and refused counts as failed.
        default: return GAMESCRIPT_FAILED;
    }
}
