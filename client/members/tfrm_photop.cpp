/*
 * Shows one member's stored photo from S_ren_photo in a fixed 160×200 label. showMember clears the
 * label first, so a missing row or an undecodable image leaves it empty and hasPicture then
 * reports false.
 */
#include "client/members/tfrm_photop.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "client/core/remotecommands.h"
#include "client/members/memberhelpers.h"
#include "common/dataset.h"
#include "common/quoting.h"

namespace client {

Tfrm_photop::Tfrm_photop(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_photop"));
    setWindowTitle(QStringLiteral("照片"));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setFixedSize(160, 200);
    m_image->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_image);
}

bool Tfrm_photop::showMember(const QString& code)
{
    m_image->clear();
    common::DataSet rows;
    OpenQuery(QStringLiteral("select * from S_ren_photo where bh=") + common::QuoteSql(code), rows);
    if (rows.recordCount() == 0) return false;
    const QByteArray bytes = rows.value(u"photo").toByteArray();
    QImage image;
    // The stored format gsh is first turned into a decoder hint; if decoding with that hint fails,
    // Qt guesses the format from the bytes.
    if (!image.loadFromData(bytes, PhotoFormatHint(rows.text(u"gsh")))) image.loadFromData(bytes);
    if (image.isNull()) return false;
    // The image is scaled into the label keeping its aspect ratio.
    m_image->setPixmap(
        QPixmap::fromImage(image).scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
}

bool Tfrm_photop::hasPicture() const
{
    return !m_image->pixmap().isNull();
}

}  // namespace client
