/*
 * Chooses an installed font family for a layout face name and shrinks or splits a text to fit a
 * device rectangle. FitText measures with QFontMetricsF on the target device, so pixel sizes match
 * that device's resolution. It lowers the size one point at a time down to kMinimumPoints. For
 * two-line left-aligned texts it uses SplitPoint to find the cut.
 */
#include "printmod/engine/textfit.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace printmod {

namespace {

QString FirstInstalled(const QStringList& candidates, const QString& fallback)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates)
        if (families.contains(c)) return c;
    return fallback;
}

double Width(const QString& text, const QFont& font, QPaintDevice* device)
{
    return QFontMetricsF(font, device).horizontalAdvance(text);
}

}  // namespace

QString FamilyFor(const QString& face)
{
    // Both statics are set on the first call, using that call's face as the fallback when no
    // listed family is installed. Later calls keep that first fallback whatever face they pass.
    static const QString serif = FirstInstalled(
        {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("AR PL UMing CN")},
        face);
    static const QString sans = FirstInstalled(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")},
        face);
    // Only "黑体" maps to the sans family; every other face name, including an empty one, gets the
    // serif family.
    if (face == QStringLiteral("黑体")) return sans;
    return serif;
}

int SplitPoint(const QString& text, const QFont& font, QPaintDevice* device, double width)
{
    int best = 0;
    // Every prefix is measured again, so the cost grows with the square of the text length. Cuts
    // that would fall between the two halves of a surrogate pair are skipped.
    for (int i = 1; i <= text.size(); ++i) {
        if (i < text.size() && text[i].isLowSurrogate()) continue;
        if (Width(text.left(i), font, device) > width) break;
        best = i;
    }
    if (best == 0 && !text.isEmpty()) best = (text.size() > 1 && text[1].isLowSurrogate()) ? 2 : 1;
    return best;
}

FittedText FitText(const QString& text, const QRect& rect, const QString& face, double points, Align align, int inset,
                   QPaintDevice* device)
{
    FittedText fit;
    fit.font = QFont(FamilyFor(face));
    fit.font.setPointSizeF(points);
    const auto width = [&] { return Width(text, fit.font, device); };
    const auto shrink = [&] {
        if (fit.font.pointSizeF() - 1 < kMinimumPoints) return false;
        fit.font.setPointSizeF(fit.font.pointSizeF() - 1);
        return true;
    };
    // The line height is measured at the starting size, so the choice of two lines does not change
    // as the font shrinks.
    const double height = QFontMetricsF(fit.font, device).height();
    const bool twoLines = align == Align::Left && rect.height() >= 2 * height;
    if (twoLines) {
        // Example: rect width 100, inset 4. The font shrinks while the text is wider than 196. If
        // it is then still wider than 96, it is cut at the split point for width 96 and the rest
        // goes on line two.
        while (2.0 * rect.width() < width() + inset && shrink()) {
        }
        if (width() + inset > rect.width()) {
            const int cut = SplitPoint(text, fit.font, device, rect.width() - inset);
            fit.lines << text.left(cut) << text.mid(cut);
            return fit;
        }
    } else {
        // Centred texts use no inset, so they may fill the whole rectangle width.
        const double pad = align == Align::Centre ? 0 : inset;
        while (width() + pad > rect.width() && shrink()) {
        }
    }
    fit.lines << text;
    return fit;
}

}  // namespace printmod
