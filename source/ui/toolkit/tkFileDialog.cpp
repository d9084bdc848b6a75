/*
 * Builds a box with a folder label, a list, a name field and two buttons, and turns their events
 * into one decision made by Choose. SetDirectory stores the folder and has Refill read it from
 * disk, sort it and fill the list; AddType refills too, so the list follows the filter. Return,
 * "OK" and a double click all end in Choose, which either enters a folder through SetDirectory or
 * posts the joined path and closes the window. The child widgets' handlers get the dialog as a
 * bound argument, because their own object is the child.
 */
#include "ui/toolkit/tkFileDialog.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkButton.h"
#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkLabel.h"
#include "ui/toolkit/tkMessageBox.h"
#include "ui/toolkit/tkTextbox.h"
#include "ui/toolkit/tkTlist.h"
#include "ui/toolkit/tkWindow.h"

qelTkClass g_tkFileDialogClass = {"AG_Widget:AG_Box:AG_FileDlg", sizeof(qelTkFileDialog), nullptr, nullptr, nullptr,
                                  nullptr, nullptr, {}, {}, nullptr};

namespace {

constexpr const char* PARENT = "..";
// The list's own marks: the item's pointer tells folders from files.
char s_folderMark;
// Only the addresses of the two marks count; their values are never read.
char s_fileMark;

struct Entry {
    char name[NAME_MAX + 1];
    bool folder;
};

int CompareEntries(const void* a, const void* b) {
    const auto* x = static_cast<const Entry*>(a);
    const auto* y = static_cast<const Entry*>(b);
    // Folders sort before files whatever their names: folder "z" precedes file "a". Within a group
    // strcmp decides, so "B" comes before "a".
    if (x->folder != y->folder) return x->folder ? -1 : 1;
    return std::strcmp(x->name, y->name);
}

bool IsFolder(const char* path) {
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
    // examined counts as none.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Why a load dialog cannot choose the path, or null when it names a file.
const char* NoFileReason(const char* path) {
    struct stat info;
    // The text belongs to the C library and a later strerror may overwrite it, so it is to be used
    // at once, as Choose does.
    if (stat(path, &info) != 0) return std::strerror(errno);
    return S_ISREG(info.st_mode) ? nullptr : "Not a regular file";
}

// The folder and the name joined by one '/'; false when it does not fit.
bool Join(char* out, size_t size, const char* folder, const char* name) {
    const size_t length = std::strlen(folder);
    // The root already ends in a slash: "/" and "maps" give "/maps", while "/home" and "maps" give
    // "/home/maps".
    const char* separator = length > 0 && folder[length - 1] == '/' ? "" : "/";
    const int written = snprintf(out, size, "%s%s%s", folder, separator, name);
    // snprintf returns the length the whole path needs, so a value of size or more means it was
    // cut.
    return written >= 0 && static_cast<size_t>(written) < size;
}

}  // namespace

qelTkFileDialog* qelTkFileDialog::New(qelTkObject* parent, uint32 flags) {
    qelTkFileDialog* dialog = QEL_TK_NEW(qelTkFileDialog)();
    if (!dialog) return nullptr;
    dialog->InitClass(g_tkFileDialogClass);
    dialog->Layout().type = qelTkBoxType::VERTICAL;
    dialog->SetSpacing(DEFAULT_SPACING);
    dialog->SetPadding(DEFAULT_PADDING);
    dialog->m_bSave = (flags & QEL_TK_FILEDLG_SAVE) != 0;
    if (flags & QEL_TK_FILEDLG_HFILL) dialog->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_FILEDLG_VFILL) dialog->AddFlags(QEL_TK_WIDGET_VFILL);
    // OnKeyDown depends on this: the focus is normally in the text field, not on the dialog
    // itself.
    dialog->AddFlags(QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
    // Attached first: the field can take the focus only inside a window.
    if (parent) parent->Attach(dialog);
    dialog->m_pFolder = qelTkLabel::New(dialog, QEL_TK_LABEL_HFILL, "");
    dialog->m_pList = qelTkTlist::New(dialog, QEL_TK_TLIST_HFILL | QEL_TK_TLIST_VFILL);
    dialog->m_pField = qelTkTextbox::New(dialog, QEL_TK_WIDGET_HFILL, "File:");
    qelTkBox* buttons = qelTkBox::New(dialog, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    qelTkButton* ok = buttons ? qelTkButton::New(buttons, 0, "OK") : nullptr;
    qelTkButton* cancel = buttons ? qelTkButton::New(buttons, 0, "Cancel") : nullptr;
    // Without the button box both buttons are null, so this test covers the box as well.
    if (!dialog->m_pFolder || !dialog->m_pList || !dialog->m_pField || !ok || !cancel) {
        dialog->Destroy();
        return nullptr;
    }
    buttons->SetHorizAlign(static_cast<int32>(qelTkBoxAlign::END));
    dialog->m_pField->Events().Add("textbox-return", OnReturn, "%p", dialog);
    dialog->m_pList->Events().Add("tlist-selected", OnSelected, "%p", dialog);
    dialog->m_pList->Events().Add("tlist-dblclick", OnDoubleClick, "%p", dialog);
    // The bound number at index 2 tells the two buttons apart in their shared handler: 1 for "OK",
    // 0 for "Cancel".
    ok->Events().Add("button-pushed", OnButton, "%p %i", dialog, 1);
    cancel->Events().Add("button-pushed", OnButton, "%p %i", dialog, 0);
    dialog->Events().Add("key-down", OnKeyDown);
    dialog->m_pField->Focus();
    return dialog;
}

bool qelTkFileDialog::AddType(const char* description, const char* extension) {
    (void)description;
    if (m_typeCount >= MAX_TYPES || !extension) return false;
    // "*.map" and ".map" name one type.
    const char* dot = std::strchr(extension, '.');
    // The text is kept from its first dot on, so "*.tar.gz" becomes ".tar.gz"; text without a dot
    // is kept whole. Anything beyond 15 characters is cut.
    snprintf(m_types[m_typeCount++].extension, MAX_EXTENSION, "%s", dot ? dot : extension);
    Refill();
    return true;
}

// Compares the end of the name without regard to case: for "E1.MAP" and ".map" the lengths are 6
// and 4, so the text from offset 2, ".MAP", matches. With no types added, every file is listed.
bool qelTkFileDialog::Listed(const char* name) const {
    if (m_typeCount == 0) return true;
    const size_t length = std::strlen(name);
    for (int32 i = 0; i < m_typeCount; i++) {
        const size_t tail = std::strlen(m_types[i].extension);
        if (length > tail && strcasecmp(name + length - tail, m_types[i].extension) == 0) return true;
    }
    return false;
}

bool qelTkFileDialog::SetDirectory(const char* path) {
    char absolute[PATH_SIZE];
    if (!path || !realpath(path, absolute)) {
        // A path that cannot be resolved is kept as given, so the label and Refill's warning can
        // name it. A null path becomes empty text, for which Refill only clears the list.
        snprintf(m_directory, sizeof(m_directory), "%s", path ? path : "");
    } else {
        snprintf(m_directory, sizeof(m_directory), "%s", absolute);
    }
    m_pFolder->SetText(m_directory);
    Refill();
    // Refill adds ".." to any folder it could open, so even an empty folder counts as listed.
    return m_pList->Count() > 0;
}

void qelTkFileDialog::Refill() {
    m_pList->Clear();
    if (!m_directory[0]) return;
    DIR* dir = opendir(m_directory);
    if (!dir) {
        qelTkPrint(qelTkMessageKind::WARNING, "qelTkFileDialog: cannot list the folder \"%s\"", m_directory);
        return;
    }
    Entry* entries = nullptr;
    int32 count = 0;
    int32 capacity = 0;
    bool cut = false;
    while (const dirent* found = readdir(dir)) {
        // This also drops the disk's own "." and ".."; the parent row is added by hand after the
        // sort.
        if (found->d_name[0] == '.') continue;
        char path[PATH_SIZE];
        if (!Join(path, sizeof(path), m_directory, found->d_name)) continue;
        const bool folder = IsFolder(path);
        // The types filter files only; folders pass regardless. Devices, sockets and dangling
        // links are neither and are left out.
        if (!folder && !(IsFile(path) && Listed(found->d_name))) continue;
        // Tested only once a further entry qualifies, so exactly 10000 entries give no warning.
        // The cut comes before the sort and therefore keeps the entries readdir gave first, not
        // the first by name.
        if (count == MAX_ENTRIES) {
            cut = true;
            break;
        }
        if (count == capacity) {
            // Doubles from 64 up to 16384, the first step that holds MAX_ENTRIES.
            const int32 grown = capacity ? capacity * 2 : 64;
            void* block = QEL_TK_REALLOC(entries, static_cast<size_t>(grown) * sizeof(Entry));
            // A failed reallocation leaves the old block valid, so the entries gathered so far are
            // still listed.
            if (!block) break;
            entries = static_cast<Entry*>(block);
            capacity = grown;
        }
        snprintf(entries[count].name, sizeof(entries[count].name), "%s", found->d_name);
        entries[count++].folder = folder;
    }
    closedir(dir);
    if (cut) {
        qelTkPrint(qelTkMessageKind::WARNING, "qelTkFileDialog: \"%s\" holds more than %d entries; the first %d are listed",
                   m_directory, MAX_ENTRIES, MAX_ENTRIES);
    }
    if (count > 0) qsort(entries, static_cast<size_t>(count), sizeof(Entry), CompareEntries);
    m_pList->Add(PARENT, 0, &s_folderMark);
    for (int32 i = 0; i < count; i++) m_pList->Add(entries[i].name, 0, entries[i].folder ? &s_folderMark : &s_fileMark);
    QEL_TK_FREE(entries);
}

void qelTkFileDialog::CloseWindow() {
    if (qelTkWindow* window = GetWindow()) window->Close();
}

// Folders are tried before files, in a save dialog too, so a folder's name is never posted as a
// choice. An empty name, or a path too long to join, does nothing.
void qelTkFileDialog::Choose(const char* name) {
    if (!name || !name[0]) return;
    if (std::strcmp(name, PARENT) == 0) {
        char parent[PATH_SIZE];
        snprintf(parent, sizeof(parent), "%s", m_directory);
        char* slash = std::strrchr(parent, '/');
        // The only slash is the root's and must stay: "/home" becomes "/", and "/" stays "/".
        // Otherwise the last part is cut off, "/home/maps" becoming "/home".
        if (slash == parent) {
            parent[1] = '\0';
        } else if (slash) {
            *slash = '\0';
        }
        SetDirectory(parent);
        return;
    }
    char path[PATH_SIZE];
    if (!Join(path, sizeof(path), m_directory, name)) return;
    if (IsFolder(path)) {
        // The name may point into the field's own text, so it is not read after this; the path was
        // built before.
        m_pField->SetText("");
        SetDirectory(path);
        return;
    }
    // A name that is no file stays in the field, and the author learns why.
    if (const char* reason = m_bSave ? nullptr : NoFileReason(path)) {
        char text[PATH_SIZE + 64];
        snprintf(text, sizeof(text), "Could not open \"%s\": %s", path, reason);
        qelTkTextMessage(qelTkMessageBoxKind::ERROR, text);
        return;
    }
    // "%s" passes the pointer, not a copy, so the path is kept in a member that lives as long as
    // the dialog.
    snprintf(m_chosen, sizeof(m_chosen), "%s", path);
    // The handlers run inside this call, and the dialog must still exist when they return, because
    // CloseWindow uses it.
    Events().Post(this, "file-chosen", "%s", m_chosen);
    CloseWindow();
}

void qelTkFileDialog::OnReturn(const qelTkEvent& event) {
    auto* dialog = static_cast<qelTkFileDialog*>(event.Ptr(1));
    dialog->Choose(dialog->m_pField->GetText());
}

void qelTkFileDialog::OnSelected(const qelTkEvent& event) {
    auto* dialog = static_cast<qelTkFileDialog*>(event.Ptr(1));
    const auto* item = static_cast<const qelTkTlistItem*>(event.Ptr(2));
    // Selecting a folder leaves the field alone, so a name typed there survives.
    if (item && item->p1 == &s_fileMark) dialog->m_pField->SetText(item->text);
}

void qelTkFileDialog::OnDoubleClick(const qelTkEvent& event) {
    auto* dialog = static_cast<qelTkFileDialog*>(event.Ptr(1));
    const auto* item = static_cast<const qelTkTlistItem*>(event.Ptr(2));
    if (!item) return;
    // The list is refilled when a folder is entered: the name is taken first.
    char name[qelTkTlistItem::MAX_TEXT];
    snprintf(name, sizeof(name), "%s", item->text);
    dialog->Choose(name);
}

void qelTkFileDialog::OnKeyDown(const qelTkEvent& event) {
    auto* dialog = static_cast<qelTkFileDialog*>(event.GetSelf());
    // Index 1 is the posted key, as nothing was bound. The dialog hears keys without having the
    // focus, so the window test keeps an Escape meant for another window from closing this one.
    if (event.Int(1) == QEL_TK_KEY_ESCAPE && qelTkFocusedWindow() == dialog->GetWindow()) dialog->CloseWindow();
}

// "OK" chooses the field's name, "Cancel" closes; each at the release.
void qelTkFileDialog::OnButton(const qelTkEvent& event) {
    auto* dialog = static_cast<qelTkFileDialog*>(event.Ptr(1));
    // The button's state is the posted value, behind the button at 0, the dialog at 1 and the
    // bound number at 2. Only state 0 acts.
    if (event.Int(3) != 0) return;
    if (event.Int(2)) {
        dialog->Choose(dialog->m_pField->GetText());
    } else {
        dialog->CloseWindow();
    }
}
