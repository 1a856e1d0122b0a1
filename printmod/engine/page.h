#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace printmod {

// How a text sits in its rectangle: "pl" left, "pr" right, "pm" centred both ways.
enum class Align { Left, Right, Centre };

// One drawing step of a laid-out page, in layout millimetres before margins and scale.
struct DrawStep {
    enum class Kind { Text, Line, Bars };
    Kind kind = Kind::Text;
    QRectF rect;     // Text and Bars: the cell; Line: from topLeft to bottomRight
    QString text;    // Text: the text; Bars: the module pattern, '1' a bar and '0' a space
    QString family;  // Text: "宋体" or "黑体"
    double points = 9;
    Align align = Align::Left;
    bool thick = false;  // Line: pen width 2, else 1

    static DrawStep textStep(QRectF rect, QString text, QString family, double points, Align align)
    {
        DrawStep s;
        s.rect = rect;
        s.text = std::move(text);
        s.family = std::move(family);
        s.points = points;
        s.align = align;
        return s;
    }
    static DrawStep line(QPointF from, QPointF to, bool thick)
    {
        DrawStep s;
        s.kind = Kind::Line;
        s.rect = QRectF(from, to);
        s.thick = thick;
        return s;
    }
    static DrawStep bars(QRectF rect, QString modules)
    {
        DrawStep s;
        s.kind = Kind::Bars;
        s.rect = rect;
        s.text = std::move(modules);
        return s;
    }
};

// One sheet: its paper and its steps, built once and replayed to a printer or a preview.
struct Page {
    int number = 1;
    int count = 1;
    double paperWidthMm = 210;
    double paperLengthMm = 297;
    bool landscape = false;
    QList<DrawStep> steps;

    // Texts of the page in drawing order (what tests look for).
    QStringList texts() const
    {
        QStringList t;
        for (const DrawStep& s : steps)
            if (s.kind == DrawStep::Kind::Text) t << s.text;
        return t;
    }
};

}  // namespace printmod
