// Accuracy and speed of the fingerprint template library on synthetic fingers.
//
// fpeval [--fingers N] [--impressions M] [--seed S] [--dump DIR] [--histogram] [--truth]
//        [--min-score X]
//        [--mild|--moderate|--strong|--hard [--set dev|eval]]
//
// --cache FILE: keeps the templates and the conditions of their impressions in FILE and reads
// them back on the next run with the same options (no synthesis, no extraction timing), for
// quick rounds on the comparison alone.
//
// --truth: genuine refusals by the number of minutiae that truly show the same point of the
// finger. --min-score: the least assurance of an accepted alignment, for tuning on the development set.
//
// --hard: fingers of varied pattern class, ridge spacing and contrast; impressions turned up to
// 30 degrees, shifted, elastically warped, 60..90 % in contact, dry or wet, blurred and noisy.
// Its development set (the default) is for tuning; its evaluation set (other fingers, other
// seeds) is only for reporting. Genuine pairs are also broken down by condition, with the pairs
// whose common area is at least half that scored 0.
//
// Every finger gets M impressions. Genuine comparisons: every pair of impressions of a finger.
// Impostor comparisons: the first impressions of every two fingers. Prints the false non-match
// and false match rates at levels 1..5, the equal error rate, the share of fingers whose first
// three impressions merge, and the mean extraction and comparison times, with the NBIS
// extractor of libfprint timed on the same images when it is built in.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo/alignment.h"
#include "fpalgo/fpalgo.h"
#include "fpalgo/record.h"
#include "fpalgo/templatetext.h"
#include "nbispeer.h"
#include "synthfinger.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kImageWidth = 152;
constexpr int kImageHeight = 200;
constexpr int kHeaderSize = 128;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The delivered image the reader library hands over (its header zero: no reader template).
std::vector<unsigned char> Delivered(const std::vector<std::uint8_t>& raw)
{
    std::vector<unsigned char> image(kImageWidth * kImageHeight, 0);
    vqImageTransform(raw.data(), image.data(), kImageWidth, kImageHeight);
    std::fill_n(image.begin(), kHeaderSize, 0);
    return image;
}

void WritePgm(const std::string& path, const unsigned char* pixels, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P5\n%d %d\n255\n", w, h);
    std::fwrite(pixels, 1, std::size_t(w) * h, f);
    std::fclose(f);
}

struct Options {
    int fingers = 100;
    int impressions = 8;
    std::uint32_t seed = 1000;
    std::string dump;
    std::string cache;
    bool histogram = false;
    bool truth = false;
    bool varied = false;
    std::string set = "dev";
    synth::Distortion distortion;
};

Options Parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--fingers")
            o.fingers = std::max(2, std::atoi(next()));
        else if (a == "--impressions")
            o.impressions = std::max(3, std::atoi(next()));
        else if (a == "--seed")
            o.seed = std::uint32_t(std::strtoul(next(), nullptr, 10));
        else if (a == "--histogram")
            o.histogram = true;
        else if (a == "--truth")
            o.truth = true;
        else if (a == "--min-score")
            fpalgo::gMinScore = std::atof(next());
        else if (a == "--cache")
            o.cache = next();
        else if (a == "--dump")
            o.dump = next();
        else if (a == "--mild") {
            o.distortion.maxRotation = 10;
            o.distortion.elastic = 1.5;
            o.distortion.contactShift = 15;
            o.distortion.skin = 0.15;
        } else if (a == "--strong") {
            o.distortion.maxRotation = 25;
            o.distortion.maxShift = 30;
            o.distortion.elastic = 5;
            o.distortion.contactShift = 40;
            o.distortion.minContactScale = 0.7;
            o.distortion.skin = 0.45;
            o.distortion.noise = 14;
        } else if (a == "--hard") {
            o.varied = true;
            o.fingers = 200;
            o.distortion.maxRotation = 30;
            o.distortion.maxShift = 25;
            o.distortion.elastic = 4;
            o.distortion.contactShift = 30;
            o.distortion.skin = 0.5;
            o.distortion.noise = 16;
            o.distortion.varied = true;
            o.distortion.minContactArea = 0.6;
            o.distortion.maxContactArea = 0.9;
            o.distortion.maxBlur = 2;
        } else if (a == "--set") {
            o.set = next();
            if (o.set != "dev" && o.set != "eval") {
                std::fprintf(stderr, "--set takes dev or eval\n");
                std::exit(2);
            }
        } else if (a != "--moderate") {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            std::exit(2);
        }
    }
    return o;
}

// One line per impression: finger, impression, rotation, contact, skin, blur, the warp, footprint
// (one digit a cell), template.
void SaveCache(const std::string& path, const std::vector<std::vector<std::string>>& templates,
               const std::vector<std::vector<synth::ImpressionInfo>>& infos)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    for (std::size_t a = 0; a < templates.size(); ++a)
        for (std::size_t b = 0; b < templates[a].size(); ++b) {
            const synth::ImpressionInfo& i = infos[a][b];
            std::fprintf(f, "%zu %zu %.3f %.3f %.3f %d %.4f %.4f %.0f %.0f ", a, b, i.rotation, i.contactArea, i.skin,
                         i.blur, i.shiftX, i.shiftY, i.masterWidth, i.masterHeight);
            for (const auto& field : i.warp)
                for (double v : field) std::fprintf(f, "%.6g ", v);
            for (std::uint8_t v : i.footprint) std::fputc(v ? '1' : '0', f);
            std::fprintf(f, " %s\n", templates[a][b].empty() ? "-" : templates[a][b].c_str());
        }
    std::fclose(f);
}

bool LoadCache(const std::string& path, int n, int m, std::vector<std::vector<std::string>>& templates,
               std::vector<std::vector<synth::ImpressionInfo>>& infos)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    static char footprint[8192], text[512];
    std::size_t a, b;
    int lines = 0;
    synth::ImpressionInfo i;
    while (std::fscanf(f, "%zu %zu %lf %lf %lf %d %lf %lf %lf %lf", &a, &b, &i.rotation, &i.contactArea, &i.skin,
                       &i.blur, &i.shiftX, &i.shiftY, &i.masterWidth, &i.masterHeight) == 10) {
        for (auto& field : i.warp)
            for (double& v : field)
                if (std::fscanf(f, "%lf", &v) != 1) break;
        if (std::fscanf(f, "%8191s %511s", footprint, text) != 2) break;
        if (a >= std::size_t(n) || b >= std::size_t(m)) continue;
        i.footprint.clear();
        for (const char* p = footprint; *p; ++p) i.footprint.push_back(*p == '1');
        infos[a][b] = i;
        templates[a][b] = std::string(text) == "-" ? std::string() : std::string(text);
        ++lines;
    }
    std::fclose(f);
    return lines == n * m;
}

// Minutiae of two impressions that show the same master point (within a ridge period), one to
// one: how many pairs a perfect matcher could make.
int TrueCorrespondences(const std::string& a, const synth::ImpressionInfo& ia, const std::string& b,
                        const synth::ImpressionInfo& ib)
{
    if (a.empty() || b.empty()) return 0;
    auto master = [](const std::string& t, const synth::ImpressionInfo& info) {
        const fpalgo::Record r = fpalgo::FirstRecord(fpalgo::ReadTemplateText(t.c_str()));
        std::vector<std::pair<double, double>> out;
        for (int k = 0; k < r[1] && k < fpalgo::kMaxMinutiae; ++k) {
            // Record units are 8/3 image pixels; the image is the raw window scaled by 200/274.
            const double x = r[4 + 4 * k] * 8.0 / 3.0, y = r[5 + 4 * k] * 8.0 / 3.0;
            double sx, sy;
            info.MasterOf(24 + x * 274.0 / 200.0, 12 + y * 274.0 / 200.0, sx, sy);
            out.push_back({sx, sy});
        }
        return out;
    };
    const auto pa = master(a, ia), pb = master(b, ib);
    std::vector<bool> used(pb.size());
    int n = 0;
    for (const auto& p : pa) {
        int best = -1;
        double bestD = 12.0 * 12.0;
        for (std::size_t j = 0; j < pb.size(); ++j) {
            const double dx = p.first - pb[j].first, dy = p.second - pb[j].second;
            if (!used[j] && dx * dx + dy * dy < bestD) {
                bestD = dx * dx + dy * dy;
                best = int(j);
            }
        }
        if (best >= 0) {
            used[best] = true;
            ++n;
        }
    }
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o = Parse(argc, argv);
    // The sets of the hard bed never share a finger: development from 500000, evaluation from
    // 900000 (an explicit --seed moves either).
    bool seedGiven = false;
    for (int i = 1; i < argc; ++i) seedGiven = seedGiven || std::string(argv[i]) == "--seed";
    if (o.varied && !seedGiven) o.seed = o.set == "eval" ? 900000 : 500000;
    const int n = o.fingers;
    const int m = o.impressions;
    std::printf("fpeval: %d fingers x %d impressions, rotation up to %.0f deg, elastic %.1f px, skin %.2f%s\n", n, m,
                o.distortion.maxRotation, o.distortion.elastic, o.distortion.skin,
                o.varied ? (o.set == "eval" ? ", hard bed, evaluation set" : ", hard bed, development set") : "");
    std::vector<std::vector<synth::ImpressionInfo>> infos(n, std::vector<synth::ImpressionInfo>(m));

    std::vector<std::vector<std::string>> templates(n, std::vector<std::string>(m));
    double extractMs = 0, nbisMs = 0;
    int extracted = 0, failed = 0, nbisRuns = 0;
    long nbisMinutiae = 0;
    std::vector<int> minutiaeCounts;
    const auto generationStart = Clock::now();
    Clock::duration generation{};
    const bool cached = !o.cache.empty() && LoadCache(o.cache, n, m, templates, infos);
    for (int f = 0; f < n && !cached; ++f) {
        const auto g0 = Clock::now();
        const synth::Finger finger = o.varied ? synth::MakeVariedFinger(o.seed + f) : synth::MakeFinger(o.seed + f);
        std::vector<std::vector<unsigned char>> images;
        for (int i = 0; i < m; ++i)
            images.push_back(
                Delivered(synth::MakeImpression(finger, (o.seed + f) * 100 + i, o.distortion, &infos[f][i])));
        generation += Clock::now() - g0;
        for (int i = 0; i < m; ++i) {
            std::vector<unsigned char> image = images[i];
            char text[344] = {};
            const auto t0 = Clock::now();
            const int ok = vqFeatureExtraction(image.data(), text);
            extractMs += Ms(Clock::now() - t0);
            ++extracted;
            if (ok == 1) {
                templates[f][i] = text;
            } else {
                ++failed;
            }
            if (!o.dump.empty() && f < 4)
                WritePgm(o.dump + "/f" + std::to_string(f) + "_" + std::to_string(i) + ".pgm", image.data(),
                         kImageWidth, kImageHeight);
            if (nbispeer::Available()) {
                const auto t1 = Clock::now();
                const int found = nbispeer::DetectMinutiae(image.data(), kImageWidth, kImageHeight);
                nbisMs += Ms(Clock::now() - t1);
                ++nbisRuns;
                if (found > 0) nbisMinutiae += found;
            }
        }
    }
    (void)generationStart;
    if (!o.cache.empty() && !cached) SaveCache(o.cache, templates, infos);

    // Scores: the comparison value at level 1 (0 when below 10); a level L accepts >= 10 L.
    double compareMs = 0;
    int compares = 0;
    auto score = [&](const std::string& live, const std::string& stored) {
        if (live.empty() || stored.empty()) return -1;
        const auto t0 = Clock::now();
        const int v = vqCompare(live.c_str(), stored.c_str(), 1);
        compareMs += Ms(Clock::now() - t0);
        ++compares;
        return v;
    };
    std::vector<int> genuine, impostor;
    struct Pair {
        int f, i, j;
    };
    std::vector<Pair> genuinePairs;
    for (int f = 0; f < n; ++f)
        for (int i = 0; i < m; ++i)
            for (int j = i + 1; j < m; ++j) {
                genuine.push_back(score(templates[f][i], templates[f][j]));
                genuinePairs.push_back({f, i, j});
            }
    // The hard bed compares the first three impressions of every two fingers, for a finer false
    // match rate.
    const int impostorImpressions = o.varied ? 3 : 1;
    for (int k = 0; k < impostorImpressions; ++k)
        for (int f = 0; f < n; ++f)
            for (int g = f + 1; g < n; ++g) impostor.push_back(score(templates[f][k], templates[g][k]));

    if (o.histogram) {
        // Pairs of the accepted alignment (value / 256) of genuine and impostor comparisons.
        for (const auto* set : {&genuine, &impostor}) {
            int bins[34] = {};
            for (int v : *set) bins[std::clamp(v < 0 ? 33 : v / 256, 0, 33)]++;
            std::printf(set == &genuine ? "genuine  " : "impostor ");
            for (int b = 0; b < 34; ++b) std::printf(" %d", bins[b]);
            std::printf("\n");
        }
    }
    std::printf("extraction: %d images, %d refused (%.2f%%)\n", extracted, failed, 100.0 * failed / std::max(1, extracted));
    std::printf("genuine comparisons %zu, impostor comparisons %zu\n", genuine.size(), impostor.size());
    std::printf("level  threshold  FNMR%%    FMR%%\n");
    for (int level = 1; level <= 5; ++level) {
        const int t = 10 * level;
        const long fn = std::count_if(genuine.begin(), genuine.end(), [t](int v) { return v < t; });
        const long fm = std::count_if(impostor.begin(), impostor.end(), [t](int v) { return v >= t; });
        std::printf("%5d  %9d  %6.2f  %6.3f\n", level, t, 100.0 * fn / genuine.size(), 100.0 * fm / impostor.size());
    }
    // Equal error rate over every threshold the scores offer.
    std::vector<int> thresholds = genuine;
    thresholds.insert(thresholds.end(), impostor.begin(), impostor.end());
    thresholds.push_back(100000);
    std::sort(thresholds.begin(), thresholds.end());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    double eer = 1.0, bestGap = 2.0;
    for (int t : thresholds) {
        const double fnmr =
            double(std::count_if(genuine.begin(), genuine.end(), [t](int v) { return v < t; })) / genuine.size();
        const double fmr =
            double(std::count_if(impostor.begin(), impostor.end(), [t](int v) { return v >= t; })) / impostor.size();
        if (std::abs(fnmr - fmr) < bestGap) {
            bestGap = std::abs(fnmr - fmr);
            eer = (fnmr + fmr) / 2;
        }
    }
    std::printf("equal error rate: %.2f%%\n", 100.0 * eer);
    // The lowest threshold that keeps the false matches at or below 0.1 %.
    for (int t : thresholds) {
        const long fm = std::count_if(impostor.begin(), impostor.end(), [t](int v) { return v >= t; });
        if (fm * 1000 > long(impostor.size())) continue;
        const long fn = std::count_if(genuine.begin(), genuine.end(), [t](int v) { return v < t; });
        std::printf("FNMR at FMR <= 0.1%%: %.2f%% (threshold %d, FMR %.3f%%)\n", 100.0 * fn / genuine.size(), t,
                    100.0 * fm / impostor.size());
        break;
    }

    // Genuine refusals at level 3 by condition of the pair.
    struct Bucket {
        const char* name;
        long total = 0, refused = 0, zero = 0;
    };
    std::vector<Bucket> buckets = {{"rotation apart < 10"}, {"rotation apart 10..20"}, {"rotation apart 20..40"},
                                   {"rotation apart >= 40"}, {"both dry"},          {"both wet"},
                                   {"contact both < 75%"},   {"common area >= 50%"}, {"common area < 50%"}};
    for (std::size_t k = 0; k < genuinePairs.size(); ++k) {
        const Pair& p = genuinePairs[k];
        const synth::ImpressionInfo& a = infos[p.f][p.i];
        const synth::ImpressionInfo& b = infos[p.f][p.j];
        const double apart = std::abs(a.rotation - b.rotation);
        const double common = synth::CommonArea(a, b);
        const bool in[] = {apart < 10,
                           apart >= 10 && apart < 20,
                           apart >= 20 && apart < 40,
                           apart >= 40,
                           a.skin > 0.2 && b.skin > 0.2,
                           a.skin < -0.2 && b.skin < -0.2,
                           a.contactArea < 0.75 && b.contactArea < 0.75,
                           common >= 0.5,
                           common < 0.5};
        for (std::size_t q = 0; q < buckets.size(); ++q) {
            if (!in[q]) continue;
            ++buckets[q].total;
            if (genuine[k] < 30) ++buckets[q].refused;
            if (genuine[k] <= 0) ++buckets[q].zero;
        }
    }
    if (o.truth) {
        // Refusals at level 3 by how many minutiae truly correspond.
        int total[32] = {}, refused[32] = {};
        for (std::size_t k = 0; k < genuinePairs.size(); ++k) {
            const Pair& p = genuinePairs[k];
            const int t = std::min(31, TrueCorrespondences(templates[p.f][p.i], infos[p.f][p.i], templates[p.f][p.j],
                                                           infos[p.f][p.j]));
            ++total[t];
            if (genuine[k] < 30) ++refused[t];
        }
        std::printf("true correspondences: pairs, refused at level 3\n");
        for (int t = 0; t < 32; ++t)
            if (total[t]) std::printf("  %2d: %5d %5d\n", t, total[t], refused[t]);
    }
    std::printf("genuine pairs by condition      pairs  refused at level 3  scored 0\n");
    for (const Bucket& b : buckets)
        if (b.total > 0)
            std::printf("  %-28s %6ld  %6.2f%%  %6ld (%.2f%%)\n", b.name, b.total, 100.0 * b.refused / b.total, b.zero,
                        100.0 * b.zero / b.total);

    // Enrolment: merge the first three impressions, then verify the others against it.
    int merged = 0, verifyTotal = 0, verifyFail = 0, impostorEnrolTotal = 0, impostorEnrolPass = 0;
    std::vector<std::string> enrolments(n);
    for (int f = 0; f < n; ++f) {
        char out[344] = {};
        std::string t[3];
        for (int k = 0; k < 3; ++k) t[k] = templates[f][k];
        if (vqTemplateMerge3(t[0].c_str(), t[1].c_str(), t[2].c_str(), out) > 0) {
            ++merged;
            enrolments[f] = out;
            for (int i = 3; i < m; ++i) {
                ++verifyTotal;
                if (templates[f][i].empty() || vqCompare(templates[f][i].c_str(), out, 3) <= 0) ++verifyFail;
            }
        }
    }
    for (int f = 0; f < n; ++f) {
        if (enrolments[f].empty()) continue;
        for (int g = 0; g < n; ++g) {
            if (g == f || templates[g][3].empty()) continue;
            ++impostorEnrolTotal;
            if (vqCompare(templates[g][3].c_str(), enrolments[f].c_str(), 3) > 0) ++impostorEnrolPass;
        }
    }
    std::printf("merge of three impressions: %d of %d fingers (%.1f%%)\n", merged, n, 100.0 * merged / n);
    if (verifyTotal > 0)
        std::printf("verification against the enrolment at level 3: FNMR %.2f%% (%d of %d), FMR %.3f%% (%d of %d)\n",
                    100.0 * verifyFail / verifyTotal, verifyFail, verifyTotal,
                    impostorEnrolTotal ? 100.0 * impostorEnrolPass / impostorEnrolTotal : 0.0, impostorEnrolPass,
                    impostorEnrolTotal);

    const double ours = extractMs / std::max(1, extracted);
    std::printf("extraction: %.2f ms per image\n", ours);
    std::printf("comparison: %.3f ms per comparison (%d)\n", compares ? compareMs / compares : 0.0, compares);
    std::printf("synthesis: %.1f s\n", std::chrono::duration<double>(generation).count());
    if (nbisRuns > 0) {
        const double peer = nbisMs / nbisRuns;
        std::printf("NBIS (libfprint) extraction on the same images: %.2f ms per image, %.1f minutiae on average\n",
                    peer, double(nbisMinutiae) / nbisRuns);
        std::printf("extraction time ratio ours / NBIS: %.2f\n", ours / peer);
    } else {
        std::printf("NBIS peer: not built in\n");
    }
    return 0;
}
