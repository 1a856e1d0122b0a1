#pragma once

#include <QList>
#include <QString>

#include "printmod/engine/page.h"
#include "printmod/engine/settings.h"

class QPaintDevice;
class QImage;

namespace printmod {

// Prints pages to the configured printer (or PDF file) in one job, each page on its own paper
// size and orientation, with the settings' margins and scales. False with `error` set when the
// printer cannot be used.
bool PrintPages(const QList<Page>& pages, const PrintSettings& settings, QString* error);

// Screen pixels per centimetre of the preview.
inline constexpr double kPreviewPixelsPerCm = 28.34;
// A page as the preview shows it: a white sheet of the page's paper at `zoom` percent.
QImage RenderPreview(const Page& page, const PrintSettings& settings, int zoom);

}  // namespace printmod
