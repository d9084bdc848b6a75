#include "game/gameLoop.h"

namespace {

// Filled by static initialisers, so a function-local head: its order
// against the records' own initialisation does not matter.
qelGameLoopRecord*& Head() {
    static qelGameLoopRecord* s_head = nullptr;
    return s_head;
}

}  // namespace

qelGameLoopRecord::qelGameLoopRecord(uint8 id, create_t create) : m_id(id), m_create(create), m_pNext(Head()) {
    Head() = this;
}

qelGameLoop* qelGameLoopRecord::Create(uint8 id) {
    for (const qelGameLoopRecord* record = Head(); record; record = record->m_pNext) {
        if (record->m_id == id && record->m_create) return record->m_create();
    }
    return nullptr;
}
