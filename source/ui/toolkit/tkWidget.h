#pragma once
// Widgets: objects with a rectangle in their window's pixels, a size they
// ask for and a size they are given (through their class's operations),
// flags for what they show and what they receive, and per-state colours.
//
// A widget's children that are widgets are laid out and drawn by it; other
// child objects (and sub-windows) are not. Drawing clips the children to the
// widget's rectangle through the driver.

#include "core/types.h"
#include "ui/toolkit/tkObject.h"
#include "ui/toolkit/tkWidgetSurfaces.h"

class qelTkWindow;
class qelTkDriver;
class qelTkFont;

// Entries of a widget's style palette, by the style attribute that sets
// them; widgets read the ones they draw with (a slider fills with
// SHAPE).
enum class qelTkPaletteEntry : uint8 { COLOR, BACKGROUND, TEXT, LINE, SHAPE, BORDER, SELECTION, COUNT };

struct qelTkRect {
    int32 x;
    int32 y;
    int32 w;
    int32 h;
};

struct qelTkColor {
    uint8 r;
    uint8 g;
    uint8 b;
    uint8 a;

    bool operator==(const qelTkColor&) const = default;
};

// Widget flags. The values are the ones the menus and widgets pass.
constexpr uint32 QEL_TK_WIDGET_FOCUSABLE = 0x000001;
constexpr uint32 QEL_TK_WIDGET_FOCUSED = 0x000002;            // state, set by Focus
constexpr uint32 QEL_TK_WIDGET_UNFOCUSED_MOTION = 0x000004;   // motion while unfocused
constexpr uint32 QEL_TK_WIDGET_VISIBLE = 0x000020;            // state, follows the window
constexpr uint32 QEL_TK_WIDGET_HFILL = 0x000040;
constexpr uint32 QEL_TK_WIDGET_VFILL = 0x000080;
constexpr uint32 QEL_TK_WIDGET_HIDDEN = 0x000200;             // hidden by Hide
constexpr uint32 QEL_TK_WIDGET_DISABLED = 0x000400;
constexpr uint32 QEL_TK_WIDGET_MOUSE_IS_OVER = 0x000800;      // state, with MOUSE_OVER
constexpr uint32 QEL_TK_WIDGET_NO_ADVANCE = 0x004000;         // placed without taking room
constexpr uint32 QEL_TK_WIDGET_UNFOCUSED_KEYDOWN = 0x010000;
constexpr uint32 QEL_TK_WIDGET_UNFOCUSED_KEYUP = 0x020000;
constexpr uint32 QEL_TK_WIDGET_MOUSE_OVER = 0x800000;         // keep MOUSE_IS_OVER up to date

// The flag words the menus and widgets hand over (0x1, 0x1C, 0x48000D,
// 0x800004 among them) keep the bits whose meaning is stated and drop the
// others, which mean nothing here.
uint32 qelTkWidgetFlagsFromCaller(uint32 flags);

enum class qelTkWidgetState : uint8 { NORMAL, DISABLED, FOCUSED, HOVER, SELECTED, COUNT };
enum class qelTkStyleColor : uint8 { BACKGROUND, TEXT, BORDER, COUNT };

// Sizes from outside data (pictures, texts) are brought into this range
// before any layout arithmetic.
constexpr int32 QEL_TK_MAX_SIZE = 32767;
int32 qelTkClampSize(int64 size);

class qelTkWidget : public qelTkObject {
public:
    // A plain widget of the class, attached to the parent when given.
    static qelTkWidget* New(qelTkObject* parent, const qelTkClass& cls, uint32 flags);

    uint32 GetFlags() const { return m_flags; }
    bool HasFlags(uint32 flags) const { return (m_flags & flags) == flags; }
    // Flags from a caller's word (see qelTkWidgetFlagsFromCaller).
    void AddFlags(uint32 flags) { m_flags |= qelTkWidgetFlagsFromCaller(flags); }
    void RemoveFlags(uint32 flags) { m_flags &= ~qelTkWidgetFlagsFromCaller(flags); }

    // The rectangle in the window's pixels; x2 and y2 lie just outside.
    int32 X1() const { return m_x1; }
    int32 Y1() const { return m_y1; }
    int32 X2() const { return m_x1 + m_w; }
    int32 Y2() const { return m_y1 + m_h; }
    int32 Width() const { return m_w; }
    int32 Height() const { return m_h; }
    // x1 <= x < x2 and y1 <= y < y2, in window pixels.
    bool Holds(int32 x, int32 y) const { return x >= m_x1 && x < X2() && y >= m_y1 && y < Y2(); }
    // The rectangle on the display.
    qelTkRect DisplayRect() const;

    // Through the class (the nearest class in the line with the operation);
    // the result is clamped to 0..32767.
    qelTkSizeRequest SizeRequest();
    // Places the widget (in window pixels) and runs the class's allocation;
    // false when that fails, and the widget then keeps a zero size.
    bool SizeAllocate(const qelTkSizeAllocation& allocation);
    // Draws through the class, then the visible child widgets inside the
    // driver's clip of this widget's rectangle.
    void Draw();
    void DrawChildren();

    qelTkWindow* GetWindow() const;
    qelTkDriver* GetDriver() const;

    bool IsVisible() const { return HasFlags(QEL_TK_WIDGET_VISIBLE); }
    bool IsEnabled() const { return !HasFlags(QEL_TK_WIDGET_DISABLED); }
    void Enable() { m_flags &= ~QEL_TK_WIDGET_DISABLED; }
    void Disable() { m_flags |= QEL_TK_WIDGET_DISABLED; }
    // Hide takes the widget and its children off the screen ("widget-hidden"
    // to each that was visible); Show puts them back when the window is
    // visible ("widget-shown"), except those hidden on their own.
    void Hide();
    void Show();
    // Marks the subtree visible or not, posting the events; children hidden
    // on their own stay as they are.
    void SetVisibleTree(bool visible);

    // A widget attached under a visible widget is shown with it, one attached
    // under a hidden one is hidden, and its window lays out again.
    void Attached() override;

    // Focus inside the window: the widget must be focusable; the window's
    // previous focus loses it ("widget-lostfocus"). Unfocus takes the focus
    // from the widget and from any descendant holding it.
    bool Focus();
    void Unfocus();
    bool IsFocused() const { return HasFlags(QEL_TK_WIDGET_FOCUSED); }

    const qelTkFont* GetFont() const { return m_pFont; }
    void SetFont(const qelTkFont* font) { m_pFont = font; }
    // The font the style chose: the widget keeps the counted reference it
    // is given (and drops the one it had) and draws with it.
    void SetStyleFont(qelTkFont* font);
    qelTkColor GetPaletteColor(qelTkWidgetState state, qelTkPaletteEntry entry) const;
    void SetPaletteColor(qelTkWidgetState state, qelTkPaletteEntry entry, qelTkColor color);
    qelTkColor GetColor(qelTkWidgetState state, qelTkStyleColor which) const;
    void SetColor(qelTkWidgetState state, qelTkStyleColor which, qelTkColor color);
    qelTkWidgetState CurrentState() const;

    // The surfaces the widget draws through the driver; they go with it.
    qelTkWidgetSurfaces& Surfaces() { return m_surfaces; }

    // The widget children, in attach order (sub-windows and plain objects
    // are skipped).
    qelTkWidget* FirstChildWidget() const;
    qelTkWidget* NextSiblingWidget() const;
    static qelTkWidget* AsWidget(qelTkObject* object);

    // Depth first, parents before children, widgets only.
    template <class Visitor>
    bool WalkWidgets(Visitor&& visit) {
        if (!visit(*this)) return false;
        for (qelTkWidget* child = FirstChildWidget(); child; child = child->NextSiblingWidget()) {
            if (!child->WalkWidgets(visit)) return false;
        }
        return true;
    }

    ~qelTkWidget() override;

protected:
    qelTkWidget();

private:
    friend class qelTkWindow;

    uint32 m_flags = 0;
    int32 m_x1 = 0;
    int32 m_y1 = 0;
    int32 m_w = 0;
    int32 m_h = 0;
    const qelTkFont* m_pFont = nullptr;
    qelTkFont* m_pStyleFont = nullptr;
    qelTkColor m_palette[static_cast<int32>(qelTkWidgetState::COUNT)][static_cast<int32>(qelTkPaletteEntry::COUNT)] = {};
    qelTkColor m_colors[static_cast<int32>(qelTkWidgetState::COUNT)][static_cast<int32>(qelTkStyleColor::COUNT)];
    qelTkWidgetSurfaces m_surfaces;
};

// "AG_Widget".
extern qelTkClass g_tkWidgetClass;
