/*
 * Turns the text description into an animation block in two phases. ParseAnimDescription hands
 * each line to a reader, which checks it and gathers sparse keys by frame in a description_t; only
 * when the whole text has been accepted does Expand sample those keys into one pose per node and
 * frame. The node count has to be known before rest poses and animations, and key and action lines
 * apply to the animation begun last. The first bad line ends the parse, with the output block
 * still untouched.
 */
#include "animDescription.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "math/mathlib.h"

namespace {

constexpr int32 MAX_NODES = 32767;   // track indices are 16-bit
constexpr int32 MAX_FRAMES = 65535;  // action frames are 16-bit
constexpr int32 MAX_LOOP_FRAME = 32767;  // the loop frame is a 16-bit signed number
constexpr int32 MAX_ARGS = 8;
// The blend-in time and the curve's slopes are stored as 16-bit whole numbers.
constexpr double MIN_SHORT = -32768.0;
constexpr double MAX_SHORT = 32767.0;

// The keys of one node. The map keeps them sorted by frame, which Sample relies on, and a second
// key at the same frame replaces the first.
struct animKeys_t {
    std::map<int32, qelVec3> moves;  // by frame
    std::map<int32, qelQuat> turns;
};

struct animSource_t {
    int32 id = 0;
    int32 frames = 0;
    float rate = 0.0f;
    int32 loop = 0;
    float loopScale = 1.0f;
    // In the order of the text line: blend-in time, start slope, end slope.
    float blend[3] = {};
    std::vector<animKeys_t> nodes;
    std::map<int32, float> yaw;  // radians, by frame
    std::vector<animAction_s> actions;
};

struct description_t {
    uint64 keys = 0;  // what the game expands the animations to
    // -1 until the "nodes" line is read; no index is below it, so Node refuses every node until
    // then.
    int32 nodeCount = -1;
    std::vector<qelVec3> rest;
    std::vector<animSource_t> anims;
};

// The value at a frame from keys at chosen frames: held outside them,
// mixed between the two around it.
template <typename T, typename Mix>
T Sample(const std::map<int32, T>& keys, int32 frame, const T& none, Mix mix) {
    if (keys.empty()) return none;
    // The first key at or after the frame. With keys at 10 and 20, frame 5 takes the key at 10,
    // frame 25 the key at 20, and frame 13 mixes the two with t = (13 - 10) / (20 - 10) = 0.3. Map
    // keys differ, so the divisor is never zero.
    const auto after = keys.lower_bound(frame);
    if (after == keys.begin()) return after->second;
    if (after == keys.end()) return std::prev(after)->second;
    if (after->first == frame) return after->second;
    const auto before = std::prev(after);
    const float t = static_cast<float>(frame - before->first) / static_cast<float>(after->first - before->first);
    return mix(before->second, after->second, t);
}

// Builds one key array per node, each with a key for every frame. The rest array sets the node
// count, so the source's nodes must have the same length; Anim sizes them that way.
anim_s Expand(const animSource_t& source, const std::vector<qelVec3>& rest) {
    anim_s anim;
    anim.id = source.id;
    anim.numFrames = static_cast<uint32>(source.frames);
    anim.numNodes = static_cast<uint32>(rest.size());
    anim.numTrackEntries = anim.numNodes;
    anim.frameRate = source.rate;
    anim.loopFrame = source.loop;
    anim.loopKeyScale = source.loopScale;
    anim.blendIn = source.blend[0];
    anim.blendStartSlope = source.blend[1];
    anim.blendEndSlope = source.blend[2];
    const auto lerp = [](const qelVec3& a, const qelVec3& b, float t) { return qelVec3::Lerp(a, b, t); };
    const auto slerp = [](const qelQuat& a, const qelQuat& b, float t) { return qelQuat::Slerp(a, b, t); };
    const auto lerpFloat = [](float a, float b, float t) { return a + (b - a) * t; };
    for (uint32 node = 0; node < anim.numNodes; node++) {
        qelArray<animKey_s>* keys = anim.frames.PushNew();
        *keys = qelArray<animKey_s>();
        animKey_s* base = anim.basePose.PushNew();
        *base = animKey_s();
        base->translation = rest[node];
        for (int32 frame = 0; frame < source.frames; frame++) {
            animKey_s* key = keys->PushNew();
            key->translation = Sample(source.nodes[node].moves, frame, rest[node], lerp);
            key->rotation = Sample(source.nodes[node].turns, frame, qelQuat(), slerp);
        }
    }
    // An animation without yaw keys still gets one entry per frame, all 0.
    for (int32 frame = 0; frame < source.frames; frame++) anim.yaw.Push(Sample(source.yaw, frame, 0.0f, lerpFloat));
    for (const animAction_s& action : source.actions) anim.actions.Push(action);
    anim.numActions = anim.actions.Length();
    return anim;
}

class qelAnimDescriptionReader {
public:
    bool Line(const std::string& keyword, std::istringstream& in, std::string& why);
    description_t description;

private:
    bool Nodes(std::istringstream& in, std::string& why);
    bool Rest(std::istringstream& in, std::string& why);
    bool Anim(std::istringstream& in, std::string& why);
    bool Key(const std::string& keyword, std::istringstream& in, std::string& why);
    bool Action(std::istringstream& in, std::string& why);
    bool Blend(std::istringstream& in, float (&blend)[3], std::string& why);
    bool Frame(std::istringstream& in, int32& frame, std::string& why);
    bool Node(std::istringstream& in, int32& node, std::string& why);
    animSource_t* Current(std::string& why);
};

bool ReadVec3(std::istringstream& in, qelVec3& out) { return static_cast<bool>(in >> out.x >> out.y >> out.z); }

// Sends a line to the method for its keyword, with the stream standing just after that word. A
// method that returns false leaves the reason in why.
bool qelAnimDescriptionReader::Line(const std::string& keyword, std::istringstream& in, std::string& why) {
    if (keyword == "nodes") return Nodes(in, why);
    if (keyword == "rest") return Rest(in, why);
    if (keyword == "anim") return Anim(in, why);
    if (keyword == "action") return Action(in, why);
    if (keyword == "move" || keyword == "turn" || keyword == "yaw" || keyword == "loop" || keyword == "loopscale" ||
        keyword == "blend") {
        return Key(keyword, in, why);
    }
    why = "unknown keyword \"" + keyword + "\"";
    return false;
}

bool qelAnimDescriptionReader::Nodes(std::istringstream& in, std::string& why) {
    int32 count = 0;
    // A second "nodes" line is refused here too, since it would resize the rest poses under
    // animations already sized to the first count.
    if (description.nodeCount >= 0 || !(in >> count) || count < 1 || count > MAX_NODES) {
        why = "\"nodes <count>\" comes once, first, with a count from 1 to " + std::to_string(MAX_NODES);
        return false;
    }
    description.nodeCount = count;
    description.rest.assign(static_cast<size_t>(count), qelVec3());
    return true;
}

bool qelAnimDescriptionReader::Rest(std::istringstream& in, std::string& why) {
    int32 node = 0;
    if (!Node(in, node, why)) return false;
    if (!description.anims.empty()) {
        why = "rest poses come before the first animation";
        return false;
    }
    if (!ReadVec3(in, description.rest[static_cast<size_t>(node)])) {
        why = "rest needs a node and three numbers";
        return false;
    }
    return true;
}

bool qelAnimDescriptionReader::Anim(std::istringstream& in, std::string& why) {
    if (description.nodeCount < 0) {
        why = "\"nodes <count>\" must come before the first animation";
        return false;
    }
    animSource_t anim;
    // Writing the test as !(rate > 0) refuses a NaN along with zero and negative rates; infinity
    // needs the separate test.
    if (!(in >> anim.id >> anim.frames >> anim.rate) || anim.frames < 1 || anim.frames > MAX_FRAMES ||
        !(anim.rate > 0.0f) || !std::isfinite(anim.rate)) {
        why = "anim needs an id, a frame count from 1 to 65535 and a rate above 0";
        return false;
    }
    // The game refuses a file whose animations expand beyond its limit; it
    // is checked before anything is expanded here too.
    description.keys += static_cast<uint64>(description.nodeCount) * static_cast<uint64>(anim.frames);
    if (description.keys > qelAnimManager::MAX_FILE_KEYS) {
        why = "the animations expand to more than " + std::to_string(qelAnimManager::MAX_FILE_KEYS) +
              " keys (nodes x frames), more than the game reads from one file";
        return false;
    }
    // Playback finds an id by binary search.
    if (!description.anims.empty() && anim.id < description.anims.back().id) {
        why = "animation id " + std::to_string(anim.id) + " comes after id " +
              std::to_string(description.anims.back().id) + ": ids must not decrease";
        return false;
    }
    // Every node gets its key maps now, empty or not, so that Key can index them with any number
    // Node accepts.
    anim.nodes.resize(static_cast<size_t>(description.nodeCount));
    description.anims.push_back(anim);
    return true;
}

// The pointer goes into the vector of animations and may dangle once another one is added, so it
// is used only within the line being read.
animSource_t* qelAnimDescriptionReader::Current(std::string& why) {
    if (description.anims.empty()) {
        why = "a key before the first \"anim\" line";
        return nullptr;
    }
    return &description.anims.back();
}

bool qelAnimDescriptionReader::Frame(std::istringstream& in, int32& frame, std::string& why) {
    animSource_t* anim = Current(why);
    if (!anim) return false;
    if (!(in >> frame) || frame < 0 || frame >= anim->frames) {
        why = "a frame from 0 to " + std::to_string(anim->frames - 1) + " expected";
        return false;
    }
    return true;
}

bool qelAnimDescriptionReader::Node(std::istringstream& in, int32& node, std::string& why) {
    if (!(in >> node) || node < 0 || node >= description.nodeCount) {
        why = "a node from 0 to " + std::to_string(description.nodeCount - 1) + " expected";
        return false;
    }
    return true;
}

// Each branch returns true on success. A branch that fails falls out of the chain to the shared
// ending, except "blend", whose method always gives its own reason.
bool qelAnimDescriptionReader::Key(const std::string& keyword, std::istringstream& in, std::string& why) {
    animSource_t* anim = Current(why);
    if (!anim) return false;
    int32 frame = 0, node = 0;
    qelVec3 v;
    if (keyword == "loop") {
        if (!Frame(in, anim->loop, why)) return false;
        // Frame has only checked the loop frame against the animation's length: in an animation of
        // 40000 frames, 35000 passes there and is refused here.
        if (anim->loop <= MAX_LOOP_FRAME) return true;
        why = "a loop frame above " + std::to_string(MAX_LOOP_FRAME) + " cannot be stored";
    } else if (keyword == "loopscale") {
        if (in >> anim->loopScale && std::isfinite(anim->loopScale)) return true;
    } else if (keyword == "blend") {
        return Blend(in, anim->blend, why);
    } else if (keyword == "yaw") {
        float degrees = 0.0f;
        if (Frame(in, frame, why) && in >> degrees) {
            // Stored in radians, so a key of 90 degrees becomes about 1.5708 and the mixing in
            // Expand needs no conversion.
            anim->yaw[frame] = degrees * qelMath::PI / 180.0f;
            return true;
        }
    } else if (Frame(in, frame, why) && Node(in, node, why) && ReadVec3(in, v)) {
        animKeys_t& keys = anim->nodes[static_cast<size_t>(node)];
        const float toRadians = qelMath::PI / 180.0f;
        if (keyword == "move") keys.moves[frame] = v;
        else keys.turns[frame] = qelQuat(v.x * toRadians, v.y * toRadians, v.z * toRadians);
        return true;
    }
    // Frame and Node have already given a more exact reason when they failed; this one covers
    // values that could not be read.
    if (why.empty()) why = "cannot read the values of \"" + keyword + "\"";
    return false;
}

bool qelAnimDescriptionReader::Blend(std::istringstream& in, float (&blend)[3], std::string& why) {
    for (float& value : blend) {
        double number = 0.0;
        // Read as a double so that a fraction is noticed rather than cut off: 2.5 differs from its
        // floor, 2, and is refused. Whole numbers in this range convert to float exactly.
        if (!(in >> number) || number != std::floor(number) || number < MIN_SHORT || number > MAX_SHORT) {
            why = "blend needs three whole numbers from -32768 to 32767";
            return false;
        }
        value = static_cast<float>(number);
    }
    return true;
}

bool qelAnimDescriptionReader::Action(std::istringstream& in, std::string& why) {
    int32 frame = 0, type = 0;
    animAction_s action;
    if (!Frame(in, frame, why)) return false;
    if (!(in >> type) || type < 0 || type > 65535 || !ReadVec3(in, action.vector)) {
        why = "action needs a frame, a type from 0 to 65535 and a position";
        return false;
    }
    int32 count = 0;
    // Reads until a number cannot be extracted. The count is tested before the store, so a ninth
    // argument is refused instead of being written past the eighth place.
    for (float arg = 0.0f; in >> arg; count++) {
        if (count == MAX_ARGS) {
            why = "an action takes at most 8 arguments";
            return false;
        }
        action.args[count] = arg;
    }
    // The loop ends both at the end of the line and at a word such as "x"; only the first leaves
    // the stream at its end.
    if (!in.eof()) {
        why = "an action's arguments are numbers";
        return false;
    }
    // Both casts keep the value: Frame holds the frame below a count of at most 65535, and the
    // type was checked above.
    action.frame = static_cast<uint16>(frame);
    action.type = static_cast<uint16>(type);
    Current(why)->actions.push_back(action);
    return true;
}

}  // namespace

bool ParseAnimDescription(const std::string& text, animBlock_s& out, std::string& error) {
    qelAnimDescriptionReader reader;
    std::istringstream lines(text);
    std::string line;
    for (int32 number = 1; std::getline(lines, line); number++) {
        // Without a '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string keyword, why, extra;
        // Blank and comment-only lines are skipped but still counted, so the number in an error
        // matches the text.
        if (!(in >> keyword)) continue;
        bool ok = reader.Line(keyword, in, why);
        // Leftover words are an error, except after "action", which reads its own line to the end.
        if (ok && keyword != "action" && in >> extra) {
            ok = false;
            why = "\"" + extra + "\" after the values";
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (reader.description.anims.empty()) {
        error = "no animation";
        return false;
    }
    // The output is replaced only from here on, so a refused text leaves the caller's block as it
    // was.
    out = animBlock_s();
    for (const animSource_t& source : reader.description.anims) {
        anim_s* anim = out.anims.PushNew();
        *anim = Expand(source, reader.description.rest);
        anim->index = static_cast<int32>(out.anims.Length() - 1);
        // Pushed in step with the animations, so an id and its animation share one index.
        out.ids.Push(anim->id);
    }
    return true;
}
