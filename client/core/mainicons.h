#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace client {

// The main window's pictures, drawn in code so that they scale cleanly and need no files: a
// rounded tile in the colour of its section with a white line drawing on it. Names are the
// objectName stems of the buttons ("xfjzh", "card_gl", "back", section names "qtgl", ...).

// The colour of a section ("qtgl" front desk, "hygl" members, "jxcgl" stock, "xtgl" system,
// "dx" SMS, "tc" exit); the pictures of its panel share it.
QColor SectionColor(const QString& section);

// The tile picture `name` drawn at `size` pixels (device-independent) in `color`.
QPixmap TilePicture(const QString& name, const QColor& color, int size);
// The same as an icon, with a greyed variant for disabled buttons.
QIcon TileIcon(const QString& name, const QColor& color, int size);
// The white glyph alone ("min", "max", "restore", "close" for the title bar, or any tile name).
QIcon GlyphIcon(const QString& name, int size);
// The product mark shown at the left of the title bar.
QPixmap LogoPicture(int size);

// The names of every drawn picture (tests check that each one draws something).
QStringList PictureNames();

}  // namespace client
