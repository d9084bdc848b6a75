/*
 * Parses the gallery definitions into a list of entries with a name index, lays the saved progress
 * over them and later writes that progress back. The definitions must load first, because progress
 * finds its entries through the index they fill. In between, game events change flags and counters
 * in memory only, reaching entries by name or by actor type. SaveProgress called before Init would
 * work from an empty list and replace the saved file with an empty one.
 */
#include "game/extras/gallery.h"

#include <cstdio>
#include <cstring>

#include "core/defTextCheck.h"
#include "core/parser.h"
#include "framework/binFile.h"
#include "framework/dict.h"
#include "system/outputFile.h"
#include "system/system.h"

namespace {

constexpr const char* SAVES_FOLDER = "saves";

struct galleryFlagKey_t {
    const char* key;
    uint32 flag;
};

// ReadEntry walks this table, so a further yes/no definition key needs only a flag bit and a row
// here.
constexpr galleryFlagKey_t FLAG_KEYS[] = {
    {"bIsEnemy", GALLERY_ENEMY},   {"bIsWeapon", GALLERY_WEAPON}, {"bIsObject", GALLERY_OBJECT},
    {"bNoRotate", GALLERY_NOROTATE}, {"bEnabled", GALLERY_ENABLED},
};

// "%f %f %f" over the defaults: components the text lacks keep theirs.
void ReadTriple(const qelDict& dict, const char* key, qelVec3& out) {
    qelStr text;
    if (!dict.GetString(key, text)) return;
    // With scale at its default of 1 1 1, the text "2 3" gives 2 3 1.
    std::sscanf(text.c_str(), "%f %f %f", &out.x, &out.y, &out.z);
}

}  // namespace

static qelGallery s_gallery;
qelGallery* g_pGallery = &s_gallery;

// "a/raptor.v2.mdl" loses its folder to become "raptor.v2.mdl", then is cut at index 9 to
// "raptor.v2". Taking the folder off first keeps a dot in a folder name from cutting the text.
qelStr qelGallery::LookupName(const qelStr& path) {
    const int32 slash = path.LastIndexOf('/');
    qelStr name = slash < 0 ? path : path.Substr(slash + 1, path.Length() - slash - 1);
    const int32 dot = name.LastIndexOf('.');
    if (dot >= 0) name.Truncate(dot);
    return name;
}

qelStr qelGallery::ProgressPath(const char* fileName) {
    qelStr path = qelStr::MakeBasePath(SAVES_FOLDER);
    path += "/";
    path += fileName;
    return path;
}

// The index holds positions in the list, so the two are emptied together.
void qelGallery::Clear() {
    delete m_pDefs;
    m_pDefs = new qelDefManager;
    m_entries.Clear();
    m_indexByName.Clear();
}

void qelGallery::Init() {
    Clear();
    qelLexer* lexer = g_parser.Open(INFO_FILE);
    // Without the definitions file the parse is skipped, and the parser is closed only if it was
    // opened.
    if (lexer) {
        m_pDefs->Parse(lexer);
        g_parser.Close();
    }
    LoadDefinitions();
    LoadProgress();
}

void qelGallery::LoadDefinitions() {
    const qelArray<qelStr>& names = m_pDefs->GetNames();
    for (uint32 i = 0; i < names.Length(); i++) {
        // A cleared list hands its old elements back: each starts afresh,
        // or a definition read again would keep an earlier one's values.
        qelGalleryEntry* entry = m_entries.PushNew();
        *entry = qelGalleryEntry();
        entry->defName = names[i];
        if (const qelDict* dict = m_pDefs->GetEntry(names[i].c_str())) ReadEntry(*dict, *entry);
        // The list was cleared before and grows by one entry per name, so i is also the entry's
        // position.
        m_indexByName.Add(names[i], static_cast<int32>(i));
    }
}

void qelGallery::ReadEntry(const qelDict& dict, qelGalleryEntry& entry) {
    dict.GetString("name", entry.name);
    dict.GetString("mesh", entry.mesh);
    dict.GetString("anim", entry.anim);
    dict.GetInt("startAnim", entry.startAnim);
    dict.GetInt("spActor", entry.spActor);
    dict.GetInt("mpActor", entry.mpActor);
    ReadTriple(dict, "scale", entry.scale);
    ReadTriple(dict, "offset", entry.offset);
    for (const galleryFlagKey_t& key : FLAG_KEYS) {
        // Bits are only added, which relies on the entry arriving with its flags at 0.
        if (dict.GetBool(key.key)) entry.flags |= key.flag;
    }
}

// The progress file is the user's: a damaged one is reported and read as no
// progress, where the parser would end the program.
void qelGallery::LoadProgress() {
    const qelStr path = ProgressPath(PROGRESS_FILE);
    qelBinFile file;
    // No progress file is a normal start: the entries keep what their definitions gave them.
    if (!file.Open(path.c_str())) return;
    const int32 length = static_cast<int32>(file.BufferLength());
    defTextFault_t fault;
    if (!qelDefTextCheck::Check(reinterpret_cast<const char*>(file.GetBuffer()), length, fault)) {
        g_pSystem->Warning("%s is damaged (line %d: %s); the gallery starts without its progress\n", path.c_str(),
                           fault.line, fault.pReason);
        return;
    }
    // The check is done with its own copy of the text; LoadFile reads the path again.
    file.Close();

    qelDefManager progress;
    progress.LoadFile(path.c_str(), true);
    for (const qelStr& name : progress.GetNames()) {
        const qelDict* dict = progress.GetEntry(name.c_str());
        qelGalleryEntry* entry = FindEntry(name.c_str());
        // Saved names that no definition has now are passed over, and the next save leaves them
        // out.
        if (!dict || !entry) continue;
        dict->GetInt("numCollected", entry->numCollected);
        dict->GetInt("numShotsFired", entry->numShotsFired);
        dict->GetInt("numKilled", entry->numKilled);
        // A saved "off" does not clear the flag, so an entry enabled by its definition stays
        // enabled.
        if (dict->GetBool("bEnabled")) entry->flags |= GALLERY_ENABLED;
    }
}

void qelGallery::SaveProgress() {
    const qelStr target = ProgressPath(PROGRESS_FILE);
    // The rename replaces the old file in one step: deleting it first would
    // lose the progress if the program stopped in between.
    const int32 failure = Sys_ReplaceFile(target.c_str(), [this](const char* temporary) {
        FILE* file = std::fopen(temporary, "w");
        if (!file) return false;
        for (const qelGalleryEntry& entry : m_entries) WriteEntry(file, entry);
        // Once the file is open, the result of closing it decides whether the new file counts as
        // written.
        return Sys_CloseWrittenFile(file);
    }, outputSync_t::TO_DISK);
    if (failure != 0) {
        g_pSystem->Warning("Could not save %s: %s; the old file is kept\n", target.c_str(), Sys_FailureText(failure));
    }
}

// The keys go through a fresh dictionary so that they come out in its
// bucket order, the order readers of older files have always seen.
void qelGallery::WriteEntry(FILE* file, const qelGalleryEntry& entry) {
    qelDict dict;
    dict.Add("bEnabled", qelStr::FromBool((entry.flags & GALLERY_ENABLED) != 0).c_str());
    dict.Add("numCollected", qelStr::FromInt(entry.numCollected).c_str());
    dict.Add("numKilled", qelStr::FromInt(entry.numKilled).c_str());
    dict.Add("numShotsFired", qelStr::FromInt(entry.numShotsFired).c_str());
    // Each entry becomes a block of its defName and braced lines such as numKilled "3", the form
    // LoadProgress reads back.
    std::fprintf(file, "%s\n{\n", entry.defName.c_str());
    dict.GetMap().ForEach([file](const qelDict::node_t& node) {
        if (!node.value.IsEmpty()) std::fprintf(file, "    %s \"%s\"\n", node.key.c_str(), node.value.c_str());
    });
    std::fprintf(file, "}\n\n");
}

// The pointer leads into the list itself, so it must not be kept across another Init, which
// refills the list.
qelGalleryEntry* qelGallery::FindEntry(const char* defName) {
    const auto* node = m_indexByName.Find(defName);
    return node ? &m_entries[static_cast<uint32>(node->value)] : nullptr;
}

// The kill counts only if the model's bare file name equals a defName; other models are ignored.
void qelGallery::AddKill(const qelStr& modelPath) {
    qelGalleryEntry* entry = FindEntry(LookupName(modelPath).c_str());
    if (!entry) return;
    entry->flags |= GALLERY_ENABLED;
    entry->numKilled++;
}

void qelGallery::EnableByName(const char* pathOrName) {
    // A null becomes empty text before the lookup. No counter changes here, only the flag.
    if (qelGalleryEntry* entry = FindEntry(LookupName(pathOrName ? pathOrName : "").c_str())) entry->flags |= GALLERY_ENABLED;
}

void qelGallery::MarkCollected(int32 actorType) {
    for (qelGalleryEntry& entry : m_entries) {
        // An entry with types 5 and 9 answers to either number. Both fields start at 0, so a call
        // with 0 would match entries that have one left unset.
        if (entry.spActor != actorType && entry.mpActor != actorType) continue;
        entry.flags |= GALLERY_ENABLED;
        entry.numCollected++;
        return;
    }
}

void qelGallery::MarkAllCollected(int32 actorType) {
    // Without the early return of MarkCollected, entries sharing a type all count, each once even
    // if both its types match.
    for (qelGalleryEntry& entry : m_entries) {
        if (entry.spActor != actorType && entry.mpActor != actorType) continue;
        entry.flags |= GALLERY_ENABLED;
        entry.numCollected++;
    }
}

// The caller's array is not emptied first, and the pointers it receives go stale like those of
// FindEntry.
void qelGallery::GetEnabledEntries(qelArray<qelGalleryEntry*>& out) {
    for (qelGalleryEntry& entry : m_entries) {
        if (entry.flags & GALLERY_ENABLED) out.Push(&entry);
    }
}
