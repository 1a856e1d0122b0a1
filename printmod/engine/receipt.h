#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "printmod/engine/page.h"
#include "printmod/engine/settings.h"
#include "printmod/engine/table.h"

namespace printmod {

// Everything a receipt call hands over, plus the shop name of the local settings.
struct ReceiptJob {
    Table titles;               // mch
    Table columns;              // zd, mch, wd
    Table lines;                // the fields named by the columns' zd
    Table tail;                 // zd, mch
    Table saleHeader;           // one row: the fields named by the tail items' zd
    Table footer;               // mch
    QString text;               // remaining-count text or the reprinting operator
    QString shopName;           // "vmSoft" fdmch
    bool quickChannel = false;  // printmod_pos_td: only "名称" and "金额", text always a reprint
};

// One printed line of a receipt, before it becomes drawing steps or printer bytes.
struct ReceiptLine {
    enum class Kind { Shop, Title, Rule, Cells, Text, Gap, End };
    Kind kind = Kind::Text;
    QString text;
    QStringList cells;
    QList<int> widths;  // screen pixels of each cell
};

// The receipt's lines, or the reason it cannot be printed (a field a column or a tail item
// names is missing from its data set).
struct ReceiptContent {
    QList<ReceiptLine> lines;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
ReceiptContent BuildReceipt(const ReceiptJob& job);

// The receipt laid out on the settings' paper width: 20 mm for the shop name, 8 mm rows, a
// 5 mm gap before the footer, and a length measured from what is printed plus 4 mm.
Page LayoutReceipt(const ReceiptContent& content, const PrintSettings& settings);

// The receipt as ESC/POS text for a thermal printer without a driver: GBK text, `lineBytes`
// characters of one byte to a line, cells sized in proportion to their widths, then a feed and
// a cut.
QByteArray EscPosReceipt(const ReceiptContent& content, int lineBytes = 32);
// The cash drawer's pulse: ESC "p" 0 60 225.
QByteArray DrawerPulse();
// Writes bytes to a character device (or file); false with `error` set when it cannot.
bool SendToDevice(const QString& path, const QByteArray& bytes, QString* error);
// `text` in GBK, cut on a character boundary to at most `bytes` bytes and padded with blanks.
QByteArray FitGbk(const QString& text, int bytes);

// A voucher: label 13 (index 12) as the title, a 10 mm row for each label 1–12 up to the first
// empty one, then the date row ("yyyy-MM-dd HH:mm"); on the settings' paper.
Page LayoutVoucher(const QStringList& values, const QStringList& labels, const QString& dateText,
                   const PrintSettings& settings);

}  // namespace printmod
