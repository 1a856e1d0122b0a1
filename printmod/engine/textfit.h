#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include "printmod/engine/page.h"

class QPaintDevice;

namespace printmod {

// The font size below which a text is no longer shrunk: it then overflows its cell rather than
// becoming unreadable (and the shrinking always ends).
inline constexpr double kMinimumPoints = 4;

// A text fitted into a device rectangle: the font to draw it with and one or two lines.
struct FittedText {
    QFont font;
    QStringList lines;
};

// The Qt family that stands for a face name of the layout ("宋体", "黑体"): the installed CJK
// serif or sans face, so Chinese text prints wherever the named Windows faces are missing.
QString FamilyFor(const QString& face);

// Fits `text` into `rect` (device pixels) on `device`: the size is lowered one point at a time
// while the text is wider than the rectangle less `inset` (for centred texts: wider than the
// rectangle), down to kMinimumPoints. A left-aligned text in a rectangle at least twice the
// text's height is instead shrunk only while it is wider than two rectangle widths and then
// split into two lines on a character boundary.
FittedText FitText(const QString& text, const QRect& rect, const QString& face, double points, Align align, int inset,
                   QPaintDevice* device);

// The longest leading part of `text`, in whole characters (never one half of a surrogate pair),
// no wider than `width`; at least one character when the text is not empty.
int SplitPoint(const QString& text, const QFont& font, QPaintDevice* device, double width);

}  // namespace printmod
