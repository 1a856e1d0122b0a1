/*
 * Implements the verification dialog: one impression with no repeat, a compare button enabled once
 * its template is made, and a comparison of that template with every stored template of the member
 * at this computer's level. A match accepts the dialog; otherwise it stays open with a failure
 * hint and message.
 */
#include "client/fingerprint/tform_yzhcjzw.h"

#include <QPushButton>

#include "client/core/inputhelpers.h"
#include "client/fingerprint/fingertemplates.h"
#include "fpreader/fpreader.h"

namespace client {

TForm_yzhcjzw::TForm_yzhcjzw(const QString& member, QWidget* parent)
    : FingerWindow(QStringLiteral("采集指纹"), QStringLiteral("指纹对比"), parent), m_member(member.trimmed())
{
    setObjectName(QStringLiteral("Form_yzhcjzw"));
}

void TForm_yzhcjzw::captureStarting()
{
    m_live.clear();
    actionButton()->setEnabled(false);
}

void TForm_yzhcjzw::featureMade(int, const QByteArray& features)
{
    // With one impression wanted, this is the template the comparison will use.
    m_live = features;
    setHint(QStringLiteral("提示：获取特征成功！"));
    actionButton()->setEnabled(true);
}

void TForm_yzhcjzw::captureEnded(const QList<QByteArray>&, int status)
{
    // Success needs no hint here, since featureMade already set it.
    if (status != FU_OK) setHint(QStringLiteral("提示：获取特征失败！"));
}

void TForm_yzhcjzw::compare()
{
    // Ensures no capture thread is running while the dialog compares and possibly accepts.
    stopCapture();
    // The stored templates are read from the server at each press, so a template saved meanwhile
    // is compared as well.
    if (MatchesAny(m_live, MemberTemplates(m_member), FingerprintLevel())) {
        accept();
        return;
    }
    setHint(QStringLiteral("指纹验证失败"));
    InfoBox(hintText());
}

bool VerifyFingerprint(const QString& member, QWidget* parent)
{
    TForm_yzhcjzw window(member, parent);
    // Closing by button or Escape rejects, so only a match gives true.
    return window.exec() == QDialog::Accepted;
}

}  // namespace client
