#include "game/particles/effectSaves.h"

#include "core/blockArchive.h"

namespace {

qelEffectSaves s_effectSaves;

}  // namespace

qelEffectSaves* g_pEffectSaves = &s_effectSaves;

void qelEffectSaves::SerializeTrails(qelBlockArchive& archive) {
    m_calls[CALL_SERIALIZE_TRAILS]++;
    archive.AddArchive(qelBlockArchive(qelBlockArchive::NEW));
}

bool qelEffectSaves::DeserializeTrails(qelBlockArchive& archive) {
    m_calls[CALL_DESERIALIZE_TRAILS]++;
    qelBlockArchive trails;
    return archive.ReadNextArchive(trails);
}
