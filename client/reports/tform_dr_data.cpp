/*
 * Builds the import dialog and carries out one import. The caller supplies the table and its field
 * list, which ImportFields can take from a grid's columns. The operator picks a spreadsheet, and
 * save reads its first sheet into rows that match the field count. When re-importing, save first
 * confirms that the table will be emptied, then sends a single import command to the server. The
 * dialog accepts only once the server has taken the command, or when an ordinary import found no
 * rows and so had nothing to send.
 */
#include "client/reports/tform_dr_data.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/remotecommands.h"
#include "client/core/spreadsheet.h"
#include "client/core/sysinfo.h"
#include "client/reports/datatools.h"
#include "common/dialogs.h"
#include "common/frame.h"
#include "common/remoteconnection.h"

namespace client {

TForm_dr_data::TForm_dr_data(const QString& table, const QStringList& fields, QWidget* parent)
    : OkCancelDialog(parent), m_table(table), m_fields(fields)
{
    setObjectName(QStringLiteral("Form_dr_data"));
    setWindowTitle(QStringLiteral("导入"));
    okButton()->setText(QStringLiteral("确  定(F2)"));
    cancelButton()->setText(QStringLiteral("取  消(Esc)"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("filename_Edit"));
    m_browse = new QPushButton(QStringLiteral("…"), this);
    m_browse->setObjectName(QStringLiteral("browse_Button"));
    // Without this, Enter pressed while the browse button has focus would open the file dialog
    // instead of reaching the OK button.
    m_browse->setAutoDefault(false);
    m_reimport = new QCheckBox(QStringLiteral("重新导入数据"), this);
    m_reimport->setObjectName(QStringLiteral("cx_CheckBox"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("导入文件："), this));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(m_reimport);
    layout->addLayout(buttonRow());
    resize(440, 120);
    connect(m_browse, &QPushButton::clicked, this, common::Guard([this] { browse(); }));
}

void TForm_dr_data::browse()
{
    // The file dialog starts from whatever the edit holds, and its filter offers .xls and .xlsx
    // files first.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("导入"), m_file->text(),
                                                      QStringLiteral("导入文件 (*.xls *.xlsx);;所有文件 (*)"));
    // A cancelled file dialog returns an empty name, so the path already typed is kept.
    if (!file.isEmpty()) m_file->setText(file);
}

void TForm_dr_data::save()
{
    const QString path = m_file->text().trimmed();
    if (path.isEmpty()) {
        common::Dialogs::message(QStringLiteral("导入文件名不能为空！"), QStringLiteral("提示"));
        m_file->setFocus();
        return;
    }
    // An empty result covers both an unreadable file and a file that another program holds open,
    // so one message serves both cases.
    const auto sheet = ReadFirstSheet(path);
    if (!sheet) {
        common::Dialogs::message(QStringLiteral("导入文件不对！或文件正打开，请先关闭该文件！"),
                                 QStringLiteral("提示"));
        return;
    }
    // Works on a copy, because AddMemberMnemonics may add fields and row values; m_fields must
    // stay unchanged so that a second save starts from the original list.
    QStringList fields = m_fields;
    QList<QStringList> rows = ImportRows(*sheet, int(fields.size()));
    const bool reimport = m_reimport->isChecked();
    if (reimport) {
        // Emptying the table for a file without rows would only lose data.
        if (rows.isEmpty()) {
            common::Dialogs::message(QStringLiteral("导入文件没有数据，没有删除任何数据"), QStringLiteral("提示"));
            return;
        }
        // The confirmation names what will be lost. s_card says cards with their balances, points
        // and consumption records; any other table says member records.
        const QString what = m_table == QLatin1String("s_card")
                                 ? QStringLiteral("全部会员卡（连同余额、积分和消费记录）")
                                 : QStringLiteral("全部会员档案");
        if (!common::Dialogs::askYesNo(
                QStringLiteral("重新导入数据将先删除%1，删除前服务器先备份数据库。确实要重新导入吗？").arg(what),
                QStringLiteral("提示")))
            return;
    }
    // An ordinary import of an empty sheet sends nothing, yet still reaches accept below.
    if (!rows.isEmpty()) {
        if (m_table == QLatin1String("s_hy_ren")) AddMemberMnemonics(&fields, &rows);
        const QString text = CommandText(ImportCall(m_table, reimport, Sysinfo().gsbh, fields, rows));
        // The command is refused on the client when its UTF-8 size comes within 4096 bytes of the
        // request frame limit, leaving that much room for the rest of the frame.
        if (text.toUtf8().size() > qsizetype(common::kMaxRequestFrame) - 4096) {
            common::Dialogs::message(QStringLiteral("导入文件太大，请分成几个文件导入"), QStringLiteral("提示"));
            return;
        }
        // On a server failure the dialog stays open and shows the connection's last error, so the
        // operator can retry.
        if (!SocketCon().execute(text)) {
            common::Dialogs::message(QStringLiteral("导数据失败！\n") + SocketCon().lastError(),
                                     QStringLiteral("提示"));
            return;
        }
    }
    accept();
}

// A null grid gives an empty list. Otherwise each field is taken by column index, from 0 up to
// columnCount.
QStringList ImportFields(const DataGrid* grid)
{
    QStringList fields;
    if (!grid) return fields;
    for (int c = 0; c < grid->columnCount(); ++c) fields << grid->columnField(c);
    return fields;
}

}  // namespace client
