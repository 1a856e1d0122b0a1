/*
 * Draws the main window's pictures with QPainter instead of loading image files. Each named glyph
 * is a lambda in one static table that draws with the current pen in a 100-unit box. drawGlyph
 * looks a glyph up, scales the painter to the wanted size and sets a white rounded pen.
 * TilePicture draws it over a gradient rounded tile, and GlyphIcon draws it alone; both use a
 * transparent pixmap from blank at device pixel ratio 2. A name missing from the table draws
 * nothing, which leaves the bare tile or an empty pixmap. PictureNames returns the table's keys.
 */
#include "client/core/mainicons.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace client {
namespace {

// Every glyph is drawn in a 100 × 100 box with a white pen of width 6.
using Glyph = std::function<void(QPainter&)>;

// In glyph units: drawGlyph scales by size/100, so for a 40 px glyph the pen is 2.4 px times
// penScale.
constexpr double kPen = 6.0;

void line(QPainter& p, double x1, double y1, double x2, double y2)
{
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// An arrow from (x1,y1) to (x2,y2) with a filled head.
void arrow(QPainter& p, double x1, double y1, double x2, double y2, double head = 12)
{
    // The shaft stops at `base`, one head length back from the tip along the line, so the round
    // cap does not show past the tip. left and right sit 0.6·head to each side of base. For
    // (20,38)→(80,38) with head 14, the angle is 0, base is (66,38), and the head corners are
    // (66,29.6) and (66,46.4).
    const double angle = std::atan2(y2 - y1, x2 - x1);
    const QPointF tip(x2, y2);
    const QPointF base(x2 - head * std::cos(angle), y2 - head * std::sin(angle));
    p.drawLine(QPointF(x1, y1), base);
    const QPointF left(base.x() + head * 0.6 * std::sin(angle), base.y() - head * 0.6 * std::cos(angle));
    const QPointF right(base.x() - head * 0.6 * std::sin(angle), base.y() + head * 0.6 * std::cos(angle));
    // The fill brush is restored afterwards, because later outlines rely on the NoBrush that
    // drawGlyph sets.
    p.save();
    p.setBrush(p.pen().color());
    p.drawPolygon(QPolygonF{tip, left, right});
    p.restore();
}

void box(QPainter& p)  // an open carton seen from the front
{
    // The carton's front spans x 24–76 and y 46–80. The slanted lines are the open flaps, and the
    // two short verticals are the tape.
    p.drawRect(QRectF(24, 46, 52, 34));
    line(p, 24, 46, 32, 36);
    line(p, 76, 46, 68, 36);
    line(p, 42, 46, 42, 58);
    line(p, 58, 46, 58, 58);
}

void person(QPainter& p, double cx, double top, double scale)
{
    // The head has radius 10·scale and its centre is 10·scale below `top`. The shoulders are a
    // curve whose ends sit at top+46·scale, 20·scale either side of cx. At scale 0.7 and top 34
    // the head centre is at y 41 with radius 7, and the shoulders end at y 66.2.
    p.drawEllipse(QPointF(cx, top + 10 * scale), 10 * scale, 10 * scale);
    QPainterPath body;
    body.moveTo(cx - 20 * scale, top + 46 * scale);
    body.cubicTo(cx - 20 * scale, top + 24 * scale, cx + 20 * scale, top + 24 * scale, cx + 20 * scale,
                 top + 46 * scale);
    p.drawPath(body);
}

void gear(QPainter& p, double cx, double cy, double r)
{
    p.save();
    p.translate(cx, cy);
    // Eight teeth, one every 45°, each drawn filled in the rotated frame from −1.22r to −0.82r, so
    // they stand out from the 0.88r rim. With r = 26 the teeth reach 31.7 from the centre and stay
    // inside the 100 box.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.rotate(i * 45.0);
        p.setBrush(p.pen().color());
        p.drawRect(QRectF(-r * 0.22, -r * 1.22, r * 0.44, r * 0.4));
        p.restore();
    }
    p.drawEllipse(QPointF(0, 0), r * 0.88, r * 0.88);
    p.drawEllipse(QPointF(0, 0), r * 0.34, r * 0.34);
    p.restore();
}

void cylinder(QPainter& p, double top, double height)
{
    // The lid is a full ellipse 16 tall, and the sides start at its middle, top+8. The arcs (Qt
    // angles in 1/16°, 180° start, 180° span) draw only the lower halves of the bottom and of a
    // middle band. For data_gl, top 20 and height 58 give sides from 28 to 78.
    const QRectF lid(26, top, 48, 16);
    p.drawEllipse(lid);
    line(p, 26, top + 8, 26, top + height);
    line(p, 74, top + 8, 74, top + height);
    p.drawArc(QRectF(26, top + height - 8, 48, 16), 180 * 16, 180 * 16);
    p.drawArc(QRectF(26, top + height / 2 - 8, 48, 16), 180 * 16, 180 * 16);
}

const QHash<QString, Glyph>& glyphs()
{
    // Built once on first use and shared by every call.
    static const QHash<QString, Glyph> table{
        // Consumption checkout: a receipt with the money sign.
        {QStringLiteral("xfjzh"),
         [](QPainter& p) {
             QPainterPath slip;
             slip.moveTo(28, 18);
             slip.lineTo(72, 18);
             slip.lineTo(72, 82);
             // Four teeth, each 11 wide, run along the bottom from x 72 to x 28, each dipping to y
             // 76 at its middle. The last one ends at (28,82), below the start point, so
             // closeSubpath closes the left edge.
             for (int i = 0; i < 4; ++i) {
                 slip.lineTo(72 - 11 * i - 5.5, 76);
                 slip.lineTo(72 - 11 * (i + 1), 82);
             }
             slip.closeSubpath();
             p.drawPath(slip);
             line(p, 40, 32, 50, 44);
             line(p, 60, 32, 50, 44);
             line(p, 50, 44, 50, 64);
             line(p, 40, 48, 60, 48);
             line(p, 40, 57, 60, 57);
         }},
        // Quick channel: a lightning bolt.
        {QStringLiteral("xfjzh_td"),
         [](QPainter& p) {
             p.setBrush(Qt::white);
             p.drawPolygon(QPolygonF{{56, 14}, {28, 56}, {48, 56}, {42, 86}, {72, 42}, {52, 42}, {60, 14}});
         }},
        // Gift exchange: a wrapped present.
        {QStringLiteral("thsp"),
         [](QPainter& p) {
             p.drawRect(QRectF(22, 40, 56, 14));
             p.drawRect(QRectF(27, 54, 46, 28));
             line(p, 50, 40, 50, 82);
             p.drawEllipse(QRectF(34, 24, 16, 16));
             p.drawEllipse(QRectF(50, 24, 16, 16));
         }},
        // Shift handover: a clock with a turning arrow.
        {QStringLiteral("jbgl"),
         [](QPainter& p) {
             // The arc runs 290° counter-clockwise from 120°, leaving a gap between 50° and 120°.
             // The arrow starts near the arc's end at 120°, about (35,24), and turns it into a
             // circling arrow.
             p.drawArc(QRectF(20, 20, 60, 60), 120 * 16, 290 * 16);
             arrow(p, 33, 26, 24, 36, 10);
             line(p, 50, 34, 50, 52);
             line(p, 50, 52, 62, 60);
         }},
        // Member records: a card file with a person.
        {QStringLiteral("hyxx"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(18, 24, 64, 52), 6, 6);
             person(p, 36, 34, 0.7);
             line(p, 56, 40, 72, 40);
             line(p, 56, 52, 72, 52);
             line(p, 56, 64, 68, 64);
         }},
        // Member card: a card with a chip and a stripe.
        {QStringLiteral("card_gl"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(16, 28, 68, 46), 6, 6);
             p.drawRect(QRectF(26, 40, 14, 11));
             line(p, 26, 63, 56, 63);
             line(p, 62, 63, 74, 63);
         }},
        // System settings: a gear.
        {QStringLiteral("xtszh"), [](QPainter& p) { gear(p, 50, 50, 26); }},
        // Data management: a database.
        {QStringLiteral("data_gl"), [](QPainter& p) { cylinder(p, 20, 58); }},
        // Change password: a padlock.
        {QStringLiteral("xgmm"),
         [](QPainter& p) {
             // The shackle is the upper half of an ellipse (0° to 180°), and its legs drop from y
             // 36 into the lock body at y 46.
             p.drawArc(QRectF(34, 18, 32, 36), 0, 180 * 16);
             line(p, 34, 36, 34, 46);
             line(p, 66, 36, 66, 46);
             p.drawRoundedRect(QRectF(26, 46, 48, 36), 5, 5);
             p.save();
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(50, 60), 4, 4);
             p.restore();
             line(p, 50, 62, 50, 72);
         }},
        // Data backup: a database with an arrow into it.
        {QStringLiteral("back"),
         [](QPainter& p) {
             p.save();
             // The translate applies before the scale, so the cylinder's x 26–74 lands at about
             // 12.1–52.9, leaving the right side free for the arrow.
             p.translate(-10, 10);
             p.scale(0.85, 0.85);
             cylinder(p, 24, 56);
             p.restore();
             arrow(p, 74, 14, 74, 46, 12);
         }},
        // Purchase receipt: goods coming into the carton.
        {QStringLiteral("cgsh"),
         [](QPainter& p) {
             box(p);
             arrow(p, 50, 10, 50, 40, 12);
         }},
        // Purchase return: goods leaving the carton.
        {QStringLiteral("cgthd"),
         [](QPainter& p) {
             box(p);
             arrow(p, 50, 40, 50, 10, 12);
         }},
        // Sales return: a turning-back arrow.
        {QStringLiteral("xsthd"),
         [](QPainter& p) {
             QPainterPath path;
             path.moveTo(76, 76);
             path.lineTo(76, 52);
             path.cubicTo(76, 34, 66, 30, 50, 30);
             path.lineTo(36, 30);
             p.drawPath(path);
             arrow(p, 40, 30, 20, 30, 14);
             line(p, 20, 76, 58, 76);
         }},
        // Warehouse transfer: two opposite arrows.
        {QStringLiteral("dbd"),
         [](QPainter& p) {
             arrow(p, 20, 38, 80, 38, 14);
             arrow(p, 80, 64, 20, 64, 14);
         }},
        // Stocktaking: a clipboard with a tick.
        {QStringLiteral("pdd"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(24, 20, 52, 64), 5, 5);
             p.drawRect(QRectF(40, 14, 20, 10));
             line(p, 35, 52, 46, 64);
             line(p, 46, 64, 66, 40);
         }},
        // Sections: front desk (a shop with an awning), members (two people), stock (stacked
        // cartons), system (a gear), SMS (an envelope), exit (the power sign).
        {QStringLiteral("qtgl"),
         [](QPainter& p) {
             QPainterPath awning;
             awning.moveTo(16, 40);
             awning.lineTo(24, 20);
             awning.lineTo(76, 20);
             awning.lineTo(84, 40);
             awning.closeSubpath();
             p.drawPath(awning);
             // Four scallops, each 17 wide, span the awning's front from x 16 to x 84.
             for (int i = 0; i < 4; ++i) p.drawArc(QRectF(16 + 17 * i, 32, 17, 14), 180 * 16, 180 * 16);
             line(p, 22, 46, 22, 82);
             line(p, 78, 46, 78, 82);
             line(p, 14, 82, 86, 82);
             p.drawRect(QRectF(42, 58, 16, 24));
         }},
        {QStringLiteral("hygl"),
         [](QPainter& p) {
             person(p, 38, 24, 1.0);
             person(p, 66, 30, 0.8);
         }},
        {QStringLiteral("jxcgl"),
         [](QPainter& p) {
             p.drawRect(QRectF(18, 52, 30, 28));
             p.drawRect(QRectF(52, 52, 30, 28));
             p.drawRect(QRectF(35, 22, 30, 28));
             line(p, 33, 52, 33, 60);
             line(p, 67, 52, 67, 60);
             line(p, 50, 22, 50, 30);
         }},
        {QStringLiteral("xtgl"), [](QPainter& p) { gear(p, 50, 50, 26); }},
        {QStringLiteral("dx"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(16, 26, 68, 48), 5, 5);
             line(p, 18, 30, 50, 54);
             line(p, 82, 30, 50, 54);
         }},
        {QStringLiteral("tc"),
         [](QPainter& p) {
             p.drawArc(QRectF(22, 24, 56, 56), 125 * 16, -250 * 16);
             line(p, 50, 16, 50, 48);
         }},
        // Title bar buttons.
        {QStringLiteral("min"), [](QPainter& p) { line(p, 28, 66, 72, 66); }},
        {QStringLiteral("max"), [](QPainter& p) { p.drawRect(QRectF(28, 28, 44, 40)); }},
        {QStringLiteral("restore"),
         [](QPainter& p) {
             p.drawRect(QRectF(26, 40, 36, 32));
             line(p, 40, 28, 74, 28);
             line(p, 74, 28, 74, 58);
             line(p, 40, 28, 40, 40);
             line(p, 62, 58, 74, 58);
         }},
        {QStringLiteral("close"),
         [](QPainter& p) {
             line(p, 30, 30, 70, 70);
             line(p, 70, 30, 30, 70);
         }},
    };
    return table;
}

void drawGlyph(QPainter& p, const QString& name, double size, double penScale = 1.0)
{
    const auto it = glyphs().constFind(name);
    if (it == glyphs().constEnd()) return;
    p.save();
    // Scaling maps the glyph's 0–100 units onto `size` pixels and scales the pen width with it;
    // penScale makes up for that at small sizes.
    p.scale(size / 100.0, size / 100.0);
    QPen pen(Qt::white, kPen * penScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    (*it)(p);
    p.restore();
}

QPixmap blank(int size, qreal ratio)
{
    // The pixmap holds size×ratio physical pixels, while the device pixel ratio keeps drawing
    // coordinates in device-independent units. The transparent fill clears it before painting.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QColor SectionColor(const QString& section)
{
    static const QHash<QString, QColor> colors{
        {QStringLiteral("qtgl"), QColor(0xE8, 0x7E, 0x2C)},  {QStringLiteral("hygl"), QColor(0x2F, 0x86, 0xD6)},
        {QStringLiteral("jxcgl"), QColor(0x2E, 0xA0, 0x6A)}, {QStringLiteral("xtgl"), QColor(0x6A, 0x5F, 0xC8)},
        {QStringLiteral("dx"), QColor(0x1F, 0xA3, 0xB0)},    {QStringLiteral("tc"), QColor(0xD0, 0x48, 0x48)},
    };
    // A section not in the table gets a fallback colour.
    return colors.value(section, QColor(0x3A, 0x6E, 0xA5));
}

QPixmap TilePicture(const QString& name, const QColor& color, int size)
{
    const qreal ratio = 2.0;  // crisp on high-density screens too
    QPixmap pixmap = blank(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size);
    // Top 18% lighter and bottom 12% darker than the section colour, which gives the tile its
    // shading.
    fill.setColorAt(0, color.lighter(118));
    fill.setColorAt(1, color.darker(112));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // For size 64: margin 2.56, corner radius 12.8. The glyph box starts at 7.68 and is 48.64
    // wide, ending 7.68 from the far edge, so it is centred.
    const qreal margin = size * 0.04;
    p.drawRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin), size * 0.2, size * 0.2);
    p.translate(size * 0.12, size * 0.12);
    // Small tiles get a heavier line so the drawing stays legible.
    drawGlyph(p, name, size * 0.76, qBound(1.0, 48.0 / size, 1.6));
    return pixmap;
}

QIcon TileIcon(const QString& name, const QColor& color, int size)
{
    QIcon icon;
    icon.addPixmap(TilePicture(name, color, size), QIcon::Normal);
    // The disabled state is the same drawing on a fixed grey tile.
    icon.addPixmap(TilePicture(name, QColor(0xB4, 0xB9, 0xC0), size), QIcon::Disabled);
    return icon;
}

QIcon GlyphIcon(const QString& name, int size)
{
    QPixmap pixmap = blank(size, 2.0);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The glyph fills the whole pixmap with no tile, and its pen is 1.4 times heavier.
    drawGlyph(p, name, size, 1.4);
    return QIcon(pixmap);
}

QPixmap LogoPicture(int size)
{
    QPixmap pixmap = blank(size, 2.0);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, size * 0.06));
    p.setBrush(QColor(0xF2, 0xA5, 0x3A));
    // A card shape, with an outline whose width is 6% of the size.
    p.drawRoundedRect(QRectF(size * 0.08, size * 0.2, size * 0.84, size * 0.6), size * 0.1, size * 0.1);
    // A bold "V" across the card.
    p.setPen(QPen(Qt::white, size * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{{size * 0.3, size * 0.33}, {size * 0.5, size * 0.68}, {size * 0.7, size * 0.33}});
    return pixmap;
}

QStringList PictureNames()
{
    // QHash iteration order is unspecified, so the keys are sorted to give a stable list.
    QStringList names = glyphs().keys();
    names.sort();
    return names;
}

}  // namespace client
