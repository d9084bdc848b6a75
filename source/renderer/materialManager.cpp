// The material table: materials by full name ("materials/world/rock" is the
// block rock of materials/world.qmat), the texture sets, and the built-ins,
// which are parsed from texts of the same format.

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "core/defManager.h"
#include "core/lexer.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "renderer/material.h"
#include "renderer/renderResourcesLocal.h"
#include "system/system.h"
#include "system/timer.h"

qelMaterialManager g_materialManager;

namespace {

constexpr const char* TEXTURE_SET_FILE = "defs/textureSetInfo.txt";

// The name must match the block named inside the text, since ParseNamedBlock searches the text for
// it.
struct builtInText_t {
    const char* name;
    const char* text;
};

// In table order; every sampler is "diffuse" on unit 0.
constexpr builtInText_t BUILT_IN_TEXTS[] = {
    {"_default",
     "material _default { sort default cull back depthtest color_diffuse \"1.000000 1.000000 1.000000 1.000000\" "
     "sampler \"diffuse\" 0 \"_default\" { filter linear wrap repeat } }"},
    {"_white",
     "material _white { sort default cull back depthtest color_diffuse \"1.000000 1.000000 1.000000 1.000000\" "
     "sampler \"diffuse\" 0 \"_white\" { filter linear wrap repeat } }"},
    {"_whiteAlpha",
     "material _whiteAlpha { sort translucent cull back blend alphatest alphafunc gequal alphamask 0.01 depthtest "
     "nodepthmask color_diffuse \"1.000000 1.000000 1.000000 1.000000\" "
     "sampler \"diffuse\" 0 \"_white\" { filter linear wrap repeat } }"},
    {"_wireframe",
     "material _wireframe { sort default color_diffuse \"1.000000 1.000000 1.000000 1.000000\" "
     "sampler \"diffuse\" 0 \"_wireframeMesh\" { filter nearest wrap clamp } }"},
    {"_wireframe_selected",
     "material _wireframe_selected { sort default color_diffuse \"1.000000 1.000000 1.000000 1.000000\" "
     "sampler \"diffuse\" 0 \"_wireframeMeshSelected\" { filter nearest wrap clamp } }"},
    {"_supersor_white",
     "material _supersor_white { cull back sort default surface_type stone "
     "sampler \"diffuse\" 0 \"_white\" { filter nearest wrap clamp } }"},
    {"_supersor_red",
     "material _supersor_red { cull back sort default surface_type stone param \"uPseduoColor\" 0 \"1\" "
     "color_environment \"1.000000 0.000000 0.000000 1.000000\" "
     "color_diffuse \"1.000000 0.000000 0.000000 1.000000\" "
     "sampler \"diffuse\" 0 \"_white\" { filter nearest wrap clamp } }"},
    {"_supersor_black",
     "material _supersor_black { cull back sort default param \"uPseduoColor\" 0 \"1\" surface_type stone "
     "color_environment \"0.000000 0.000000 0.050000 1.000000\" "
     "color_diffuse \"0.000000 0.000000 0.050000 1.000000\" "
     "sampler \"diffuse\" 0 \"_white\" { filter nearest wrap clamp } }"},
};

// Creation and lookup both choose their list through this, so a material is searched for where it
// was put. The result indexes m_materials directly and must be below TABLE_SIZE.
uint32 MaterialList(const char* name) { return qelRenderResourcesLocal::NameList(name); }

// A set's speed counts frames of 30 ms, and its frame time is kept in
// milliseconds: a speed whose frame time cannot be held is refused where it
// is written.
class qelTextureSetDefs : public qelDefManager {
protected:
    void CheckEntry(const char* name, const qelDict& dict) override {
        // 2147483647 / 30 is 71582788. That speed gives a frame time of 2147483640 ms, which still
        // fits; one more would not.
        constexpr int64 MAX_SPEED = std::numeric_limits<int32>::max() / qelMaterial::SPEED_UNIT_MS;
        const qelDict::node_t* speed = dict.Find("speed");
        // The speed is optional: a set without one passes.
        if (!speed) return;
        // Read in 64 bits, and strtoll holds a number too long even for that at the end of its
        // range, so it still fails the test below.
        const int64 value = std::strtoll(speed->value.c_str(), nullptr, 10);
        if (value < -MAX_SPEED || value > MAX_SPEED) {
            g_parser.Error("speed %s of texture set %s is out of range (-%lld to %lld)", speed->value.c_str(), name,
                           static_cast<long long>(MAX_SPEED), static_cast<long long>(MAX_SPEED));
        }
    }
};

// Reads up to the block of that name (any letter case) and parses it; a file
// without it leaves the material as reset.
void ParseNamedBlock(qelLexer* lexer, qelMaterial& material, const char* blockName) {
    // Goes forward from the lexer's present position and stops after the first match, so a second
    // block of the same name is not read.
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        if (lexer->GetTokenType() != TK_IDENTIFIER || std::strcmp(lexer->GetToken(), "material") != 0) continue;
        lexer->Find();
        // The name has already been taken from the lexer here, which leaves the opening brace as
        // the next token, where Parse starts.
        if (strcasecmp(lexer->GetToken(), blockName) != 0) continue;
        material.Parse(lexer);
        return;
    }
}

}  // namespace

// The built-ins that Shutdown keeps are left to the process at exit: their
// textures may not be released once the rendering interface is gone.
qelMaterialManager::~qelMaterialManager() {
    // The array is never deleted, so the references moved into it are never dropped and no
    // material is destroyed through them. Moving also leaves the members nothing to release when
    // they are destroyed after this body.
    static auto* s_pAbandoned = new qelRefCountPtr<qelMaterial>[BM_COUNT];
    for (int32 kind = 0; kind < BM_COUNT; kind++) s_pAbandoned[kind] = std::move(m_builtIns[kind]);
}

qelDefManager& qelMaterialManager::TextureSets() {
    static auto* s_pTextureSets = new qelTextureSetDefs;  // kept for the whole run, as the heap keeps its entries
    return *s_pTextureSets;
}

// Without a timer the clock stands at 0, and a freshly reset animated material stays on its first
// frame, since its deadline of 0 has not passed.
int32 qelMaterialManager::Now() { return g_pTimer ? static_cast<int32>(g_pTimer->GetMS()) : 0; }

void qelMaterialManager::Init() {
    TextureSets().LoadFile(TEXTURE_SET_FILE);
    // Built-ins that are already held are kept as they are, so a second call does not parse them
    // again.
    for (int32 kind = 0; kind < BM_COUNT; kind++) CreateBuiltIn(static_cast<builtIn_t>(kind));
}

// Dropping the manager's reference does not end a material that something else still holds. A
// later request for the default material finds that one again or makes a new one.
void qelMaterialManager::Shutdown() {
    m_builtIns[BM_DEFAULT].Release();
    m_builtIns[BM_WHITE].Release();
    m_builtIns[BM_WHITE_ALPHA].Release();
}

void qelMaterialManager::Clear() {
    for (qelRefCountPtr<qelMaterial>& material : m_builtIns) material.Release();
}

// Looks in the manager's own slot first, then in the table, and only then builds the material from
// its text. On every path the slot holds a reference at the end, which keeps the returned plain
// pointer valid until Shutdown or Clear.
qelMaterial* qelMaterialManager::CreateBuiltIn(builtIn_t kind) {
    if (m_builtIns[kind].IsValid()) return m_builtIns[kind].Get();
    // The enum value is the index, so BUILT_IN_TEXTS must keep the order of builtIn_t.
    const builtInText_t& builtIn = BUILT_IN_TEXTS[kind];
    // After a release the material may live on through another holder. It is taken back here, so
    // that the table does not get two of one name.
    if (qelMaterial* held = FindMaterial(builtIn.name)) {
        m_builtIns[kind] = held;
        return held;
    }
    auto* material = new qelMaterial(m_materials[MaterialList(builtIn.name)], builtIn.name);
    // Held before parsing, so a request for the same built-in in the meantime gets this object and
    // does not start another.
    m_builtIns[kind] = material;
    const int32 length = static_cast<int32>(std::strlen(builtIn.text));
    // A writable copy of the constant text. It has one byte more for the closing zero, which the
    // length given to the lexer does not count.
    char* text = static_cast<char*>(QEL_MALLOC(static_cast<uint64>(length) + 1, g_tagStatic));
    std::memcpy(text, builtIn.text, static_cast<size_t>(length) + 1);
    const qelStr fileName(qelStr::Format("materials/%s.qmat", builtIn.name));
    qelLexer* lexer = g_parser.OpenBuffer(fileName.c_str(), text, length);
    ParseNamedBlock(lexer, *material, builtIn.name);
    g_parser.Close();
    // Comes after the parse because the colour is mixed from the parsed state and texture names.
    material->ComputePseudoColor();
    return material;
}

qelMaterial* qelMaterialManager::DefaultMaterial() { return CreateBuiltIn(BM_DEFAULT); }

qelMaterial* qelMaterialManager::FindMaterial(const char* name) const {
    // The cast holds because only materials are put into these lists. The result is null when the
    // name is not loaded.
    return static_cast<qelMaterial*>(qelResourceList::Find(m_materials[MaterialList(name)], name));
}

// Serials are not indexed, so this walks the whole table and costs time in proportion to all
// loaded materials.
qelMaterial* qelMaterialManager::FindMaterialBySerial(int32 serial) const {
    for (const qelResourceNode& head : m_materials) {
        // The lists are rings closed by their head node, so coming back to the head is the end and
        // an empty list ends at once.
        for (const qelResourceNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
            auto* material = static_cast<qelMaterial*>(node->m_pOwner);
            if (material && material->m_serial == serial) return material;
        }
    }
    return nullptr;
}

// The holder is set on every path, so callers may use it without looking at the result.
bool qelMaterialManager::LoadMaterial(qelRefCountPtr<qelMaterial>& holder, const char* name) {
    // An empty or one-letter name gets the default material without a message.
    if (std::strlen(name) < 2) {
        holder = DefaultMaterial();
        return false;
    }
    // This is also how built-ins are reached by name: theirs have no slash, so once one has left
    // the table the search below cannot load it.
    if (qelMaterial* found = FindMaterial(name)) {
        holder = found;
        return true;
    }
    const char* slash = std::strrchr(name, '/');
    // The name needs a part after its last slash to name the block; without it there is no file to
    // look in.
    if (!slash || slash[1] == '\0') {
        g_pSystem->DPrintf("qelMaterialManager::LoadMaterial: %s not found, using default material\n", name);
        holder = DefaultMaterial();
        return false;
    }
    qelStr file(name);
    // For "materials/world/rock" the slash is at index 15, which leaves "materials/world"; with
    // the ending added it becomes "materials/world.qmat", and the block is "rock".
    file.Truncate(static_cast<int32>(slash - name));
    file += ".qmat";
    qelLexer* lexer = g_pPakFile && g_pPakFile->FileExists(file.c_str()) ? g_parser.Open(file.c_str()) : nullptr;
    if (!lexer) {
        g_pSystem->DPrintf("qelMaterialManager::LoadMaterial: %s not found, using default material\n", file.c_str());
        holder = DefaultMaterial();
        return false;
    }
    auto* material = new qelMaterial(m_materials[MaterialList(name)], name);
    // The holder takes its reference before the parse, and whatever it held before is let go here,
    // even if the new material is refused later.
    holder = material;
    ParseNamedBlock(lexer, *material, slash + 1);
    // Closed before the refusal is looked at, so the file does not stay open on either path.
    g_parser.Close();
    if (material->m_bRefused) {
        g_pSystem->Warning("qelMaterialManager::LoadMaterial: %s uses a sampler unit outside 0..3, using default "
                           "material\n", name);
        holder = DefaultMaterial();  // the last reference: the refused material leaves the table
        return false;
    }
    // Also reached when the file has no such block: the material then keeps its reset settings and
    // the result is still true.
    material->ComputePseudoColor();
    return true;
}
