/*
 * Gives widgets their size negotiation, drawing, visibility and focus. Sizing and drawing go
 * through the class's operation table, falling back to the nearest ancestor class that fills the
 * slot, while visibility and focus are bits in one flag word, changed before the matching event is
 * posted. A widget stores no pointer to its window or driver: both are found by climbing the
 * parents, so a detached widget has neither. Walks over children use FirstChildWidget and
 * NextSiblingWidget, which leave out windows, plain objects and dying widgets.
 */
#include "ui/toolkit/tkWidget.h"

#include <new>

#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkStyle.h"
#include "ui/toolkit/tkWindow.h"

qelTkClass g_tkWidgetClass = {"AG_Widget", sizeof(qelTkWidget), nullptr, nullptr, nullptr, nullptr, nullptr,
                              {}, {}, nullptr};

namespace {

// The caller's bits whose meaning is stated; the rest are dropped.
constexpr uint32 KNOWN_WIDGET_FLAGS[] = {
    QEL_TK_WIDGET_FOCUSABLE,         QEL_TK_WIDGET_UNFOCUSED_MOTION, QEL_TK_WIDGET_HFILL,
    QEL_TK_WIDGET_VFILL,             QEL_TK_WIDGET_HIDDEN,           QEL_TK_WIDGET_DISABLED,
    QEL_TK_WIDGET_NO_ADVANCE,        QEL_TK_WIDGET_UNFOCUSED_KEYDOWN, QEL_TK_WIDGET_UNFOCUSED_KEYUP,
    QEL_TK_WIDGET_MOUSE_OVER,
};

// Rows follow the order of qelTkWidgetState and columns that of qelTkStyleColor, because the
// constructor indexes the table with the enum values. A new state needs a new row here, or the
// constructor reads past the end.
constexpr qelTkColor DEFAULT_COLORS[][3] = {
    // background, text, border
    {{40, 40, 40, 255}, {240, 240, 240, 255}, {90, 90, 90, 255}},     // normal
    {{40, 40, 40, 255}, {130, 130, 130, 255}, {70, 70, 70, 255}},     // disabled
    {{50, 50, 70, 255}, {255, 255, 255, 255}, {140, 140, 200, 255}},  // focused
    {{60, 60, 60, 255}, {255, 255, 255, 255}, {120, 120, 120, 255}},  // hover
    {{70, 70, 110, 255}, {255, 255, 255, 255}, {140, 140, 200, 255}}, // selected
};

// The nearest class in the line that has the operation.
template <class Op>
Op FindOperation(const qelTkClass& cls, Op qelTkClass::*op) {
    // The search starts at the class itself, so its own operation wins over an inherited one.
    // AG_Widget fills no operation slot, so callers must be ready for null.
    for (const qelTkClass* at = &cls; at; at = qelTkSuperClass(*at)) {
        if (at->*op) return at->*op;
    }
    return nullptr;
}

}  // namespace

uint32 qelTkWidgetFlagsFromCaller(uint32 flags) {
    uint32 known = 0;
    // 0x48000D keeps 0x1 and 0x4 and becomes 0x5. The state bits FOCUSED, VISIBLE and
    // MOUSE_IS_OVER are not in the list, so AddFlags and RemoveFlags cannot change them behind the
    // events.
    for (uint32 flag : KNOWN_WIDGET_FLAGS) known |= flags & flag;
    return known;
}

// The int64 parameter lets callers add or subtract before clamping without int32 overflow: -5
// becomes 0 and 40000 becomes 32767.
int32 qelTkClampSize(int64 size) {
    if (size < 0) return 0;
    return size > QEL_TK_MAX_SIZE ? QEL_TK_MAX_SIZE : static_cast<int32>(size);
}

qelTkWidget::qelTkWidget() {
    for (int32 state = 0; state < static_cast<int32>(qelTkWidgetState::COUNT); state++) {
        for (int32 which = 0; which < static_cast<int32>(qelTkStyleColor::COUNT); which++) {
            m_colors[state][which] = DEFAULT_COLORS[state][which];
        }
    }
}

qelTkWidget::~qelTkWidget() {
    // Only the style font holds a counted reference; a font given through SetFont is not released
    // here.
    if (m_pStyleFont) m_pStyleFont->Release();
}

void qelTkWidget::SetStyleFont(qelTkFont* font) {
    if (m_pStyleFont) m_pStyleFont->Release();
    m_pStyleFont = font;
    // The style's font also replaces one chosen earlier with SetFont; null clears both.
    m_pFont = font;
}

qelTkColor qelTkWidget::GetPaletteColor(qelTkWidgetState state, qelTkPaletteEntry entry) const {
    return m_palette[static_cast<int32>(state)][static_cast<int32>(entry)];
}

void qelTkWidget::SetPaletteColor(qelTkWidgetState state, qelTkPaletteEntry entry, qelTkColor color) {
    m_palette[static_cast<int32>(state)][static_cast<int32>(entry)] = color;
}

qelTkWidget* qelTkWidget::New(qelTkObject* parent, const qelTkClass& cls, uint32 flags) {
    qelTkWidget* widget = QEL_TK_NEW(qelTkWidget)();
    if (!widget) return nullptr;
    widget->InitClass(cls);
    // The flags go in before the attach, because Attached reads HIDDEN when it settles visibility.
    widget->AddFlags(flags);
    if (parent) parent->Attach(widget);
    return widget;
}

// A widget at x 20 in a window at x 100 gives 120. Without a window the widget's own coordinates
// are returned unchanged.
qelTkRect qelTkWidget::DisplayRect() const {
    const qelTkWindow* window = GetWindow();
    const int32 x = window ? window->GetX() : 0;
    const int32 y = window ? window->GetY() : 0;
    return {x + m_x1, y + m_y1, m_w, m_h};
}

qelTkSizeRequest qelTkWidget::SizeRequest() {
    // Starts at zero, so a class without the operation asks for no room.
    qelTkSizeRequest request = {0, 0};
    if (auto op = FindOperation(GetClass(), &qelTkClass::sizeRequest)) op(this, &request);
    return {qelTkClampSize(request.w), qelTkClampSize(request.h)};
}

bool qelTkWidget::SizeAllocate(const qelTkSizeAllocation& allocation) {
    m_x1 = allocation.x;
    m_y1 = allocation.y;
    m_w = qelTkClampSize(allocation.w);
    m_h = qelTkClampSize(allocation.h);
    // The operation gets the clamped values, not the caller's. On failure the position stays but
    // the size is zero, so Holds is false for every point.
    const qelTkSizeAllocation placed = {m_x1, m_y1, m_w, m_h};
    auto op = FindOperation(GetClass(), &qelTkClass::sizeAllocate);
    if (op && op(this, &placed) == -1) {
        m_w = 0;
        m_h = 0;
        return false;
    }
    return true;
}

void qelTkWidget::Draw() {
    if (!IsVisible()) return;
    // The widget paints before its children, so they appear on top. An invisible widget ends the
    // drawing of its whole subtree.
    if (auto op = FindOperation(GetClass(), &qelTkClass::draw)) op(this);
    DrawChildren();
}

void qelTkWidget::DrawChildren() {
    qelTkDriver* driver = GetDriver();
    if (!driver || !FirstChildWidget()) return;
    driver->PushClipRect(DisplayRect());
    for (qelTkWidget* child = FirstChildWidget(); child; child = child->NextSiblingWidget()) child->Draw();
    driver->PopClipRect();
}

qelTkWindow* qelTkWidget::GetWindow() const {
    // Starts at the widget itself, so a window finds itself and a widget in a sub-window finds
    // that sub-window, not the outer one.
    for (qelTkObject* at = const_cast<qelTkWidget*>(this); at; at = at->GetParent()) {
        if (auto* window = dynamic_cast<qelTkWindow*>(at)) return window;
    }
    return nullptr;
}

qelTkDriver* qelTkWidget::GetDriver() const {
    qelTkWindow* window = GetWindow();
    return window ? window->GetDriverSw() : nullptr;
}

void qelTkWidget::Hide() {
    m_flags |= QEL_TK_WIDGET_HIDDEN;
    SetVisibleTree(false);
    if (qelTkWindow* window = GetWindow()) window->RequestUpdate();
}

void qelTkWidget::Show() {
    m_flags &= ~QEL_TK_WIDGET_HIDDEN;
    qelTkWindow* window = GetWindow();
    if (!window) return;
    // In a window not yet shown only the HIDDEN bit is cleared; the window's own showing reveals
    // the widget later.
    if (window->IsVisible()) SetVisibleTree(true);
    window->RequestUpdate();
}

void qelTkWidget::SetVisibleTree(bool visible) {
    // Returning here leaves the children alone as well, so a subtree hidden on its own stays
    // hidden when its parent appears.
    if (visible && HasFlags(QEL_TK_WIDGET_HIDDEN)) return;
    if (visible != IsVisible()) {
        if (visible) {
            m_flags |= QEL_TK_WIDGET_VISIBLE;
        } else {
            m_flags &= ~QEL_TK_WIDGET_VISIBLE;
            // Key delivery skips invisible widgets, so a focus left here would receive nothing.
            if (IsFocused()) Unfocus();
        }
        Events().Post(nullptr, visible ? "widget-shown" : "widget-hidden");
    }
    // The children are visited even when this widget did not change, which brings any that differ
    // into line.
    for (qelTkWidget* child = FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        child->SetVisibleTree(visible);
    }
}

void qelTkWidget::Attached() {
    auto* parent = dynamic_cast<qelTkWidget*>(GetParent());
    // Windows are left out, sub-windows included: they become visible through ShowNow, not by
    // being attached.
    if (!parent || dynamic_cast<qelTkWindow*>(this)) return;
    qelTkDefaultStyleSheet().Apply(*this);
    SetVisibleTree(parent->IsVisible());
    if (qelTkWindow* window = parent->GetWindow()) window->RequestUpdate();
}

bool qelTkWidget::Focus() {
    if (!HasFlags(QEL_TK_WIDGET_FOCUSABLE)) return false;
    qelTkWindow* window = GetWindow();
    if (!window || window == this) return false;
    if (window->GetFocusedWidget() == this) return true;
    // The old holder loses the bit before this widget gains it, so the two never hold the focus
    // together.
    if (qelTkWidget* previous = window->GetFocusedWidget()) previous->Unfocus();
    m_flags |= QEL_TK_WIDGET_FOCUSED;
    Events().Post(nullptr, "widget-gainfocus");
    return true;
}

void qelTkWidget::Unfocus() {
    WalkWidgets([](qelTkWidget& widget) {
        // Both branches return true so that the walk reaches the whole subtree instead of stopping
        // at the first holder.
        if (!widget.IsFocused()) return true;
        widget.m_flags &= ~QEL_TK_WIDGET_FOCUSED;
        widget.Events().Post(nullptr, "widget-lostfocus");
        return true;
    });
}

qelTkColor qelTkWidget::GetColor(qelTkWidgetState state, qelTkStyleColor which) const {
    return m_colors[static_cast<int32>(state)][static_cast<int32>(which)];
}

void qelTkWidget::SetColor(qelTkWidgetState state, qelTkStyleColor which, qelTkColor color) {
    m_colors[static_cast<int32>(state)][static_cast<int32>(which)] = color;
}

qelTkWidgetState qelTkWidget::CurrentState() const {
    // The order is the priority: a focused widget under the pointer reports FOCUSED, and a
    // disabled one DISABLED whatever else is set. SELECTED has no flag and is not returned.
    if (!IsEnabled()) return qelTkWidgetState::DISABLED;
    if (IsFocused()) return qelTkWidgetState::FOCUSED;
    if (HasFlags(QEL_TK_WIDGET_MOUSE_IS_OVER)) return qelTkWidgetState::HOVER;
    return qelTkWidgetState::NORMAL;
}

qelTkWidget* qelTkWidget::AsWidget(qelTkObject* object) {
    auto* widget = dynamic_cast<qelTkWidget*>(object);
    // A window is itself a widget by inheritance, so it needs the second cast to be kept out.
    if (!widget || dynamic_cast<qelTkWindow*>(object) || widget->IsDying()) return nullptr;
    return widget;
}

qelTkWidget* qelTkWidget::FirstChildWidget() const {
    for (qelTkObject* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        if (qelTkWidget* widget = AsWidget(child)) return widget;
    }
    return nullptr;
}

qelTkWidget* qelTkWidget::NextSiblingWidget() const {
    for (qelTkObject* next = GetNextSibling(); next; next = next->GetNextSibling()) {
        if (qelTkWidget* widget = AsWidget(next)) return widget;
    }
    return nullptr;
}
