// Computes the Chinese lunar calendar for 1901-2050 from astronomy and prints the
// year table of client/members/lunartable.cpp.
//
// New moons: mean lunation with the principal periodic and planetary terms (Meeus,
// Astronomical Algorithms, ch. 49). Solar terms: the sun's apparent longitude from the
// main VSOP87 terms of the Earth, with FK5 correction, nutation and aberration
// (ch. 25, 32). Dynamical time is turned into universal time with the usual polynomial
// fits of delta T, and every instant is taken in China's time zone, UTC+8 (1912-1928 the
// mean solar time of Beijing, as the calendars of those years were reckoned).
//
// Rules: a month starts on the civil day of its new moon; the month holding the winter
// solstice is month 11; when 13 months lie between two months 11, the first of them
// without a principal term (sun at a multiple of 30 degrees) is the leap month and
// repeats the number of the month before it.
//
// Usage: lunargen [--check]   (--check also lists the instants close to midnight)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
double Rad(double deg)
{
    return deg * kPi / 180.0;
}
double Norm360(double deg)
{
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360.0 : deg;
}

// ---- calendar helpers -----------------------------------------------------------------
long DaysFromCivil(int y, int m, int d)
{  // days since 1970-01-01
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}
void CivilFromDays(long z, int& y, int& m, int& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}
constexpr double kJdUnixEpoch = 2440587.5;  // JD of 1970-01-01 00:00 UT

double DeltaTSeconds(double year)
{
    double t;
    if (year < 1920) {
        t = year - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * t * t * t * t;
    }
    if (year < 1941) {
        t = year - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (year < 1961) {
        t = year - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (year < 1986) {
        t = year - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (year < 2005) {
        t = year - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * std::pow(t, 4) +
               0.00002373599 * std::pow(t, 5);
    }
    if (year < 2050) {
        t = year - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    const double u = (year - 1820) / 100;
    return -20 + 32 * u * u - 0.5628 * (2150 - year);
}

// Dynamical time (JDE) to the civil time the calendar was reckoned in, as a JD: China's
// standard time UTC+8, except 1912-1928, whose calendars were reckoned in the mean solar
// time of Beijing (116 deg 25 min east, UTC+7:45:40). The calendars up to 1911 followed
// older methods that this program does not reproduce; they are taken in UTC+8.
double ToChinaTime(double jde)
{
    const double year = 2000.0 + (jde - 2451545.0) / 365.25;
    const double offsetHours = year >= 1912.0 && year < 1929.0 ? (116.0 + 25.0 / 60.0) / 15.0 : 8.0;
    return jde - DeltaTSeconds(year) / 86400.0 + offsetHours / 24.0;
}
// Civil day number (days since 1970-01-01) of a JD counted in local time.
long DayOf(double jdLocal)
{
    return static_cast<long>(std::floor(jdLocal - kJdUnixEpoch));
}

// ---- new moons ----------------------------------------------------------------------
double NewMoonJde(double k)
{
    const double T = k / 1236.85;
    const double T2 = T * T, T3 = T2 * T, T4 = T3 * T;
    double jde = 2451550.09766 + 29.530588861 * k + 0.00015437 * T2 - 0.000000150 * T3 + 0.00000000073 * T4;
    const double E = 1 - 0.002516 * T - 0.0000074 * T2;
    const double M = Rad(Norm360(2.5534 + 29.10535670 * k - 0.0000014 * T2 - 0.00000011 * T3));
    const double Mp = Rad(Norm360(201.5643 + 385.81693528 * k + 0.0107582 * T2 + 0.00001238 * T3 - 0.000000058 * T4));
    const double F = Rad(Norm360(160.7108 + 390.67050284 * k - 0.0016118 * T2 - 0.00000227 * T3 + 0.000000011 * T4));
    const double Om = Rad(Norm360(124.7746 - 1.56375588 * k + 0.0020672 * T2 + 0.00000215 * T3));
    double c = -0.40720 * std::sin(Mp) + 0.17241 * E * std::sin(M) + 0.01608 * std::sin(2 * Mp) +
               0.01039 * std::sin(2 * F) + 0.00739 * E * std::sin(Mp - M) - 0.00514 * E * std::sin(Mp + M) +
               0.00208 * E * E * std::sin(2 * M) - 0.00111 * std::sin(Mp - 2 * F) - 0.00057 * std::sin(Mp + 2 * F) +
               0.00056 * E * std::sin(2 * Mp + M) - 0.00042 * std::sin(3 * Mp) + 0.00042 * E * std::sin(M + 2 * F) +
               0.00038 * E * std::sin(M - 2 * F) - 0.00024 * E * std::sin(2 * Mp - M) - 0.00017 * std::sin(Om) -
               0.00007 * std::sin(Mp + 2 * M) + 0.00004 * std::sin(2 * Mp - 2 * F) + 0.00004 * std::sin(3 * M) +
               0.00003 * std::sin(Mp + M - 2 * F) + 0.00003 * std::sin(2 * Mp + 2 * F) -
               0.00003 * std::sin(Mp + M + 2 * F) + 0.00003 * std::sin(Mp - M + 2 * F) -
               0.00002 * std::sin(Mp - M - 2 * F) - 0.00002 * std::sin(3 * Mp + M) + 0.00002 * std::sin(4 * Mp);
    const double A[14] = {299.77 + 0.107408 * k - 0.009173 * T2,
                          251.88 + 0.016321 * k,
                          251.83 + 26.651886 * k,
                          349.42 + 36.412478 * k,
                          84.66 + 18.206239 * k,
                          141.74 + 53.303771 * k,
                          207.14 + 2.453732 * k,
                          154.84 + 7.306860 * k,
                          34.52 + 27.261239 * k,
                          207.19 + 0.121824 * k,
                          291.34 + 1.844379 * k,
                          161.72 + 24.198154 * k,
                          239.56 + 25.513099 * k,
                          331.55 + 3.592518 * k};
    const double W[14] = {0.000325, 0.000165, 0.000164, 0.000126, 0.000110, 0.000062, 0.000060,
                          0.000056, 0.000047, 0.000042, 0.000040, 0.000037, 0.000035, 0.000023};
    for (int i = 0; i < 14; ++i) c += W[i] * std::sin(Rad(Norm360(A[i])));
    jde += c;
    return jde;
}

// ---- the sun --------------------------------------------------------------------------
struct Term {
    double a, b, c;
};
double Series(const Term* t, int n, double tau)
{
    double s = 0;
    for (int i = 0; i < n; ++i) s += t[i].a * std::cos(t[i].b + t[i].c * tau);
    return s;
}
#define N(x) static_cast<int>(sizeof(x) / sizeof(x[0]))
const Term kL0[] = {{175347046, 0, 0},
                    {3341656, 4.6692568, 6283.0758500},
                    {34894, 4.62610, 12566.15170},
                    {3497, 2.7441, 5753.3849},
                    {3418, 2.8289, 3.5231},
                    {3136, 3.6277, 77713.7715},
                    {2676, 4.4181, 7860.4194},
                    {2343, 6.1352, 3930.2097},
                    {1324, 0.7425, 11506.7698},
                    {1273, 2.0371, 529.6910},
                    {1199, 1.1096, 1577.3435},
                    {990, 5.233, 5884.927},
                    {902, 2.045, 26.298},
                    {857, 3.508, 398.149},
                    {780, 1.179, 5223.694},
                    {753, 2.533, 5507.553},
                    {505, 4.583, 18849.228},
                    {492, 4.205, 775.523},
                    {357, 2.920, 0.067},
                    {317, 5.849, 11790.629},
                    {284, 1.899, 796.298},
                    {271, 0.315, 10977.079},
                    {243, 0.345, 5486.778},
                    {206, 4.806, 2544.314},
                    {205, 1.869, 5573.143},
                    {202, 2.458, 6069.777},
                    {156, 0.833, 213.299},
                    {132, 3.411, 2942.463},
                    {126, 1.083, 20.775},
                    {115, 0.645, 0.980},
                    {103, 0.636, 4694.003},
                    {102, 0.976, 15720.839},
                    {102, 4.267, 7.114},
                    {99, 6.21, 2146.17},
                    {98, 0.68, 155.42},
                    {86, 5.98, 161000.69},
                    {85, 1.30, 6275.96},
                    {85, 3.67, 71430.70},
                    {80, 1.81, 17260.15},
                    {79, 3.04, 12036.46},
                    {75, 1.76, 5088.63},
                    {74, 3.50, 3154.69},
                    {74, 4.68, 801.82},
                    {70, 0.83, 9437.76},
                    {62, 3.98, 8827.39},
                    {61, 1.82, 7084.90},
                    {57, 2.78, 6286.60},
                    {56, 4.39, 14143.50},
                    {56, 3.47, 6279.55},
                    {52, 0.19, 12139.55},
                    {52, 1.33, 1748.02},
                    {51, 0.28, 5856.48},
                    {49, 0.49, 1194.45},
                    {41, 5.37, 8429.24},
                    {41, 2.40, 19651.05},
                    {39, 6.17, 10447.39},
                    {37, 6.04, 10213.29},
                    {37, 2.57, 1059.38},
                    {36, 1.71, 2352.87},
                    {36, 1.78, 6812.77},
                    {33, 0.59, 17789.85},
                    {30, 0.44, 83996.85},
                    {30, 2.74, 1349.87},
                    {25, 3.16, 4690.48}};
const Term kL1[] = {{628331966747.0, 0, 0},     {206059, 2.678235, 6283.07585},
                    {4303, 2.6351, 12566.1517}, {425, 1.590, 3.523},
                    {119, 5.796, 26.298},       {109, 2.966, 1577.344},
                    {93, 2.59, 18849.23},       {72, 1.14, 529.69},
                    {68, 1.87, 398.15},         {67, 4.41, 5507.55},
                    {59, 2.89, 5223.69},        {56, 2.17, 155.42},
                    {45, 0.40, 796.30},         {36, 0.47, 775.52},
                    {29, 2.65, 7.11},           {21, 5.34, 0.98},
                    {19, 1.85, 5486.78},        {19, 4.97, 213.30},
                    {17, 2.99, 6275.96},        {16, 0.03, 2544.31},
                    {16, 1.43, 2146.17},        {15, 1.21, 10977.08},
                    {12, 2.83, 1748.02},        {12, 3.26, 5088.63},
                    {12, 5.27, 1194.45},        {12, 2.08, 4694.00},
                    {11, 0.77, 553.57},         {10, 1.30, 6286.60},
                    {10, 4.24, 1349.87},        {9, 2.70, 242.73},
                    {9, 5.64, 951.72},          {8, 5.30, 2352.87},
                    {6, 2.65, 9437.76},         {6, 4.67, 4690.48}};
const Term kL2[] = {{52919, 0, 0},     {8720, 1.0721, 6283.0758}, {309, 0.867, 12566.152}, {27, 0.05, 3.52},
                    {16, 5.19, 26.30}, {16, 3.68, 155.42},        {10, 0.76, 18849.23},    {9, 2.06, 77713.77},
                    {7, 0.83, 775.52}, {5, 4.66, 1577.34},        {4, 1.03, 7.11},         {4, 3.44, 5573.14},
                    {3, 5.14, 796.30}, {3, 6.05, 5507.55},        {3, 1.19, 242.73},       {3, 6.12, 529.69},
                    {3, 0.31, 398.15}, {3, 2.28, 553.57},         {2, 4.38, 5223.69},      {2, 3.75, 0.98}};
const Term kL3[] = {{289, 5.844, 6283.076}, {35, 0, 0},          {17, 5.49, 12566.15}, {3, 5.20, 155.42},
                    {1, 4.72, 3.52},        {1, 5.30, 18849.23}, {1, 5.97, 242.73}};
const Term kL4[] = {{114, 3.142, 0}, {8, 4.13, 6283.08}, {1, 3.84, 12566.15}};
const Term kL5[] = {{1, 3.14, 0}};
const Term kR0[] = {{100013989, 0, 0},          {1670700, 3.0984635, 6283.0758500}, {13956, 3.05525, 12566.15170},
                    {3084, 5.1985, 77713.7715}, {1628, 1.1739, 5753.3849},          {1576, 2.8469, 7860.4194}};
const Term kR1[] = {{103019, 1.107490, 6283.075850}, {1721, 1.0644, 12566.1517}};

// Apparent geocentric longitude of the sun, degrees, at a JDE.
double SunLongitude(double jde)
{
    const double T = (jde - 2451545.0) / 36525.0;
    const double tau = T / 10.0;
    const double L = (Series(kL0, N(kL0), tau) + Series(kL1, N(kL1), tau) * tau + Series(kL2, N(kL2), tau) * tau * tau +
                      Series(kL3, N(kL3), tau) * tau * tau * tau + Series(kL4, N(kL4), tau) * std::pow(tau, 4) +
                      Series(kL5, N(kL5), tau) * std::pow(tau, 5)) /
                     1e8;
    const double R = (Series(kR0, N(kR0), tau) + Series(kR1, N(kR1), tau) * tau) / 1e8;
    double lon = L * 180.0 / kPi + 180.0;
    lon -= 0.09033 / 3600.0;  // FK5
    const double om = Rad(125.04452 - 1934.136261 * T);
    const double ls = Rad(280.4665 + 36000.7698 * T);
    const double lm = Rad(218.3165 + 481267.8813 * T);
    const double dpsi =
        -17.20 * std::sin(om) - 1.32 * std::sin(2 * ls) - 0.23 * std::sin(2 * lm) + 0.21 * std::sin(2 * om);
    lon += dpsi / 3600.0;
    lon += -20.4898 / R / 3600.0;  // aberration
    return Norm360(lon);
}

// JDE at which the sun's apparent longitude equals `target`, near `guess`.
double SunAt(double target, double guess)
{
    double jde = guess;
    for (int i = 0; i < 50; ++i) {
        double diff = target - SunLongitude(jde);
        diff = std::fmod(diff + 540.0, 360.0) - 180.0;
        jde += diff * 365.2422 / 360.0;
        if (std::fabs(diff) < 1e-9) break;
    }
    return jde;
}

struct Month {
    long start;  // civil day (days since 1970-01-01) of the new moon in China
    double startLocal;
    int number = 0;
    bool leap = false;
    bool hasPrincipal = false;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    // Principal terms: sun at multiples of 30 degrees from the end of 1898 to 2052.
    std::vector<long> principal;
    std::vector<double> principalLocal;
    std::vector<long> solstices;  // winter solstice days
    {
        // Start near the 1898 winter solstice and go term by term.
        double guess = 2414280.0;  // about 1898-12-22
        double lon = 270.0;
        for (int i = 0; i < 12 * 156; ++i) {
            const double jde = SunAt(lon, guess);
            const double local = ToChinaTime(jde);
            principal.push_back(DayOf(local));
            principalLocal.push_back(local);
            if (lon == 270.0) solstices.push_back(DayOf(local));
            guess = jde + 30.4;
            lon = std::fmod(lon + 30.0, 360.0);
        }
    }
    // New moons covering the same stretch.
    std::vector<Month> months;
    {
        const double k0 = std::floor((1898.8 - 2000.0) * 12.3685);
        for (double k = k0; k < k0 + 12.3685 * 156; k += 1.0) {
            const double local = ToChinaTime(NewMoonJde(k));
            months.push_back(Month{DayOf(local), local});
        }
    }
    for (size_t i = 0; i + 1 < months.size(); ++i)
        for (long p : principal)
            if (p >= months[i].start && p < months[i + 1].start) months[i].hasPrincipal = true;
    // Month containing a day.
    auto monthOf = [&](long day) -> size_t {
        for (size_t i = 0; i + 1 < months.size(); ++i)
            if (day >= months[i].start && day < months[i + 1].start) return i;
        return static_cast<size_t>(-1);
    };
    // Number the months solstice to solstice.
    for (size_t s = 0; s + 1 < solstices.size(); ++s) {
        const size_t a = monthOf(solstices[s]);
        const size_t b = monthOf(solstices[s + 1]);
        if (a == static_cast<size_t>(-1) || b == static_cast<size_t>(-1)) continue;
        const bool leapYear = b - a == 13;
        bool leapDone = false;
        int number = 11;
        months[a].number = 11;
        for (size_t i = a + 1; i < b; ++i) {
            if (leapYear && !leapDone && !months[i].hasPrincipal) {
                months[i].number = number;
                months[i].leap = true;
                leapDone = true;
                continue;
            }
            number = number % 12 + 1;
            months[i].number = number;
        }
    }
    if (check) {
        // Instants within 30 minutes of midnight decide a day by a narrow margin.
        for (const Month& m : months) {
            const double frac = m.startLocal - kJdUnixEpoch - std::floor(m.startLocal - kJdUnixEpoch);
            if (frac < 0.5 / 24 || frac > 1 - 0.5 / 24) {
                int y, mo, d;
                CivilFromDays(m.start, y, mo, d);
                std::printf("new moon near midnight: %04d-%02d-%02d frac %.4f\n", y, mo, d, frac);
            }
        }
        for (size_t i = 0; i < principal.size(); ++i) {
            const double frac = principalLocal[i] - kJdUnixEpoch - std::floor(principalLocal[i] - kJdUnixEpoch);
            if (frac < 0.5 / 24 || frac > 1 - 0.5 / 24) {
                const size_t m = monthOf(principal[i]);
                // Only a term on the first day of a month can move between months.
                if (m != static_cast<size_t>(-1) && months[m].start == principal[i]) {
                    int y, mo, d;
                    CivilFromDays(principal[i], y, mo, d);
                    std::printf("principal term near midnight on a new-moon day: %04d-%02d-%02d frac %.4f\n", y, mo, d,
                                frac);
                }
            }
        }
        // Lunar new-year days and leap months.
        for (size_t i = 1; i + 1 < months.size(); ++i) {
            int y, mo, d;
            CivilFromDays(months[i].start, y, mo, d);
            if (months[i].number == 1 && !months[i].leap) std::printf("new year %04d-%02d-%02d\n", y, mo, d);
            if (months[i].leap) std::printf("leap %d in %04d-%02d-%02d\n", months[i].number, y, mo, d);
        }
        return 0;
    }

    std::printf("// Generated by tools/lunargen from astronomical computation; do not edit by hand.\n");
    std::printf("// One entry per year 1901-2050: byte 0 = month of 1 January (bit 7: 1 = month 12,\n");
    std::printf("// 0 = month 11) and its lunar day; bytes 1-2 = lengths of the month in progress on\n");
    std::printf("// 1 January and the next fifteen (bit 15 first, 1 = 30 days); byte 3 = the month\n");
    std::printf("// followed by a leap month in the year, 0 = none.\n");
    std::printf("#include \"client/members/lunartable.h\"\n\nnamespace client::lunar_detail {\n\n");
    std::printf("const std::array<std::array<unsigned char, 4>, kLunarYears> kLunarTable = {{\n");
    for (int year = 1901; year <= 2050; ++year) {
        const long jan1 = DaysFromCivil(year, 1, 1);
        const long nextJan1 = DaysFromCivil(year + 1, 1, 1);
        const size_t m0 = monthOf(jan1);
        const int day = static_cast<int>(jan1 - months[m0].start) + 1;
        const bool in12 = months[m0].number == 12;
        unsigned bits = 0;
        for (int k = 0; k < 16; ++k) {
            const long len = months[m0 + k + 1].start - months[m0 + k].start;
            // The table stops with 2050: a month that begins after it keeps the bit 0.
            if (len == 30 && months[m0 + k].start < DaysFromCivil(2051, 1, 1)) bits |= 1u << (15 - k);
        }
        int leapAfter = 0;
        for (size_t i = m0 + 1; months[i].start < nextJan1; ++i)
            if (months[i].leap) leapAfter = months[i].number;
        std::printf("    {0x%02X, 0x%02X, 0x%02X, 0x%02X},  // %d\n", (in12 ? 0x80 : 0) | day, bits >> 8, bits & 0xFF,
                    leapAfter, year);
    }
    std::printf("}};\n\n}  // namespace client::lunar_detail\n");
    return 0;
}
