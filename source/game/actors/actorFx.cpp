/*
 * Runs small effect programs that change an actor's opacity, colour, scale and outline, play
 * sounds or remove it. The manager compiles text files into flat arrays of floats, an opcode
 * followed by its operands, closed by an end marker. Start attaches such a program to a state, and
 * Run, called once per tick, first continues the wait or fade in progress and then executes
 * commands until one gives the tick back. Saving stores the program's name and an offset, and
 * loading finds the program again through the manager. The operand table is shared by compiler and
 * checks and must agree with what Execute reads.
 */
#include "game/actors/actorFx.h"

#include <cstring>

#include "core/blockArchive.h"
#include "game/actors/actor.h"
#include "math/random.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "framework/hashMap.h"
#include "system/system.h"

void qelActorFxState::Reset() {
    state = 0;
    timer = 0.0f;
    // Both pointers lead into the program's array, so they are cleared before the program is
    // released below.
    programStart = nullptr;
    programCounter = nullptr;
    opacity = 255.0f;
    opacityFrom = opacityTo = opacityDuration = 0.0f;
    colorWeight = colorWeightFrom = colorWeightTo = colorDuration = 0.0f;
    scaleWeight = scaleWeightFrom = scaleWeightTo = scaleDuration = 0.0f;
    color = colorFrom = colorTo = outlineColor = qelVec3();
    effectScale = effectScaleFrom = effectScaleTo = qelVec3();
    running = false;
    outlineOn = false;
    outlineThickness = 1.0f;
    program.Release();
}

// An invalid or empty program leaves the running one untouched. This is no Reset: opacity, colour,
// weights and outline keep what the last program left, and just the scale begins again from the
// actor's.
void qelActorFxState::Start(const qelActorFxProgram& started, const char* name, const qelVec3& actorScale) {
    if (!started.IsValid() || started->Length() == 0) return;
    // The state keeps its own handle on the program, because the two pointers set below lead into
    // its array.
    program = started;
    state = 0;
    programStart = program->begin();
    programCounter = programStart;
    effectScale = actorScale;
    running = true;
    programName = name;
}

namespace {

// These numbers are stored in compiled programs, and Serialize writes one of them as the state, so
// renumbering them changes what saved states mean.
enum fxOpcode_t : int32 {
    FX_IDLE = 0,
    FX_WAIT = 1,
    FX_RANDOM_WAIT = 2,
    FX_TRANS = 3,
    FX_FADE_TRANS = 4,
    FX_COLOR = 5,
    FX_FADE_COLOR = 6,
    FX_COLOR_OUTLINE = 7,
    FX_CLEAR_OUTLINE = 8,
    FX_SCALE = 9,
    FX_FADE_SCALE = 10,
    FX_PLAY_SOUND = 11,
    FX_SET_OUTLINE_THICKNESS = 12,
    FX_REPEAT = 13,
    FX_REMOVE = 14,
    FX_END = 15,
};

// Time units per game tick.
constexpr float FX_TICK = 0.25f;
// A program that loops without a wait or fade would never give the tick
// back: no more opcodes than this run in one tick.
constexpr int32 MAX_STEPS_PER_TICK = 1024;

// How far a fade has come; a fade of no length is complete at once.
float Fraction(float timer, float duration) { return duration > 0.0f ? timer / duration : 1.0f; }

qelVec3 Lerp(const qelVec3& from, const qelVec3& to, float f) { return from + (to - from) * f; }

qelVec3 ScaledBy(const qelVec3& scale, const qelVec3& factors) {
    return qelVec3(scale.x * factors.x, scale.y * factors.y, scale.z * factors.z);
}

// The operands of a command, in the form of the file: 'v' a braced vector,
// 'f' a number, separated by commas inside parentheses.
const char* OperandForm(int32 opcode) {
    // Must match, command by command, the operands that Execute reads: the compiler, OperandCount,
    // and through it the position and repeat checks, all go by this table. A command not listed
    // takes no operands and no parentheses.
    switch (opcode) {
        case FX_WAIT: case FX_TRANS: case FX_PLAY_SOUND: case FX_SET_OUTLINE_THICKNESS: return "f";
        case FX_RANDOM_WAIT: case FX_FADE_TRANS: return "ff";
        case FX_COLOR: case FX_SCALE: return "vf";
        case FX_FADE_COLOR: case FX_FADE_SCALE: return "vff";
        case FX_COLOR_OUTLINE: return "v";
        default: return "";
    }
}

int32 OperandCount(int32 opcode) {
    int32 count = 0;
    // A vector takes three floats, so "vff" is 5 operands and the whole fade_color command fills 6
    // places.
    for (const char* c = OperandForm(opcode); *c; c++) count += *c == 'v' ? 3 : 1;
    return count;
}

// True when a program position is the start of a command.
bool IsCommandStart(const qelArray<float>& program, int64 position) {
    // An operand looks just like an opcode, so the walk has to start at 0 and hop from command to
    // command. In a program that opens with a wait, position 2 is a start and position 1 is not. A
    // negative position, or one at or past the end, gives false.
    int64 at = 0;
    while (at < position && at < static_cast<int64>(program.Length())) {
        at += 1 + OperandCount(static_cast<int32>(program[static_cast<uint32>(at)]));
    }
    return at == position && position < static_cast<int64>(program.Length());
}

}  // namespace

// Reads the next float of the program; past its end the program is over.
float qelActorFxState::Operand(bool& overrun) {
    // The flag is set here and not cleared, so a caller can read several operands and test it
    // once.
    if (!programCounter || programCounter >= ProgramEnd()) {
        overrun = true;
        return 0.0f;
    }
    return *programCounter++;
}

const float* qelActorFxState::ProgramEnd() const {
    return program.IsValid() && programStart ? programStart + program->Length() : programStart;
}

// The effect values are left alone: opacity, colour and scale stay as the program last set them.
void qelActorFxState::Stop() {
    programStart = nullptr;
    programCounter = nullptr;
    running = false;
}

// Continues the fade or wait in progress; false while it holds the program.
bool qelActorFxState::ContinueState() {
    switch (state) {
        case FX_IDLE:
            return true;
        case FX_WAIT:
            // A wait of 1 lets the program go on at the fourth tick after it was read: 0.75, 0.5,
            // 0.25, 0. Random waits come here too, since Execute stores them as plain waits.
            timer -= FX_TICK;
            return timer <= 0.0f;
        case FX_FADE_TRANS:
            // The timer is held at the duration so that the last step uses a fraction of 1 and
            // does not overshoot. From 255 to 0 over a duration of 1, opacity goes 191.25, 127.5,
            // 63.75, 0.
            timer = timer + FX_TICK < opacityDuration ? timer + FX_TICK : opacityDuration;
            opacity = opacityFrom + (opacityTo - opacityFrom) * Fraction(timer, opacityDuration);
            return timer >= opacityDuration;
        case FX_FADE_COLOR: {
            timer = timer + FX_TICK < colorDuration ? timer + FX_TICK : colorDuration;
            const float f = Fraction(timer, colorDuration);
            color = Lerp(colorFrom, colorTo, f);
            colorWeight = colorWeightFrom + (colorWeightTo - colorWeightFrom) * f;
            return timer >= colorDuration;
        }
        case FX_FADE_SCALE: {
            timer = timer + FX_TICK < scaleDuration ? timer + FX_TICK : scaleDuration;
            const float f = Fraction(timer, scaleDuration);
            effectScale = Lerp(effectScaleFrom, effectScaleTo, f);
            scaleWeight = scaleWeightFrom + (scaleWeightTo - scaleWeightFrom) * f;
            return timer >= scaleDuration;
        }
        // Any other state holds the program for good, which is why Run and Execute put the state
        // back to idle when the next tick has to go on.
        default:
            return false;
    }
}

void qelActorFxState::Run(qelActor& actor) {
    if (actor.IsStale() || !running) return;
    if (!programStart || !programCounter) {
        running = false;
        return;
    }
    // When a wait or fade ends, the commands after it run in the same tick.
    if (!ContinueState()) return;
    for (int32 step = 0; step < MAX_STEPS_PER_TICK; step++) {
        if (!Execute(actor)) return;
    }
    // Cut short by the limit: the state is the last command run, which took
    // effect at once; the next tick goes on from the counter.
    state = FX_IDLE;
}

// Runs one opcode; false when the program gives the tick back.
bool qelActorFxState::Execute(qelActor& actor) {
    bool overrun = false;
    const int32 opcode = static_cast<int32>(Operand(overrun));
    // There was no opcode left to read, so the program ends here.
    if (overrun) {
        Stop();
        return false;
    }
    // Set before the operands are read: for a wait or a fade this is what ContinueState goes by in
    // the next tick.
    state = opcode;
    if (opcode > FX_END || opcode < 0) return false;
    bool waits = false;
    bool fades = false;
    switch (opcode) {
        case FX_WAIT:
            timer = Operand(overrun);
            waits = true;
            break;
        case FX_RANDOM_WAIT: {
            const float a = Operand(overrun);
            const float b = Operand(overrun);
            // From here on it is a plain wait with the drawn time; ContinueState has no case for a
            // random one.
            state = FX_WAIT;
            timer = qelMath::RandRange(a, b);
            waits = true;
            break;
        }
        case FX_TRANS:
            opacity = Operand(overrun);
            break;
        case FX_FADE_TRANS:
            // A fade starts from the current value, so one that follows another, or is started in
            // a repeat, joins without a jump.
            opacityFrom = opacity;
            opacityTo = Operand(overrun);
            opacityDuration = Operand(overrun);
            fades = true;
            break;
        case FX_COLOR:
            color = actor.highlight.Tint(ReadVector(overrun), qelActorHighlight::FILL, programName);
            colorWeight = Operand(overrun);
            break;
        case FX_FADE_COLOR:
            colorFrom = color;
            colorWeightFrom = colorWeight;
            colorTo = actor.highlight.Tint(ReadVector(overrun), qelActorHighlight::FILL, programName);
            colorWeightTo = Operand(overrun);
            colorDuration = Operand(overrun);
            fades = true;
            break;
        case FX_COLOR_OUTLINE:
            outlineColor = actor.highlight.Tint(ReadVector(overrun), qelActorHighlight::OUTLINE, programName);
            outlineOn = true;
            break;
        case FX_CLEAR_OUTLINE:
            outlineOn = false;
            break;
        case FX_SCALE:
            // Factors are relative to the actor's own scale: (2, 2, 2) with factors (1, 1.5, 1)
            // gives (2, 3, 2).
            effectScale = ScaledBy(actor.vScale, ReadVector(overrun));
            scaleWeight = Operand(overrun);
            break;
        case FX_FADE_SCALE:
            effectScaleFrom = effectScale;
            scaleWeightFrom = scaleWeight;
            effectScaleTo = ScaledBy(actor.vScale, ReadVector(overrun));
            scaleWeightTo = Operand(overrun);
            scaleDuration = Operand(overrun);
            fades = true;
            break;
        case FX_PLAY_SOUND:
            // The cast is defined for compiled programs because CheckSoundID tests the id's range
            // at load.
            actor.PlaySound(static_cast<int32>(Operand(overrun)));
            break;
        case FX_SET_OUTLINE_THICKNESS:
            outlineThickness = Operand(overrun);
            break;
        case FX_REPEAT:
            // Just the counter goes back. Opacity, colour, scale and outline carry over into the
            // next round, and the step count of this tick runs on.
            programCounter = programStart;
            break;
        case FX_REMOVE:
            // Does not stop the program by itself: the commands after it still run in this tick,
            // up to the first that gives it back.
            actor.Remove();
            break;
        default:  // idle and the end
            Stop();
            return false;
    }
    // ReadProgram pushes all operands of a command and an end marker, so this guards against a
    // program built in some other way.
    if (overrun) {
        Stop();
        return false;
    }
    if (waits) return false;
    if (!fades) return true;
    // One timer serves waits and fades alike, because no two of them run at the same time. Waits
    // count it down, fades count it up.
    timer = 0.0f;
    const float duration = state == FX_FADE_TRANS ? opacityDuration : state == FX_FADE_COLOR ? colorDuration : scaleDuration;
    if (duration > 0.0f) return false;
    // A fade of no length lands at once (rather than dividing 0 by 0) and
    // the program goes on.
    ContinueState();
    state = FX_IDLE;
    return true;
}

qelVec3 qelActorFxState::ReadVector(bool& overrun) {
    qelVec3 v;
    // Separate statements keep the order x, y, z in which ReadOperands pushed them.
    v.x = Operand(overrun);
    v.y = Operand(overrun);
    v.z = Operand(overrun);
    return v;
}

// Deserialize reads the same values back in the same order, so a change to either list has to be
// made in both.
void qelActorFxState::Serialize(qelBlockArchive& archive) const {
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.Write(state);
    for (const float value : {timer, opacity, opacityFrom, opacityTo, opacityDuration, colorWeight, colorWeightFrom,
                              colorWeightTo, colorDuration, scaleWeight, scaleWeightFrom, scaleWeightTo, scaleDuration}) {
        nested.Write(value);
    }
    for (const qelVec3* v : {&color, &colorFrom, &colorTo, &outlineColor, &effectScale, &effectScaleFrom, &effectScaleTo}) {
        nested.Write(*v);
    }
    nested.Write(static_cast<int32>(running ? 1 : 0));
    nested.WriteString(programName);
    nested.Write(static_cast<int32>(outlineOn ? 1 : 0));
    // Pointers mean nothing in another run, so the place is saved as an offset from the program's
    // start; a stopped program saves 0.
    const int64 position = programStart && programCounter ? programCounter - programStart : 0;
    nested.Write(position);
    archive.AddArchive(nested);
}

void qelActorFxState::Deserialize(qelBlockArchive& archive) {
    qelBlockArchive nested;
    if (!archive.ReadNextArchive(nested)) return;
    nested.ReadNext(state);
    for (float* value : {&timer, &opacity, &opacityFrom, &opacityTo, &opacityDuration, &colorWeight, &colorWeightFrom,
                         &colorWeightTo, &colorDuration, &scaleWeight, &scaleWeightFrom, &scaleWeightTo, &scaleDuration}) {
        nested.ReadNext(*value);
    }
    for (qelVec3* v : {&color, &colorFrom, &colorTo, &outlineColor, &effectScale, &effectScaleFrom, &effectScaleTo}) {
        nested.ReadNext(*v);
    }
    int32 flag = 0;
    nested.ReadNext(flag);
    // Any number other than 1 counts as not running.
    running = flag == 1;
    nested.ReadNextString(programName);
    nested.ReadNext(flag);
    outlineOn = flag == 1;
    int64 position = 0;
    nested.ReadNext(position);
    // One test after all the reads. The values read so far stay in place, but the outer load is
    // failed and the program is not attached.
    if (nested.HasFailed()) {
        archive.FailLoad(qelStr::Format("actor effect state: %s", nested.GetError()));
        return;
    }
    const qelActorFxProgram found = g_pActorFxManager->Find(programName.c_str());
    // The effect values have been restored even if no program goes by this name now. In a state
    // without a program, the next Run then clears the running flag.
    if (!found.IsValid()) return;
    program = found;
    programStart = program->begin();
    programCounter = programStart;
    // A position that is no command's start would read an operand as an
    // opcode: the program starts again instead.
    if (IsCommandStart(*program, position)) {
        programCounter += position;
    } else {
        // The saved wait or fade belonged to the old place; idle lets the first command run in the
        // next tick.
        state = FX_IDLE;
    }
}

namespace {

struct fxCommand_t {
    const char* keyword;
    int32 opcode;
};

// The end marker has no keyword: ReadProgram adds it itself.
constexpr fxCommand_t FX_COMMANDS[] = {
    {"idle", FX_IDLE},
    {"wait", FX_WAIT},
    {"random_wait", FX_RANDOM_WAIT},
    {"trans", FX_TRANS},
    {"fade_trans", FX_FADE_TRANS},
    {"color", FX_COLOR},
    {"fade_color", FX_FADE_COLOR},
    {"color_outline", FX_COLOR_OUTLINE},
    {"clear_outline", FX_CLEAR_OUTLINE},
    {"scale", FX_SCALE},
    {"fade_scale", FX_FADE_SCALE},
    {"play_sound", FX_PLAY_SOUND},
    {"set_outline_thickness", FX_SET_OUTLINE_THICKNESS},
    {"repeat", FX_REPEAT},
    {"remove", FX_REMOVE},
};

// The interpreter turns a sound id into an int: one that no int holds is
// refused here (a float holds 2147483647 as 2147483648).
void CheckSoundID(qelLexer* lexer, float id) {
    // Written as a positive range test so that NaN, which fails all comparisons, is refused too.
    if (id >= -2147483648.0f && id < 2147483648.0f) return;
    g_parser.Error("play_sound: sound id %s is beyond the range of an int", lexer->GetToken());
}

void ReadOperands(qelLexer* lexer, int32 opcode, qelArray<float>& program) {
    const char* form = OperandForm(opcode);
    if (!*form) return;
    lexer->ExpectTokenType(TK_LPAREN);
    for (const char* c = form; *c; c++) {
        // Commas stand between operands, and a braced vector is one operand: fade_color reads a
        // vector, a number and a number with two commas, and pushes five floats.
        if (c != form) lexer->ExpectTokenType(TK_COMMA);
        if (*c == 'v') {
            qelVec3 v;
            lexer->GetVectorBraced(v);
            program.Push(v.x);
            program.Push(v.y);
            program.Push(v.z);
        } else {
            program.Push(lexer->GetFloat());
            if (opcode == FX_PLAY_SOUND) CheckSoundID(lexer, program[program.Length() - 1]);
        }
    }
    lexer->ExpectTokenType(TK_RPAREN);
}

// True when the program can reach "repeat" without a wait or a fade of some
// length on the way: it would loop for ever inside one tick.
bool RepeatsWithoutPause(const qelArray<float>& program) {
    // One pass from the start is enough, because the sole jump in a program goes back to its
    // start. Once a pause is seen, it lies on the way to any later repeat.
    bool paused = false;
    for (uint32 i = 0; i < program.Length();) {
        const int32 opcode = static_cast<int32>(program[i]);
        if (opcode == FX_REPEAT && !paused) return true;
        // A wait counts whatever its length, since Execute gives the tick back even for a wait of
        // 0.
        if (opcode == FX_WAIT || opcode == FX_RANDOM_WAIT) paused = true;
        if (opcode == FX_FADE_TRANS || opcode == FX_FADE_COLOR || opcode == FX_FADE_SCALE) {
            // The duration is a fade's last operand: a fade_trans at place 10 has two operands, so
            // its duration is at 12. A duration of 0 lands at once and is no pause.
            const uint32 durationAt = i + static_cast<uint32>(OperandCount(opcode));
            if (durationAt < program.Length() && program[durationAt] > 0.0f) paused = true;
        }
        i += 1 + static_cast<uint32>(OperandCount(opcode));
    }
    return false;
}

class qelActorFxManagerLocal final : public qelActorFxManager {
public:
    void LoadAll() override {
        qelArray<qelStr> files;
        g_pPakFile->GetFileList(files, "actorfx/", 1);
        for (const qelStr& name : files) {
            if (name.Contains(".qafx")) Load(name.c_str());
        }
    }

    void Load(const char* fileName) override {
        qelLexer* lexer = g_parser.Open(fileName);
        if (!lexer) return;
        while (g_parser.TokensLeft(lexer)) {
            lexer->Find();
            if (lexer->GetTokenType() == TK_IDENTIFIER) ReadProgram(lexer, fileName);
        }
        g_parser.Close();
    }

    qelActorFxProgram Find(const char* name) const override {
        // A null name is looked up as the empty string.
        const auto* node = m_programs.Find(name ? name : "");
        return node ? node->value : qelActorFxProgram();
    }

    // States that are playing keep their own handle on their program.
    void Clear() override { m_programs.Clear(); }

private:
    void ReadProgram(qelLexer* lexer, const char* fileName) {
        const qelStr name(lexer->GetToken());
        qelActorFxProgram program(new qelArray<float>(64));
        lexer->ExpectTokenType(TK_LBRACE);
        for (;;) {
            lexer->Find();
            if (lexer->IsEndToken() || lexer->GetTokenType() == TK_RBRACE) break;
            // A command is a dollar sign followed by its keyword; other tokens between commands
            // are skipped.
            if (lexer->GetTokenType() != TK_DOLLAR) continue;
            lexer->Find();
            const int32 opcode = CommandOpcode(lexer->GetToken());
            // Opcodes are small whole numbers, which a float holds exactly, so the cast back in
            // Execute gives the same value.
            program->Push(static_cast<float>(opcode));
            ReadOperands(lexer, opcode, *program);
        }
        // Added to all programs, so even one without commands has a length of 1, passes Start's
        // test and stops in its first tick.
        program->Push(static_cast<float>(FX_END));
        // A warning and no more: the program is stored anyway, and the step limit in Run keeps it
        // from holding the tick.
        if (RepeatsWithoutPause(*program)) {
            g_pSystem->Warning("qelActorFxManager::Load: %s: \"%s\" repeats without a wait or a fade\n", fileName,
                               name.c_str());
        }
        m_programs.Add(name, program);
    }

    static int32 CommandOpcode(const char* keyword) {
        for (const fxCommand_t& command : FX_COMMANDS) {
            if (std::strcmp(command.keyword, keyword) == 0) return command.opcode;
        }
        g_pSystem->Error("qelActorFxManager::Load: Unknown command: %s\n", keyword);
        // If the error call returns, the unknown command is compiled as the end and takes no
        // operands, so the program stops at that place when it is run.
        return FX_END;
    }

    qelHashMap<qelStr, qelActorFxProgram> m_programs;
};

qelActorFxManagerLocal s_actorFxManager;

}  // namespace

// Set from the address of a static object, so the pointer is ready before any constructor runs at
// start-up. The programs themselves are there after LoadAll or Load.
qelActorFxManager* g_pActorFxManager = &s_actorFxManager;
