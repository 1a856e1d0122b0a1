/*
 * Converts layout millimetres to device pixels in two rounded steps. Margins and scale first turn
 * millimetres into whole 1/180-inch units, and the chosen resolution then turns those units into
 * pixels. GeometryFor fills in the resolution from the local settings' overrides, or else from the
 * device.
 */
#include "printmod/engine/geometry.h"

#include <QPaintDevice>

#include <cmath>

#include "common/localsettings.h"

namespace printmod {

int Geometry::unitX(double xMm) const
{
    // Example: leftMm 1, scaleX 1, x 10 mm gives round(7 + 70) = 77 units.
    return int(std::lround(7 * leftMm + 7 * scaleX * xMm));
}

int Geometry::unitY(double yMm) const
{
    return int(std::lround(7 * topMm + 7 * scaleY * yMm));
}

int Geometry::pixelX(int unit) const
{
    // Example: 77 units at 600 dpi gives round(77·600/180) = round(256.67) = 257 pixels.
    return int(std::lround(unit * resolutionX / 180.0));
}

int Geometry::pixelY(int unit) const
{
    return int(std::lround(unit * resolutionY / 180.0));
}

QPoint Geometry::toDevice(double xMm, double yMm) const
{
    return QPoint(pixelX(unitX(xMm)), pixelY(unitY(yMm)));
}

QRect Geometry::toDevice(const QRectF& mm) const
{
    // The far corner is pulled in by one pixel because QRect's bottom-right is inclusive, so the
    // width equals the pixel distance between the two edges.
    return QRect(toDevice(mm.left(), mm.top()), toDevice(mm.right(), mm.bottom()) - QPoint(1, 1));
}

int ChooseResolution(int overrideDpi, int deviceDpi)
{
    if (overrideDpi > 0) return overrideDpi;
    if (deviceDpi > 0) return deviceDpi;
    return 180;
}

Geometry GeometryFor(const QPaintDevice* device, double leftMm, double topMm, double scaleX, double scaleY)
{
    // A missing printerX or printerY reads as 0 through toInt, which falls back to the device
    // resolution.
    const auto quillan = common::OpenSettingsKey(QString::fromLatin1(common::kKeyQuillan));
    Geometry g;
    g.leftMm = leftMm;
    g.topMm = topMm;
    g.scaleX = scaleX;
    g.scaleY = scaleY;
    g.resolutionX =
        ChooseResolution(quillan->value(QStringLiteral("printerX")).toInt(), device ? device->logicalDpiX() : 0);
    g.resolutionY =
        ChooseResolution(quillan->value(QStringLiteral("printerY")).toInt(), device ? device->logicalDpiY() : 0);
    return g;
}

}  // namespace printmod
