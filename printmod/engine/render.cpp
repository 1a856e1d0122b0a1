/*
 * Plays a Page's drawing steps onto a QPainter, turning millimetre rectangles into device pixels
 * through the Geometry. Text steps are fitted into their cell by FitText and drawn line by line.
 * Bar steps turn a string of 1s and 0s into filled black bars.
 */
#include "printmod/engine/render.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include "printmod/engine/textfit.h"

namespace printmod {

namespace {

void DrawText(const DrawStep& step, QPainter& painter, const Geometry& g)
{
    // Empty texts draw nothing. The 5-unit inset applies to fitting and to left and right
    // alignment, while centred lines ignore it.
    if (step.text.isEmpty()) return;
    const QRect cell = g.toDevice(step.rect);
    const int inset = g.unitsAcross(5);
    const FittedText fit = FitText(step.text, cell, step.family, step.points, step.align, inset, painter.device());
    painter.setFont(fit.font);
    const QFontMetricsF metrics(fit.font, painter.device());
    const int lines = int(fit.lines.size());
    for (int i = 0; i < lines; ++i) {
        const QString& line = fit.lines[i];
        // Each line is centred vertically in its share of the cell.
        const double bandTop = cell.top() + double(cell.height()) * i / lines;
        // For example, a cell 40 high with 2 lines and a font 14 high gives the second band a top
        // of 20 and a baseline of 20 + 3 + ascent.
        const double baseline = bandTop + (double(cell.height()) / lines - metrics.height()) / 2 + metrics.ascent();
        const double w = metrics.horizontalAdvance(line);
        double x = cell.left() + inset;
        if (step.align == Align::Right) x = cell.right() + 1 - w - inset;
        if (step.align == Align::Centre) x = cell.left() + (cell.width() - w) / 2;
        painter.drawText(QPointF(x, baseline), line);
    }
}

void DrawBars(const DrawStep& step, QPainter& painter, const Geometry& g)
{
    const int modules = int(step.text.size());
    if (modules == 0) return;
    const QRect cell = g.toDevice(step.rect);
    const double module = double(cell.width()) / modules;
    for (int i = 0; i < modules; ++i) {
        if (step.text[i] != QLatin1Char('1')) continue;
        int run = 1;
        while (i + run < modules && step.text[i + run] == QLatin1Char('1')) ++run;
        painter.fillRect(QRectF(cell.left() + i * module, cell.top(), run * module, cell.height()), Qt::black);
        i += run - 1;
    }
}

}  // namespace

void RenderPage(const Page& page, QPainter& painter, const Geometry& g)
{
    for (const DrawStep& step : page.steps) {
        switch (step.kind) {
            case DrawStep::Kind::Line: {
                // A line runs from the rect's left-top corner to its right-bottom corner.
                painter.setPen(QPen(Qt::black, step.thick ? 2 : 1));
                painter.drawLine(g.toDevice(step.rect.left(), step.rect.top()),
                                 g.toDevice(step.rect.right(), step.rect.bottom()));
                break;
            }
            case DrawStep::Kind::Text:
                painter.setPen(QPen(Qt::black, 1));
                DrawText(step, painter, g);
                break;
            case DrawStep::Kind::Bars:
                DrawBars(step, painter, g);
                break;
        }
    }
}

}  // namespace printmod
