/*
 * Maps print settings between PrintSettings and their stored texts, and checks the settings
 * window's texts before they are stored. Every read and write opens the settings through OpenKey,
 * either at the top level or inside the group named by the caller's key. LoadSettings starts from
 * the struct's defaults and replaces only values that parse and pass their range rule.
 * SaveSettings writes texts that LoadSettings reads back. CheckSettingsTexts reports the first
 * refused field with the objectName of the control to focus.
 */
#include "printmod/engine/settings.h"

#include <QSettings>

#include "common/localsettings.h"

namespace printmod {

namespace {

// An empty key leaves the settings at the top level, where the printer, receipt device and column
// values live. Any other key selects the group of one window or module. QSettings writes pending
// changes when the returned pointer is destroyed.
std::unique_ptr<QSettings> OpenKey(const QString& key)
{
    auto settings = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
    if (!key.isEmpty()) settings->beginGroup(key);
    return settings;
}

// True only when the trimmed text parses fully as an int, so "12" passes and "1.5" or "" fail.
bool IsWhole(const QString& text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

bool IsNumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

}  // namespace

QString StyleName(Style style)
{
    // Style::Standard breaks out to the shared return, so that name is also the result for any
    // value outside the three cases.
    switch (style) {
        case Style::Special:
            return QStringLiteral("特殊打印");
        case Style::General:
            return QStringLiteral("一般打印");
        case Style::Standard:
            break;
    }
    return QStringLiteral("标准打印");
}

std::optional<Style> StyleFromName(const QString& name)
{
    // Exact text comparison against each style's name; an unknown or empty name gives nullopt,
    // which callers turn into Standard.
    for (Style s : {Style::Standard, Style::Special, Style::General})
        if (StyleName(s) == name) return s;
    return std::nullopt;
}

const QList<Paper>& PaperTable()
{
    // Built once on first use. Sizes are in 0.1 mm, so A4's 2100 × 2970 is 210 × 297 mm; the
    // settings window's paper list is filled in this order.
    static const QList<Paper> papers = {
        {QStringLiteral("A3"), 8, 2970, 4200},           {QStringLiteral("A4"), 9, 2100, 2970},
        {QStringLiteral("A5"), 11, 1480, 2100},          {QStringLiteral("B4"), 12, 2500, 3540},
        {QStringLiteral("B5"), 13, 1820, 2570},          {QStringLiteral("宽行打印纸"), 257, 3810, 2780},
        {QStringLiteral("窄行打印纸"), 258, 2410, 2800}, {QStringLiteral("自定义纸张"), 256, 2100, 2970},
    };
    return papers;
}

PrintSettings LoadSettings(const QString& key)
{
    PrintSettings s;
    const auto st = OpenKey(key);
    const auto text = [&](const char* name) { return st->value(QLatin1String(name)).toString().trimmed(); };
    // With positive set, zero and negative values are refused, as for rows and documents. Margins
    // pass false, so 0 or -5 are kept.
    const auto readInt = [&](const char* name, int& target, bool positive) {
        bool ok = false;
        const int v = text(name).toInt(&ok);
        if (ok && (!positive || v > 0)) target = v;
    };
    // Scales and paper sizes must parse and be above zero; "0" or "abc" keeps the default.
    const auto readDouble = [&](const char* name, double& target) {
        bool ok = false;
        const double v = text(name).toDouble(&ok);
        if (ok && v > 0) target = v;
    };
    readInt("dytop", s.topMm, false);
    readInt("dyleft", s.leftMm, false);
    readDouble("dyxbl", s.scaleX);
    readDouble("dyybl", s.scaleY);
    readInt("dyjl", s.rowsPerPage, true);
    readInt("dydj", s.docsPerSheet, true);
    // Paper name, width and length are read only when a paper name was stored, so a key without it
    // keeps A4 at 21 × 29.7 cm.
    if (st->contains(QStringLiteral("dypagexh"))) {
        s.paperName = text("dypagexh");
        readDouble("dywidth", s.widthCm);
        readDouble("dyheight", s.lengthCm);
    }
    s.pageRange = text("dypgnum");
    // Only the exact stored landscape text turns landscape on; anything else, including a missing
    // value, reads as portrait.
    s.landscape = text("dyfx") == QStringLiteral("横向");
    s.style = StyleFromName(text("dyfsh")).value_or(Style::Standard);
    // Only the text "true" enables the serial column, matching what SaveSettings writes.
    s.serial = text("dyxh") == QStringLiteral("true");
    return s;
}

void SaveSettings(const QString& key, const PrintSettings& s, bool receiptOnly)
{
    const auto st = OpenKey(key);
    st->setValue(QStringLiteral("dytop"), QString::number(s.topMm));
    st->setValue(QStringLiteral("dyleft"), QString::number(s.leftMm));
    st->setValue(QStringLiteral("dyxbl"), QString::number(s.scaleX));
    st->setValue(QStringLiteral("dyybl"), QString::number(s.scaleY));
    st->setValue(QStringLiteral("dypagexh"), s.paperName);
    // Paper sizes are written with two decimals, so 29.7 is stored as "29.70".
    st->setValue(QStringLiteral("dywidth"), QString::number(s.widthCm, 'f', 2));
    st->setValue(QStringLiteral("dyheight"), QString::number(s.lengthCm, 'f', 2));
    st->setValue(QStringLiteral("dyfx"), s.landscape ? QStringLiteral("横向") : QStringLiteral("纵向"));
    // Receipt modules stop here, so their stored rows, documents, page range, style and serial
    // flag keep whatever was there before.
    if (receiptOnly) return;
    st->setValue(QStringLiteral("dyjl"), QString::number(s.rowsPerPage));
    st->setValue(QStringLiteral("dydj"), QString::number(s.docsPerSheet));
    st->setValue(QStringLiteral("dypgnum"), s.pageRange);
    st->setValue(QStringLiteral("dyfsh"), StyleName(s.style));
    st->setValue(QStringLiteral("dyxh"), s.serial ? QStringLiteral("true") : QStringLiteral("false"));
}

QString OutputPrinter()
{
    return OpenKey(QString())->value(QStringLiteral("dyprinter")).toString().trimmed();
}

QString ReceiptDevice()
{
    return OpenKey(QString())->value(QStringLiteral("dyposdev")).toString().trimmed();
}

int ReceiptDeviceColumns()
{
    // A missing or non-numeric value reads as 0 and falls back to 32, as does anything outside
    // 16–96; 48 is kept.
    const int columns = OpenKey(QString())->value(QStringLiteral("dyposcols")).toInt();
    return columns >= 16 && columns <= 96 ? columns : 32;
}

std::optional<SettingsProblem> CheckSettingsTexts(const SettingsTexts& t, bool checkRows, bool checkDocs,
                                                  const QString& docsMessage)
{
    // toInt gives 0 for text that is not a whole number, so "abc" or "2.5" is refused just like
    // "0" or an empty text.
    const auto emptyOrZero = [](const QString& v) {
        const QString s = v.trimmed();
        return s.isEmpty() || s.toInt() == 0;
    };
    if (!IsWhole(t.top) || !IsWhole(t.left))
        return SettingsProblem{QStringLiteral("输入的页边距不合理！"), QStringLiteral("topSpinEdit")};
    if (checkDocs && emptyOrZero(t.docs)) return SettingsProblem{docsMessage, QStringLiteral("djhshEdit")};
    if (checkRows && emptyOrZero(t.rows))
        return SettingsProblem{QStringLiteral("行数不能为零或不能为空！"), QStringLiteral("hshEdit")};
    // The scales must both parse as numbers and be above zero; "0", "." and "" are all refused
    // with focus on the horizontal scale.
    if (!IsNumber(t.scaleX) || !IsNumber(t.scaleY) || t.scaleX.trimmed().toDouble() <= 0 ||
        t.scaleY.trimmed().toDouble() <= 0)
        return SettingsProblem{QStringLiteral("输入的长宽度缩放系数不合理！"), QStringLiteral("xblEdit")};
    // Paper checks run in a fixed order: empty first, then exactly zero ("0.00" gives the zero
    // message), then not a number or negative.
    if (t.width.trimmed().isEmpty() || t.length.trimmed().isEmpty())
        return SettingsProblem{QStringLiteral("纸张大小必须填！"), QStringLiteral("Edit_width")};
    const auto zero = [](const QString& v) {
        bool ok = false;
        const double d = v.trimmed().toDouble(&ok);
        return ok && d == 0;
    };
    if (zero(t.width) || zero(t.length))
        return SettingsProblem{QStringLiteral("纸张不能为零！"), QStringLiteral("Edit_width")};
    if (!IsNumber(t.width) || !IsNumber(t.length) || t.width.trimmed().toDouble() < 0 ||
        t.length.trimmed().toDouble() < 0)
        return SettingsProblem{QStringLiteral("输入纸张不合理！"), QStringLiteral("Edit_width")};
    return std::nullopt;
}

QList<int> ParsePageRange(const QString& text)
{
    QList<int> pages;
    // Items that are not whole numbers are dropped, so "1,,3,x" gives [1, 3]. Collection stops
    // once 200 pages are held, ignoring the rest.
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (pages.size() >= 200) break;
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok) pages << n;
    }
    return pages;
}

}  // namespace printmod
