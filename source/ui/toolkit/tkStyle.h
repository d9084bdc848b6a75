#pragma once
// Style sheets: rules of the form
//
//   selector, selector { attribute: value; attribute: value; }
//
// where a selector is "*" or a class name ("AG_Label", matching the class or
// the last element of its hierarchy), optionally followed by "#name" (the
// widget's object name; "#name" alone matches any class), optionally
// followed by ":state" (default, focused, selected, disabled, hover).
// Comments are /* ... */. Attributes: "color", "background-color",
// "text-color", "line-color", "shape-color", "border-color",
// "selection-color" (colours "#RRGGBB", "#RRGGBBAA", "rgb(r, g, b)" or
// "rgba(r, g, b, a)"), "font-size" (points 1..256, "12pt", or a percentage
// of the parent's size such as "90%") and "font-family" (a font file name,
// quoted or not). Other attributes are ignored.
//
// Rules apply from the least to the most specific (name selectors over
// class selectors, state selectors over stateless ones), in sheet order
// among equals. A stateless colour is every state's. "color" and
// "text-color" both give the colour text is drawn in.

#include <cstddef>

#include "core/types.h"
#include "ui/toolkit/tkWidget.h"

class qelTkObject;

class qelTkStyleSheet {
public:
    // Sheets above this are refused before they are parsed.
    static constexpr size_t MAX_BYTES = 256 * 1024;
    static constexpr int32 MAX_FIELD = 64;

    qelTkStyleSheet() = default;
    ~qelTkStyleSheet() { Clear(); }
    qelTkStyleSheet(const qelTkStyleSheet&) = delete;
    qelTkStyleSheet& operator=(const qelTkStyleSheet&) = delete;

    // Replaces the rules with the text's; a text the grammar rejects (or one
    // above MAX_BYTES) leaves the rules as they were and gives false, with
    // the error text "Failed to parse stylesheet '<name>'\n".
    bool Parse(const char* name, const char* text, size_t size);
    // The same from a file on disk; a file that cannot be opened gives
    // false with "Could not open stylesheet '<path>'\n" and changes nothing.
    bool LoadFile(const char* path);
    // The built-in sheet "_agStyleDefault".
    bool LoadBuiltIn();
    bool IsBuiltIn() const { return m_bBuiltIn; }
    void SetBuiltIn(bool builtIn) { m_bBuiltIn = builtIn; }
    int32 RuleCount() const { return m_count; }
    // No rules, not built-in.
    void Reset() {
        Clear();
        m_bBuiltIn = false;
    }

    // Resolves the widget's colours, palette and font from the rules.
    void Apply(qelTkWidget& widget) const;
    // Applies the sheet to every widget under the root (windows included).
    void ApplyTree(qelTkObject& root) const;

    enum class State : uint8 { ANY, DEFAULT, FOCUSED, SELECTED, DISABLED, HOVER };
    struct Rule {
        char className[MAX_FIELD];
        char name[MAX_FIELD];
        State state;
        char attribute[MAX_FIELD];
        char value[MAX_FIELD];
    };
    const Rule& RuleAt(int32 index) const { return m_pRules[index]; }

private:
    void Clear();
    void Take(Rule* rules, int32 count);

    Rule* m_pRules = nullptr;
    int32 m_count = 0;
    bool m_bBuiltIn = false;
};

// The toolkit's default sheet: holds the built-in sheet (loaded when the GUI
// starts) until another is loaded into it. Widgets take their style from it when they are attached,
// and the windows of the toolkit's driver are restyled when it loads.
qelTkStyleSheet& qelTkDefaultStyleSheet();
// Loads the file into the sheet (the default sheet when null), restyling
// the driver's windows when it is the default one, which then is no longer
// built-in; false as LoadFile.
bool qelTkLoadStyleSheet(qelTkStyleSheet* sheet, const char* path);
// Empties the default sheet (GUI and core shutdown).
void qelTkFreeStyleSheets();

constexpr const char* QEL_TK_DEFAULT_STYLE_NAME = "_agStyleDefault";
