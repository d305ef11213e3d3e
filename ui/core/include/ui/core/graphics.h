// Colours and fonts as the form description names them.
#pragma once

#include <string>

// The system colours that the program's controls use; the backend maps each
// to the platform's current colour of that role.
enum class TColor { clBtnFace, clWindow, clWindowText };

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;  // negative: character height in pixels, without leading
    int Charset = DEFAULT_CHARSET;
    TColor Color = TColor::clWindowText;
    unsigned Style = 0;  // TFontStyle bits
};
