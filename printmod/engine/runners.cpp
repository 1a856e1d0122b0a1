/*
 * Carries out the module's print and preview entries for grids, receipts, vouchers and labels,
 * plus the cash drawer. Print entries load stored settings, lay out pages and hand them to
 * PrintPages. Preview entries wrap the same steps in PreviewSource callbacks, so the dialog can
 * reload after the settings window and print through the print entry. Problems the operator can
 * act on are shown as warnings and return the default RunResult; data missing a needed field
 * returns VMPRINT_BAD_DATA with its reason.
 */
#include "printmod/engine/runners.h"

#include <QDateTime>
#include <QPointer>

#include "common/dialogs.h"
#include "common/localsettings.h"
#include "printmod/engine/gridlayout.h"
#include "printmod/engine/output.h"
#include "printmod/engine/previewform.h"
#include "printmod/engine/settingsform.h"
#include "printmod/printapi.h"

namespace printmod {

namespace {

const QString kEmpty = QStringLiteral("数据库空，没有数据可打印！");

void Warn(const QString& text)
{
    common::Dialogs::message(text, QStringLiteral("提示"), common::DialogIcon::Warning);
}

void Print(const QList<Page>& pages, const PrintSettings& settings)
{
    QString error;
    // A failed print is only reported to the operator, and callers still return the default
    // result.
    if (!PrintPages(pages, settings, &error)) Warn(QStringLiteral("打印失败：") + error);
}

SettingsKind GridKind(const GridJob& job)
{
    return job.switches.listOnly ? SettingsKind::ListGrid : SettingsKind::Grid;
}

// A list-only grid always prints one document per sheet, and General style becomes Standard. Print
// and preview both go through this, so both see the same change.
PrintSettings GridSettings(const GridJob& job)
{
    PrintSettings s = LoadSettings(job.settingsKey);
    if (job.switches.listOnly) {
        s.docsPerSheet = 1;
        if (s.style == Style::General) s.style = Style::Standard;
    }
    return s;
}

bool EditSettings(SettingsKind kind, const QString& key, QWidget* parent)
{
    Tpublicdyfrm form(kind, key, parent);
    return form.exec() == QDialog::Accepted;
}

// One preview at a time per module.
bool s_previewOpen = false;

// A nested call while a preview is open returns an empty result at once. The form is scoped so
// that it is destroyed before the flag is cleared.
RunResult Preview(PreviewSource source, QWidget* parent)
{
    if (s_previewOpen) return {};
    s_previewOpen = true;
    {
        Tyechxdyylform form(std::move(source), parent);
        form.setWindowState(Qt::WindowMaximized);
        form.exec();
    }
    s_previewOpen = false;
    return {};
}

QString ShopName()
{
    return common::ReadLocal(QStringLiteral("fdmch")).trimmed();
}

QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

RunResult BadData(const QString& error)
{
    return {VMPRINT_BAD_DATA, error};
}

}  // namespace

RunResult PrintGrid(const GridJob& job)
{
    if (job.data.rowCount() == 0) {
        Warn(kEmpty);
        return {};
    }
    const PrintSettings settings = GridSettings(job);
    Print(LayoutGrid(job, settings, false).pages, settings);
    return {};
}

RunResult PreviewGrid(const GridJob& job, QWidget* parent)
{
    PreviewSource source;
    // Each callback captures its own copy of the job, so the source does not depend on the
    // caller's job. Settings are reread on each reload, so stored edits take effect.
    source.settings = [job] { return GridSettings(job); };
    source.layout = [job](const PrintSettings& s) { return LayoutGrid(job, s, true).pages; };
    source.editSettings = [job](QWidget* p) { return EditSettings(GridKind(job), job.settingsKey, p); };
    // Printing from the preview runs the whole PrintGrid path, with its empty-data check and
    // freshly loaded settings.
    source.print = [job] { PrintGrid(job); };
    source.records = job.data.rowCount();
    return Preview(source, parent);
}

RunResult PrintReceipt(const ReceiptJob& jobIn)
{
    // The copy takes the shop name from the local settings, replacing any name the caller set.
    ReceiptJob job = jobIn;
    job.shopName = ShopName();
    const ReceiptContent content = BuildReceipt(job);
    if (!content.ok()) return BadData(content.error);
    const QString device = ReceiptDevice();
    // When a receipt device is set, the ESC/POS bytes go straight to it and no page is laid out. A
    // write failure is shown but still returns the default result.
    if (!device.isEmpty()) {
        QString error;
        if (!SendToDevice(device, EscPosReceipt(content, ReceiptDeviceColumns()), &error))
            Warn(QStringLiteral("打印失败：") + error);
        return {};
    }
    // Receipts use the settings stored under an empty key, the same ones vouchers use.
    const PrintSettings settings = LoadSettings(QString());
    Print({LayoutReceipt(content, settings)}, settings);
    return {};
}

RunResult PreviewReceipt(const ReceiptJob& jobIn, QWidget* parent)
{
    ReceiptJob job = jobIn;
    job.shopName = ShopName();
    const ReceiptContent content = BuildReceipt(job);
    if (!content.ok()) return BadData(content.error);
    PreviewSource source;
    source.settings = [] { return LoadSettings(QString()); };
    // The content is built once; only its layout is redone when the settings change.
    source.layout = [content](const PrintSettings& s) { return QList<Page>{LayoutReceipt(content, s)}; };
    source.editSettings = [](QWidget* p) { return EditSettings(SettingsKind::Receipt, QString(), p); };
    source.print = [job] { PrintReceipt(job); };
    return Preview(source, parent);
}

RunResult OpenDrawer()
{
    const QString device = ReceiptDevice();
    QString error;
    // With no receipt device, the result is VMPRINT_FAILED with an empty error text.
    if (device.isEmpty() || !SendToDevice(device, DrawerPulse(), &error)) return {VMPRINT_FAILED, error};
    return {};
}

RunResult PrintVoucher(const QStringList& values, const QStringList& labels)
{
    const PrintSettings settings = LoadSettings(QString());
    Print({LayoutVoucher(values, labels, Now(), settings)}, settings);
    return {};
}

RunResult PreviewVoucher(const QStringList& values, const QStringList& labels, QWidget* parent)
{
    PreviewSource source;
    source.settings = [] { return LoadSettings(QString()); };
    source.layout = [values, labels](const PrintSettings& s) {
        // Now() is read at each layout, so the printed date moves on with each reload.
        return QList<Page>{LayoutVoucher(values, labels, Now(), s)};
    };
    source.editSettings = [](QWidget* p) { return EditSettings(SettingsKind::Receipt, QString(), p); };
    source.print = [values, labels] { PrintVoucher(values, labels); };
    return Preview(source, parent);
}

RunResult PrintLabels(const LabelJob& job)
{
    if (job.goods.rowCount() == 0) {
        Warn(kEmpty);
        return {};
    }
    const PrintSettings settings = LoadSettings(job.settingsKey);
    const LabelRun run = LayoutLabels(job, settings);
    if (!run.ok()) {
        if (run.missingField) return BadData(run.error);
        Warn(run.error);
        return {};
    }
    Print(run.pages, settings);
    return {};
}

RunResult PreviewLabels(const LabelJob& job, QWidget* parent)
{
    if (job.goods.rowCount() == 0) {
        Warn(kEmpty);
        return {};
    }
    // Laying the labels out once before the dialog lets a layout error stop the preview before it
    // opens.
    const LabelRun first = LayoutLabels(job, LoadSettings(job.settingsKey));
    if (!first.ok()) {
        if (first.missingField) return BadData(first.error);
        Warn(first.error);
        return {};
    }
    PreviewSource source;
    source.settings = [job] { return LoadSettings(job.settingsKey); };
    source.layout = [job](const PrintSettings& s) { return LayoutLabels(job, s).pages; };
    source.editSettings = [job](QWidget* p) { return EditSettings(SettingsKind::Label, job.settingsKey, p); };
    source.print = [job] { PrintLabels(job); };
    source.records = job.goods.rowCount();
    return Preview(source, parent);
}

void CopyError(const QString& error, char* buffer, int size)
{
    // Copies whole UTF-8 characters only while they leave room for the terminator. For example,
    // size 5 with "打印" copies 打 (3 bytes) and stops, because 6 bytes would not fit before the
    // null.
    if (!buffer || size <= 0) return;
    QByteArray utf8;
    for (const QChar c : error) {
        const QByteArray piece = QString(c).toUtf8();
        if (utf8.size() + piece.size() >= size) break;
        utf8 += piece;
    }
    memcpy(buffer, utf8.constData(), size_t(utf8.size()));
    buffer[utf8.size()] = '\0';
}

}  // namespace printmod
