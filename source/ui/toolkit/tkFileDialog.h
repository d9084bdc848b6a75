#pragma once
// The file dialog: one folder of the disk listed (".." first, then its
// folders, then the files of the dialog's types, each group in byte order
// of the names; names starting with '.' are left out), a field for the file
// name (focused when the dialog is made) and "OK" and "Cancel" buttons.
//
// Return in the field, "OK", or a double click on a file chooses the name:
// a folder's name (or "..") enters that folder; otherwise the folder and the
// name joined by one "/" are posted with "file-chosen" ("%s") and the
// dialog's window closes. A load dialog chooses only a file that exists:
// any other name stays in the field under an error box that names the path
// and the system's reason ("Could not open \"<path>\": No such file or
// directory"). A save dialog chooses any name (the dialog never deletes or
// overwrites anything itself: what is written at the path is the caller's).
// Escape or "Cancel" closes the window without a choice.
//
// Names from the disk are shown as text. A folder that cannot be listed
// shows empty and warns once, naming it; a listing stops at MAX_ENTRIES
// with a warning.

#include <climits>

#include "core/types.h"
#include "ui/toolkit/tkBox.h"

class qelTkLabel;
class qelTkTextbox;
class qelTkTlist;

// The flag words the editor passes (0x3B02 load, 0x3B0A save): 0x8 asks for
// a save dialog, 0x100 and 0x200 fill; the others ask for nothing here.
constexpr uint32 QEL_TK_FILEDLG_SAVE = 0x008;
constexpr uint32 QEL_TK_FILEDLG_HFILL = 0x100;
constexpr uint32 QEL_TK_FILEDLG_VFILL = 0x200;

class qelTkFileDialog : public qelTkBox {
public:
    static constexpr int32 MAX_ENTRIES = 10000;
    static constexpr int32 MAX_TYPES = 8;
    static constexpr int32 MAX_EXTENSION = 16;
    static constexpr int32 PATH_SIZE = PATH_MAX;

    static qelTkFileDialog* New(qelTkObject* parent, uint32 flags);

    // Lists the folder (made absolute); false when it is no folder that can
    // be listed (the list is then empty).
    bool SetDirectory(const char* path);
    const char* GetDirectory() const { return m_directory; }
    // A type: its description and extension (".map"); false when full.
    bool AddType(const char* description, const char* extension);
    bool IsSaveDialog() const { return m_bSave; }

    // What Return, "OK" and a double click do with a name.
    void Choose(const char* name);

    qelTkTlist* List() const { return m_pList; }
    qelTkTextbox* Field() const { return m_pField; }

private:
    qelTkFileDialog() = default;
    static void OnReturn(const qelTkEvent& event);
    static void OnSelected(const qelTkEvent& event);
    static void OnDoubleClick(const qelTkEvent& event);
    static void OnKeyDown(const qelTkEvent& event);
    static void OnButton(const qelTkEvent& event);
    bool Listed(const char* name) const;
    void Refill();
    void CloseWindow();

    struct Type {
        char extension[MAX_EXTENSION];
    };

    char m_directory[PATH_SIZE] = {};
    char m_chosen[PATH_SIZE] = {};
    Type m_types[MAX_TYPES] = {};
    int32 m_typeCount = 0;
    bool m_bSave = false;
    qelTkLabel* m_pFolder = nullptr;
    qelTkTlist* m_pList = nullptr;
    qelTkTextbox* m_pField = nullptr;
};

// "AG_Widget:AG_Box:AG_FileDlg".
extern qelTkClass g_tkFileDialogClass;
