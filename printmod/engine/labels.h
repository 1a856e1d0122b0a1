#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "printmod/engine/page.h"
#include "printmod/engine/settings.h"
#include "printmod/engine/table.h"

namespace printmod {

// The Code 39 modules of `text` framed by the start/stop character "*": '1' a bar module, '0' a
// space module, wide elements three modules, one narrow space between characters. Nothing when
// the text holds a character outside the Code 39 set (0-9, A-Z, "-", ".", " ", "$", "/", "+",
// "%") or is empty.
std::optional<QString> Code39Modules(const QString& text);

// A goods label run: barcode, name and price fields with their flags.
struct LabelJob {
    Table goods;
    QString settingsKey;
    std::array<bool, 3> flags{};
    std::array<QString, 3> fields;
};

struct LabelRun {
    QList<Page> pages;
    QString error;  // a value that Code 39 cannot carry, or a missing field
    bool missingField = false;
    bool ok() const { return error.isEmpty(); }
};

// R label rows (rows per page) × C labels a row (documents per sheet) on each page; a label is
// paper width ÷ C wide, truncated to whole millimetres.
LabelRun LayoutLabels(const LabelJob& job, const PrintSettings& settings);

}  // namespace printmod
