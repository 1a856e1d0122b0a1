/*
 * Estimates the ridge direction and its coherence at every pixel of a grey image. Sobel gradients
 * are squared into the gxx, gyy and gxy planes, and BoxMean averages them over a 15 x 15 window.
 * The averages give a doubled-angle vector (sxx−syy, 2sxy) at each pixel. Coherence is that
 * vector's length divided by the gradient energy. The vector is then averaged again over 13 x 13
 * and halved back into an angle, so that gradients of opposite sign add up instead of cancelling.
 */
#include "orientation.h"

#include <cmath>

namespace fpalgo {

namespace {

constexpr int kGradientWindow = 7;   // radius of the squared-gradient window
constexpr int kSmoothingWindow = 6;  // radius of the doubled-angle smoothing

}  // namespace

OrientationField EstimateOrientation(const FloatPlane& image, const BytePlane* print)
{
    const int w = image.width;
    const int h = image.height;
    FloatPlane gxx(w, h), gyy(w, h), gxy(w, h);
    // Clamped reader used only on the one-pixel border, where the 3 x 3 Sobel stencil would
    // otherwise step outside the frame.
    auto px = [&](int x, int y) {
        x = x < 0 ? 0 : (x >= w ? w - 1 : x);
        y = y < 0 ? 0 : (y >= h ? h - 1 : y);
        return image.at(x, y);
    };
    for (int y = 0; y < h; ++y) {
        const bool inner = y > 0 && y < h - 1;
        for (int x = 0; x < w; ++x) {
            // Interior pixels read their neighbours straight from the row-major values through
            // pointers; the result matches the clamped path below.
            if (inner && x > 0 && x < w - 1) {
                const float* up = &image.values[std::size_t(y - 1) * w + x];
                const float* mid = up + w;
                const float* down = mid + w;
                const float gx = (up[1] + 2 * mid[1] + down[1]) - (up[-1] + 2 * mid[-1] + down[-1]);
                const float gy = (down[-1] + 2 * down[0] + down[1]) - (up[-1] + 2 * up[0] + up[1]);
                gxx.at(x, y) = gx * gx;
                gyy.at(x, y) = gy * gy;
                gxy.at(x, y) = gx * gy;
                continue;
            }
            // Sobel gradients, the frame's edge repeated outwards.
            const float gx = (px(x + 1, y - 1) + 2 * px(x + 1, y) + px(x + 1, y + 1)) -
                             (px(x - 1, y - 1) + 2 * px(x - 1, y) + px(x - 1, y + 1));
            const float gy = (px(x - 1, y + 1) + 2 * px(x, y + 1) + px(x + 1, y + 1)) -
                             (px(x - 1, y - 1) + 2 * px(x, y - 1) + px(x + 1, y - 1));
            gxx.at(x, y) = gx * gx;
            gyy.at(x, y) = gy * gy;
            gxy.at(x, y) = gx * gy;
        }
    }
    const FloatPlane sxx = BoxMean(gxx, kGradientWindow);
    const FloatPlane syy = BoxMean(gyy, kGradientWindow);
    const FloatPlane sxy = BoxMean(gxy, kGradientWindow);

    OrientationField f;
    f.coherence = FloatPlane(w, h);
    FloatPlane vx(w, h), vy(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // With a = sxx−syy and b = 2sxy, (a, b) points at twice the dominant gradient angle.
            // For example, a purely horizontal gradient with sxx 4, syy 0 and sxy 0 gives (4, 0),
            // length 4, energy 4 and coherence 1.
            const float a = sxx.at(x, y) - syy.at(x, y);
            const float b = 2 * sxy.at(x, y);
            const float energy = sxx.at(x, y) + syy.at(x, y);
            const float length = std::sqrt(a * a + b * b);
            // Flat areas with almost no gradient energy get coherence 0 instead of a division by a
            // value near zero.
            f.coherence.at(x, y) = energy > 1e-6f ? length / energy : 0.0f;
            vx.at(x, y) = a;
            vy.at(x, y) = b;
        }
    }
    const FloatPlane mx = BoxMean(vx, kSmoothingWindow);
    const FloatPlane my = BoxMean(vy, kSmoothingWindow);
    f.angle = FloatPlane(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixels outside the given print mask skip the angle and keep 0.
            if (print && !print->at(x, y)) {
                f.angle.at(x, y) = 0;
                continue;
            }
            // The doubled gradient angle; ridges run across the gradient.
            float theta = 0.5f * std::atan2(my.at(x, y), mx.at(x, y)) + float(M_PI / 2);
            // atan2 lies in −pi..pi, so half of it plus pi/2 lies in 0..pi. These checks fold pi
            // back to 0 and keep the angle in [0, pi). For example, mx 4 and my 0 give pi/2: a
            // horizontal gradient means vertical ridges.
            if (theta >= float(M_PI)) theta -= float(M_PI);
            if (theta < 0) theta += float(M_PI);
            f.angle.at(x, y) = theta;
        }
    }
    return f;
}

}  // namespace fpalgo
