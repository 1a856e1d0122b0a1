/*
 * Implements the enrolment dialog: a capture of three impressions that repeats failed ones, a
 * merge of their templates when the capture ends, and a save button that stays enabled only while
 * a merged template of the latest capture exists. m_saved counts saves in this window, so the
 * first replaces the member's stored templates and later ones add to them.
 */
#include "client/fingerprint/tform_cjzw.h"

#include <QPushButton>

#include "client/core/inputhelpers.h"
#include "client/fingerprint/fingercapture.h"
#include "client/fingerprint/fingertemplates.h"
#include "common/dialogs.h"

namespace client {

TForm_cjzw::TForm_cjzw(const QString& member, QWidget* parent)
    : FingerWindow(QStringLiteral("采集指纹"), QStringLiteral("保存指纹"), parent), m_member(member.trimmed())
{
    setObjectName(QStringLiteral("Form_cjzw"));
}

void TForm_cjzw::captureStarting()
{
    m_merged.clear();
    // Disabled until the new capture has produced a merged template, so a result of an earlier
    // capture cannot be saved.
    actionButton()->setEnabled(false);
}

void TForm_cjzw::captureEnded(const QList<QByteArray>& features, int status)
{
    // Only the three impressions of this capture are merged.
    if (status != FU_OK) {
        // Any status other than FU_OK, including a reader error, leaves the save button disabled.
        setHint(QStringLiteral("指纹模板合成失败：") + ReaderStatusText(status));
        return;
    }
    m_merged = MergeImpressions(features);
    if (m_merged.isEmpty()) {
        // A failed merge is reported as three different fingers; the button stays disabled.
        setHint(QStringLiteral("指纹模板合成失败：三次按的不是同一个手指，请重新采集"));
        return;
    }
    setHint(QStringLiteral("指纹模板合成成功"));
    actionButton()->setEnabled(true);
}

void TForm_cjzw::save()
{
    // Example: m_saved starts at 1; saves 1 to 5 go through, and after the fifth m_saved is 6,
    // which is refused here.
    if (m_saved > kMaxTemplates) {
        InfoBox(QStringLiteral("最多可以采集五个手指"));
        return;
    }
    if (m_merged.isEmpty()) {
        InfoBox(QStringLiteral("没有正确采集指纹"));
        return;
    }
    // Only the first save of the window passes replace, so later saves add to what it stored.
    if (!SaveTemplate(m_member, m_merged, m_saved == 1)) {
        InfoBox(QStringLiteral("保存失败"));
        return;
    }
    common::Dialogs::message(QStringLiteral("保存成功"));
    // Counted only after a successful save, so a failed one can be retried under the same number.
    ++m_saved;
}

void EnrolFingerprint(QWidget* parent, const QString& member)
{
    // Destroyed when exec() returns, which stops any capture and closes the reader.
    TForm_cjzw window(member, parent);
    window.exec();
}

}  // namespace client
