#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs `answer` on each new modal window that opens (the windows run with exec()), counting them
// and keeping their objectNames. With `closeLeftOpen`, a window the answer left open (its action
// was refused) is closed, so that the test goes on and fails instead of waiting.
class ModalDriver : public QObject {
public:
    explicit ModalDriver(std::function<void(QDialog*)> answer, bool closeLeftOpen = false)
        : m_answer(std::move(answer)), m_closeLeftOpen(closeLeftOpen)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_last) return;
            m_last = dialog;
            ++m_answered;
            m_seen << dialog->objectName();
            m_answer(dialog);
            if (m_closeLeftOpen && m_last && m_last->isVisible()) m_last->reject();
        });
        m_timer.start(20);
    }
    int answered() const { return m_answered; }
    QStringList seen() const { return m_seen; }

private:
    std::function<void(QDialog*)> m_answer;
    bool m_closeLeftOpen;
    QTimer m_timer;
    QPointer<QDialog> m_last;
    int m_answered = 0;
    QStringList m_seen;
};

}  // namespace testsupport
