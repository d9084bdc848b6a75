#pragma once
// The end credits: the credits cinema spawns one, and it scrolls the lines
// of "localization/credits.txt" up a 320 x 240 canvas, a quarter unit a
// tick, until the level's objects are cleared.

#include "framework/array.h"
#include "framework/kstring.h"
#include "game/actors/actor.h"

class qelFont;

class qelCreditsObject : public qelActor {
    QEL_DECLARE_CLASS(qelCreditsObject)
public:
    static constexpr const char* CREDITS_FILE = "localization/credits.txt";
    static constexpr const char* FONT = "smallfont01";
    static constexpr float SCROLL_STEP = 0.25f;
    static constexpr float LINE_HEIGHT = 14.0f;
    static constexpr float CANVAS_WIDTH = 320.0f;
    static constexpr float CANVAS_HEIGHT = 240.0f;
    static constexpr float TEXT_X = 28.0f;
    static constexpr float TEXT_SCALE = 0.8f;

    qelCreditsObject() : m_lines(64) {}

    void Tick() override;
    void Spawn() override;
    void Draw(void* drawContext) override;

    // Where line i stands on the canvas now.
    float LineY(int32 line) const { return LINE_HEIGHT * static_cast<float>(line) + (CANVAS_HEIGHT - m_scroll); }
    // Whether line i lies on (or within a line's height of) the canvas.
    bool LineShown(int32 line) const;

    qelArray<qelStr> m_lines;
    float m_scroll = 0.0f;
    qelFont* m_pFont = nullptr;
};
