/*
 * Import dialog for a stock document window. The operator picks a spreadsheet file, which is read
 * as its first sheet and passed, with the "重新导入数据" choice, to the document's importSheet. Each
 * outcome is reported in a message box. The dialog closes accepted only after a successful import,
 * and cancel rejects it.
 */
#include "client/stock/tform_dr.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/core/spreadsheet.h"
#include "client/stock/tform_stockdoc.h"
#include "common/dialogs.h"

namespace client {
namespace {

// Caption of every message box this dialog shows.
const QString kCaption = QStringLiteral("提示");

}  // namespace

// The document window is both the Qt parent and the window whose importSheet confirm calls.
TForm_dr::TForm_dr(TForm_stockdoc* document) : QDialog(document), m_document(document)
{
    setObjectName(QStringLiteral("TForm_dr"));
    setWindowTitle(QStringLiteral("导入"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("导入文件："), this), 0, 0);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("wj_Edit"));
    m_file->setMinimumWidth(280);
    layout->addWidget(m_file, 0, 1);
    auto* browse = new QPushButton(QStringLiteral("…"), this);
    browse->setObjectName(QStringLiteral("wj_Button"));
    // Browse and cancel are not auto-default, which leaves OK as the button Enter presses.
    browse->setAutoDefault(false);
    layout->addWidget(browse, 0, 2);
    m_again = new QCheckBox(QStringLiteral("重新导入数据"), this);
    m_again->setObjectName(QStringLiteral("cxdr_CheckBox"));
    layout->addWidget(m_again, 1, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确  定[&Y]"), this);
    ok->setObjectName(QStringLiteral("ok_Button"));
    auto* cancel = new QPushButton(QStringLiteral("取  消[&N]"), this);
    cancel->setObjectName(QStringLiteral("cl_Button"));
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 2, 0, 1, 3);

    connect(browse, &QPushButton::clicked, this, [this] {
        // The file dialog opens at the path already typed; a cancelled dialog returns an empty
        // path, which keeps the old text.
        const QString path = QFileDialog::getOpenFileName(this, windowTitle(), m_file->text(),
                                                          QStringLiteral("导入文件 (*.xls *.xlsx);;所有文件 (*)"));
        if (!path.isEmpty()) m_file->setText(path);
    });
    // confirm runs inside common::Guard.
    connect(ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_dr::confirm()
{
    // A path of only spaces counts as empty.
    const QString path = m_file->text().trimmed();
    if (path.isEmpty()) {
        common::Dialogs::message(QStringLiteral("导入文件名不能为空！"), kCaption);
        m_file->setFocus();
        return;
    }
    // A file that cannot be read, or one still open elsewhere, yields no sheet.
    const auto sheet = ReadFirstSheet(path);
    if (!sheet) {
        common::Dialogs::message(QStringLiteral("导入文件不对！或文件正打开，请先关闭该文件！"), kCaption);
        return;
    }
    // A line refused on the way shows its message; the lines before it stay.
    if (!common::Guarded([&] { m_document->importSheet(*sheet, m_again->isChecked()); })) {
        common::Dialogs::message(QStringLiteral("导入数据失败"), kCaption);
        return;
    }
    common::Dialogs::message(QStringLiteral("导入数据成功！"), kCaption);
    // Only success closes the dialog; after each failure it stays open for another try.
    accept();
}

}  // namespace client
