#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;

namespace client {

class FingerCapture;

// The frame the enrolment and verification windows share: their own caption bar, the last
// impression (`Image1`), the hint (`Label1`) and the buttons "采集指纹" (`save_Button`), the
// window's own action (`RzButton1`) and "关   闭" (`cl_Button`). The reader is opened with the
// window and closed with it, after any capture has been stopped and waited for.
class FingerWindow : public QDialog {
    Q_OBJECT
public:
    ~FingerWindow() override;

    bool readerOpen() const { return m_reader != nullptr; }
    bool capturing() const;
    QString hintText() const;
    // The impression shown last (null before the first).
    QImage shownImage() const { return m_image; }

    // "采集指纹": starts a fresh capture, ending one that runs.
    void startCapture();
    // Ends a running capture and waits for it.
    void stopCapture();

    void done(int result) override;

protected:
    FingerWindow(const QString& caption, const QString& actionCaption, QWidget* parent);

    // Impressions the capture takes, and whether a failed template repeats the impression.
    virtual int impressionsWanted() const = 0;
    virtual bool repeatFailed() const = 0;
    // Before a capture starts: forget whatever an earlier capture made.
    virtual void captureStarting() = 0;
    virtual void featureMade(int count, const QByteArray& features);
    virtual void featureFailed();
    virtual void captureEnded(const QList<QByteArray>& features, int status) = 0;
    // The window's own button was pressed.
    virtual void action() = 0;

    void setHint(const QString& text);
    QPushButton* actionButton() const { return m_action; }

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openReader();
    void closeReader();
    void showImpression(const QImage& image);

    void* m_reader = nullptr;  // the open reader (FU_HANDLE of the reader library)
    std::unique_ptr<FingerCapture> m_capture;
    QImage m_image;
    QLabel* m_picture;
    QLabel* m_hint;
    QPushButton* m_captureButton;
    QPushButton* m_action;
    QPushButton* m_close;
    bool m_moved = false;
    int m_generation = 0;  // of the capture whose signals count
};

}  // namespace client
