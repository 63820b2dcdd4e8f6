// The picture rule as plainly as it can be said, for the tests to hold the
// library and the programs to: each channel laid on white in rational
// numbers rounded to the nearest (halves up), then the weighted sum of the
// three rounded to the nearest.
#pragma once

inline int modelOnWhite(int c, int a) {
    const int scaled = c * a + 255 * (255 - a);  // 255 × the exact value
    const int whole = scaled / 255;
    return scaled - whole * 255 >= 128 ? whole + 1 : whole;
}

inline int modelLuma(int r, int g, int b, int a) {
    const long weighted = 19595L * modelOnWhite(r, a) + 38470L * modelOnWhite(g, a) + 7471L * modelOnWhite(b, a);
    return int(weighted / 65536 + (weighted % 65536 >= 32768 ? 1 : 0));
}
