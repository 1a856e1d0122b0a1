#pragma once

#include "client/fingerprint/fingerwindow.h"

namespace client {

// Fingerprint enrolment "采集指纹" for one member: three impressions of one finger are merged
// into a template; "保存指纹" stores it. The first save since the window opened replaces every
// earlier template of the member; up to five are kept.
class TForm_cjzw : public FingerWindow {
    Q_OBJECT
public:
    explicit TForm_cjzw(const QString& member, QWidget* parent = nullptr);

    QString member() const { return m_member; }
    QByteArray mergedTemplate() const { return m_merged; }
    // "保存指纹".
    void save();

protected:
    int impressionsWanted() const override { return 3; }
    bool repeatFailed() const override { return true; }
    void captureStarting() override;
    void captureEnded(const QList<QByteArray>& features, int status) override;
    void action() override { save(); }

private:
    QString m_member;
    QByteArray m_merged;
    int m_saved = 1;  // the number the next save gets
};

// The member editor's "采集指纹": the enrolment window for `member`, modal.
void EnrolFingerprint(QWidget* parent, const QString& member);

}  // namespace client
