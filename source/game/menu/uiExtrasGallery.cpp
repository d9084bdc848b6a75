/*
 * Runs two pages that show a model in the mesh viewer: the extras gallery and the multiplayer skin
 * choice. Each page builds one control over an option list made on the spot, and the choice
 * travels through a cvar. The draw step reads that cvar, fills in the viewer's mesh and animation
 * fields and lets the base class draw. The gallery sets its fields only when the index changes,
 * while the skin page looks its definition up at every draw. The option lists are static, so
 * instances of the same page share them.
 */
#include "game/menu/uiExtrasGallery.h"

#include "core/cvar.h"
#include "framework/dict.h"
#include "game/extras/gallery.h"
#include "game/gameLoop.h"
#include "game/menu/uiMainMenus.h"
#include "game/menu/uiMenuCatalogue.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiOptionTables.h"
#include "game/soundShaders/soundShader.h"
#include "system/system.h"
#include "ui/uiWidgetLabel.h"
#include "ui/uiWidgetViewport.h"

QEL_DEFINE_CLASS(qelUIExtrasGalleryMenuInstance, qelUIOptionMeshViewerInstance);
QEL_DEFINE_CLASS(qelUIOptionSkinSelectionMenuInstance, qelUIOptionMeshViewerInstance);

qelMeshViewerModel qelUIExtrasGalleryMenuInstance::s_model;
qelMeshViewerModel qelUIOptionSkinSelectionMenuInstance::s_model;

namespace {

constexpr float STAT_SCALE = 1.0f;
constexpr const char* BLANK = " ";

// The cycle box's lists: one label (the entry's name) and one value (its
// index) per enabled entry, rebuilt at every build of the page.
qelArray<qelStr> s_labelTexts{qelUIExtrasGalleryMenuInstance::ENTRY_GROWTH};
qelArray<qelStr> s_valueTexts{qelUIExtrasGalleryMenuInstance::ENTRY_GROWTH};
qelArray<const char*> s_labels{qelUIExtrasGalleryMenuInstance::ENTRY_GROWTH};
qelArray<const char*> s_values{qelUIExtrasGalleryMenuInstance::ENTRY_GROWTH};
qelUIControlOptions s_options = {nullptr, nullptr, 0};

qelUIMenuControl s_galleryControl[1] = {
    {UI_CONTROL_CYCLE, "cycle_item", "$extras_gallery_item", "mn_galleryviewitem", 1, 0, &s_options, nullptr, nullptr,
     nullptr, nullptr, nullptr, 0},
};

const char* const SKIN_HINTS[][2] = {{"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}};

void SetLabel(QelLabel* label, const qelStr& text) {
    if (label) QelLabelSetText(label, text.c_str());
}

qelStr Statistic(const char* key, int32 value) {
    qelStr text = UI_Localized(key);
    text += qelStr::Format("%i", value);
    return text;
}

// The edited player counts from 0: 2 gives "playerskin3", and a number outside 1 to 3, such as -1
// or 4, falls back to "playerskin1".
qelCvar* EditedSkinCvar() {
    static const char* const names[4] = {"playerskin1", "playerskin2", "playerskin3", "playerskin4"};
    const int32 player = qelUIOptionMultiplayerMenuInstance::s_editedPlayer;
    return qelCvar::Find(names[player >= 1 && player <= 3 ? player : 0]);
}

// Null stands for no game, no name or no such definition alike, so callers test only the result.
const qelDict* SkinDefinition(const char* name) {
    return qelGame::cLocal && name ? qelGame::cLocal->m_skinDefs.GetEntry(name) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The gallery

qelUIExtrasGalleryMenuInstance::qelUIExtrasGalleryMenuInstance()
    : qelUIOptionMeshViewerInstance("$extras_gallery_title") {
    m_pPageSet = &g_extrasPageSet;
    m_pModel = &s_model;
}

qelUIExtrasGalleryMenuInstance::~qelUIExtrasGalleryMenuInstance() {
    ClearLists();
    m_entries.Empty();
}

// The options record is reset along with the arrays because the control table keeps its address: a
// control read afterwards finds a count of 0 instead of pointers into freed texts.
void qelUIExtrasGalleryMenuInstance::ClearLists() {
    s_labelTexts.Empty();
    s_valueTexts.Empty();
    s_labels.Empty();
    s_values.Empty();
    s_options = {nullptr, nullptr, 0};
}

void qelUIExtrasGalleryMenuInstance::BuildControls(qelTkWidget* box) {
    ClearLists();
    m_shownIndex = 0;
    // An index that passes the range check in DrawViewport is never -1, so the next draw sets its
    // entry up again even if the cvar kept its value.
    m_setUpIndex = -1;
    m_entries.Clear();
    if (g_pGallery) g_pGallery->GetEnabledEntries(m_entries);
    // The value is the position in m_entries written as text: the third enabled entry gets "2",
    // which DrawViewport reads back as its index.
    for (uint32 i = 0; i < m_entries.Length(); i++) {
        s_labelTexts.Push(m_entries[i]->name);
        s_valueTexts.Push(qelStr::Format("%u", i));
    }
    // The pointers are taken once the texts no longer move.
    for (uint32 i = 0; i < m_entries.Length(); i++) {
        s_labels.Push(s_labelTexts[i].c_str());
        s_values.Push(s_valueTexts[i].c_str());
    }
    const uint64 count = m_entries.Length();
    s_options = {count ? s_values.begin() : nullptr, count ? s_labels.begin() : nullptr, count};
    s_galleryControl[0].options = &s_options;
    qelUIMenuInstance::BuildControls(this, box, s_galleryControl, 1, false);
    m_pViewport = AddViewport(box);
    m_pNavigator->Focus(0, 0);
}

void qelUIExtrasGalleryMenuInstance::BuildDescriptor(qelTkBox* box) {
    qelTkBox* row = qelTkBox::New(box, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HOMOGENEOUS | QEL_TK_BOX_HFILL);
    m_pStatLine1 = QelLabelNewFont(row, 0, BLANK, UI_MenuFontSpec(STAT_SCALE));
    m_pStatLine2 = QelLabelNewFont(row, 0, BLANK, UI_MenuFontSpec(STAT_SCALE));
}

// Copies the entry into the viewer's fields. Each branch writes both statistic lines, so no
// figures of the previous entry stay on screen. An entry flagged as both enemy and weapon is
// handled as an enemy and gets no fixed angle.
void qelUIExtrasGalleryMenuInstance::SetUpEntry(const qelGalleryEntry& entry) {
    m_meshName = entry.mesh;
    m_animName = entry.anim;
    m_scale = entry.scale;
    m_bRotate = (entry.flags & GALLERY_NOROTATE) == 0;
    m_bUseOffset = true;
    // Cleared first, since the entry shown before may have been a weapon, whose branch sets it.
    m_bUseFixedAngle = false;
    m_offset = entry.offset;
    m_startAnim = entry.startAnim;
    if (entry.flags & GALLERY_ENEMY) {
        SetLabel(m_pStatLine1, Statistic("$extras_gallery_kills", entry.numKilled));
        SetLabel(m_pStatLine2, BLANK);
    } else if (entry.flags & GALLERY_WEAPON) {
        SetLabel(m_pStatLine1, Statistic("$extras_gallery_collected", entry.numCollected));
        SetLabel(m_pStatLine2, Statistic("$extras_gallery_shotsfired", entry.numShotsFired));
        m_bUseFixedAngle = true;
        m_fixedAngle = WEAPON_ANGLE;
    } else {
        SetLabel(m_pStatLine1, BLANK);
        SetLabel(m_pStatLine2, BLANK);
    }
    if (g_pSystem && m_pStatLine1 && m_pStatLine2) {
        g_pSystem->DPrintf("qelUIExtrasGalleryMenuInstance: shows \"%s\": \"%s\" \"%s\"\n", entry.name.c_str(),
                           m_pStatLine1->m_text.c_str(), m_pStatLine2->m_text.c_str());
    }
}

void qelUIExtrasGalleryMenuInstance::DrawViewport(QelViewport* viewport) {
    // The cast folds negative numbers into the range check: -1 becomes 4294967295, which lies past
    // the entries, so nothing is drawn.
    const uint32 index = static_cast<uint32>(mn_galleryviewitem.GetInt());
    m_shownIndex = static_cast<int32>(index);
    if (index >= m_entries.Length()) return;
    if (m_shownIndex != m_setUpIndex) {
        SetUpEntry(*m_entries[index]);
        m_setUpIndex = m_shownIndex;
        const qelTkRect r = viewport->DisplayRect();
        if (g_pSystem) g_pSystem->DPrintf("qelUIExtrasGalleryMenuInstance: viewport %d %d %d %d\n", r.x, r.y, r.w, r.h);
    }
    qelUIOptionMeshViewerInstance::DrawViewport(viewport);
}

// ---------------------------------------------------------------------------
// The skin choice

qelUIOptionSkinSelectionMenuInstance::qelUIOptionSkinSelectionMenuInstance()
    : qelUIOptionMeshViewerInstance("$options_mp_title") {
    m_pModel = &s_model;
}

void qelUIOptionSkinSelectionMenuInstance::Build() {
    if (!m_pWindow) return;
    UI_PlaceOptionWindow(this, WINDOW_FRACTION, WINDOW_FRACTION);
    qelTkBox* panel = UI_OptionPanel(this);

    // Skins whose definition asks not to be picked are left out.
    static qelArray<const char*> s_names{qelMeshViewerModel::BONE_GROWTH};
    // Static, like the names above, because the row in g_skinControls goes on pointing here after
    // Build returns.
    static qelUIControlOptions s_skinOptions;
    s_names.Empty();
    if (qelGame::cLocal) {
        for (const qelStr& name : qelGame::cLocal->m_skinDefs.GetNames()) {
            const qelDict* skin = SkinDefinition(name.c_str());
            int32 hidden = 0;
            if (skin) skin->GetInt("pleasedontpickthisone", hidden, 0);
            if (hidden == 0) s_names.Push(name.c_str());
        }
    }
    const uint64 count = s_names.Length();
    // One table serves as values and labels: the player sees the very name that is stored.
    s_skinOptions = {count ? s_names.begin() : nullptr, count ? s_names.begin() : nullptr, count};
    const int32 player = qelUIOptionMultiplayerMenuInstance::s_editedPlayer;
    qelUIMenuControl& control = g_skinControls[player >= 1 && player <= 3 ? player : 0];
    control.options = &s_skinOptions;
    // The row is part of a shared table, so the flag and the options pointer stay in it after this
    // page is gone.
    control.flags |= UI_MENU_CONTROL_SILENT;
    qelUIMenuInstance::BuildControls(this, panel, &control, 1, true);
    m_pViewport = AddViewport(panel);
    m_pNavigator->Focus(0, 0);
    UI_OptionHints(panel, SKIN_HINTS, 2);
    qelUIMenuInstance::Build();
}

// Compares the cvar with the skin seen last, so a choice is announced once and not at every
// update. m_lastSkin starts out empty, so a skin that was already set is announced when the page
// first updates.
void qelUIOptionSkinSelectionMenuInstance::Update() {
    qelCvar* cvar = EditedSkinCvar();
    if (!cvar || m_lastSkin == cvar->GetValue()) return;
    if (g_pSoundShaderManager) {
        // The previous choice's sound is stopped before the new one starts, so quick cycling does
        // not pile sounds up.
        g_pSoundShaderManager->StopActorSounds(nullptr);
        const qelDict* skin = SkinDefinition(cvar->GetValue());
        qelStr sound;
        if (skin && skin->GetString("onSelect", sound)) {
            g_pSoundShaderManager->PlaySoundByName(sound, 1.0f, nullptr, qelVec3(0, 0, 0), false, false, false);
        }
    }
    // Recorded even when no sound was played; otherwise a skin without "onSelect" would be looked
    // up again at each update.
    m_lastSkin = cvar->GetValue();
}

void qelUIOptionSkinSelectionMenuInstance::DrawViewport(QelViewport* viewport) {
    qelCvar* cvar = EditedSkinCvar();
    // A missing cvar passes null on, which yields no definition, and the viewer is left undrawn.
    const qelDict* skin = SkinDefinition(cvar ? cvar->GetValue() : nullptr);
    if (!skin) return;
    skin->GetString("mesh", m_meshName);
    skin->GetString("anim", m_animName);
    qelUIOptionMeshViewerInstance::DrawViewport(viewport);
}
