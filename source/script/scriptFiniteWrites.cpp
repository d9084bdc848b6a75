/*
 * Keeps NaN and infinity written by scripts out of engine objects. Note saves a field's value in a
 * fixed list before the script gets the reference, and RefusedWrite later walks that list,
 * restores the fields that went bad and gives the exception text. AdmitCall does this between
 * rows, while RefuseCalledRow serves values passed as arguments. The list is shared by all rows.
 */
#include "script/scriptFiniteWrites.h"

#include <cmath>
#include <cstring>

#include "framework/kstring.h"
#include "game/liveObjects.h"
#include "script/scriptRegistration.h"

namespace {

// One statement's writes: a script statement holds few setter calls, and
// the notes are looked at and dropped at every statement.
constexpr int32 MAX_NOTES = 64;

enum noteKind_t : int32 { NOTE_FLOAT, NOTE_VEC3, NOTE_ANGLE };

struct note_t {
    // The field lies inside the owner, so the owner must be known to be live before the field is
    // read or written.
    const qelObject* owner;
    float* field;
    noteKind_t kind;
    // Room for a vector; a float or an angle uses just the first element.
    float saved[3];
    const char* row;
};

note_t s_notes[MAX_NOTES];
int32 s_noteCount = 0;

int32 Components(noteKind_t kind) { return kind == NOTE_VEC3 ? 3 : 1; }

// Without an active context or a system function being called, the general word "setter" stands in
// for the name.
const char* CalledRowName() {
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    const AngelScript::asIScriptFunction* function = context ? context->GetSystemFunction() : nullptr;
    return function ? function->GetName() : "setter";
}

const char* RefusalText(const char* row) {
    return qelStr::Format("%s: the value is not a finite number; it was not set", row);
}

void Add(const qelObject* owner, float* field, noteKind_t kind) {
    // A full list is looked at and emptied first.
    if (s_noteCount == MAX_NOTES) {
        // Forgetting empties the list even when nothing is refused, so the 65th note goes into
        // slot 0. Raising the exception does not leave this function, and the new field is still
        // noted.
        if (const char* refused = scriptFinite::RefusedWrite(true)) Script_RaiseException(refused);
    }
    note_t& note = s_notes[s_noteCount++];
    note.owner = owner;
    note.field = field;
    note.kind = kind;
    std::memcpy(note.saved, field, sizeof(float) * static_cast<size_t>(Components(kind)));
    note.row = CalledRowName();
}

bool Finite(const note_t& note) {
    for (int32 i = 0; i < Components(note.kind); i++) {
        if (!std::isfinite(note.field[i])) return false;
    }
    return true;
}

}  // namespace

bool scriptFinite::IsFinite(float value) { return std::isfinite(value); }
bool scriptFinite::IsFinite(const qelVec3& value) { return value.IsFinite(); }
bool scriptFinite::IsFinite(const qelAngle& value) { return std::isfinite(value.Radians()); }
bool scriptFinite::IsFinite(const qelQuat& value) {
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z) && std::isfinite(value.w);
}

void scriptFinite::Note(const qelObject* owner, float* field) { Add(owner, field, NOTE_FLOAT); }
void scriptFinite::Note(const qelObject* owner, qelVec3* field) { Add(owner, &field->x, NOTE_VEC3); }
void scriptFinite::Note(const qelObject* owner, qelAngle* field) {
    // The angle is handled as a single float from here on.
    static_assert(sizeof(qelAngle) == sizeof(float));
    Add(owner, reinterpret_cast<float*>(field), NOTE_ANGLE);
}

const char* scriptFinite::RefusedWrite(bool forget) {
    const char* refused = nullptr;
    for (int32 i = 0; i < s_noteCount; i++) {
        note_t& note = s_notes[i];
        // An object freed since its row ran has nothing left to put back.
        if (!qelLiveObjects::Contains(note.owner) || Finite(note)) continue;
        // With two notes on one field, the older value wins: saved 2 and then 3, a NaN becomes 2,
        // and the second note finds it finite.
        std::memcpy(note.field, note.saved, sizeof(float) * static_cast<size_t>(Components(note.kind)));
        if (!refused) refused = note.row;
    }
    // Finite notes stay unless told to go, since a script may still write through a reference it
    // holds.
    if (forget || refused) s_noteCount = 0;
    return refused ? RefusalText(refused) : nullptr;
}

bool scriptFinite::AdmitCall() {
    if (s_noteCount == 0) return true;
    const char* refused = RefusedWrite(false);
    if (!refused) return true;
    Script_RaiseException(refused);
    return false;
}

bool scriptFinite::RefuseCalledRow() {
    Script_RaiseException(RefusalText(CalledRowName()));
    return false;
}
