#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;

namespace client {

// The caption bar of a frameless window: shows the window's title, drags the window with the
// left button and closes it with the right button (a dialog is rejected).
class CaptionBar : public QWidget {
    Q_OBJECT
public:
    explicit CaptionBar(QWidget* window);

    QLabel* titleLabel() const { return m_title; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void closeWindow();

    QWidget* m_window;
    QLabel* m_title;
    QPoint m_dragOffset;
};

}  // namespace client
