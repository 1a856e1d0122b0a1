// The template library: record and text formats, the direction rule, comparison and merge
// semantics, and extraction and matching on synthetic fingers.
#include <QtTest>

#include <cmath>
#include <cstring>
#include <random>

#include "fpalgo/fpalgo.h"
#include "fpalgo/geometry.h"
#include "fpalgo/minutiae.h"
#include "fpalgo/orientation.h"
#include "fpalgo/pairtable.h"
#include "fpalgo/record.h"
#include "fpalgo/roughrating.h"
#include "fpalgo/segmentation.h"
#include "fpalgo/templatetext.h"
#include "fpalgo/thinning.h"
#include "synthfinger.h"

using namespace fpalgo;

namespace {

constexpr int kImageWidth = 152;
constexpr int kImageHeight = 200;

// The delivered image of a raw impression, header zero as when the reader makes no template.
std::vector<unsigned char> Delivered(const std::vector<std::uint8_t>& raw)
{
    std::vector<unsigned char> image(kImageWidth * kImageHeight, 0);
    vqImageTransform(raw.data(), image.data(), kImageWidth, kImageHeight);
    std::fill_n(image.begin(), 128, 0);
    return image;
}

QByteArray Extract(std::vector<unsigned char> image)
{
    char text[344] = {};
    if (vqFeatureExtraction(image.data(), text) != 1) return {};
    return QByteArray(text);
}

QByteArray TextOf(const BinaryTemplate& b)
{
    char text[343];
    WriteTemplateText(b, text);
    return QByteArray(text);
}

BinaryTemplate TemplateOf(const Record& r, const Record& second = Record{})
{
    BinaryTemplate b{};
    std::copy(r.begin(), r.end(), b.begin());
    std::copy(second.begin(), second.end(), b.begin() + kRecordSize);
    return b;
}

// A record of `count` minutiae spread over the grid, deterministic per seed.
Record SpreadRecord(int count, unsigned seed, int quality = 80)
{
    std::mt19937 rng(seed);
    std::vector<RecordMinutia> m(count);
    for (auto& k : m) {
        k.column = 4 + int(rng() % 70);
        k.row = 4 + int(rng() % 95);
        k.direction = int(rng() % 360);
        k.kind = 1 + int(rng() % 2);
    }
    return PackRecord(m.data(), count, quality);
}

// Synthetic fingers are slow to grow; each is made once per run.
const synth::Finger& FingerOf(std::uint32_t seed)
{
    static std::map<std::uint32_t, synth::Finger> cache;
    auto it = cache.find(seed);
    if (it == cache.end()) it = cache.emplace(seed, synth::MakeFinger(seed)).first;
    return it->second;
}

// Fingers of the hard bed: pattern class, ridge spacing and contrast vary with the seed.
const synth::Finger& VariedFingerOf(std::uint32_t seed)
{
    static std::map<std::uint32_t, synth::Finger> cache;
    auto it = cache.find(seed);
    if (it == cache.end()) it = cache.emplace(seed, synth::MakeVariedFinger(seed)).first;
    return it->second;
}

// The hard bed's conditions: turned up to 30 degrees, shifted, warped, 60..90 % in contact, dry
// or wet, blurred and noisy.
synth::Distortion Hard()
{
    synth::Distortion d;
    d.maxRotation = 30;
    d.maxShift = 25;
    d.elastic = 4;
    d.contactShift = 30;
    d.skin = 0.5;
    d.noise = 16;
    d.varied = true;
    return d;
}

QByteArray HardImpression(std::uint32_t finger, std::uint32_t impression)
{
    return Extract(Delivered(synth::MakeImpression(VariedFingerOf(finger), finger * 100 + impression, Hard())));
}

}  // namespace

class TestFpAlgo : public QObject {
    Q_OBJECT
private slots:
    void textRoundTrip()
    {
        std::mt19937 rng(5);
        BinaryTemplate b{};
        for (auto& v : b) v = std::uint8_t(rng());
        const QByteArray text = TextOf(b);
        QCOMPARE(text.size(), 342);
        const QByteArray alphabet = QByteArray::fromStdString(TextAlphabet());
        QCOMPARE(alphabet.size(), 64);
        for (char c : text) QVERIFY(alphabet.contains(c));
        for (char c : QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-"))
            if (c) QVERIFY(alphabet.contains(c));
        QVERIFY(alphabet != QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-"));

        // Reading back gives 255 bytes; the 256th is lost.
        BinaryTemplate back = ReadTemplateText(text.constData());
        QVERIFY(std::equal(b.begin(), b.begin() + 255, back.begin()));
        QCOMPARE(int(back[255]), 0);
    }

    void shortOrDamagedTextsReadSafely()
    {
        std::mt19937 rng(9);
        BinaryTemplate b{};
        for (auto& v : b) v = std::uint8_t(rng());
        const QByteArray text = TextOf(b);

        // A text cut after 40 characters: 30 bytes come back, the rest reads as 0. The copy
        // holds exactly the 40 characters and their zero, so reading further would be caught
        // by a memory checker.
        std::unique_ptr<char[]> cut(new char[41]);
        std::memcpy(cut.get(), text.constData(), 40);
        cut[40] = 0;
        const BinaryTemplate part = ReadTemplateText(cut.get());
        QVERIFY(std::equal(b.begin(), b.begin() + 30, part.begin()));
        QVERIFY(std::all_of(part.begin() + 30, part.end(), [](std::uint8_t v) { return v == 0; }));

        // Characters outside the alphabet read as 0.
        QByteArray damaged = text;
        damaged[0] = '*';
        damaged[1] = '*';
        damaged[2] = '*';
        damaged[3] = '*';
        const BinaryTemplate d = ReadTemplateText(damaged.constData());
        QCOMPARE(int(d[0]) + int(d[1]) + int(d[2]), 0);
        QVERIFY(std::equal(b.begin() + 3, b.begin() + 255, d.begin() + 3));

        QVERIFY(ReadTemplateText(nullptr) == BinaryTemplate{});
        QCOMPARE(vqCompare(nullptr, text.constData(), 3), 0);
        QCOMPARE(vqCompare("", "", 3), 0);
    }

    void checkByteAndOlderRecords()
    {
        const RecordMinutia m[2] = {{10, 20, 300, kBifurcation}, {40, 50, 45, kRidgeEnding}};
        const Record r = PackRecord(m, 2, 77);
        QCOMPARE(int(r[0]), 5);
        QCOMPARE(int(r[1]), 2);
        QCOMPARE(int(r[2]), 77);
        QCOMPARE(int(r[4]), 10);
        QCOMPARE(int(r[5]), 20);
        QCOMPARE(int(r[6]), 0x80 | 2);  // bit 8 of 300, bifurcation
        QCOMPARE(int(r[7]), 300 & 0xFF);
        unsigned sum = 0;
        for (int i = 0; i < 128; ++i)
            if (i != 3) sum += r[i];
        QCOMPARE(int(r[3]), int(sum & 0xFF));

        // The older form: count first, coordinates at twice the unit.
        std::uint8_t older[128] = {};
        older[0] = 2;
        const std::uint8_t minutiae[8] = {20, 40, 0x82, 44, 81, 100, 1, 45};
        std::memcpy(older + 1, minutiae, 8);
        const Record c = ConvertOlderRecord(older);
        QCOMPARE(int(c[0]), 5);
        QCOMPARE(int(c[1]), 2);
        QCOMPARE(int(c[2]), 100);
        QCOMPARE(int(c[4]), 10);
        QCOMPARE(int(c[5]), 20);
        QCOMPARE(int(c[6]), 0x82);
        QCOMPARE(int(c[7]), 44);
        QCOMPARE(int(c[8]), 40);
        QCOMPARE(int(c[9]), 50);
        QCOMPARE(int(c[3]), int(CheckByte(c)));
        older[0] = 40;  // more than 31 are cut to 31
        QCOMPARE(int(ConvertOlderRecord(older)[1]), 31);

        // An older template compares as its converted record.
        BinaryTemplate old{};
        const Record spread = SpreadRecord(20, 3);
        old[0] = 20;
        for (int k = 0; k < 20; ++k) {
            old[1 + 4 * k] = std::uint8_t(spread[4 + 4 * k] * 2);
            old[2 + 4 * k] = std::uint8_t(spread[5 + 4 * k] * 2);
            old[3 + 4 * k] = spread[6 + 4 * k];
            old[4 + 4 * k] = spread[7 + 4 * k];
        }
        QVERIFY(vqCompare(TextOf(old).constData(), TextOf(TemplateOf(spread)).constData(), 5) >= 512);

        // Unusable records.
        Record bad = spread;
        bad[6] = bad[6] & ~3;  // kind 0
        QVERIFY(!IsUsable(bad));
        bad = spread;
        bad[1] = 0;
        QVERIFY(!IsUsable(bad));
        bad[1] = 32;
        QVERIFY(!IsUsable(bad));
    }

    void directions_data()
    {
        QTest::addColumn<int>("x2");
        QTest::addColumn<int>("y2");
        QTest::addColumn<int>("direction");
        QTest::newRow("down") << 0 << 5 << 90;
        QTest::newRow("up") << 0 << -5 << 270;
        QTest::newRow("same point") << 0 << 0 << 90;
        QTest::newRow("right") << 7 << 0 << 0;
        QTest::newRow("left") << -7 << 0 << 180;
        QTest::newRow("45") << 3 << 3 << 45;
        QTest::newRow("135") << -3 << 3 << 135;
        QTest::newRow("225") << -3 << -3 << 225;
        QTest::newRow("315") << 3 << -3 << 315;
        QTest::newRow("30 degrees") << 1000 << 577 << 30;
        QTest::newRow("steeper than tan 89") << 1 << 58 << 90;
        QTest::newRow("steeper than tan 89, up") << 1 << -58 << 270;
        QTest::newRow("steeper than tan 89, left") << -1 << 58 << 90;
        QTest::newRow("just below tan 89") << 100 << 5728 << 89;
    }

    void directions()
    {
        QFETCH(int, x2);
        QFETCH(int, y2);
        QFETCH(int, direction);
        QCOMPARE(LineDirection(0, 0, x2, y2), direction);
        QCOMPARE(LineDirection(10, 20, 10 + x2, 20 + y2), direction);
    }

    void tangentTableAndMeans()
    {
        QCOMPARE(ArcTanDegrees(0.0), 0);
        QCOMPARE(ArcTanDegrees(57.29), 90);
        QCOMPARE(ArcTanDegrees(57.2899), 89);
        QCOMPARE(ArcTanDegrees(1.0), 45);
        QCOMPARE(ArcTanDegrees(std::tan(20.4 * M_PI / 180)), 20);
        QCOMPARE(ArcTanDegrees(std::tan(20.6 * M_PI / 180)), 21);
        QCOMPARE(MeanDirection(10, 30), 20);
        QCOMPARE(MeanDirection(350, 10), 0);
        QCOMPARE(MeanDirection(300, 100), 20);
        QCOMPARE(MeanDirection(10, 300), 335);
    }

    void pairTableRows()
    {
        const RecordMinutia m[3] = {{0, 0, 0, kRidgeEnding}, {30, 0, 90, kBifurcation}, {0, 15, 180, kRidgeEnding}};
        const GridRecord g = UnpackToGrid(PackRecord(m, 3, 50));
        QCOMPARE(g.minutiae[1].x, 40);  // 30 * 4 / 3
        const PairTable t = BuildPairTable(g);
        // Row of minutia 0: the longer relation (to 1, 40 units) first.
        QCOMPARE(int(t.rows[0][0].distance), 40);
        QCOMPARE(int(t.rows[0][0].other), 1);
        QCOMPARE(t.rows[0][0].AngleOfI(), 0);    // direction 0 minus line 0
        QCOMPARE(t.rows[0][0].AngleOfJ(), 270);  // 90 minus line 180, modulo 360
        QCOMPARE(t.rows[0][0].KindBits(), 2);    // j is a bifurcation
        QCOMPARE(int(t.rows[0][1].distance), 20);
        QCOMPARE(int(t.rows[0][2].distance), 0);
        // The reverse relation exchanges the angles and kinds; in minutia 1's row it comes second,
        // after the longer relation to minutia 2 (44 units).
        QCOMPARE(int(t.rows[1][0].distance), 44);
        QCOMPARE(int(t.rows[1][1].other), 0);
        QCOMPARE(t.rows[1][1].AngleOfI(), 270);
        QCOMPARE(t.rows[1][1].AngleOfJ(), 0);
        QCOMPARE(t.rows[1][1].KindBits(), 1);
        // Beyond the search limit no entry.
        const RecordMinutia far[2] = {{0, 0, 0, kRidgeEnding}, {0, 60, 0, kRidgeEnding}};
        QCOMPARE(int(BuildPairTable(UnpackToGrid(PackRecord(far, 2, 50))).rows[0][0].distance), 0);
        QCOMPARE(int(BuildPairTable(UnpackToGrid(PackRecord(far, 2, 50)), kPairSearchLimitWide).rows[0][0].distance),
                 80);
    }

    void comparisonLevelsAndIdenticalTemplates()
    {
        const QByteArray t = TextOf(TemplateOf(SpreadRecord(25, 1)));
        QCOMPARE(vqCompare(t.constData(), t.constData(), 0), -2);
        QCOMPARE(vqCompare(t.constData(), t.constData(), 6), -2);
        for (int level = 1; level <= 5; ++level) QVERIFY(vqCompare(t.constData(), t.constData(), level) >= 512);

        // Unrelated records do not match; a second slot that holds the finger does.
        const Record a = SpreadRecord(25, 1);
        const Record b = SpreadRecord(25, 2);
        QCOMPARE(vqCompare(TextOf(TemplateOf(b)).constData(), t.constData(), 1), 0);
        QVERIFY(vqCompare(t.constData(), TextOf(TemplateOf(b, a)).constData(), 3) >= 512);

        // The rough rating finds the right slot.
        const GridRecord ga = UnpackToGrid(a);
        const GridRecord gb = UnpackToGrid(b);
        QVERIFY(RoughRating(ga, BuildPairTable(ga), ga, BuildPairTable(ga)) >
                RoughRating(ga, BuildPairTable(ga), gb, BuildPairTable(gb)));
    }

    void mergeOfHandMadeRecords()
    {
        char out[344];
        const Record a = SpreadRecord(24, 11, 60);
        const Record sameA = SpreadRecord(24, 11, 90);
        const Record other = SpreadRecord(24, 12, 80);
        const QByteArray ta = TextOf(TemplateOf(a));
        const QByteArray tb = TextOf(TemplateOf(sameA));
        const QByteArray tc = TextOf(TemplateOf(other));

        // The two best (sameA, other) are different fingers.
        std::memset(out, 'x', sizeof out);
        QCOMPARE(vqTemplateMerge3(ta.constData(), tb.constData(), tc.constData(), out), 0);
        QCOMPARE(out[0], '\0');

        // Too few minutiae in one of the two best.
        const QByteArray few = TextOf(TemplateOf(SpreadRecord(9, 11, 95)));
        QCOMPARE(vqTemplateMerge3(few.constData(), tb.constData(), ta.constData(), out), 0);

        // Two of one finger ahead: the merge holds both records, the rating their mean.
        const QByteArray low = TextOf(TemplateOf(SpreadRecord(24, 12, 10)));
        const int which = vqTemplateMerge3(ta.constData(), tb.constData(), low.constData(), out);
        QVERIFY(which == 1 || which == 2);
        QCOMPARE(int(std::strlen(out)), 342);
        const BinaryTemplate merged = ReadTemplateText(out);
        QCOMPARE(int(merged[2]), 75);
        QCOMPARE(int(merged[3]), int(CheckByte(FirstRecord(merged))));
        QVERIFY(std::equal(sameA.begin() + 4, sameA.end(), merged.begin() + 4));
        QVERIFY(std::equal(a.begin(), a.begin() + 127, merged.begin() + 128));
        QCOMPARE(vqTemplateMerge3(nullptr, tb.constData(), ta.constData(), out), 0);
    }

    // One finger's minutiae seen again turned, shifted, jittered and cut to part of the print,
    // some endings seen as bifurcations (their sense turned round): accepted however far the
    // first guess would be; the same changes to another finger's minutiae are refused.
    void turnedPartialRecords_data()
    {
        QTest::addColumn<double>("turn");
        QTest::addColumn<double>("kept");  // share of the print's width kept
        QTest::addColumn<int>("flipped");  // minutiae whose kind and sense turn round
        QTest::newRow("turned 40 degrees") << 40.0 << 1.0 << 0;
        QTest::newRow("turned -55 degrees") << -55.0 << 1.0 << 0;
        QTest::newRow("half the print") << 10.0 << 0.55 << 0;
        QTest::newRow("turned 30, half, senses turned") << 30.0 << 0.5 << 6;
    }

    void turnedPartialRecords()
    {
        QFETCH(double, turn);
        QFETCH(double, kept);
        QFETCH(int, flipped);
        auto seen = [&](unsigned seed) {
            std::mt19937 rng(seed + 1000);
            const Record r = SpreadRecord(30, seed);
            const double c = std::cos(turn * M_PI / 180), s = std::sin(turn * M_PI / 180);
            std::vector<RecordMinutia> out;
            int turned = 0;
            for (int k = 0; k < r[1]; ++k) {
                const double x = r[4 + 4 * k] - 37.0, y = r[5 + 4 * k] - 51.0;
                if (r[4 + 4 * k] > 4 + 70 * kept) continue;
                RecordMinutia m;
                m.column = std::clamp(int(std::lround(37 + c * x - s * y)) + int(rng() % 3) - 1, 0, 76);
                m.row = std::clamp(int(std::lround(51 + s * x + c * y)) + int(rng() % 3) - 1, 0, 104);
                if (m.column <= 0 || m.column >= 76 || m.row <= 0 || m.row >= 104) continue;
                const int direction = ((r[6 + 4 * k] >> 7) & 1) << 8 | r[7 + 4 * k];
                m.direction = Wrap360(int(std::lround(direction + turn)) + int(rng() % 9) - 4);
                m.kind = r[6 + 4 * k] & 3;
                if (turned < flipped && k % 2 == 1) {
                    m.kind = 3 - m.kind;
                    m.direction = Wrap360(m.direction + 180);
                    ++turned;
                }
                out.push_back(m);
            }
            return TextOf(TemplateOf(PackRecord(out.data(), int(out.size()), 80)));
        };
        const QByteArray stored = TextOf(TemplateOf(SpreadRecord(30, 21)));
        QVERIFY(vqCompare(seen(21).constData(), stored.constData(), 3) >= 30);
        QCOMPARE(vqCompare(seen(22).constData(), stored.constData(), 3), 0);
    }

    void extractionRefusesBlankAndTinyPrints()
    {
        char text[344];
        std::vector<unsigned char> blank(kImageWidth * kImageHeight, 255);
        QCOMPARE(vqFeatureExtraction(blank.data(), text), 0);
        std::vector<unsigned char> black(kImageWidth * kImageHeight, 0);
        QCOMPARE(vqFeatureExtraction(black.data(), text), 0);

        // A print of a few blocks in a white field.
        std::vector<unsigned char> tiny(kImageWidth * kImageHeight, 255);
        for (int y = 80; y < 110; ++y)
            for (int x = 60; x < 90; ++x) tiny[y * kImageWidth + x] = (x / 3) % 2 ? 40 : 220;
        QCOMPARE(vqFeatureExtraction(tiny.data(), text), 0);

        // Noise has no ridge flow.
        std::mt19937 rng(3);
        std::vector<unsigned char> noise(kImageWidth * kImageHeight);
        for (auto& v : noise) v = std::uint8_t(rng());
        QCOMPARE(vqFeatureExtraction(noise.data(), text), 0);
        QCOMPARE(vqFeatureExtraction(nullptr, text), 0);
        QCOMPARE(vqFeatureExtraction(blank.data(), nullptr), 0);
    }

    void extractionOfASyntheticPrint()
    {
        std::vector<unsigned char> image = Delivered(synth::MasterImpression(FingerOf(21)));
        char text[344] = {};
        QCOMPARE(vqFeatureExtraction(image.data(), text), 1);
        QVERIFY(std::all_of(image.begin(), image.begin() + 128, [](unsigned char v) { return v == 255; }));
        QCOMPARE(int(std::strlen(text)), 342);
        const Record r = FirstRecord(ReadTemplateText(text));
        QVERIFY(IsUsable(r));
        QCOMPARE(int(r[3]), int(CheckByte(r)));
        QVERIFY(r[1] >= 10);
        QVERIFY(r[2] >= 20);
        // The image lies in the frame row by row: every minutia within its 152 x 200 pixels.
        for (int k = 0; k < r[1]; ++k) {
            QVERIFY(r[4 + 4 * k] < kImageWidth * 3 / 8);
            QVERIFY(r[5 + 4 * k] < kImageHeight * 3 / 8);
        }
    }

    // A patch of the print with little contrast (pressed lightly, or smeared wet) still holds
    // ridges: it stays in the print rather than cutting a hole in it.
    void faintPatchStaysInThePrint()
    {
        synth::Conditions c;
        c.contactArea = 0.9;
        c.noise = 4;
        const std::vector<unsigned char> plain = Delivered(synth::MakeImpressionUnder(VariedFingerOf(730), 1, c));
        auto faint = [](int x, int y) {
            return std::abs(x - kImageWidth / 2) < 24 && std::abs(y - kImageHeight / 2) < 24;
        };
        double sum = 0;
        int n = 0;
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x)
                if (faint(x, y)) {
                    sum += plain[y * kImageWidth + x];
                    ++n;
                }
        const double mean = sum / n;
        std::vector<unsigned char> faded = plain;
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x)
                if (faint(x, y)) {
                    unsigned char& v = faded[y * kImageWidth + x];
                    v = std::uint8_t(std::lround(mean + 0.2 * (v - mean)));
                }
        auto area = [](const std::vector<unsigned char>& image) {
            FloatPlane grey(kImageWidth, kImageHeight);
            for (int i = 0; i < kImageWidth * kImageHeight; ++i) grey.values[i] = image[i];
            return SegmentPrint(grey).area;
        };
        QVERIFY(area(faded) >= area(plain) * 19 / 20);
        const QByteArray reference = Extract(plain);
        const QByteArray live = Extract(faded);
        QVERIFY(!live.isEmpty());
        QVERIFY(vqCompare(live.constData(), reference.constData(), 3) >= 30);
    }

    // A bifurcation points along its fork, however the fork lies: the trace of one branch from the
    // junction must not slip onto the first pixel of the next branch (and so follow the stem).
    void bifurcationsPointAlongTheirFork()
    {
        constexpr int kSize = 64;
        const double c = kSize / 2.0;
        int forks = 0;
        for (int degrees = 0; degrees < 360; degrees += 5) {
            const double t = degrees * M_PI / 180.0;
            BytePlane skeleton(kSize, kSize, 0);
            auto draw = [&](double x0, double y0, double x1, double y1) {
                for (int k = 0; k <= 100; ++k)
                    skeleton.at(int(std::lround(x0 + k * (x1 - x0) / 100)),
                                int(std::lround(y0 + k * (y1 - y0) / 100))) = 1;
            };
            draw(c, c, c - 20 * std::cos(t), c - 20 * std::sin(t));  // the stem
            for (int side : {-1, 1}) {                               // branches part, then run side by side
                const double a = t + side * 35 * M_PI / 180.0;
                const double bx = c + 6 * std::cos(a), by = c + 6 * std::sin(a);
                draw(c, c, bx, by);
                draw(bx, by, bx + 16 * std::cos(t), by + 16 * std::sin(t));
            }
            ThinRidges(skeleton);
            OrientationField field;
            field.angle = FloatPlane(kSize, kSize, float(std::fmod(t, M_PI)));
            field.coherence = FloatPlane(kSize, kSize, 1.0f);
            Segmentation seg;
            seg.mask = BytePlane(kSize, kSize, 1);
            seg.edgeDistance = FloatPlane(kSize, kSize, float(kSize));
            for (const FoundMinutia& m : DetectMinutiae(skeleton, field, seg, 8.0f)) {
                if (m.kind != kBifurcation) continue;
                ++forks;
                QVERIFY2(AngleDifference(m.direction, degrees) < 30,
                         qPrintable(QString("fork laid at %1 degrees points at %2").arg(degrees).arg(m.direction)));
            }
        }
        QVERIFY(forks >= 60);
    }

    // A merge joins the two best rated impressions, so a print showing less of the finger, or
    // lying away from where a squarely placed finger puts its core, rates lower.
    void squarelyPlacedPrintsRateHighest_data()
    {
        QTest::addColumn<int>("liftedTop");   // rows at the top out of contact
        QTest::addColumn<int>("liftedLeft");  // columns at the left out of contact
        QTest::addColumn<int>("movedRight");  // the whole print moved right by this much
        QTest::newRow("top lifted") << 90 << 0 << 0;
        QTest::newRow("side lifted") << 0 << 60 << 0;
        QTest::newRow("moved aside") << 0 << 0 << 50;
    }

    void squarelyPlacedPrintsRateHighest()
    {
        QFETCH(int, liftedTop);
        QFETCH(int, liftedLeft);
        QFETCH(int, movedRight);
        const std::vector<unsigned char> square = Delivered(synth::MasterImpression(VariedFingerOf(21)));
        std::vector<unsigned char> placed(square.size(), 255);
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x)
                if (y >= liftedTop && x >= liftedLeft && x >= movedRight)
                    placed[y * kImageWidth + x] = square[y * kImageWidth + x - movedRight];
        const auto quality = [](const std::vector<unsigned char>& image) {
            const QByteArray text = Extract(image);
            return text.isEmpty() ? -1 : int(FirstRecord(ReadTemplateText(text.constData()))[2]);
        };
        const int squareQuality = quality(square);
        const int placedQuality = quality(placed);
        QVERIFY(placedQuality >= 20);
        QVERIFY2(placedQuality * 3 < squareQuality * 2,
                 qPrintable(QString("%1 against %2").arg(placedQuality).arg(squareQuality)));
    }

    void readerTemplateIsTakenAsItIs()
    {
        std::vector<unsigned char> image(kImageWidth * kImageHeight, 200);
        const Record r = SpreadRecord(12, 4);
        std::copy(r.begin(), r.end(), image.begin());
        char text[344];
        QCOMPARE(vqFeatureExtraction(image.data(), text), 1);
        const BinaryTemplate b = ReadTemplateText(text);
        QVERIFY(std::equal(r.begin(), r.end(), b.begin()));
        QVERIFY(std::all_of(b.begin() + 128, b.end(), [](std::uint8_t v) { return v == 0; }));
    }

    void imageTransformClampsTheOffset()
    {
        std::vector<unsigned char> raw(256 * 288);
        for (int i = 0; i < int(raw.size()); ++i) raw[i] = std::uint8_t(i * 7);
        // 100 wide at height 200 would start the window 26 columns before each row.
        std::vector<unsigned char> out(100 * 200 + 200, 0xEE);
        QCOMPARE(vqImageTransform(raw.data(), out.data() + 100, 100, 200), 200);
        QVERIFY(std::all_of(out.begin(), out.begin() + 100, [](unsigned char v) { return v == 0xEE; }));
        QVERIFY(std::all_of(out.end() - 100, out.end(), [](unsigned char v) { return v == 0xEE; }));
        QCOMPARE(int(out[100]), int(raw[12 * 256 + 24]));  // left edge of the window
        QCOMPARE(vqImageTransform(raw.data(), out.data(), 0, 200), 0);
        QCOMPARE(vqImageTransform(nullptr, out.data(), 152, 200), 0);
    }

    void syntheticFingersMatchOnlyThemselves_data()
    {
        QTest::addColumn<uint>("finger");
        QTest::addColumn<uint>("impression");
        QTest::addColumn<uint>("otherFinger");
        QTest::newRow("loop") << 101u << 7u << 102u;
        QTest::newRow("second") << 102u << 8u << 103u;
        QTest::newRow("third") << 103u << 9u << 104u;
        QTest::newRow("fourth") << 104u << 10u << 101u;
    }

    void syntheticFingersMatchOnlyThemselves()
    {
        QFETCH(uint, finger);
        QFETCH(uint, impression);
        QFETCH(uint, otherFinger);
        const synth::Distortion moderate;
        const QByteArray master = Extract(Delivered(synth::MasterImpression(FingerOf(finger))));
        const QByteArray warped = Extract(Delivered(synth::MakeImpression(FingerOf(finger), impression, moderate)));
        const QByteArray other = Extract(Delivered(synth::MakeImpression(FingerOf(otherFinger), impression, moderate)));
        QVERIFY(!master.isEmpty() && !warped.isEmpty() && !other.isEmpty());
        QVERIFY(vqCompare(warped.constData(), master.constData(), 3) >= 30);
        QCOMPARE(vqCompare(other.constData(), master.constData(), 3), 0);
    }

    void mergeOfSyntheticImpressions()
    {
        const synth::Distortion moderate;
        const synth::Finger& f = FingerOf(105);
        QByteArray t[4];
        for (int i = 0; i < 4; ++i) t[i] = Extract(Delivered(synth::MakeImpression(f, 50 + i, moderate)));
        char merged[344] = {};
        const int which = vqTemplateMerge3(t[0].constData(), t[1].constData(), t[2].constData(), merged);
        QVERIFY(which >= 1 && which <= 3);
        QVERIFY(vqCompare(t[3].constData(), merged, 3) > 0);

        // Impressions of three different fingers do not make one.
        const QByteArray a = Extract(Delivered(synth::MakeImpression(FingerOf(101), 1, moderate)));
        const QByteArray b = Extract(Delivered(synth::MakeImpression(FingerOf(102), 1, moderate)));
        QCOMPARE(vqTemplateMerge3(t[0].constData(), a.constData(), b.constData(), merged), 0);
        QCOMPARE(merged[0], '\0');
    }

    // Impressions of the hard bed: every two of a finger are accepted at level 3, and none is
    // accepted against another finger's.
    void hardBedGenuineAndOtherFingers()
    {
        const std::uint32_t fingers[] = {711, 712, 713};
        QByteArray t[3][3];
        for (int f = 0; f < 3; ++f)
            for (int i = 0; i < 3; ++i) {
                t[f][i] = HardImpression(fingers[f], i);
                QVERIFY2(!t[f][i].isEmpty(), qPrintable(QString("finger %1 impression %2").arg(f).arg(i)));
            }
        for (int f = 0; f < 3; ++f) {
            for (int i = 0; i < 3; ++i) {
                for (int j = i + 1; j < 3; ++j)
                    QVERIFY2(vqCompare(t[f][i].constData(), t[f][j].constData(), 3) >= 30,
                             qPrintable(QString("finger %1 impressions %2 and %3").arg(f).arg(i).arg(j)));
                for (int g = 0; g < 3; ++g)
                    if (g != f)
                        QCOMPARE(vqCompare(t[f][i].constData(), t[g][i].constData(), 3), 0);
            }
        }
    }

    // Three hard impressions merge; the enrolment verifies the finger's other impressions and
    // refuses other fingers.
    void mergedHardImpressionsVerifyTheRest()
    {
        QByteArray t[6];
        for (int i = 0; i < 6; ++i) t[i] = HardImpression(720, i);
        char merged[344] = {};
        const int which = vqTemplateMerge3(t[0].constData(), t[1].constData(), t[2].constData(), merged);
        QVERIFY(which >= 1 && which <= 3);
        for (int i = 3; i < 6; ++i) QVERIFY2(vqCompare(t[i].constData(), merged, 3) >= 30, qPrintable(QString::number(i)));
        for (std::uint32_t other : {710u, 711u}) QCOMPARE(vqCompare(HardImpression(other, 5).constData(), merged, 3), 0);
    }

    // One condition at a time against a plain impression of the same finger, each with the
    // outcome it must have at level 3: turned, partial, dry, wet and blurred impressions are
    // accepted; one that shows only a sliver of the same print is not.
    void variations_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("contactArea");
        QTest::addColumn<double>("contactX");
        QTest::addColumn<double>("skin");
        QTest::addColumn<int>("blur");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("turned 25 degrees") << 25.0 << 0.9 << 0.0 << 0.0 << 0 << true;
        QTest::newRow("turned -30 degrees") << -30.0 << 0.9 << 0.0 << 0.0 << 0 << true;
        QTest::newRow("60 % contact") << 0.0 << 0.6 << 20.0 << 0.0 << 0 << true;
        QTest::newRow("dry") << 10.0 << 0.8 << 0.0 << 0.45 << 0 << true;
        QTest::newRow("wet") << -10.0 << 0.8 << 0.0 << -0.45 << 0 << true;
        QTest::newRow("blurred and noisy") << 5.0 << 0.8 << 0.0 << 0.2 << 2 << true;
        QTest::newRow("a sliver") << 0.0 << 0.12 << 95.0 << 0.0 << 0 << false;
    }

    void variations()
    {
        QFETCH(double, rotation);
        QFETCH(double, contactArea);
        QFETCH(double, contactX);
        QFETCH(double, skin);
        QFETCH(int, blur);
        QFETCH(bool, accepted);
        const synth::Finger& f = VariedFingerOf(730);
        synth::Conditions plain;
        plain.contactArea = 0.9;
        const QByteArray reference = Extract(Delivered(synth::MakeImpressionUnder(f, 1, plain)));
        synth::Conditions c;
        c.rotation = rotation;
        c.contactArea = contactArea;
        c.contactX = contactX;
        c.skin = skin;
        c.blur = blur;
        c.noise = blur ? 16 : 8;
        const QByteArray live = Extract(Delivered(synth::MakeImpressionUnder(f, 2, c)));
        QVERIFY(!reference.isEmpty());
        if (accepted) {
            QVERIFY(!live.isEmpty());
            QVERIFY(vqCompare(live.constData(), reference.constData(), 3) >= 30);
        } else {
            QVERIFY(live.isEmpty() || vqCompare(live.constData(), reference.constData(), 3) == 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestFpAlgo)
#include "test_fpalgo.moc"
