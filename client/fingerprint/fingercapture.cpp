/*
 * Runs the capture loop on its own thread: run() repeats, for each wanted impression, a poll for
 * an image, a poll for the finger state, a picture of the image and an extraction of a template
 * text. Everything goes out by signal in that order: hint, impressionTaken, then featureMade or
 * featureFailed, and always exactly one captureEnded as the last signal. The reader handle is only
 * borrowed; stop() sets the interruption flag that both polling loops check before each poll, then
 * blocks until run() has returned.
 */
#include "client/fingerprint/fingercapture.h"

#include <algorithm>
#include <cstring>

#include "fpalgo/fpalgo.h"

namespace client {

namespace {

// Pause between two polls of the reader: a finger takes far longer to place or lift, and the
// reader and the other programs of the computer get their time.
constexpr unsigned long kPollMs = 30;
// Count of leading bytes of a delivered image that ImageOf paints white instead of showing.
constexpr int kHeaderBytes = 128;

}  // namespace

// The reader handle must stay open until the thread has finished, which the owner ensures by
// calling stop() before closing it.
FingerCapture::FingerCapture(FU_HANDLE reader, int impressions, bool repeatFailed, QObject* parent)
    : QThread(parent), m_reader(reader), m_impressions(impressions), m_repeatFailed(repeatFailed)
{
}

FingerCapture::~FingerCapture()
{
    // A QThread destroyed while still running aborts the program, so the destructor waits for
    // run() to return first.
    stop();
}

void FingerCapture::stop()
{
    requestInterruption();
    // The flag is only seen between polls, so this returns once the current library call and the
    // short sleep have finished; wait() on a thread that is not running returns at once.
    wait();
}

QImage FingerCapture::ImageOf(const std::vector<unsigned char>& image)
{
    QImage picture(FU_IMAGE_WIDTH, FU_IMAGE_HEIGHT, QImage::Format_Grayscale8);
    for (int y = 0; y < FU_IMAGE_HEIGHT; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < FU_IMAGE_WIDTH; ++x) {
            const int i = y * FU_IMAGE_WIDTH + x;
            // Pixels are taken in row order from the flat buffer: the first kHeaderBytes indexes
            // and any index past the end of a shorter vector become white (255). With the width of
            // 152, row 0 shows white for x 0..127 and image bytes only for its last 24 pixels.
            line[x] = i < kHeaderBytes || i >= int(image.size()) ? 255 : image[i];
        }
    }
    return picture;
}

int FingerCapture::waitForImage(std::vector<unsigned char>& image)
{
    for (;;) {
        if (isInterruptionRequested()) return kStopped;
        // The library writes straight into the vector, so it must already hold FU_IMAGE_SIZE
        // bytes, as run() allocates it.
        const int status = FU_GetFpImage(m_reader, image.data());
        if (status != FU_NO_FINGER) return status;
        // FU_NO_FINGER is the only status that keeps polling; FU_OK and every error end the wait
        // with that status.
        msleep(kPollMs);
    }
}

int FingerCapture::waitForLift()
{
    for (;;) {
        if (isInterruptionRequested()) return kStopped;
        int state = 0;
        const int status = FU_IsFingerOn(m_reader, &state);
        if (status != FU_OK) return status;
        // Ends with FU_OK as soon as the reported state is nonzero; a failing state query ends the
        // wait with its status.
        if (state != 0) return FU_OK;
        msleep(kPollMs);
    }
}

void FingerCapture::run()
{
    // Every capture starts from nothing: no template of an earlier capture can slip in.
    QList<QByteArray> features;
    std::vector<unsigned char> image(FU_IMAGE_SIZE, 0);
    while (features.size() < m_impressions) {
        emit hint(QStringLiteral("提示：请按手指"));
        // The buffer is cleared before each impression, so bytes of the previous one cannot
        // survive where the reader writes less.
        std::fill(image.begin(), image.end(), 0);
        int status = waitForImage(image);
        if (status == FU_OK) {
            emit hint(QStringLiteral("提示：请拿开手指"));
            status = waitForLift();
        }
        if (status != FU_OK) {
            // The templates made so far go out with the error or kStopped; the window drops
            // kStopped itself.
            emit captureEnded(features, status);
            return;
        }
        emit impressionTaken(ImageOf(image));
        // Zero-filled so the text the library writes ends in a zero and QByteArray(text) stops
        // there.
        char text[512] = {};
        if (vqFeatureExtraction(image.data(), text) == 1) {
            features.append(QByteArray(text));
            emit featureMade(int(features.size()), features.last());
        } else {
            emit featureFailed();
            // With repeatFailed the loop goes round again without adding, so the same impression
            // number is asked for until a template is made.
            if (!m_repeatFailed) {
                emit captureEnded(features, FU_FAIL);
                return;
            }
        }
    }
    // Reached only when features holds m_impressions templates.
    emit captureEnded(features, FU_OK);
}

QString ReaderStatusText(int status)
{
    // Zeroed so an unknown status still gives an empty, terminated text.
    char text[128] = {};
    FU_GetErrorString(status, text);
    return QString::fromUtf8(text);
}

}  // namespace client
