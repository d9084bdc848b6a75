#pragma once
// The sprite sheet maker: every TGA and PNG picture of a package folder is
// packed onto one sheet, written under the base path as "<name>.png" with
// "<name>_sprite.txt", the sprite text that names each picture's rectangle
// (the text the renderer's sprites read). Run by the console command
// "makesprite folder name [width [height]]".
//
// A picture is a name ending in ".tga" or ".png". Each takes its own width
// and height, read from its file's header: the whole packing is done on
// those sizes before any picture is decoded, so one that cannot go on the
// sheet is refused without its pixels; the pictures are then decoded one at
// a time onto the sheet.
//
// The command runs the work in three steps: Prepare on the main thread
// (the package file system is the main thread's), Draw on the build's
// worker while the progress window counts the pixels decoded and written,
// Finish on the main thread once the worker is gone. Without a window to
// show, the three run one after the other, as GenerateSprite does. A quit
// while Draw runs asks it to stop (AskToStop) and, once it has returned,
// EndStopped takes the place of Finish.
//
// The sheet size is kept between runs: a run starts from the size the total
// picture area asks for, or (when the pictures are more than the largest
// area holds) from the size the last run left.

#include <atomic>

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"

class qelImage;

// A picture's rectangle on the sheet; x and y from the top-left corner.
struct spriteInfo_t {
    int32 x;
    int32 y;
    int32 width;
    int32 height;
};

class qelSpriteMake {
public:
    // Pixels left free to the right of and below every picture.
    static constexpr int32 SPACING = 4;
    // The largest area side tried; the sheet is twice the side found.
    static constexpr int32 LARGEST_AREA_SIDE = 4096;
    // The largest sheet side a size word may ask for.
    static constexpr int32 LARGEST_SHEET_SIDE = 2 * LARGEST_AREA_SIDE;

    ~qelSpriteMake();

    // The whole job; width and height of 0 leave the side to the pictures'
    // area. True when both files were written; a run that stops writes
    // nothing and leaves the kept sheet size as it was.
    bool GenerateSprite(const char* folder, const char* name, int32 width, int32 height);

    // Lists the pictures, packs them and reads their files; false, with a
    // warning, when the run stops here.
    bool Prepare(const char* folder, const char* name, int32 width, int32 height);
    // Decodes the pictures onto the sheet and writes the sheet under its
    // temporary name, counting WorkDone. Prints nothing: what it has to say
    // waits for Finish. Once asked to stop it returns before its next
    // picture or row, having removed what it had written.
    void Draw();
    // Prints what Draw held back, puts the sheet in place, writes the text
    // and prints the "wrote" lines; true when both files were written.
    bool Finish();
    // From any thread while Draw runs: Draw is to return as soon as it can.
    void AskToStop() { m_stop.store(1); }
    // In place of Finish once Draw, asked to stop, has returned: a sheet it
    // wrote whole before it saw the request is put in place as Finish does;
    // otherwise a line says nothing was written (Draw left no temporary)
    // and the run's data is freed. True when both files were written.
    bool EndStopped();

    // The progress of Draw, in pixels: each picture's decoded onto the
    // sheet, then each row of the sheet written, of all of them; set by
    // Prepare and kept until the next.
    const std::atomic<int32>& WorkTotal() const { return m_workTotal; }
    std::atomic<int32>& WorkDone() { return m_workDone; }

    int32 SheetWidth() const { return m_sheetWidth; }
    int32 SheetHeight() const { return m_sheetHeight; }

    // A size word as a sheet side: the power of two that holds it, 0 (the
    // side left to the area) for words below 1, -1 for one above the limit.
    static int32 SideFromWord(const char* word);

    qelArray<spriteInfo_t> spriteInfos{64};

private:
    // Lists the pictures below the folder with the sizes their headers
    // give; false, with a warning, when there is none, or one cannot be
    // read or is larger than any sheet.
    bool ListPictures(const char* folder);
    // Keeps the file's bytes for Draw.
    bool ReadPictureSize(const qelStr& name, int32& width, int32& height);
    // Whether both files may be written by the rule every tool keeps
    // (system/outputFile.h), neither over one of the pictures; false, with
    // a warning naming the file and the reason, when not.
    bool MayWrite() const;
    // The sheet size the pictures' total area asks for, each with its
    // spacing, and at least the widest and tallest of them with theirs;
    // else the kept size (and then true).
    bool SizeFromArea(int32& width, int32& height) const;
    // Places every picture; false, with a warning, when one does not fit.
    // Shrinks the size to the powers of two that hold what was placed.
    bool Pack(int32& width, int32& height, bool keptSize);
    // The warning for a picture that does not fit: its size, and how to ask
    // for a sheet that holds it, or the largest sheet when none can.
    void WarnDoesNotFit(uint32 index, int32 width, int32 height, bool keptSize) const;
    void WarnLargerThanAnySheet(uint32 index) const;
    // Decodes each picture in turn and copies its own width by height
    // pixels to its place on the sheet, made at the packed size; false, with
    // the warning kept, when one cannot be read.
    bool DrawPictures(qelImage& sheet);
    // Writes the sprite text under a temporary name in its folder (made
    // when missing); false with the reason, and no temporary left, when not.
    bool WriteText(const qelStr& path, int& reason, qelStr& temporary) const;
    // Places the sheet Draw wrote and the text together and prints their
    // "wrote" lines, or a warning naming the file that was not written and
    // why; true when both are in place.
    bool PlaceSheetAndText();
    void Clear();

    qelArray<qelStr> m_fileNames;
    // Each picture file's bytes, read by Prepare, freed by Clear.
    qelArray<void*> m_fileData;
    qelArray<int32> m_fileSizes;
    // The run between Prepare and Finish: its output name, the packed sheet
    // size, and what Draw did.
    qelStr m_output;
    int32 m_packedWidth = 0;
    int32 m_packedHeight = 0;
    bool m_bDrawn = false;
    bool m_bSheetWritten = false;
    int m_sheetWriteError = 0;
    // Where Draw wrote the sheet, until Finish puts it in place.
    qelStr m_sheetTemporary;
    qelStr m_drawWarnings;
    // At most twice the largest sheet's pixels: the pictures fit on it.
    std::atomic<int32> m_workTotal{0};
    std::atomic<int32> m_workDone{0};
    std::atomic<uint8> m_stop{0};
    // Each picture's size as its header gives it (x and y unused).
    qelArray<spriteInfo_t> m_sizes;
    int32 m_sheetWidth = 0;
    int32 m_sheetHeight = 0;
};

extern qelSpriteMake g_spriteMake;
