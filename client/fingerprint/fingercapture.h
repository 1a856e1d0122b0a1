#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QThread>

#include <vector>

#include "fpreader/fpreader.h"

namespace client {

// Takes impressions from an open reader on a thread of its own and makes a template text of
// each. It never touches a window: everything it learns goes out by signal, and receivers in the
// window's thread get it queued. stop() asks the loops to end and waits for the thread, so the
// reader may be closed right after it; nothing is ever ended by force.
class FingerCapture : public QThread {
    Q_OBJECT
public:
    // Status of captureEnded() when stop() ended the capture.
    static constexpr int kStopped = -1;

    // `impressions` good templates are taken (1 to verify, 3 to enrol). With `repeatFailed` an
    // impression whose template cannot be made is taken again; otherwise the capture ends there.
    FingerCapture(FU_HANDLE reader, int impressions, bool repeatFailed, QObject* parent = nullptr);
    ~FingerCapture() override;

    // Asks the capture to end and waits until it has; safe to call when it is not running.
    void stop();

    // The delivered image (FU_IMAGE_SIZE bytes) as a picture: 152 x 200 grey, the header bytes
    // white, as the bitmap file of the reader library shows it.
    static QImage ImageOf(const std::vector<unsigned char>& image);

signals:
    void hint(const QString& text);
    // The impression just taken, shown from memory.
    void impressionTaken(const QImage& image);
    // A template was made (`count` good ones so far) or could not be made.
    void featureMade(int count, const QByteArray& features);
    void featureFailed();
    // The end: FU_OK with every template asked for, kStopped, or the reader's status (an error,
    // or FU_FAIL when a template could not be made and the capture does not repeat).
    void captureEnded(const QList<QByteArray>& features, int status);

protected:
    void run() override;

private:
    // Polls the reader until an image is taken; FU_OK, a reader status or kStopped.
    int waitForImage(std::vector<unsigned char>& image);
    // Polls the finger state until the finger is lifted; FU_OK, a reader status or kStopped.
    int waitForLift();

    FU_HANDLE m_reader;
    int m_impressions;
    bool m_repeatFailed;
};

// The reader's text for a status code.
QString ReaderStatusText(int status);

}  // namespace client
