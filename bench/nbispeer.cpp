/*
 * Counts minutiae on a grey image with libfprint's detector when built with FPEVAL_HAVE_NBIS, and
 * otherwise reports the peer as absent and every count as -1. DetectMinutiae copies the pixels
 * into a new FpImage and starts the asynchronous detection. Finished records the outcome in a
 * Pending on the caller's stack, and the caller spins the default main context until that flag is
 * set, so the call returns synchronously.
 */
#include "nbispeer.h"

#ifdef FPEVAL_HAVE_NBIS
#include <fprint.h>
#include <algorithm>
#include <cstring>

namespace nbispeer {

namespace {

// Shared between DetectMinutiae and Finished; it lives on the caller's stack and stays valid only
// because the caller waits for done.
struct Pending {
    bool done = false;
    bool ok = false;
};

void Finished(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* p = static_cast<Pending*>(data);
    GError* error = nullptr;
    p->ok = fp_image_detect_minutiae_finish(FP_IMAGE(source), result, &error);
    if (error) g_error_free(error);
    p->done = true;
}

}  // namespace

bool Available()
{
    return true;
}

int DetectMinutiae(const std::uint8_t* image, int width, int height)
{
    FpImage* img = fp_image_new(width, height);
    gsize length = 0;
    // The image owns a zeroed buffer of width x height bytes; fill it in place.
    auto* data = const_cast<guchar*>(fp_image_get_data(img, &length));
    // Copies no more than the image's own buffer holds; the caller must supply at least width ×
    // height bytes.
    std::memcpy(data, image, std::min<std::size_t>(length, std::size_t(width) * height));
    Pending p;
    // Nothing runs the callback but the context iteration in the loop below, which must not stop
    // before done is set.
    fp_image_detect_minutiae(img, nullptr, Finished, &p);
    while (!p.done) g_main_context_iteration(nullptr, TRUE);
    // -1 stands for a failed detection; a successful one with no list counts as zero.
    int count = -1;
    if (p.ok) {
        GPtrArray* minutiae = fp_image_get_minutiae(img);
        count = minutiae ? int(minutiae->len) : 0;
    }
    g_object_unref(img);
    return count;
}

}  // namespace nbispeer

#else

namespace nbispeer {

bool Available()
{
    return false;
}
int DetectMinutiae(const std::uint8_t*, int, int)
{
    return -1;
}

}  // namespace nbispeer

#endif
