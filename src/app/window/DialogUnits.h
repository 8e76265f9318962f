#pragma once

#include <QFont>
#include <QRect>

// Dialog units of a dialog font, turned into pixels: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth of
// its character height.
// The font of the program's dialogs: 8-point MS Sans Serif, or the system's
// sans-serif face where that font is missing.
QFont DialogFont();

class CDialogUnits {
public:
    // The base units of the font; never fails (a font always has metrics).
    explicit CDialogUnits(const QFont& font);

    // Horizontal dialog units in pixels, rounded to the nearest pixel.
    int X(int units) const;
    // Vertical dialog units in pixels, rounded to the nearest pixel.
    int Y(int units) const;
    // A rectangle of x, y, width, height in dialog units, in pixels.
    QRect Rect(int x, int y, int width, int height) const;

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    int m_baseX;
    int m_baseY;
};
