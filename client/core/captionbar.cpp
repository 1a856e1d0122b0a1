/*
 * Draws the caption of a frameless window from the window's title, following title changes through
 * an event filter on the window. A left press records the cursor's offset from the window's frame,
 * and moving with the left button held keeps that offset; a right press or the × button closes the
 * window.
 */
#include "client/core/captionbar.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace client {

CaptionBar::CaptionBar(QWidget* window) : QWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("title_Panel"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 102, 153));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    m_title = new QLabel(window->windowTitle(), this);
    m_title->setObjectName(QStringLiteral("title_Label"));
    // Clicks on the title text fall through to the bar, so dragging works across the whole
    // caption.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    // The × button takes no focus, leaving it on the window's fields.
    close->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 2, 2);
    layout->addWidget(m_title, 1);
    layout->addWidget(close);
    connect(close, &QToolButton::clicked, this, &CaptionBar::closeWindow);
    window->installEventFilter(this);
}

bool CaptionBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowTitleChange) m_title->setText(m_window->windowTitle());
    return QWidget::eventFilter(watched, event);
}

void CaptionBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) return closeWindow();
    // The offset from the frame's top-left corner lets mouseMoveEvent place the frame so the
    // cursor stays on the same caption point.
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) m_window->move(event->globalPosition().toPoint() - m_dragOffset);
}

void CaptionBar::closeWindow()
{
    // A dialog is rejected, so exec() returns Rejected; other windows are simply closed.
    if (auto* dialog = qobject_cast<QDialog*>(m_window))
        dialog->reject();
    else
        m_window->close();
}

}  // namespace client
