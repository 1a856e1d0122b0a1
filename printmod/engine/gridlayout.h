#pragma once

#include <QList>

#include "common/money.h"
#include "printmod/engine/gridjob.h"
#include "printmod/engine/page.h"
#include "printmod/engine/settings.h"

namespace printmod {

// Screen pixels to layout millimetres: pixels ÷ 28.34 cm, rounded to two decimals of a cm.
double PixelsToMm(int pixels);
// Pages of a run: records ÷ rows per page, plus one for a remainder; at least one.
int PageCount(int records, int rowsPerPage);

// The sums of one page and of the run so far, indexed by grid column (sized to the columns).
struct GridSums {
    QList<common::Money> page;
    QList<common::Money> grand;
};

// The laid-out run: every page, and the grand sums at its end.
struct GridRun {
    QList<Page> pages;
    GridSums sums;
};

// Lays out every page of a grid print run with the given settings. For the preview the total row
// reads "本页合计" with the page's sums on every page; for print it reads "小  计" with the page's
// sums, and "合  计" with the grand sums on the last page.
GridRun LayoutGrid(const GridJob& job, const PrintSettings& settings, bool preview);

}  // namespace printmod
