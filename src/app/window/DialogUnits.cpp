#include "app/window/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace {

// The multiply-then-divide of the platform, rounded to the nearest integer.
int MulDiv(int value, int numerator, int denominator)
{
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

QFont DialogFont()
{
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

CDialogUnits::CDialogUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded, as the platform
    // measures a dialog font.
    int letters = metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    m_baseX = (letters / 26 + 1) / 2;
    if (m_baseX < 1) m_baseX = 1;
    m_baseY = metrics.height();
    if (m_baseY < 1) m_baseY = 1;
}

int CDialogUnits::X(int units) const
{
    return MulDiv(units, m_baseX, 4);
}

int CDialogUnits::Y(int units) const
{
    return MulDiv(units, m_baseY, 8);
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const
{
    // Each edge is mapped on its own, as the platform maps a dialog rectangle.
    return QRect(X(x), Y(y), X(x + width) - X(x), Y(y + height) - Y(y));
}
