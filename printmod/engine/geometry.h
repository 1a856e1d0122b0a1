#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>

class QPaintDevice;

namespace printmod {

// The page's unit system: 1/180 inch, 7 units to the layout millimetre. A layout position
// (x, y) mm lies at unit (round(7·L + 7·sx·x), round(7·T + 7·sy·y)) for margins L, T mm and
// scales sx, sy; a unit becomes round(unit · resolution ÷ 180) device pixels.
struct Geometry {
    double leftMm = 1;
    double topMm = 4;
    double scaleX = 1;
    double scaleY = 1;
    double resolutionX = 180;
    double resolutionY = 180;

    int unitX(double xMm) const;
    int unitY(double yMm) const;
    int pixelX(int unit) const;
    int pixelY(int unit) const;
    QPoint toDevice(double xMm, double yMm) const;
    QRect toDevice(const QRectF& mm) const;
    // A distance of whole units across, in device pixels (the 5-unit text inset).
    int unitsAcross(int units) const { return pixelX(units); }
};

// The resolution used for a page: the override when non-zero, else the device's own, else 180.
int ChooseResolution(int overrideDpi, int deviceDpi);
// The override of the local settings (Quillan printerX/printerY) applied to a device.
Geometry GeometryFor(const QPaintDevice* device, double leftMm, double topMm, double scaleX, double scaleY);

}  // namespace printmod
