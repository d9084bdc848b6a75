#pragma once
// The single-player HUD's list of the current hub's mission objectives: it
// slides in from the right when an objective advances, holds six seconds
// and slides out. One bar per objective with its title, its progress as
// done/required and a check mark; the advanced one is outlined in a pulsing
// grey.

#include "core/types.h"
#include "framework/array.h"
#include "framework/refCount.h"
#include "game/hud/hudSlide.h"
#include "game/hud/hudWidgets.h"

class qelFont;
struct qelMissionObjective;

class qelHudObjectiveWidget : public qelHudWidget {
public:
    static constexpr float START_X = 800.0f;
    static constexpr float END_X = 384.0f;
    static constexpr float SLIDE_Y = 128.0f;
    static constexpr float SLIDE_TICKS = 15.0f;
    static constexpr float HOLD_TICKS = 360.0f;
    static constexpr float BAR_WIDTH = 224.0f;
    static constexpr float ROW_SPACING = 16.0f;
    static constexpr float ROW_RAISE = 4.0f;
    static constexpr float TEXT_SCALE = 0.25f;
    static constexpr float TEXT_INDENT = 4.0f;
    static constexpr float PROGRESS_X = 176.0f;
    static constexpr float FONT_SIZE = 48.0f;
    static constexpr const char* FONT_FILE = "ui/zerothre.ttf";
    static constexpr const char* INCOMPLETE_ICON = "gfx/hud/h_objective_checkmark_incomplete.png";
    static constexpr const char* COMPLETE_ICON = "gfx/hud/h_objective_checkmark_complete.png";
    static constexpr qelColor4b BAR_COLOR = {32, 32, 32, 192};
    static constexpr qelColor4b INCOMPLETE_COLOR = {255, 255, 255, 255};
    static constexpr qelColor4b COMPLETE_COLOR = {0, 255, 0, 255};

    // Takes the current hub's list from the game's single-player mode.
    qelHudObjectiveWidget();
    void Tick() override { m_slide.Tick(); }
    void Draw() override;
    // Slides in (or holds again) with the list's objective at that index outlined.
    void Show(int32 index);
    // The outline's grey at a session tick: between 129 and 255.
    static uint8 OutlineGrey(int32 tick);

    qelHudSlide m_slide;
    qelArray<qelMissionObjective>* m_pObjectives = nullptr;
    qelFont* m_pFont = nullptr;
    int32 m_highlighted = -1;
    qelRefCountPtr<qelTexture> m_pIncompleteIcon;
    qelRefCountPtr<qelTexture> m_pCompleteIcon;

private:
    void DrawRow(const qelMissionObjective& objective, int32 row);
};
