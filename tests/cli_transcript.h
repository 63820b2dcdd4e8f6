// Pieces of what a run of quillet is expected to print, written out by hand
// for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "bmp_fixture.h"

inline const std::string BANNER =
    "-------------------------------------------------\n"
    "VORN(R) Quillet - Version 2.1\n"
    "Draws a black-and-white BMP as tracks of a Protel Autotrax PCB file.\n"
    "Free software, provided as is, without any warranty.\n"
    "-------------------------------------------------\n";

inline std::string usageText(const std::string& programName)
{
    return "\nUSAGE:" + programName +
           " <Bmp> <PCB> [XRes] [YRes] [Attr] [Layer] [Ratio]"
           "\n\n<Bmp>\tBitmap(Black&White) file name to be converted"
           "\n<PCB>\tTrax PCB file name to be converted to"
           "\n[XRes]\tX (Horizontal) resolution(Default=1000)"
           // "Veritical": the usage text as the program has always printed it.
           "\n[YRes]\tY (Veritical) resolution(Default=1000)"
           "\n[Attr]\t0(D)-Normal\t1-XMirror\t2-YMirror\t4-Negative"
           "\n[Layer]\tProtel-PCB layer number[1-13]"
           "\n[Ratio]\tProtel-PCB Skew Ratio [-1, 1]";
}

inline const std::string X_PROMPT = "Please input X resolution==> ";
inline const std::string Y_PROMPT = "Please input Y resolution==> ";
inline const std::string SUCCESS = "File was converted successfully!\n";

inline std::string overwriteQuestion(const std::string& pcbName)
{
    return "\a\nFile '" + pcbName + "' already exists!\n"
           "Press Ctrl-C to break, any other key to overwrite...\n";
}

inline std::string defaultQuestion(const std::string& shown)
{
    return "\a\nWARNING: Resolution(" + shown + ") out of range!\n"
           "Use default resolution(1000 X 1000) ?(Y/N)";
}

// The header report of a bitmap made by makeBmp with its default layout.
// "Pixels/mm" shows the header's pixels per metre: the label is the program's own, kept.
inline std::string headerReport(const std::string& fileLength, const std::string& pixels,
                                const std::string& imageSize, const std::string& physical)
{
    return "\nFile Length-> " + fileLength + "\nPixel Size -> " + pixels +
           "\nBit Counts -> 1\nCompressed -> 0\nImage Size -> " + imageSize +
           "\nPixels/mm  -> 3780X3780\nColors Used-> 2\nColors Impt-> 0\n"
           "\nPhysical Size(inches) -> " + physical + "\n";
}

// A picture 4 pixels wide and 2 high that every mirror changes; at
// 1000 x 1000 dots per inch one pixel is one mil.
inline const std::vector<std::string> PICTURE = {
    "##..",  // top
    "#...",  // bottom: stored first, drawn first at Y 0
};

// A palette that shows the 1 pixels ('#') black: drawn with attribute 4,
// the copper is the dark part of the picture.
inline BmpLayout blackOnes()
{
    BmpLayout layout;
    for (int k = 0; k < 3; ++k) {
        layout.palette[0][k] = 255;
        layout.palette[1][k] = 0;
    }
    return layout;
}

inline std::vector<uint8_t> pictureBmp() { return makeBmp(PICTURE, blackOnes()); }

// The note that a terminal shows after the closing message when PICTURE is
// converted at 1000 x 1000 dots per inch, where no disc of 5 pixels fits:
// with attribute 4 the three 1 pixels are one place, two of them 2 pixels
// wide across and one 1 pixel down; with attribute 0 the five 0 pixels are
// one place, two 2 pixels wide across and, down, 1, 2 and 2. Either way the
// place is 2 pixels wide on the axis most of its pixels took: 2 mils.
inline std::string pictureFeatureNote()
{
    // 2 pixels need 3 mils each to reach 5 mils: the whole-mil rows from 3
    // mils up are 4, 5 and 8 mils.
    return "Note: the thinnest drawn feature is 2 mils (0.051 mm), below the 5 mils (0.127 mm) that"
           " board makers commonly make on copper, in 1 place; draw it thicker, or give 250, 200 or"
           " 125 dpi across and down (the drawing grows with it).\n";
}

// Its report at 1000 x 1000 dots per inch.
inline const std::string PICTURE_REPORT = headerReport("70", "4X2", "8", "  0.00 X   0.00");
