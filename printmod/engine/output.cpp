/*
 * Replays laid-out pages onto a printer or a preview image through RenderPage, with a Geometry
 * built from the print settings. PrintPages opens one QPainter on one QPrinter and switches the
 * paper layout before each new page. RenderPreview paints a single page into an image at the
 * preview's fixed resolution, scaled by the zoom.
 */
#include "printmod/engine/output.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <cmath>

#include "printmod/engine/render.h"

namespace printmod {

namespace {

QPageLayout LayoutOf(const Page& page)
{
    // The exact custom size and zero margins, together with setFullPage, put layout coordinates at
    // the paper's edge.
    const QPageSize size(QSizeF(page.paperWidthMm, page.paperLengthMm), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

}  // namespace

bool PrintPages(const QList<Page>& pages, const PrintSettings& settings, QString* error)
{
    if (pages.isEmpty()) return true;
    QPrinter printer(QPrinter::HighResolution);
    const QString target = OutputPrinter();
    // A target ending in ".pdf" is written as a PDF file, and an empty target leaves the default
    // printer.
    if (target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
    } else if (!target.isEmpty()) {
        printer.setPrinterName(target);
    }
    printer.setFullPage(true);
    printer.setPageLayout(LayoutOf(pages.first()));
    if (!printer.isValid()) {
        if (error) *error = QStringLiteral("找不到打印机%1").arg(target);
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error) *error = QStringLiteral("打印机%1不能打印").arg(target);
        return false;
    }
    // Unless the local settings override it, the resolution comes from the printer device, so
    // units map to the printer's dots.
    const Geometry g = GeometryFor(&printer, settings.leftMm, settings.topMm, settings.scaleX, settings.scaleY);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // The layout is set before newPage so that the next sheet comes out at that page's own
            // size and orientation.
            printer.setPageLayout(LayoutOf(pages[i]));
            printer.newPage();
        }
        RenderPage(pages[i], painter, g);
    }
    painter.end();
    return true;
}

QImage RenderPreview(const Page& page, const PrintSettings& settings, int zoom)
{
    // Example: a 210 mm sheet is 21·28.34 = 595.14 pixels wide, and at 150 % the image is
    // ceil(892.71) = 893 pixels.
    double w = page.paperWidthMm / 10 * kPreviewPixelsPerCm;
    double h = page.paperLengthMm / 10 * kPreviewPixelsPerCm;
    if (page.landscape) std::swap(w, h);
    const double scale = zoom / 100.0;
    QImage image(QSize(int(std::ceil(w * scale)), int(std::ceil(h * scale))), QImage::Format_RGB32);
    // The sheet's own resolution, so that point sizes come out at the preview's scale.
    const int dotsPerMetre = int(std::lround(kPreviewPixelsPerCm * 100));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    Geometry g;
    g.leftMm = settings.leftMm;
    g.topMm = settings.topMm;
    g.scaleX = settings.scaleX;
    g.scaleY = settings.scaleY;
    // 28.34·2.54 ≈ 71.98 dpi matches the sheet's pixels per centimetre; the zoom comes from the
    // painter's scale, not from this resolution.
    g.resolutionX = g.resolutionY = kPreviewPixelsPerCm * 2.54;
    RenderPage(page, painter, g);
    return image;
}

}  // namespace printmod
