/*
 * Builds the shared fingerprint dialog and owns the reader handle and the current FingerCapture.
 * The constructor lays out the widgets and opens the reader; startCapture() replaces any capture,
 * wires its signals queued to the virtual hooks of the enrolment or verification subclass, and
 * starts the thread. Every closing path runs through done() or the destructor, which stop the
 * capture before closing the reader, since the capture thread uses the handle. A generation
 * counter makes signals from a replaced or stopped capture arrive as no-ops.
 */
#include "client/fingerprint/fingerwindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/captionbar.h"
#include "client/fingerprint/fingercapture.h"
#include "common/dialogs.h"

namespace client {

namespace {
// Fixed size of the picture label; impressions are scaled down to fit inside it.
constexpr int kPictureWidth = 254;
constexpr int kPictureHeight = 286;
}  // namespace

FingerWindow::FingerWindow(const QString& caption, const QString& actionCaption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedWidth(265);

    auto* bar = new CaptionBar(this);
    bar->titleLabel()->setObjectName(QStringLiteral("Label_title"));

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setFixedSize(kPictureWidth, kPictureHeight);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::Box);
    m_hint = new QLabel(QStringLiteral("提示："), this);
    m_hint->setObjectName(QStringLiteral("Label1"));
    m_hint->setWordWrap(true);

    m_captureButton = new QPushButton(QStringLiteral("采集指纹"), this);
    m_captureButton->setObjectName(QStringLiteral("save_Button"));
    m_captureButton->setEnabled(false);
    m_action = new QPushButton(actionCaption, this);
    m_action->setObjectName(QStringLiteral("RzButton1"));
    m_action->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("关   闭"), this);
    m_close->setObjectName(QStringLiteral("cl_Button"));
    // Without auto-default, Enter in the dialog does not press any of the three buttons.
    for (QPushButton* b : {m_captureButton, m_action, m_close}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_captureButton);
    buttons->addWidget(m_action);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(bar);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_hint);
    layout->addLayout(buttons);

    connect(m_captureButton, &QPushButton::clicked, this, common::Guard([this] { startCapture(); }));
    connect(m_action, &QPushButton::clicked, this, common::Guard([this] { action(); }));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // Opened last, because a successful open enables the capture button and sets the hint, both
    // created above.
    openReader();
}

FingerWindow::~FingerWindow()
{
    stopCapture();
    closeReader();
}

void FingerWindow::openReader()
{
    FU_HANDLE handle = nullptr;
    // A nonzero return is taken as success here, and the handle must also be neither null nor
    // FU_INVALID_HANDLE.
    if (FU_OpenDevice(0, &handle) != 0 && handle != nullptr && handle != FU_INVALID_HANDLE) {
        m_reader = handle;
        m_captureButton->setEnabled(true);
        setHint(QStringLiteral("提示：设备打开成功"));
    } else {
        // The capture button stays disabled, so no capture can start without a reader.
        setHint(QStringLiteral("提示：设备打开失败"));
    }
}

void FingerWindow::closeReader()
{
    // Both done() and the destructor call this, so the second call finds no reader and does
    // nothing.
    if (!m_reader) return;
    FU_CloseDevice(m_reader);
    m_reader = nullptr;
    m_captureButton->setEnabled(false);
}

bool FingerWindow::capturing() const
{
    return m_capture && m_capture->isRunning();
}

QString FingerWindow::hintText() const
{
    return m_hint->text();
}

void FingerWindow::setHint(const QString& text)
{
    m_hint->setText(text);
}

void FingerWindow::startCapture()
{
    // Also guarded here because startCapture is public and can be called without the button.
    if (!m_reader) return;
    // Only one capture thread may use the reader at a time, so a running one is stopped and waited
    // for before the next is made.
    stopCapture();
    // The subclass forgets its earlier result before any signal of the new capture can arrive.
    captureStarting();
    m_capture = std::make_unique<FingerCapture>(m_reader, impressionsWanted(), repeatFailed());
    // Queued: the capture's thread never touches the window. Signals still queued from a capture
    // that was stopped are dropped by its generation.
    FingerCapture* capture = m_capture.get();
    // Example: capture A gets generation 1; stopCapture raises it to 2 and the next capture B gets
    // 3, so signals A left in the queue compare 1 with 3 and are ignored.
    const int generation = ++m_generation;
    auto current = [this, generation] { return generation == m_generation; };
    connect(
        capture, &FingerCapture::hint, this,
        [this, current](const QString& text) {
            if (current()) setHint(text);
        },
        Qt::QueuedConnection);
    connect(
        capture, &FingerCapture::impressionTaken, this,
        [this, current](const QImage& image) {
            if (current()) showImpression(image);
        },
        Qt::QueuedConnection);
    connect(
        capture, &FingerCapture::featureMade, this,
        [this, current](int count, const QByteArray& f) {
            if (current()) featureMade(count, f);
        },
        Qt::QueuedConnection);
    connect(
        capture, &FingerCapture::featureFailed, this,
        [this, current] {
            if (current()) featureFailed();
        },
        Qt::QueuedConnection);
    connect(
        capture, &FingerCapture::captureEnded, this,
        [this, current](const QList<QByteArray>& f, int status) {
            // kStopped comes only from stop(), which the window itself asked for, so it is not
            // reported to the subclass.
            if (!current() || status == FingerCapture::kStopped) return;
            common::Guarded([&] { captureEnded(f, status); });
        },
        Qt::QueuedConnection);
    capture->start();
}

void FingerWindow::stopCapture()
{
    if (!m_capture) return;
    m_capture->stop();
    // Raised after the thread has ended, so any signals it queued before ending are already stale
    // when they are delivered.
    ++m_generation;
    // Deleting the object calls stop() again, which returns at once on a finished thread.
    m_capture.reset();
}

// Default hooks do nothing; only subclasses that react per template override them.
void FingerWindow::featureMade(int, const QByteArray&) {}

void FingerWindow::featureFailed() {}

void FingerWindow::showImpression(const QImage& image)
{
    m_image = image;
    // The unscaled image is kept for shownImage(); the label gets a copy scaled to its size with
    // the aspect ratio kept.
    m_picture->setPixmap(QPixmap::fromImage(image).scaled(m_picture->size(), Qt::KeepAspectRatio));
}

void FingerWindow::done(int result)
{
    // Every way of closing: the capture ends and is waited for, then the reader closes.
    stopCapture();
    // Closed after the capture is stopped, so the thread never polls a closed handle.
    closeReader();
    QDialog::done(result);
}

void FingerWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape goes through reject(), and so through done(), like the close button.
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FingerWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The shift upward by 26 pixels happens only on the first show, so showing again does not keep
    // moving the window.
    if (m_moved) return;
    m_moved = true;
    move(pos().x(), pos().y() - 26);
}

}  // namespace client
