/*
 * Turns style sheet text into a flat array of rules and puts those rules onto widgets. Parse reads
 * the text through a Reader into a RuleList and hands the array to the sheet only once the whole
 * text has passed, so a rejected text leaves the old rules standing. Apply goes over the stored
 * rules from the least to the most specific, setting colours as it goes and the font once at the
 * end. Values stay stored as text: they are checked while parsing and converted again on each
 * Apply. One shared default sheet lives here, and loading a file into it restyles the driver's
 * tree.
 */
#include "ui/toolkit/tkStyle.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkVariable.h"

namespace {

// The colours every widget starts with, restated so that loading the
// built-in sheet again puts them back.
constexpr const char* BUILT_IN_SHEET =
    "* { background-color: #282828; color: #F0F0F0; text-color: #F0F0F0; border-color: #5A5A5A;"
    " shape-color: #6A6AC8; }\n"
    "*:disabled { background-color: #282828; color: #828282; text-color: #828282; border-color: #464646; }\n"
    "*:focused { background-color: #323246; color: #FFFFFF; text-color: #FFFFFF; border-color: #8C8CC8; }\n"
    "*:hover { background-color: #3C3C3C; color: #FFFFFF; text-color: #FFFFFF; border-color: #787878; }\n"
    "*:selected { background-color: #46466E; color: #FFFFFF; text-color: #FFFFFF; border-color: #8C8CC8; }\n";

qelTkStyleSheet g_defaultSheet;

struct Attribute {
    const char* name;
    qelTkPaletteEntry entry;
};
// ValueFits and Apply both look attributes up here, so a row in this table is what makes a value
// get checked as a colour and written to that palette entry.
constexpr Attribute COLOR_ATTRIBUTES[] = {
    {"color", qelTkPaletteEntry::COLOR},           {"background-color", qelTkPaletteEntry::BACKGROUND},
    {"text-color", qelTkPaletteEntry::TEXT},       {"line-color", qelTkPaletteEntry::LINE},
    {"shape-color", qelTkPaletteEntry::SHAPE},     {"border-color", qelTkPaletteEntry::BORDER},
    {"selection-color", qelTkPaletteEntry::SELECTION},
};

const Attribute* FindColorAttribute(const char* name) {
    for (const Attribute& attribute : COLOR_ATTRIBUTES) {
        if (strcmp(attribute.name, name) == 0) return &attribute;
    }
    return nullptr;
}

// Takes the digits after '#': six give an opaque colour, eight carry the alpha last. "6A6AC8"
// becomes 106, 106, 200 with alpha 255.
bool ParseHex(const char* text, qelTkColor* color) {
    const size_t length = strlen(text);
    if (length != 6 && length != 8) return false;
    uint8 bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < length; i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const long value = strtol(pair, &end, 16);
        // strtol would accept a leading space or sign, so the first character must itself be a hex
        // digit; a bad second one is left at end.
        if (*end || !isxdigit(static_cast<unsigned char>(pair[0]))) return false;
        bytes[i / 2] = static_cast<uint8>(value);
    }
    *color = {bytes[0], bytes[1], bytes[2], bytes[3]};
    return true;
}

bool ParseColor(const char* text, qelTkColor* color) {
    if (text[0] == '#') return ParseHex(text + 1, color);
    int r, g, b, a = 255, used = 0;
    // %n is stored only once the closing parenthesis has matched. Without it used stays 0, text[0]
    // is the 'r', and the text is refused; with it, text[used] catches anything trailing.
    const bool rgba = sscanf(text, "rgba(%d ,%d ,%d ,%d )%n", &r, &g, &b, &a, &used) == 4 && !text[used];
    used = 0;
    const bool rgb = !rgba && sscanf(text, "rgb(%d ,%d ,%d )%n", &r, &g, &b, &used) == 3 && !text[used];
    if (!rgba && !rgb) return false;
    for (int channel : {r, g, b, a}) {
        if (channel < 0 || channel > 255) return false;
    }
    *color = {static_cast<uint8>(r), static_cast<uint8>(g), static_cast<uint8>(b), static_cast<uint8>(a)};
    return true;
}

// The value counts points, or hundredths of the parent's size when percent is set.
struct FontSize {
    int32 value;
    bool percent;
};

// strtol stops at the unit, which must be nothing, "pt" or "%": "12" and "12pt" both give 12
// points, "90%" gives 90 with percent set.
bool ParseFontSize(const char* text, FontSize* size) {
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (end == text) return false;
    const bool percent = strcmp(end, "%") == 0;
    if (!percent && *end && strcmp(end, "pt") != 0) return false;
    // The range is tested on the long, before the cast to int32, so a huge number cannot wrap
    // round into the accepted range.
    if (percent ? (value < 1 || value > 10000) : (value < qelTkFont::MIN_POINTS || value > qelTkFont::MAX_POINTS)) {
        return false;
    }
    *size = {static_cast<int32>(value), percent};
    return true;
}

using State = qelTkStyleSheet::State;

// ANY has no name here: a rule gets it only by leaving the state out.
bool ParseState(const char* text, State* state) {
    static constexpr struct {
        const char* name;
        State state;
    } STATES[] = {{"default", State::DEFAULT},   {"focused", State::FOCUSED}, {"selected", State::SELECTED},
                  {"disabled", State::DISABLED}, {"hover", State::HOVER}};
    for (const auto& entry : STATES) {
        if (strcmp(entry.name, text) == 0) {
            *state = entry.state;
            return true;
        }
    }
    return false;
}

// The sheet's text read token by token: identifiers, and the single
// characters of the grammar.
class Reader {
public:
    // Keeps pointers into the caller's text, which must outlive the reader. Reading stops at
    // m_end, so the text needs no terminator.
    Reader(const char* text, size_t size) : m_at(text), m_end(text + size) {}

    // Loops because a comment may be followed by more space or another comment. It is false only
    // for a comment that never closes; the other reading methods then give false too, so the parse
    // ends with an error instead of looping.
    bool SkipSpace() {
        for (;;) {
            while (m_at < m_end && isspace(static_cast<unsigned char>(*m_at))) m_at++;
            if (m_at + 1 < m_end && m_at[0] == '/' && m_at[1] == '*') {
                const char* close = nullptr;
                for (const char* p = m_at + 2; p + 1 < m_end; p++) {
                    if (p[0] == '*' && p[1] == '/') {
                        close = p;
                        break;
                    }
                }
                if (!close) return false;
                m_at = close + 2;
                continue;
            }
            return true;
        }
    }
    bool AtEnd() { return SkipSpace() && m_at >= m_end; }
    bool Peek(char c) { return SkipSpace() && m_at < m_end && *m_at == c; }
    bool Expect(char c) {
        if (!Peek(c)) return false;
        m_at++;
        return true;
    }
    // A run of name characters into the field; false when empty or too long.
    bool Word(char* out) {
        if (!SkipSpace()) return false;
        int32 length = 0;
        // strchr also finds the terminating zero of its list, so a zero byte would pass as a name
        // character; Parse refuses texts holding one before it makes a Reader.
        while (m_at < m_end && (isalnum(static_cast<unsigned char>(*m_at)) || strchr("_-*.", *m_at))) {
            // Leaves room for the terminator: 63 characters fit, a 64th fails the parse rather
            // than being cut off.
            if (length + 1 >= qelTkStyleSheet::MAX_FIELD) return false;
            out[length++] = *m_at++;
        }
        out[length] = 0;
        return length > 0;
    }
    // A value up to ';' or '}', quotes removed, outer spaces trimmed.
    bool Value(char* out) {
        if (!SkipSpace()) return false;
        int32 length = 0;
        while (m_at < m_end && *m_at != ';' && *m_at != '}') {
            // Refusing a line break catches a forgotten ';' at the end of its line. The last
            // declaration may go without one only when '}' follows on the same line.
            if (*m_at == '\n' || *m_at == '{' || length + 1 >= qelTkStyleSheet::MAX_FIELD) return false;
            if (*m_at != '"' && *m_at != '\'') out[length++] = *m_at;
            m_at++;
        }
        while (length > 0 && isspace(static_cast<unsigned char>(out[length - 1]))) length--;
        out[length] = 0;
        return length > 0;
    }

private:
    const char* m_at;
    const char* m_end;
};

// An empty class name matches any class and an empty name any widget name.
struct Selector {
    char className[qelTkStyleSheet::MAX_FIELD];
    char name[qelTkStyleSheet::MAX_FIELD];
    State state;
};

bool ParseSelector(Reader& reader, Selector* selector) {
    *selector = {{}, {}, State::ANY};
    // Peek leaves the '#' in place for the Expect below, so "#title" alone passes with an empty
    // class name.
    if (!reader.Peek('#') && !reader.Word(selector->className)) return false;
    if (reader.Expect('#') && !reader.Word(selector->name)) return false;
    if (reader.Expect(':')) {
        char state[qelTkStyleSheet::MAX_FIELD];
        if (!reader.Word(state) || !ParseState(state, &selector->state)) return false;
    }
    return true;
}

// A known attribute's value must make sense; unknown attributes pass.
bool ValueFits(const char* attribute, const char* value) {
    qelTkColor color;
    FontSize size;
    if (FindColorAttribute(attribute)) return ParseColor(value, &color);
    if (strcmp(attribute, "font-size") == 0) return ParseFontSize(value, &size);
    return true;
}

// Collects rules in a growing toolkit block.
class RuleList {
public:
    ~RuleList() { QEL_TK_FREE(m_pRules); }
    bool Add(const qelTkStyleSheet::Rule& rule) {
        // The result goes into a separate pointer so that a failed call does not overwrite
        // m_pRules, which the destructor still has to free.
        void* grown = QEL_TK_REALLOC(m_pRules, sizeof(rule) * static_cast<size_t>(m_count + 1));
        if (!grown) return false;
        m_pRules = static_cast<qelTkStyleSheet::Rule*>(grown);
        m_pRules[m_count++] = rule;
        return true;
    }
    // Hands the block over to the caller and forgets it, so the destructor frees nothing. With no
    // rules added the result is null and the count 0.
    qelTkStyleSheet::Rule* Release(int32* count) {
        *count = m_count;
        qelTkStyleSheet::Rule* rules = m_pRules;
        m_pRules = nullptr;
        m_count = 0;
        return rules;
    }

private:
    qelTkStyleSheet::Rule* m_pRules = nullptr;
    int32 m_count = 0;
};

constexpr int32 MAX_SELECTORS = 16;

// Stores one rule for each pair of selector and declaration: two selectors over three declarations
// give six rules. On failure the rules added so far stay in the list, and Parse drops the list as
// a whole.
bool ParseBlock(Reader& reader, RuleList& rules) {
    Selector selectors[MAX_SELECTORS];
    int32 count = 0;
    do {
        // The limit is tested before the slot is used, so a seventeenth selector fails the parse
        // instead of writing past the array.
        if (count == MAX_SELECTORS || !ParseSelector(reader, &selectors[count++])) return false;
    } while (reader.Expect(','));
    if (!reader.Expect('{')) return false;
    while (!reader.Expect('}')) {
        qelTkStyleSheet::Rule rule = {};
        if (!reader.Word(rule.attribute) || !reader.Expect(':') || !reader.Value(rule.value)) return false;
        // The '}' is only peeked at, because the loop condition has to consume it.
        if (!reader.Expect(';') && !reader.Peek('}')) return false;
        if (!ValueFits(rule.attribute, rule.value)) return false;
        for (int32 i = 0; i < count; i++) {
            memcpy(rule.className, selectors[i].className, sizeof(rule.className));
            memcpy(rule.name, selectors[i].name, sizeof(rule.name));
            rule.state = selectors[i].state;
            if (!rules.Add(rule)) return false;
        }
    }
    return true;
}

// The rule's state plays no part here: it decides which of the widget's states ApplyColor writes,
// not whether the rule matches.
bool Matches(const qelTkStyleSheet::Rule& rule, const qelTkWidget& widget) {
    if (rule.className[0] && strcmp(rule.className, "*") != 0 && !widget.OfClass(rule.className)) return false;
    return !rule.name[0] || strcmp(rule.name, widget.GetName()) == 0;
}

// Gives 0 to 3. A name outweighs a state, so "#title" (2) beats "AG_Label:hover" (1). "*" and a
// class name both count 0, leaving sheet order to settle between them.
int32 Specificity(const qelTkStyleSheet::Rule& rule) {
    return (rule.name[0] ? 2 : 0) + (rule.state != State::ANY ? 1 : 0);
}

qelTkWidgetState WidgetState(State state) {
    switch (state) {
        case State::DISABLED: return qelTkWidgetState::DISABLED;
        case State::FOCUSED: return qelTkWidgetState::FOCUSED;
        case State::SELECTED: return qelTkWidgetState::SELECTED;
        case State::HOVER: return qelTkWidgetState::HOVER;
        default: return qelTkWidgetState::NORMAL;
    }
}

// Writes one widget state, or all of them from 0 to COUNT - 1 when the rule has no state; this
// relies on the enumerators running from 0 without gaps.
void ApplyColor(qelTkWidget& widget, State state, qelTkPaletteEntry entry, qelTkColor color) {
    const int32 first = state == State::ANY ? 0 : static_cast<int32>(WidgetState(state));
    const int32 last = state == State::ANY ? static_cast<int32>(qelTkWidgetState::COUNT) - 1 : first;
    for (int32 at = first; at <= last; at++) {
        const auto widgetState = static_cast<qelTkWidgetState>(at);
        widget.SetPaletteColor(widgetState, entry, color);
        if (entry == qelTkPaletteEntry::BACKGROUND) widget.SetColor(widgetState, qelTkStyleColor::BACKGROUND, color);
        // Both attributes land in the same text colour, so whichever is applied last decides it.
        if (entry == qelTkPaletteEntry::COLOR || entry == qelTkPaletteEntry::TEXT) widget.SetColor(widgetState, qelTkStyleColor::TEXT, color);
        if (entry == qelTkPaletteEntry::BORDER) widget.SetColor(widgetState, qelTkStyleColor::BORDER, color);
    }
}

// The size a percentage is of: the nearest widget above with a font, else
// the default font, else the configuration's "font.size".
int32 ParentPoints(const qelTkWidget& widget) {
    // Starting above the widget keeps its own size out of the sum, so a percentage does not
    // compound when the sheet is applied again: 90% under a 20 point parent gives 18 each time.
    for (qelTkObject* at = widget.GetParent(); at; at = at->GetParent()) {
        auto* parent = dynamic_cast<qelTkWidget*>(at);
        if (parent && parent->GetFont()) return parent->GetFont()->Points();
    }
    if (const qelTkFont* font = qelTkDefaultFont()) return font->Points();
    qelTkObject* config = qelTkConfig();
    return config ? config->Vars().GetInt(QEL_TK_CONFIG_FONT_SIZE) : QEL_TK_DEFAULT_FONT_SIZE;
}

// A null family or size means that no rule set it; that half is then taken from the current font.
void ApplyFont(qelTkWidget& widget, const char* family, const FontSize* size) {
    if (!family && !size) return;
    const qelTkFont* current = widget.GetFont() ? widget.GetFont() : qelTkDefaultFont();
    if (!family) family = current ? current->GetName() : nullptr;
    if (!family) return;
    int32 points = current ? current->Points() : ParentPoints(widget);
    if (size) {
        points = size->percent ? static_cast<int32>(std::lround(ParentPoints(widget) * size->value / 100.0))
                               : size->value;
    }
    // Skips the fetch when the widget's font, or the default it falls back on, already fits.
    if (current && points == current->Points() && strcmp(family, current->GetName()) == 0) return;
    // When the font cannot be fetched the widget keeps the one it has.
    if (qelTkFont* font = qelTkFont::Fetch(family, points)) widget.SetStyleFont(font);
}

}  // namespace

void qelTkStyleSheet::Clear() {
    QEL_TK_FREE(m_pRules);
    m_pRules = nullptr;
    m_count = 0;
}

// Takes ownership; the block must come from the toolkit's allocator, since Clear frees it there.
void qelTkStyleSheet::Take(Rule* rules, int32 count) {
    Clear();
    m_pRules = rules;
    m_count = count;
}

bool qelTkStyleSheet::Parse(const char* name, const char* text, size_t size) {
    RuleList rules;
    bool parsed = text && size <= MAX_BYTES && !memchr(text, 0, size);
    if (parsed) {
        Reader reader(text, size);
        while (parsed && !reader.AtEnd()) parsed = ParseBlock(reader, rules);
    }
    if (!parsed) {
        qelTkSetError("Failed to parse stylesheet '%s'\n", name ? name : "");
        return false;
    }
    int32 count = 0;
    Rule* taken = rules.Release(&count);
    // An empty text parses too, and replaces the old rules with none.
    Take(taken, count);
    return true;
}

bool qelTkStyleSheet::LoadFile(const char* path) {
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) {
        qelTkSetError("Could not open stylesheet '%s'\n", path ? path : "");
        return false;
    }
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    char* text = nullptr;
    // One byte past the limit is enough to know the sheet is too large.
    const size_t wanted = length < 0 ? 0 : (static_cast<size_t>(length) > MAX_BYTES ? MAX_BYTES + 1 : length);
    // The extra byte keeps the request above zero for an empty file, which then loads as a sheet
    // without rules.
    if (length >= 0 && fseek(file, 0, SEEK_SET) == 0) text = static_cast<char*>(QEL_TK_MALLOC(wanted + 1));
    const bool read = text && fread(text, 1, wanted, file) == wanted;
    fclose(file);
    const bool parsed = read && Parse(path, text, wanted);
    // Covers only failures to read; when the text itself is bad, Parse has already set the error.
    if (!read) qelTkSetError("Failed to parse stylesheet '%s'\n", path);
    QEL_TK_FREE(text);
    return parsed;
}

bool qelTkStyleSheet::LoadBuiltIn() {
    if (!Parse(QEL_TK_DEFAULT_STYLE_NAME, BUILT_IN_SHEET, strlen(BUILT_IN_SHEET))) return false;
    // Parse leaves this flag alone, so it is set here once the rules are in.
    m_bBuiltIn = true;
    return true;
}

void qelTkStyleSheet::Apply(qelTkWidget& widget) const {
    const char* family = nullptr;
    FontSize size;
    bool sized = false;
    // One pass for each value Specificity can give. Later writes override earlier ones, so
    // stronger rules win and equals keep sheet order without sorting. A wider range there needs a
    // higher bound here.
    for (int32 specificity = 0; specificity <= 3; specificity++) {
        for (int32 i = 0; i < m_count; i++) {
            const Rule& rule = m_pRules[i];
            if (Specificity(rule) != specificity || !Matches(rule, widget)) continue;
            qelTkColor color;
            if (const Attribute* attribute = FindColorAttribute(rule.attribute)) {
                if (ParseColor(rule.value, &color)) ApplyColor(widget, rule.state, attribute->entry, color);
            } else if (strcmp(rule.attribute, "font-size") == 0) {
                sized = ParseFontSize(rule.value, &size);
            } else if (strcmp(rule.attribute, "font-family") == 0) {
                // Points into the stored rule, which stays put until ApplyFont has used it below.
                family = rule.value;
            }
        }
    }
    // Family and size may come from different rules, so the font is fetched once, after both are
    // settled.
    ApplyFont(widget, family, sized ? &size : nullptr);
}

void qelTkStyleSheet::ApplyTree(qelTkObject& root) const {
    root.WalkDepthFirst([this](qelTkObject& object) {
        if (auto* widget = dynamic_cast<qelTkWidget*>(&object)) Apply(*widget);
        return true;
    });
}

qelTkStyleSheet& qelTkDefaultStyleSheet() { return g_defaultSheet; }

bool qelTkLoadStyleSheet(qelTkStyleSheet* sheet, const char* path) {
    qelTkStyleSheet& target = sheet ? *sheet : qelTkDefaultStyleSheet();
    if (!target.LoadFile(path)) return false;
    // Compared by address, so passing the default sheet itself works like passing null. Any other
    // sheet is only filled, and its owner has to apply it.
    if (&target == &g_defaultSheet) {
        target.SetBuiltIn(false);
        if (qelTkDriverSw* driver = qelTkGetDriver()) target.ApplyTree(*driver);
    }
    return true;
}

void qelTkFreeStyleSheets() { g_defaultSheet.Reset(); }
