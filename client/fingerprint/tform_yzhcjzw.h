#pragma once

#include "client/fingerprint/fingerwindow.h"

namespace client {

// Fingerprint verification "采集指纹" for one member: one impression is compared with every
// stored template of the member at this computer's level; a match closes the window accepted.
class TForm_yzhcjzw : public FingerWindow {
    Q_OBJECT
public:
    explicit TForm_yzhcjzw(const QString& member, QWidget* parent = nullptr);

    QString member() const { return m_member; }
    // "指纹对比": accepts on a match, else "指纹验证失败" and the window stays open.
    void compare();

protected:
    int impressionsWanted() const override { return 1; }
    bool repeatFailed() const override { return false; }
    void captureStarting() override;
    void featureMade(int count, const QByteArray& features) override;
    void captureEnded(const QList<QByteArray>& features, int status) override;
    void action() override { compare(); }

private:
    QString m_member;
    QByteArray m_live;
};

// Verifies the holder of member number `member` by fingerprint: the verification window, modal;
// true when a stored template matched. Card services and counter windows call this.
bool VerifyFingerprint(const QString& member, QWidget* parent = nullptr);

}  // namespace client
