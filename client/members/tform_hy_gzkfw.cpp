/*
 * Shows a follow-up service card for one visit of a member: an item list whose captions come from
 * s_zdy_hy_gzk, and three photo slots captioned from s_system_param. The constructor only builds
 * widgets, so load() must run before items can be filled or saved. save() replaces the visit's
 * record in s_hy_gzk and its photo row in s_hy_gzk_image in one statement batch. history() turns
 * the window into a read-only browser that steps the member's visits and image rows side by side,
 * drawing each through showCurrent and showPicture.
 */
#include "client/members/tform_hy_gzkfw.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/core/remotecommands.h"
#include "client/members/memberhelpers.h"
#include "client/members/tform_photo.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

Tform_hy_gzkfw::Tform_hy_gzkfw(const QString& memberCode, const QString& branch, const QString& visitTime,
                               QWidget* parent)
    : QDialog(parent), m_code(memberCode), m_branch(branch), m_visitTime(visitTime)
{
    setObjectName(QStringLiteral("form_hy_gzkfw"));
    setWindowTitle(QStringLiteral("会员跟踪服务卡"));
    m_dateLabel = new QLabel(this);
    m_dateLabel->setObjectName(QStringLiteral("rq_Label"));
    m_items = new QTableWidget(0, 2, this);
    m_items->setObjectName(QStringLiteral("xm_Grid"));
    m_items->setHorizontalHeaderLabels({QStringLiteral("项目名称"), QStringLiteral("内容")});
    m_items->horizontalHeader()->setStretchLastSection(true);
    m_items->verticalHeader()->hide();

    auto* photos = new QGridLayout;
    // Slot i sits in grid columns 2i and 2i+1, caption and picture spanning both; each lambda
    // captures i so its button acts on its own slot.
    for (int i = 0; i < 3; ++i) {
        Slot& s = m_slots[static_cast<std::size_t>(i)];
        s.caption = new QLabel(this);
        s.picture = new QLabel(this);
        s.picture->setFixedSize(160, 120);
        s.picture->setFrameShape(QFrame::Box);
        s.picture->setAlignment(Qt::AlignCenter);
        s.browse = new QPushButton(QStringLiteral("浏览"), this);
        s.browse->setObjectName(QStringLiteral("ll%1_Button").arg(i + 1));
        s.shoot = new QPushButton(QStringLiteral("拍照"), this);
        s.shoot->setObjectName(QStringLiteral("pz%1_Button").arg(i + 1));
        photos->addWidget(s.caption, 0, i * 2, 1, 2);
        photos->addWidget(s.picture, 1, i * 2, 1, 2);
        photos->addWidget(s.browse, 2, i * 2);
        photos->addWidget(s.shoot, 2, i * 2 + 1);
        connect(s.browse, &QPushButton::clicked, this, [this, i] { browse(i); });
        connect(s.shoot, &QPushButton::clicked, this, [this, i] { shoot(i); });
    }

    auto* buttons = new QHBoxLayout;
    const char* moveNames[] = {"zs_Button", "qf_Button", "hf_Button", "zw_Button"};
    const QString moveCaptions[] = {QStringLiteral("至首"), QStringLiteral("前翻"), QStringLiteral("后翻"),
                                    QStringLiteral("至尾")};
    for (std::size_t i = 0; i < 4; ++i) {
        m_moveButtons[i] = new QPushButton(moveCaptions[i], this);
        m_moveButtons[i]->setObjectName(QString::fromLatin1(moveNames[i]));
        // The moving buttons stay hidden until history() switches to browsing.
        m_moveButtons[i]->hide();
        buttons->addWidget(m_moveButtons[i]);
    }
    connect(m_moveButtons[0], &QPushButton::clicked, this, [this] { first(); });
    connect(m_moveButtons[1], &QPushButton::clicked, this, [this] { prior(); });
    connect(m_moveButtons[2], &QPushButton::clicked, this, [this] { next(); });
    connect(m_moveButtons[3], &QPushButton::clicked, this, [this] { last(); });
    buttons->addStretch();
    // Shares the caption 浏览 with the slot buttons, but opens the visit history.
    m_historyButton = new QPushButton(QStringLiteral("浏览"), this);
    m_historyButton->setObjectName(QStringLiteral("ls_Button"));
    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("save_Button"));
    auto* close = new QPushButton(QStringLiteral("退出"), this);
    close->setObjectName(QStringLiteral("tc_Button"));
    for (QPushButton* b : {m_historyButton, m_saveButton, close}) buttons->addWidget(b);
    connect(m_historyButton, &QPushButton::clicked, this, common::Guard([this] { history(); }));
    connect(m_saveButton, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_dateLabel);
    layout->addWidget(m_items);
    layout->addLayout(photos);
    layout->addLayout(buttons);
}

void Tform_hy_gzkfw::load()
{
    common::DataSet items;
    OpenQuery(QStringLiteral("select * from s_zdy_hy_gzk"), items);
    // Cleared first so a second load does not repeat rows.
    m_items->setRowCount(0);
    for (int r = 0; r < items.recordCount(); ++r) {
        const int row = m_items->rowCount();
        m_items->insertRow(row);
        // The trimmed mch is the caption, and save() uses it as the column name in s_hy_gzk; only
        // the content cell beside it is editable.
        auto* caption = new QTableWidgetItem(items.text(r, items.fieldIndex(u"mch")).trimmed());
        caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
        m_items->setItem(row, 0, caption);
        m_items->setItem(row, 1, new QTableWidgetItem);
    }
    common::DataSet captions;
    OpenQuery(QStringLiteral("select * from s_system_param where remark='跟踪服务效果照片' order by sn"), captions);
    // The first three rows by sn; fewer rows leave the later captions empty.
    for (int i = 0; i < 3 && i < captions.recordCount(); ++i)
        m_slots[static_cast<std::size_t>(i)].caption->setText(captions.text(i, captions.fieldIndex(u"paramvalue")));
}

bool Tform_hy_gzkfw::setItemValue(const QString& item, const QString& value)
{
    for (int r = 0; r < m_items->rowCount(); ++r) {
        if (m_items->item(r, 0)->text() != item) continue;
        m_items->item(r, 1)->setText(value);
        return true;
    }
    return false;
}

QString Tform_hy_gzkfw::itemValue(const QString& item) const
{
    for (int r = 0; r < m_items->rowCount(); ++r)
        if (m_items->item(r, 0)->text() == item) return m_items->item(r, 1)->text();
    return {};
}

QString Tform_hy_gzkfw::slotCaption(int slot) const
{
    return m_slots[static_cast<std::size_t>(slot)].caption->text();
}

bool Tform_hy_gzkfw::slotShown(int slot) const
{
    // A file that does not decode sets no pixmap, so the slot reads as not shown while its bytes
    // are still kept for saving.
    return !m_slots[static_cast<std::size_t>(slot)].picture->pixmap().isNull();
}

QString Tform_hy_gzkfw::visitText() const
{
    return m_dateLabel->text();
}

bool Tform_hy_gzkfw::setSlotFile(int slot, const QString& path)
{
    // The slot is emptied first: an empty path returns true with the slot cleared, and an
    // unreadable file returns false with it cleared. The extension keeps its case and gains the
    // dot, so "b.JPG" gives ".JPG"; a name without one gives an empty extension.
    Slot& s = m_slots[static_cast<std::size_t>(slot)];
    s.bytes.clear();
    s.ext.clear();
    s.picture->clear();
    if (path.isEmpty()) return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    s.bytes = file.readAll();
    const QString suffix = QFileInfo(path).suffix();
    s.ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    showPicture(slot, s.bytes, s.ext);
    return true;
}

void Tform_hy_gzkfw::showPicture(int slot, const QByteArray& bytes, const QString& ext)
{
    QLabel* picture = m_slots[static_cast<std::size_t>(slot)].picture;
    picture->clear();
    if (bytes.isEmpty()) return;
    QImage image;
    // The extension's hint is tried first; on failure Qt reads the format from the bytes
    // themselves.
    if (!image.loadFromData(bytes, PhotoFormatHint(ext))) image.loadFromData(bytes);
    if (!image.isNull())
        picture->setPixmap(
            QPixmap::fromImage(image).scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void Tform_hy_gzkfw::browse(int slot)
{
    // A cancelled dialog yields an empty path, which empties the slot.
    setSlotFile(slot, QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("所有文件 (*)")));
}

void Tform_hy_gzkfw::shoot(int slot)
{
    const QString path = TForm_photo::Capture(this, QStringLiteral("tmp_gzk%1.bmp").arg(slot + 1));
    // Unlike browse, an empty captured path leaves the slot as it was.
    if (!path.isEmpty()) setSlotFile(slot, path);
}

void Tform_hy_gzkfw::save()
{
    const QString code = common::QuoteSql(m_code);
    const QString visit = common::QuoteSql(m_visitTime);
    const QString branch = common::QuoteSql(m_branch);
    QStringList names, values;
    bool anyValue = false;
    for (int r = 0; r < m_items->rowCount(); ++r) {
        const QString name = m_items->item(r, 0)->text().trimmed();
        // Blank captions are skipped; every other item is written even with empty content, its
        // caption quoted as an identifier.
        if (name.isEmpty()) continue;
        const QString value = m_items->item(r, 1)->text();
        if (!value.trimmed().isEmpty()) anyValue = true;
        names << QuoteIdentifier(name);
        values << common::QuoteSql(value);
    }
    // The visit's record and its photos are replaced together, in one transaction; saving the
    // same visit again leaves one record and one photo row.
    QStringList statements;
    statements << QStringLiteral("delete from s_hy_gzk where bh=%1 and rq=%2").arg(code, visit);
    // With every content blank no record is inserted, so saving a blank card only removes the
    // visit's record.
    if (anyValue) {
        statements << QStringLiteral("insert into s_hy_gzk (bh,gsbh,rq,%1) values (%2,%3,%4,%5)")
                          .arg(names.join(QLatin1Char(',')), code, branch, visit, values.join(QLatin1Char(',')));
    }
    statements << QStringLiteral("delete from s_hy_gzk_image where bh=%1 and rq=%2").arg(code, visit);
    QStringList photos, exts;
    // Always three photo and three extension values, an empty slot giving null and an empty quoted
    // extension, so the image row is inserted even with no photo at all.
    for (const Slot& s : m_slots) {
        photos << (s.bytes.isEmpty() ? QStringLiteral("null") : BlobLiteral(s.bytes));
        exts << common::QuoteSql(s.bytes.isEmpty() ? QString() : s.ext);
    }
    statements
        << QStringLiteral(
               "insert into s_hy_gzk_image (bh,rq,gsbh,photo1,photo2,photo3,kzm1,kzm2,kzm3) values (%1,%2,%3,%4,%5)")
               .arg(code, visit, branch, photos.join(QLatin1Char(',')), exts.join(QLatin1Char(',')));
    // A failure abandons with 相片保存失败, skipping the success message and accept().
    if (!TryExecSql(statements.join(QStringLiteral(";\n")))) common::AbandonWith(QStringLiteral("相片保存失败"));
    common::Dialogs::message(QStringLiteral("保存成功"), QStringLiteral("提示"), common::DialogIcon::Information);
    accept();
}

void Tform_hy_gzkfw::history()
{
    // Editing buttons are hidden and the moving ones shown; nothing in this window restores them.
    for (Slot& s : m_slots) {
        s.browse->hide();
        s.shoot->hide();
    }
    m_saveButton->hide();
    for (QPushButton* b : m_moveButtons) b->show();
    // Neither query is ordered, and first, prior, next and last step both together, so each visit
    // is shown with the image row at the same position.
    OpenQuery(QStringLiteral("select * from s_hy_gzk  where bh=") + common::QuoteSql(m_code), m_visits);
    OpenQuery(QStringLiteral("select * from s_hy_gzk_image where bh=") + common::QuoteSql(m_code), m_images);
    // Browsing starts on the last row.
    last();
}

void Tform_hy_gzkfw::first()
{
    m_visits.first();
    m_images.first();
    showCurrent();
}

void Tform_hy_gzkfw::prior()
{
    m_visits.prior();
    m_images.prior();
    showCurrent();
}

void Tform_hy_gzkfw::next()
{
    m_visits.next();
    m_images.next();
    showCurrent();
}

void Tform_hy_gzkfw::last()
{
    m_visits.last();
    m_images.last();
    showCurrent();
}

void Tform_hy_gzkfw::showCurrent()
{
    const QString rq = m_visits.text(u"rq");
    // Only the first 19 characters of rq are shown.
    m_dateLabel->setText(QStringLiteral("服务日期：") + rq.left(19));
    for (int r = 0; r < m_items->rowCount(); ++r) {
        const QString name = m_items->item(r, 0)->text();
        // An item whose caption is no column of the visit shows empty content.
        m_items->item(r, 1)->setText(m_visits.fieldIndex(name) >= 0 ? m_visits.text(name) : QString());
    }
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        // photoN and kzmN of the current image row; empty bytes leave that picture cleared.
        showPicture(i, m_images.value(QStringLiteral("photo") + n).toByteArray(),
                    m_images.text(QStringLiteral("kzm") + n));
    }
}

void Tform_hy_gzkfw::keyPressEvent(QKeyEvent* event)
{
    // Esc rejects, like the 退出 button.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace client
