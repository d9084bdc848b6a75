#pragma once
// The options screen: pages of one layout (the options title, the column of
// categories, the page title, a scrolling column of controls built from the
// page's control table, and a line describing the focused control), the
// video page whose display and resolution lists come from the system, the
// brightness test picture, the unlocked cheats and the keyboard that takes
// cheat codes.

#include "framework/kstring.h"
#include "game/menu/uiMenu.h"

class qelCvar;
class qelRHIContext;
struct qelUIOptionPageSet;

class qelUIOptionMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionMenuInstance)

public:
    // Sizes are for a window 1536 pixels high and scale with its height.
    static constexpr float REFERENCE_HEIGHT = 1536.0f;
    static constexpr float WIDTH_FRACTION = 0.889f;
    static constexpr float HEIGHT_FRACTION = 0.8533f;
    static constexpr float HEADER_SIZE = 45.5f;
    static constexpr float TITLE_SIZE = 34.133f;
    static constexpr float DESCRIPTOR_SIZE = 25.6f;

    qelUIOptionMenuInstance();
    explicit qelUIOptionMenuInstance(const char* titleKey);

    void Build() override;
    // Shows the focused control's description.
    void OnFocus(qelTkWidget* widget, void* control) override;
    virtual void BuildHeader(qelTkBox* box) {}
    virtual void BuildControls(qelTkWidget* box) {}
    virtual void BuildDescriptor(qelTkBox* box);

    qelStr m_title;
    qelUIOptionPageSet* m_pPageSet;

protected:
    // The table's rows numbered from 0, then the focus on the page's own row
    // of the category column.
    void BuildTable(qelTkWidget* box, qelUIMenuControl* table, int32 count, int32 focusRow);
    // A row in the control column that opens a page or runs a callback.
    void AddLink(qelTkWidget* box, const qelUIMenuItem* item);
};

class qelUIOptionInputMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionInputMenuInstance)

public:
    qelUIOptionInputMenuInstance();
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionBindingMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionBindingMenuInstance)

public:
    qelUIOptionBindingMenuInstance();
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionAudioMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionAudioMenuInstance)

public:
    qelUIOptionAudioMenuInstance();
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionGameplayMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionGameplayMenuInstance)

public:
    qelUIOptionGameplayMenuInstance();
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionGraphicsMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionGraphicsMenuInstance)

public:
    qelUIOptionGraphicsMenuInstance();
    void BuildHeader(qelTkBox* box) override;
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionTechnicalGraphicsMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionTechnicalGraphicsMenuInstance)

public:
    qelUIOptionTechnicalGraphicsMenuInstance();
    void BuildHeader(qelTkBox* box) override;
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionVideoMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionVideoMenuInstance)

public:
    qelUIOptionVideoMenuInstance();
    // The display and mode lists live until the page goes.
    ~qelUIOptionVideoMenuInstance() override;
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionMultiplayerMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionMultiplayerMenuInstance)

public:
    qelUIOptionMultiplayerMenuInstance();
    // The local player (0-3) whose skin the skin page edits.
    static int32 s_editedPlayer;
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionCheatsMenuInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionCheatsMenuInstance)

public:
    qelUIOptionCheatsMenuInstance();
    void BuildControls(qelTkWidget* box) override;
};

class qelUIOptionBrightnessMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionBrightnessMenuInstance)

public:
    static constexpr const char* PICTURE = "textures/special/brightnessSetting.png";

    void Build() override;
};

class qelUIOptionEnterCheatMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionEnterCheatMenuInstance)

public:
    static constexpr const char* FAILURE_SOUND = "sounds/waves/HORSEDYING01.WAV";
    static constexpr int32 ENTER_COLUMN = 6;
    static constexpr int32 ENTER_ROW = 3;

    void Build() override;
    // Letters type, BackSpace and Delete erase; the focus moves to Enter.
    bool HandleKey(int32 symbol, int32 key) override;

    void Append(char letter);
    void Delete();
    void Submit();

    QelLabel* m_pCodeLabel = nullptr;
    QelLabel* m_pResultLabel = nullptr;
    qelStr m_code;

private:
    void ShowCode();
};

// The page layout shared with the pages of their own layout: a font size
// for a window 1536 high, the window centred at fractions of the screen, the
// panel's column and the row of key hints.
qelUIFontSpec UI_OptionFont(float size);
void UI_PlaceOptionWindow(qelUIMenuInstance* menu, float widthFraction, float heightFraction);
qelTkBox* UI_OptionPanel(qelUIMenuInstance* menu);
void UI_OptionHints(qelTkBox* parent, const char* const (*hints)[2], int32 count);
// The line that describes the focused control, registered as "descriptor"
// in the menu's control map, and its update when the focus moves.
void UI_BuildDescriptor(qelUIMenuInstance* menu, qelTkBox* box);
void UI_ShowDescription(qelUIMenuInstance* menu, const qelUIMenuControl* control);

// "GPU: name    (free MB of dedicated MB available)" as far as the context
// knows its memory.
qelStr UI_GpuLine(qelRHIContext* context);
// The "menu_videoResolution" change: the chosen mode becomes the video size.
void UI_VideoResolutionChanged(qelCvar* cvar);
