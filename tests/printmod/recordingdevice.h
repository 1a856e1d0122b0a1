/*
 * Stands in for a printer so that tests can check what a QPainter drew without printing anything.
 * QPainter reads its metrics from metric() and sends its drawing calls to the nested Engine. The
 * engine appends lines, text items and rectangles to the device's public lists, and stamps each
 * line with the width of the last pen set. Pixmaps and polygons are accepted and dropped. The
 * engine is a member that holds a raw pointer back to its owning device, so the two live and die
 * together.
 */
#pragma once

#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QRectF>
#include <QString>

// A paint device that records what is drawn on it instead of drawing: lines with their pen
// widths, texts with their positions and point sizes, filled rectangles. Its resolution is
// chosen by the test.
class RecordingDevice : public QPaintDevice {
public:
    struct Line {
        QLineF line;
        double width;
    };
    struct Text {
        QPointF position;
        QString text;
        double points;
    };

    explicit RecordingDevice(int dpi, QSize size = QSize(3000, 4000)) : m_dpi(dpi), m_size(size), m_engine(this) {}

    // QPaintDevice declares this method const yet hands out a mutable engine, hence the const_cast
    // on the member.
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }

    QList<Line> lines;
    QList<Text> texts;
    QList<QRectF> rects;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
            case PdmWidth:
                return m_size.width();
            case PdmHeight:
                return m_size.height();
            case PdmWidthMM:
                // Millimetres come from pixels × 25.4 / dpi in integer arithmetic: 3000 px at 300
                // dpi gives 3000 × 254 / 3000 = 254 mm. max(1, …) keeps a zero dpi from dividing
                // by zero.
                return m_size.width() * 254 / (10 * std::max(1, m_dpi));
            case PdmHeightMM:
                return m_size.height() * 254 / (10 * std::max(1, m_dpi));
            case PdmNumColors:
                return 2;
            case PdmDepth:
                return 1;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return m_dpi;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        // AllFeatures tells QPainter that this engine handles every feature itself, so calls reach
        // these overrides instead of being emulated.
        explicit Engine(RecordingDevice* device) : QPaintEngine(QPaintEngine::AllFeatures), m_device(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            // Only pen changes are kept. The width applies to every line drawn until the next pen
            // change.
            if (state.state() & QPaintEngine::DirtyPen) m_pen = state.pen().widthF();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawLines(const QLineF* lines, int count) override
        {
            for (int i = 0; i < count; ++i) m_device->lines << Line{lines[i], m_pen};
        }
        void drawLines(const QLine* lines, int count) override
        {
            for (int i = 0; i < count; ++i) m_device->lines << Line{QLineF(lines[i]), m_pen};
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            m_device->texts << Text{p, item.text(), item.font().pointSizeF()};
        }
        void drawRects(const QRectF* rects, int count) override
        {
            for (int i = 0; i < count; ++i) m_device->rects << rects[i];
        }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

    private:
        RecordingDevice* m_device;
        // Width stamped on lines drawn before any pen state arrives.
        double m_pen = 1;
    };

    int m_dpi;
    QSize m_size;
    Engine m_engine;
};
