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
// The sheet size is kept between runs: a run starts from the size the total
// picture area asks for, or (when the pictures are more than the largest
// area holds) from the size the last run left.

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
    bool ReadPictureSize(const qelStr& name, int32& width, int32& height);
    // The sheet size the pictures' total area asks for, else the kept size
    // (and then true).
    bool SizeFromArea(int32& width, int32& height) const;
    // Places every picture; false, with a warning, when one does not fit.
    // Shrinks the size to the powers of two that hold what was placed.
    bool Pack(int32& width, int32& height, bool keptSize);
    // The warning for a picture that does not fit: its size, and how to ask
    // for a sheet that holds it, or the largest sheet when none can.
    void WarnDoesNotFit(uint32 index, int32 width, int32 height, bool keptSize) const;
    void WarnLargerThanAnySheet(uint32 index) const;
    // Decodes each picture in turn and copies its own width by height
    // pixels to its place on the sheet, made at the given size; false, with
    // a warning, when one cannot be read.
    bool DrawPictures(qelImage& sheet, int32 width, int32 height) const;
    // Each writes under a temporary name in the file's folder (made when
    // missing) and renames into place, and prints its "wrote" line, or a
    // warning naming the file and why it could not be written; true when
    // written.
    bool WriteSheet(const qelStr& path, qelImage& sheet) const;
    bool WriteText(const qelStr& path, const char* name) const;
    void Clear();

    qelArray<qelStr> m_fileNames;
    // Each picture's size as its header gives it (x and y unused).
    qelArray<spriteInfo_t> m_sizes;
    int32 m_sheetWidth = 0;
    int32 m_sheetHeight = 0;
};

extern qelSpriteMake g_spriteMake;
