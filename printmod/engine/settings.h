#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace printmod {

// The print styles of the grid engine, by their stored names.
enum class Style { Standard, Special, General };  // "标准打印", "特殊打印", "一般打印"

QString StyleName(Style style);
std::optional<Style> StyleFromName(const QString& name);

// One entry of the paper list; sizes in 0.1 mm.
struct Paper {
    QString name;
    int code;
    int width;
    int length;
};
const QList<Paper>& PaperTable();

// What one window (or one receipt module) prints with. Stored as texts in the "Tarnwell"
// settings key, in a group named by the settings key, or at the top for the receipt modules.
struct PrintSettings {
    int topMm = 4;
    int leftMm = 1;
    double scaleX = 1;
    double scaleY = 1;
    int rowsPerPage = 22;  // labels: label rows per page
    int docsPerSheet = 1;  // labels: labels per row
    QString paperName = QStringLiteral("A4");
    double widthCm = 21;
    double lengthCm = 29.7;
    QString pageRange;
    bool landscape = false;
    Style style = Style::Standard;
    bool serial = false;

    double widthMm() const { return widthCm * 10; }
    double lengthMm() const { return lengthCm * 10; }
};

// Reads the stored settings; a missing or unreadable value keeps its default.
PrintSettings LoadSettings(const QString& key);
// The receipt modules keep only margins, scales, paper and orientation (`receiptOnly`).
void SaveSettings(const QString& key, const PrintSettings& settings, bool receiptOnly = false);

// Where the output goes, from the top of "Tarnwell": `dyprinter` names an installed printer or,
// when it ends in ".pdf", a PDF file (empty: the default printer); `dyposdev` is the character
// device of a thermal receipt printer without a driver (empty: print through the printer).
QString OutputPrinter();
QString ReceiptDevice();
// One-byte characters to a line of the receipt device (`dyposcols`, default 32: 58 mm paper).
int ReceiptDeviceColumns();

// The settings window's texts, checked before anything is stored or printed.
struct SettingsTexts {
    QString top, left, scaleX, scaleY, rows, docs, width, length;
};
struct SettingsProblem {
    QString message;
    QString control;  // objectName of the control that gets the focus
};
// Checks in the window's order; rows and documents only when the window shows them.
// `docsMessage` is the documents' (or label columns') message.
std::optional<SettingsProblem> CheckSettingsTexts(const SettingsTexts& texts, bool checkRows, bool checkDocs,
                                                  const QString& docsMessage);

// The page-range text as page numbers: split at commas, empty items skipped, at most 200.
QList<int> ParsePageRange(const QString& text);

}  // namespace printmod
