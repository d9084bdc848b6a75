/*
 * Turns the text of a level description into a qelMapDescription in one forward pass over the
 * lexer's tokens. The entry point at the end reads a keyword and hands over to that statement's
 * parser, which pulls its values through the small typed readers and appends to the lists in the
 * output. Names become list indices as they are read, so points and region sets must be described
 * before the triangles that use them, and lightmap pages before their surfaces. The readers look
 * one token ahead and give it back when it is not theirs. Checks here stop at the parser's fatal
 * error, so the code after a failed check counts on not being reached.
 */
#include "tools/map/mapDescription.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/memHeap.h"
#include "core/parser.h"
#include "game/levelData/mapFlagNames.h"

namespace {

// Decides both the accepted range and the number of bytes written: ReadSetField has one case for
// each kind, so a new kind needs a case there too.
enum fieldKind_t { FK_U8, FK_I8, FK_I16, FK_U16, FK_F32 };

// One row of the label table: the offset is in bytes from the start of mapRegionSet_t, and count
// is the number of values read in a row and stored back to back from there.
struct regionSetField_t {
    const char* label;
    int32 offset;
    fieldKind_t kind;
    int32 count;
};

// Takes the offset from the member itself, so these rows follow the record when its layout
// changes. The kind and count are still given by hand and must match the member's type and size.
#define SET_FIELD(label, member, kind, count) {label, static_cast<int32>(offsetof(mapRegionSet_t, member)), kind, count}

// Labels are matched exactly as spelled here. Rows with a bare number address the record by byte:
// the eight args lie two bytes apart from 64 to 78, and the current's direction takes the single
// bytes 89, 90 and 91. Those numbers do not follow a change to the layout of mapRegionSet_t and
// must be changed along with it.
const regionSetField_t REGION_SET_FIELDS[] = {
    SET_FIELD("On Land Color", landColor, FK_U8, 3),
    SET_FIELD("Underwater Color", waterColor, FK_U8, 3),
    SET_FIELD("ZFar", zFar, FK_F32, 1),
    SET_FIELD("ZFar (Water)", zFarWater, FK_F32, 1),
    SET_FIELD("ZNear", zNear, FK_F32, 1),
    SET_FIELD("ZNear (Water)", zNearWater, FK_F32, 1),
    SET_FIELD("Water Height", waterHeight, FK_F32, 1),
    SET_FIELD("Blend Length", blendLength, FK_F32, 1),
    SET_FIELD("Jump Pad Position", jumpPadPosition, FK_F32, 3),
    SET_FIELD("Jump Pad Height", jumpPadHeight, FK_F32, 1),
    SET_FIELD("Camera Z Offet", cameraZOffset, FK_F32, 1),
    SET_FIELD("Camera Movement Scalar", cameraMovementScalar, FK_F32, 1),
    {"Arg 1", 64, FK_I16, 1}, {"Arg 2", 66, FK_I16, 1}, {"Arg 3", 68, FK_I16, 1}, {"Arg 4", 70, FK_I16, 1},
    {"Arg 5", 72, FK_I16, 1}, {"Arg 6", 74, FK_I16, 1}, {"Arg 7", 76, FK_I16, 1}, {"Arg 8", 78, FK_I16, 1},
    SET_FIELD("Sky Layers", skyLayers, FK_U16, 1),
    SET_FIELD("Floor Impact ID", floorImpactId, FK_U8, 1),
    SET_FIELD("Wall Impact ID", wallImpactId, FK_U8, 1),
    SET_FIELD("Ambience ID", ambienceId, FK_U8, 1),
    SET_FIELD("Automap Color ID", automapColorId, FK_U8, 1),
    SET_FIELD("Music ID", musicId, FK_U8, 1),
    SET_FIELD("Jump Pad Time", jumpPadTime, FK_U8, 1),
    SET_FIELD("Current Strength", currentStrength, FK_U8, 1),
    {"Current Direction X", 89, FK_I8, 1}, {"Current Direction Y", 90, FK_I8, 1}, {"Current Direction Z", 91, FK_I8, 1},
    SET_FIELD("Tag ID", tagId, FK_I16, 1),
};

#undef SET_FIELD

// A level loads at most this many pages (1 GiB of textures).
constexpr uint32 MAX_LIGHTMAP_PAGES = 64;
// Lightmap triangles number their vertices with 16 bits.
constexpr uint32 MAX_LIGHTMAP_VERTICES = 65536;

// The next token, as text; false at the end of the file.
bool NextToken(qelLexer* lexer) {
    lexer->Find();
    return !lexer->IsEndToken();
}

// Consumes the token only when it matches; otherwise the token is given back, so a chain of these
// calls can try one word after another on the same token. At the end of the file there is nothing
// to give back, which lets an optional word be missing from the last statement.
bool NextIs(qelLexer* lexer, const char* word) {
    if (!NextToken(lexer)) return false;
    if (std::strcmp(lexer->GetToken(), word) == 0) return true;
    lexer->UnreadToken();
    return false;
}

// A whole number within min .. max: a value that a field cannot hold is a
// mistake, never wrapped.
int64 ReadInteger(qelLexer* lexer, int64 min, int64 max, const char* what) {
    lexer->Find();
    char* end = nullptr;
    // Base 0 takes the prefix into account: 0x10 reads as 16 and 010 as 8.
    const long long value = std::strtoll(lexer->GetToken(), &end, 0);
    // The end pointer must reach the end of the token: "1.5" stops at the point and is refused
    // instead of becoming 1.
    if (lexer->GetTokenType() != TK_NUMBER || !end || *end != '\0') {
        g_parser.Error("%s: %s is not a whole number", what, lexer->GetToken());
    }
    // A number too long for 64 bits comes back from strtoll as the largest or smallest long long,
    // which lies outside the ranges the callers pass, so it is refused here as well.
    if (value < min || value > max) {
        g_parser.Error("%s: %s is outside %lld .. %lld", what, lexer->GetToken(), static_cast<long long>(min),
                       static_cast<long long>(max));
    }
    return value;
}

// Infinity and NaN are refused here, so the coordinates, scales and angles that come through this
// reader are finite.
float ReadFloat(qelLexer* lexer, const char* what) {
    const float value = lexer->GetFloat();
    if (!std::isfinite(value)) g_parser.Error("%s: %s is not a finite number", what, lexer->GetToken());
    return value;
}

qelVec3 ReadVector(qelLexer* lexer, const char* what) {
    qelVec3 v;
    for (int32 i = 0; i < 3; i++) v[i] = ReadFloat(lexer, what);
    return v;
}

qelStr ReadString(qelLexer* lexer) {
    lexer->ExpectString();
    return qelStr(lexer->GetToken());
}

qelStr ReadName(qelLexer* lexer) { return qelStr(lexer->GetIdentifier()); }

// Searches from the front and gives -1 when the name is absent. The index found is also the index
// into the list kept in parallel, points for pointNames and sets for setNames.
int32 IndexOfName(const qelArray<qelStr>& names, const char* name) {
    for (uint32 i = 0; i < names.Length(); i++) {
        if (names[i] == name) return static_cast<int32>(i);
    }
    return -1;
}

void ExpectOpen(qelLexer* lexer) { lexer->ExpectTokenType(TK_LBRACE); }

// True while the block goes on; false at its closing brace.
bool InBlock(qelLexer* lexer) {
    // Running out of tokens is a mistake here, unlike between statements, where it is the normal
    // end of the parse.
    if (!NextToken(lexer)) g_parser.Error("the file ends inside a block");
    // The closing brace is consumed, so the caller's loop ends with the lexer just behind the
    // block. Any other token is given back for the loop's body to read.
    if (lexer->GetTokenType() == TK_RBRACE) return false;
    lexer->UnreadToken();
    return true;
}

// ---------------------------------------------------------------------------

void ParsePoint(qelLexer* lexer, qelMapDescription& out) {
    const qelStr name = ReadName(lexer);
    if (IndexOfName(out.pointNames, name.c_str()) >= 0) g_parser.Error("point %s is named twice", name.c_str());
    // With at most 32767 points the highest index is 32766, which fits the int16 that triangles
    // store; ReadPointName casts without a check of its own because of this limit.
    if (out.points.Length() >= 32767) g_parser.Error("more points than a map holds (32767)");
    mapPoint_t point;
    point.x = ReadFloat(lexer, "point");
    point.y = ReadFloat(lexer, "point");
    point.floorZ = ReadFloat(lexer, "point");
    // Without the optional word the ceiling is put at the floor's height. The token that was
    // looked at goes back and begins the next statement.
    point.ceilingZ = NextIs(lexer, "ceiling") ? ReadFloat(lexer, "ceiling") : point.floorZ;
    // Name and point are pushed together, since a name's index is used as the point's index.
    out.pointNames.Push(name);
    out.points.Push(point);
}

// The lookup gives the word, 1 to 3, and the bit inside it. Bits are added to what the set already
// has, so several flag lines build up. The second and third words are 16 bits wide, hence the
// casts back after the OR.
void ReadSetFlag(const char* name, mapRegionSet_t& set) {
    int32 word = 0;
    uint32 bit = 0;
    if (!MapFlag_FindRegionSetFlag(name, word, bit)) g_parser.Error("unknown region flag \"%s\"", name);
    if (word == 1) set.flags |= bit;
    if (word == 2) set.flags2 = static_cast<uint16>(set.flags2 | bit);
    if (word == 3) set.flags3 = static_cast<uint16>(set.flags3 | bit);
}

void ReadSetField(qelLexer* lexer, const regionSetField_t& field, mapRegionSet_t& set) {
    // The record is written through its bytes because the field is known only by its offset. Wider
    // values go in by memcpy, which needs no alignment: for "Jump Pad Position", three floats,
    // they land at 0, 4 and 8 bytes from the field's offset.
    uint8* bytes = reinterpret_cast<uint8*>(&set) + field.offset;
    for (int32 i = 0; i < field.count; i++) {
        switch (field.kind) {
            case FK_U8: bytes[i] = static_cast<uint8>(ReadInteger(lexer, 0, 255, field.label)); break;
            // ReadInteger has already held the value to the field's range, so the narrowing casts
            // in these cases lose nothing.
            case FK_I8: bytes[i] = static_cast<uint8>(static_cast<int8>(ReadInteger(lexer, -128, 127, field.label))); break;
            case FK_I16: {
                const int16 value = static_cast<int16>(ReadInteger(lexer, -32768, 32767, field.label));
                std::memcpy(bytes + 2 * i, &value, 2);
                break;
            }
            case FK_U16: {
                const uint16 value = static_cast<uint16>(ReadInteger(lexer, 0, 65535, field.label));
                std::memcpy(bytes + 2 * i, &value, 2);
                break;
            }
            case FK_F32: {
                const float value = ReadFloat(lexer, field.label);
                std::memcpy(bytes + 4 * i, &value, 4);
                break;
            }
        }
    }
}

void ParseRegionSet(qelLexer* lexer, qelMapDescription& out) {
    const qelStr name = ReadName(lexer);
    if (IndexOfName(out.setNames, name.c_str()) >= 0) g_parser.Error("region set %s is named twice", name.c_str());
    mapRegionSet_t set{};
    // A new set starts with the fog distances the editor gives one.
    set.zFar = set.zFarWater = 1024.0f;
    set.zNear = set.zNearWater = 512.0f;
    ExpectOpen(lexer);
    while (InBlock(lexer)) {
        // The word flag is tried before the labels because both come in the same place in the
        // block; what is not a flag must be a quoted field label. A label given twice keeps the
        // later value.
        if (NextIs(lexer, "flag")) {
            ReadSetFlag(ReadString(lexer).c_str(), set);
            continue;
        }
        const qelStr label = ReadString(lexer);
        const regionSetField_t* field = nullptr;
        for (const regionSetField_t& candidate : REGION_SET_FIELDS) {
            if (label == candidate.label) field = &candidate;
        }
        // The error ends the program, so the field is not null when it is dereferenced below.
        if (!field) g_parser.Error("unknown region set field \"%s\"", label.c_str());
        ReadSetField(lexer, *field, set);
    }
    // The set joins the lists only once its block is closed, with its name at the same index.
    out.setNames.Push(name);
    out.sets.Push(set);
}

int16 ReadPointName(qelLexer* lexer, const qelMapDescription& out) {
    const qelStr name = ReadName(lexer);
    const int32 index = IndexOfName(out.pointNames, name.c_str());
    if (index < 0) g_parser.Error("unknown point %s", name.c_str());
    // The index fits, as ParsePoint keeps the number of points within int16.
    return static_cast<int16>(index);
}

int32 ReadSetName(qelLexer* lexer, const qelMapDescription& out) {
    const qelStr name = ReadName(lexer);
    const int32 index = IndexOfName(out.setNames, name.c_str());
    if (index < 0) g_parser.Error("unknown region set %s", name.c_str());
    return index;
}

// Both triangle statements end up here, so the limit on regions counts a rectangle as two. The
// line is kept for messages about the triangle after parsing.
void AddTriangle(int32 line, qelMapDescription& out, int32 set, int16 a, int16 b, int16 c, uint16 drawOrder) {
    if (out.triangles.Length() >= 32767) g_parser.Error("more regions than a map holds (32767)");
    mapDescTriangle_t* triangle = out.triangles.PushNew();
    *triangle = mapDescTriangle_t();
    triangle->set = set;
    triangle->points[0] = a;
    triangle->points[1] = b;
    triangle->points[2] = c;
    triangle->drawOrder = drawOrder;
    triangle->line = line;
}

// The line is taken before the optional words: looking for them reads on
// into the next line.
void ParseTriangle(qelLexer* lexer, qelMapDescription& out) {
    const int32 line = lexer->Line();
    const int32 set = ReadSetName(lexer, out);
    int16 points[3];
    for (int16& point : points) point = ReadPointName(lexer, out);
    // The draw order is 0 when the word is absent.
    const uint16 drawOrder =
        NextIs(lexer, "draworder") ? static_cast<uint16>(ReadInteger(lexer, 0, 65535, "draworder")) : 0;
    AddTriangle(line, out, set, points[0], points[1], points[2], drawOrder);
}

void ParseRectangle(qelLexer* lexer, qelMapDescription& out) {
    const int32 line = lexer->Line();
    const int32 set = ReadSetName(lexer, out);
    int16 p[4];
    for (int16& point : p) point = ReadPointName(lexer, out);
    // The two halves share the diagonal from p0 to p2, so the corners must be named in order
    // around the outline. For (0,0), (1,0), (1,1), (0,1) both halves wind counter-clockwise;
    // naming the corners crosswise would make them overlap or wind differently. Both carry the
    // rectangle's line.
    AddTriangle(line, out, set, p[0], p[1], p[2], 0);
    AddTriangle(line, out, set, p[0], p[2], p[3], 0);
}

void ParsePlacement(qelLexer* lexer, qelMapDescription& out) {
    mapDescPlacement_t* placement = out.placements.PushNew();
    *placement = mapDescPlacement_t();
    placement->mesh = ReadString(lexer);
    placement->line = lexer->Line();
    mapStaticMesh_t& record = placement->record;
    // Set before the block is read, so a placement that names no scale keeps its mesh's size.
    record.scale = qelVec3(1.0f, 1.0f, 1.0f);
    ExpectOpen(lexer);
    while (InBlock(lexer)) {
        if (NextIs(lexer, "origin")) {
            record.origin = ReadVector(lexer, "origin");
        } else if (NextIs(lexer, "scale")) {
            record.scale = ReadVector(lexer, "scale");
        } else if (NextIs(lexer, "angles")) {
            // The order in the text is yaw, pitch, roll, and each is read by its own statement to
            // keep it.
            record.yaw = ReadFloat(lexer, "angles");
            record.pitch = ReadFloat(lexer, "angles");
            record.roll = ReadFloat(lexer, "angles");
        } else if (NextIs(lexer, "flag")) {
            const qelStr name = ReadString(lexer);
            // A result of 0 means the name is unknown, so it can be told apart from a real flag's
            // bit.
            const uint32 bit = MapFlag_Find(g_placementFlagNames, name.c_str());
            if (!bit) g_parser.Error("unknown placement flag \"%s\"", name.c_str());
            record.flags |= bit;
        } else if (NextIs(lexer, "collision")) {
            record.collisionWidth = ReadFloat(lexer, "collision");
            record.collisionHeight = ReadFloat(lexer, "collision");
            record.collisionHeightOffset = ReadFloat(lexer, "collision");
        } else if (NextIs(lexer, "texture")) {
            record.textureIndex = static_cast<int32>(ReadInteger(lexer, INT32_MIN, INT32_MAX, "texture"));
        } else if (NextIs(lexer, "shadowclip")) {
            record.shadowClipPlane = ReadFloat(lexer, "shadowclip");
        } else {
            // The last NextIs gave the token back, so it is read once more to be named in the
            // message. The other blocks' final branches do the same.
            lexer->Find();
            g_parser.Error("unknown placement key %s", lexer->GetToken());
        }
    }
}

void ParseComponent(qelLexer* lexer, mapDescActor_t& actor) {
    // The pointer into the list stays good through the block because nothing else is pushed to
    // this actor's components until the block ends.
    mapDescComponent_t* component = actor.components.PushNew();
    *component = mapDescComponent_t();
    component->className = ReadString(lexer);
    component->line = lexer->Line();
    ExpectOpen(lexer);
    while (InBlock(lexer)) {
        lexer->Find();
        if (lexer->GetTokenType() != TK_IDENTIFIER) g_parser.Error("%s is not a property name", lexer->GetToken());
        // Key and value go into one flat list, so the keys sit at even places and each value right
        // behind its key. A value is a single token kept as text; what it means for the class is
        // not checked here.
        component->properties.Push(qelStr(lexer->GetToken()));
        if (!NextToken(lexer)) g_parser.Error("the file ends before the property's value");
        component->properties.Push(qelStr(lexer->GetToken()));
    }
}

void ParseActor(qelLexer* lexer, qelMapDescription& out) {
    // The block's parsing adds only to this actor's own components, never to the list of actors,
    // so the pointer is not moved from under it.
    mapDescActor_t* actor = out.actors.PushNew();
    *actor = mapDescActor_t();
    mapActor_t& header = actor->header;
    header.type = static_cast<int32>(ReadInteger(lexer, INT32_MIN, INT32_MAX, "actor type"));
    actor->line = lexer->Line();
    header.scale[0] = header.scale[1] = header.scale[2] = 1.0f;
    // An actor that names no tid keeps -1; the type and the tid may otherwise be any 32-bit
    // number.
    header.tid = -1;
    ExpectOpen(lexer);
    while (InBlock(lexer)) {
        if (NextIs(lexer, "origin")) {
            const qelVec3 origin = ReadVector(lexer, "origin");
            for (int32 i = 0; i < 3; i++) header.origin[i] = origin[i];
        } else if (NextIs(lexer, "scale")) {
            const qelVec3 scale = ReadVector(lexer, "scale");
            for (int32 i = 0; i < 3; i++) header.scale[i] = scale[i];
        } else if (NextIs(lexer, "angles")) {
            header.yaw = ReadFloat(lexer, "angles");
            header.pitch = ReadFloat(lexer, "angles");
            header.roll = ReadFloat(lexer, "angles");
        } else if (NextIs(lexer, "tid")) {
            header.tid = static_cast<int32>(ReadInteger(lexer, INT32_MIN, INT32_MAX, "tid"));
        } else if (NextIs(lexer, "mapflags")) {
            // The upper limit 0x1FF leaves room for nine flag bits. The word is replaced, not
            // added to, so one line must hold the whole value.
            header.mapFlags = static_cast<uint16>(ReadInteger(lexer, 0, 0x1FF, "mapflags"));
        } else if (NextIs(lexer, "component")) {
            ParseComponent(lexer, *actor);
        } else {
            lexer->Find();
            g_parser.Error("unknown actor key %s", lexer->GetToken());
        }
    }
}

void ReadBytes(qelLexer* lexer, uint8* out, int32 count, const char* what) {
    for (int32 i = 0; i < count; i++) out[i] = static_cast<uint8>(ReadInteger(lexer, 0, 255, what));
}

void ParseSky(qelLexer* lexer, qelMapDescription& out) {
    mapDescSkyLayer_t* layer = out.sky.PushNew();
    *layer = mapDescSkyLayer_t();
    // The layer number is limited to 0 .. MAX_SKY_LAYERS - 1, so it can serve as an index below
    // that count.
    layer->layer = static_cast<int32>(ReadInteger(lexer, 0, mapFile::MAX_SKY_LAYERS - 1, "sky layer"));
    layer->material = ReadString(lexer);
    ExpectOpen(lexer);
    while (InBlock(lexer)) {
        if (NextIs(lexer, "color1")) {
            ReadBytes(lexer, layer->settings.color1, 4, "color1");
        } else if (NextIs(lexer, "color2")) {
            ReadBytes(lexer, layer->settings.color2, 4, "color2");
        } else if (NextIs(lexer, "settings")) {
            // Reads as many numbers as the array holds; the block has no way to give only some of
            // them.
            for (float& value : layer->settings.settings) value = ReadFloat(lexer, "settings");
        } else if (NextIs(lexer, "bytes")) {
            ReadBytes(lexer, layer->settings.byteSettings, 2, "bytes");
        } else {
            lexer->Find();
            g_parser.Error("unknown sky key %s", lexer->GetToken());
        }
    }
}

// Pages are described before the surfaces that use them.
int32 ReadPageNumber(qelLexer* lexer, const qelMapDescription& out) {
    // Signed and 64 bits wide, so that no pages at all gives -1 and not a huge unsigned number.
    const int64 last = static_cast<int64>(out.lightmapPages.Length()) - 1;
    if (last < 0) g_parser.Error("a lightmap surface comes before any lightmappage");
    return static_cast<int32>(ReadInteger(lexer, 0, last, "lightmap page"));
}

void ParseLightmapPage(qelLexer* lexer, qelMapDescription& out) {
    // Checked before the push, so the list never grows past the limit and the highest page number
    // is 63.
    if (out.lightmapPages.Length() >= MAX_LIGHTMAP_PAGES) {
        g_parser.Error("more lightmap pages than a level loads (%d)", MAX_LIGHTMAP_PAGES);
    }
    mapDescLightmapPage_t* page = out.lightmapPages.PushNew();
    *page = mapDescLightmapPage_t();
    page->picture = ReadString(lexer);
    page->line = lexer->Line();
}

// Shared by the two surface statements, which both begin with a page number. The pointer is into
// the output's list and holds until another surface is pushed.
mapDescLightmapSurface_t* NewLightmapSurface(qelLexer* lexer, qelMapDescription& out) {
    mapDescLightmapSurface_t* surface = out.lightmapSurfaces.PushNew();
    *surface = mapDescLightmapSurface_t();
    surface->page = ReadPageNumber(lexer, out);
    surface->line = lexer->Line();
    return surface;
}

void AddLightmapVertex(mapDescLightmapSurface_t& surface, float x, float y, float z, float s, float t) {
    // The last vertex that gets in has index 65535, the highest a uint16 index can name.
    if (surface.vertices.Length() >= MAX_LIGHTMAP_VERTICES) {
        g_parser.Error("more than %u vertices in one lightmap surface", MAX_LIGHTMAP_VERTICES);
    }
    surface.vertices.Push({x, y, z, s, t});
}

void ParseLightmapSurface(qelLexer* lexer, qelMapDescription& out) {
    mapDescLightmapSurface_t& surface = *NewLightmapSurface(lexer, out);
    ExpectOpen(lexer);
    while (InBlock(lexer)) {
        if (NextIs(lexer, "vertex")) {
            const qelVec3 p = ReadVector(lexer, "vertex");
            // Read into a variable of its own because the order in which a call's arguments are
            // evaluated is not fixed: with both reads in the call, s and t could change places.
            const float s = ReadFloat(lexer, "vertex");
            AddLightmapVertex(surface, p.x, p.y, p.z, s, ReadFloat(lexer, "vertex"));
        } else if (NextIs(lexer, "triangle")) {
            // A triangle may name only vertices that stand before it in the block. With 4 vertices
            // read so far, the numbers 0 to 3 are accepted.
            const int64 last = static_cast<int64>(surface.vertices.Length()) - 1;
            if (last < 0) g_parser.Error("a lightmap triangle comes before its vertices");
            for (int32 i = 0; i < 3; i++) surface.indices.Push(static_cast<uint16>(ReadInteger(lexer, 0, last, "triangle")));
        } else {
            lexer->Find();
            g_parser.Error("unknown lightmap surface key %s", lexer->GetToken());
        }
    }
    // Checked at the closing brace, since vertices alone are allowed up to that point.
    if (surface.indices.Length() == 0) g_parser.Error("a lightmap surface without triangles");
}

void ParseLightmapGrid(qelLexer* lexer, qelMapDescription& out) {
    mapDescLightmapSurface_t& surface = *NewLightmapSurface(lexer, out);
    const qelVec3 corner = ReadVector(lexer, "lightmapgrid");
    const float cellSize = ReadFloat(lexer, "lightmapgrid");
    // (cells + 1)^2 vertices must stay numbered by 16 bits.
    const int32 cells = static_cast<int32>(ReadInteger(lexer, 1, 255, "lightmapgrid cells"));
    float st[4];
    for (float& value : st) value = ReadFloat(lexer, "lightmapgrid");
    // Vertices are laid row by row, x running fastest, with one more than the cells on each side
    // so that neighbouring tiles share them. At the limit of 255 cells this makes 256 * 256 =
    // 65536 vertices, just what AddLightmapVertex allows.
    for (int32 j = 0; j <= cells; j++) {
        for (int32 i = 0; i <= cells; i++) {
            // Runs from 0 at the first vertex to exactly 1 at the last, so the outer edges get the
            // given page coordinates. With 4 cells, s0 = 0 and s1 = 1, the vertex at i = 1 gets s
            // = 0.25.
            const float u = static_cast<float>(i) / static_cast<float>(cells);
            const float v = static_cast<float>(j) / static_cast<float>(cells);
            AddLightmapVertex(surface, corner.x + cellSize * static_cast<float>(i),
                              corner.y + cellSize * static_cast<float>(j), corner.z, st[0] + (st[2] - st[0]) * u,
                              st[1] + (st[3] - st[1]) * v);
        }
    }
    // Counter-clockwise seen from above, as floor tiles are wound.
    const int32 row = cells + 1;
    for (int32 j = 0; j < cells; j++) {
        for (int32 i = 0; i < cells; i++) {
            // The tile's corner nearest the start of the grid. With 2 cells a row has 3 vertices,
            // and the first tile gives the triangles 0 1 4 and 0 4 3.
            const int32 a = j * row + i;
            for (int32 index : {a, a + 1, a + row + 1, a, a + row + 1, a + row}) {
                surface.indices.Push(static_cast<uint16>(index));
            }
        }
    }
}

// Baked pages and hand-made pages would both claim page 0 and block 7.
void RefuseBothLightmapKinds(const qelMapDescription& out) {
    // Called after each lightmap statement and after bakelightmaps, so the clash is found
    // whichever of the two comes first, while the lexer is still near the line that caused it.
    if (out.bakeLightmaps && (out.lightmapPages.Length() > 0 || out.lightmapSurfaces.Length() > 0)) {
        g_parser.Error("bakelightmaps and lightmappage or lightmapsurface lines in one description");
    }
}

}  // namespace

// Adds to the lists in the output without clearing them, so names and page numbers would carry on
// from whatever is already there; the caller passes a fresh description.
void MapDescription_Parse(const char* fileName, const char* text, int32 length, qelMapDescription& out) {
    out.fileName = fileName;
    // The text is taken by its length and need not end in a zero byte; the copy has one byte more
    // for the terminator.
    char* copy = static_cast<char*>(QEL_MALLOC(static_cast<size_t>(length) + 1, g_tagFile));
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    qelLexer* lexer = g_parser.OpenBuffer(fileName, copy, length);
    while (NextToken(lexer)) {
        const qelStr keyword(lexer->GetToken());
        if (keyword == "point") {
            ParsePoint(lexer, out);
        } else if (keyword == "regionset") {
            ParseRegionSet(lexer, out);
        } else if (keyword == "triangle") {
            ParseTriangle(lexer, out);
        } else if (keyword == "rectangle") {
            ParseRectangle(lexer, out);
        } else if (keyword == "placement") {
            ParsePlacement(lexer, out);
        } else if (keyword == "actor") {
            ParseActor(lexer, out);
        } else if (keyword == "sky") {
            ParseSky(lexer, out);
        } else if (keyword == "lightmappage") {
            ParseLightmapPage(lexer, out);
            RefuseBothLightmapKinds(out);
        } else if (keyword == "lightmapsurface") {
            ParseLightmapSurface(lexer, out);
            RefuseBothLightmapKinds(out);
        } else if (keyword == "lightmapgrid") {
            ParseLightmapGrid(lexer, out);
            RefuseBothLightmapKinds(out);
        } else if (keyword == "bakelightmaps") {
            out.bakeLightmaps = true;
            RefuseBothLightmapKinds(out);
        } else {
            g_parser.Error("unknown keyword %s", keyword.c_str());
        }
    }
    g_parser.Close();
}
