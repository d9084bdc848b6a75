/*
 * RunAction copies its arguments into a record at the end of one list, which Recorded creates on
 * first use and hands out by reference.
 */
#include "game/event.h"

#include "game/gameLoop.h"

void qelActionEvent::RunAction(qelGameObject* instigator, qelGameObject* target, int32 type, const float* args,
                               const qelVec3& position) {
    if (qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR) return;
    actionEventRecord_t* record = Recorded().PushNew();
    record->instigator = instigator;
    record->target = target;
    record->type = type;
    // Null args are stored as eight zeros.
    for (int32 i = 0; i < 8; i++) record->args[i] = args ? args[i] : 0.0f;
    record->position = position;
}

qelArray<actionEventRecord_t>& qelActionEvent::Recorded() {
    static qelArray<actionEventRecord_t> records;
    return records;
}
