// The reader library against the simulated reader: command blocks, the image pipeline, status
// paths, bitmap files and texts.
#include <QtTest>

#include <cstring>
#include <functional>
#include <random>

#include "fpreader/device.h"
#include "fpreader/fpreader.h"
#include "fpreader/simulatedreader.h"
#include "fpreader/status.h"

using fpreader::SimulatedReader;

namespace {

// Seeds a Mersenne Twister with seed and keeps the low byte of each draw. The same seed gives the
// same FU_RAW_SIZE frame on every run, so tests can compare returned bytes with the placed frame
// exactly.
std::vector<std::uint8_t> RandomRaw(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> raw(FU_RAW_SIZE);
    for (auto& v : raw) v = std::uint8_t(rng() & 0xFF);
    return raw;
}

// "R 09 02 00 00 00 00 00 48 00 in 18432 2s" for one logged exchange.
QString Describe(const SimulatedReader::Record& r)
{
    // Each block byte becomes two lowercase hex digits padded with zero. The direction word,
    // transfer length and timeout follow in the same text form as the expected rows in
    // commandBytes_data.
    QStringList bytes;
    for (std::uint8_t b : r.block) bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return bytes.join(QLatin1Char(' ')) +
           (r.direction == fpreader::Direction::kIn ? QStringLiteral(" in ") : QStringLiteral(" out ")) +
           QString::number(r.length) + QLatin1Char(' ') + QString::number(r.timeoutSeconds) + QLatin1Char('s');
}

// Keeps the simulator's log order. Because init clears the log after opening, the open probe never
// appears here unless a test opens again.
QStringList DescribeLog(const SimulatedReader& sim)
{
    QStringList out;
    for (const auto& r : sim.Log()) out << Describe(r);
    return out;
}

// Independent reference of the delivered image: crop 274 x 208 at (12, 24), scale 200/274, each
// output pixel interpolated along the row first, then down the column, in exact 200ths.
std::vector<std::uint8_t> ReferenceDelivered(const std::vector<std::uint8_t>& raw)
{
    // The output is 152 wide and 200 tall. The first 128 bytes are computed too, but the test
    // replaces them with the reader header and skips them.
    std::vector<std::uint8_t> out(FU_IMAGE_SIZE, 0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 152; ++x) {
            // Example: for y = 199, 274 * 199 = 54526 gives r0 = 272 and wy = 126, so the pixel
            // takes 74/200 of crop row 272 and 126/200 of crop row 273.
            const int r0 = (274 * y) / 200, wy = (274 * y) % 200;
            const int c0 = (274 * x) / 200, wx = (274 * x) % 200;
            // The min calls keep the second sample row and column inside the 274 x 208 crop.
            const int r1 = std::min(r0 + 1, 273);
            const int c1 = std::min(c0 + 1, 207);
            // Raw rows are 256 bytes wide. Crop row r is raw row 12 + r and crop column c is raw
            // column 24 + c.
            auto px = [&](int r, int c) { return long(raw[(12 + r) * 256 + 24 + c]); };
            // Example: samples 10 and 30 with wx = 50 give 10 * 200 + 20 * 50 = 3000, which is
            // 15.0 in 200ths.
            const long top = px(r0, c0) * 200 + (px(r0, c1) - px(r0, c0)) * wx;  // in 200ths
            const long bottom = px(r1, c0) * 200 + (px(r1, c1) - px(r1, c0)) * wx;
            // A second interpolation of two 200ths values yields 40000ths. The largest value, 255
            // * 40000, fits easily in a long.
            const long value = top * 200 + (bottom - top) * wy;  // in 40000ths
            // All terms are non-negative, so integer division rounds down. The result stays within
            // 0..255 because it lies between byte samples.
            out[y * 152 + x] = std::uint8_t(value / 40000);
        }
    }
    return out;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened. The size comparisons in bitmapFiles
    // then fail and return before any byte is indexed.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 Le32(const QByteArray& b, int at)
{
    // Builds a little-endian 32-bit value. The quint8 casts stop sign extension of char, and the
    // top byte is widened to quint32 before its 24-bit shift. Example: bytes 36 04 00 00 give
    // 0x0436 = 1078.
    return quint8(b[at]) | quint8(b[at + 1]) << 8 | quint8(b[at + 2]) << 16 | quint32(quint8(b[at + 3])) << 24;
}

}  // namespace

// Each test slot runs against a fresh simulator and handle that init sets up and cleanup releases.
class TestFpReader : public QObject {
    Q_OBJECT
private:
    // Shared with the reader finder, so the library and the test act on the same simulator object.
    std::shared_ptr<SimulatedReader> m_sim;
    FU_HANDLE m_handle = FU_INVALID_HANDLE;
    // One temporary folder for the whole test object. It is used both as the simulator folder and
    // as the bitmap output folder.
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        // A new simulator per test means injected faults and settings such as SetStatusReadsFail
        // never carry over into the next slot.
        m_sim = std::make_shared<SimulatedReader>();
        auto sim = m_sim;
        // The lambda captures its own copy of the shared pointer rather than this, so the
        // simulator stays alive for as long as the library holds the finder.
        fpreader::SetReaderFinder([sim] { return std::vector<std::shared_ptr<fpreader::Transport>>{sim}; });
        QCOMPARE(FU_OpenDevice(0, &m_handle), 1);
        // Drops the open probe so each test's log starts with its own requests.
        m_sim->ClearLog();
    }

    void cleanup()
    {
        FU_CloseDevice(m_handle);
        // Removes this test's simulator from the finder before the next init installs another.
        fpreader::SetReaderFinder({});
    }

    void commandBytes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("expected");
        // In every row, a write is followed by this 2-byte status read with 2s timeout.
        const QString status14 = QStringLiteral("52 0e 00 00 00 00 00 02 00 00 in 2 2s");
        // Starts a capture. It is the only exchange with an 18s timeout apart from the two-tone
        // parameter write.
        const QString take = QStringLiteral("57 06 00 00 00 00 00 00 00 00 out 0 18s");
        // The block index is spliced after a literal 0, so n must stay a single digit. Four
        // 18432-byte blocks give 73728 bytes, which is the 256 x 288 raw frame.
        auto block = [](int n) { return QStringLiteral("52 09 0%1 00 00 00 00 00 48 00 in 18432 2s").arg(n); };
        QTest::newRow("probe") << "open" << QStringList{QStringLiteral("52 01 00 00 00 00 00 02 00 00 in 2 2s")};
        QTest::newRow("clear") << "clear"
                               << QStringList{QStringLiteral("57 02 00 00 00 00 00 00 00 00 out 0 2s"), status14};
        QTest::newRow("reset") << "reset"
                               << QStringList{QStringLiteral("57 03 00 00 00 00 00 00 00 00 out 0 2s"), status14};
        QTest::newRow("serial") << "serial" << QStringList{QStringLiteral("52 04 00 00 00 00 00 10 00 00 in 16 2s")};
        QTest::newRow("version") << "version" << QStringList{QStringLiteral("52 05 00 00 00 00 00 14 00 00 in 20 2s")};
        QTest::newRow("finger state") << "finger"
                                      << QStringList{QStringLiteral("52 0b 00 00 00 00 00 02 00 00 in 2 2s")};
        QTest::newRow("speaker") << "speaker"
                                 << QStringList{QStringLiteral("57 10 02 00 00 00 00 02 00 00 out 2 2s"), status14};
        // The trailing 256-byte read supplies the header of the delivered image; the raw row below
        // has no such read.
        QTest::newRow("image") << "image" << QStringList{take,
                                                         status14,
                                                         block(0),
                                                         block(1),
                                                         block(2),
                                                         block(3),
                                                         QStringLiteral("52 07 00 00 00 00 00 00 01 00 in 256 2s")};
        QTest::newRow("raw image") << "raw" << QStringList{take, status14, block(0), block(1), block(2), block(3)};
        // The two-tone capture sends its parameter in a second write with its own status read
        // before the four blocks.
        QTest::newRow("two-tone") << "binary"
                                  << QStringList{
                                         take,     status14, QStringLiteral("57 0a 03 00 00 00 00 02 00 00 out 2 18s"),
                                         status14, block(0), block(1),
                                         block(2), block(3)};
    }

    void commandBytes()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, expected);
        // A placed finger lets every capture operation reach the block reads instead of stopping
        // early.
        m_sim->PlaceFinger(RandomRaw(1));
        // Sized for the raw frame, the largest output, so one buffer serves every operation.
        std::vector<std::uint8_t> buffer(FU_RAW_SIZE);
        int value = 0;
        const std::map<QString, std::function<int()>> run = {
            {QStringLiteral("open"),
             [&] {
                 FU_HANDLE h;
                 return FU_OpenDevice(0, &h) == 1 ? FU_OK : 0;
             }},
            {QStringLiteral("clear"), [&] { return FU_ClearDevice(m_handle); }},
            {QStringLiteral("reset"), [&] { return FU_ResetDevice(m_handle); }},
            {QStringLiteral("serial"), [&] { return FU_GetDevSN(m_handle, buffer.data()); }},
            {QStringLiteral("version"), [&] { return FU_GetDevVer(m_handle, buffer.data()); }},
            {QStringLiteral("finger"), [&] { return FU_IsFingerOn(m_handle, &value); }},
            {QStringLiteral("speaker"), [&] { return FU_SpeakerCtrl(m_handle, 7); }},
            {QStringLiteral("image"), [&] { return FU_GetFpImage(m_handle, buffer.data()); }},
            {QStringLiteral("raw"), [&] { return FU_GetFpImageEx(m_handle, buffer.data()); }},
            {QStringLiteral("binary"), [&] { return FU_GetBinImage(m_handle, 3, buffer.data()); }},
        };
        QCOMPARE(run.at(operation)(), FU_OK);
        QCOMPARE(DescribeLog(*m_sim), expected);
        // The speaker level 7 travels as the two data bytes 7, 0 of the first write. The two-tone
        // parameter 3 sits in the third exchange, at log index 2.
        if (operation == QLatin1String("speaker")) QCOMPARE(m_sim->Log()[0].dataOut, (std::vector<std::uint8_t>{7, 0}));
        if (operation == QLatin1String("binary")) QCOMPARE(m_sim->Log()[2].dataOut, (std::vector<std::uint8_t>{3, 0}));
    }

    void burnCodeSendsTheDataAndPadsOneByte()
    {
        const unsigned char one = 0xAB;
        // A single data byte is sent as a two-byte transfer, with the command's third byte
        // carrying the length 1 and the data padded with a zero.
        QCOMPARE(FU_BurnCode(m_handle, &one, 1), FU_OK);
        const auto log = DescribeLog(*m_sim);
        QCOMPARE(log.value(0), QStringLiteral("57 0f 01 00 00 00 00 02 00 00 out 2 18s"));
        QCOMPARE(log.value(1), QStringLiteral("52 0e 00 00 00 00 00 02 00 00 in 2 2s"));
        QCOMPARE(m_sim->WrittenData(), (std::vector<std::uint8_t>{0xAB, 0}));
        // Lengths 0 and 0x10000 are both refused.
        QCOMPARE(FU_BurnCode(m_handle, &one, 0), FU_FAIL);
        QCOMPARE(FU_BurnCode(m_handle, &one, 0x10000), FU_FAIL);
    }

    void deliveredImageMatchesAnIndependentComputation()
    {
        const auto raw = RandomRaw(7);
        m_sim->PlaceFinger(raw);
        std::vector<std::uint8_t> block(256);
        // Header bytes 1..256 make each position distinguishable, so any offset or truncation in
        // copying the header shows up.
        for (int i = 0; i < 256; ++i) block[i] = std::uint8_t(i + 1);
        m_sim->SetReaderBlock(block);

        // Filled with 0xEE so that bytes the library never writes stand out.
        std::vector<std::uint8_t> image(FU_IMAGE_SIZE, 0xEE);
        QCOMPARE(FU_GetFpImage(m_handle, image.data()), FU_OK);
        const auto expected = ReferenceDelivered(raw);
        for (int i = 0; i < 128; ++i) QCOMPARE(int(image[i]), i + 1);  // reader header
        // The failing index is printed, so a mismatch points to one pixel.
        for (int i = 128; i < FU_IMAGE_SIZE; ++i) QVERIFY2(image[i] == expected[i], qPrintable(QString::number(i)));

        // The raw image comes back as placed: the library undoes the reader's byte swapping.
        std::vector<std::uint8_t> back(FU_RAW_SIZE);
        QCOMPARE(FU_GetFpImageEx(m_handle, back.data()), FU_OK);
        QVERIFY(back == raw);
    }

    void statusPaths()
    {
        std::vector<std::uint8_t> image(FU_IMAGE_SIZE);
        std::vector<std::uint8_t> raw(FU_RAW_SIZE);
        // The fault injections below run in order on one simulator. Each Next call affects only
        // the next matching command, so later steps rely on earlier ones having consumed theirs.
        m_sim->PlaceFinger(RandomRaw(3));

        // A short transfer is asked again in full until it completes.
        m_sim->ShortenNext(9, 2);
        QCOMPARE(FU_GetFpImageEx(m_handle, raw.data()), FU_OK);
        int blockReads = 0;
        // The second block byte is the command number, as in the rows of commandBytes_data.
        for (const auto& r : m_sim->Log()) blockReads += r.block[1] == 9;
        QCOMPARE(blockReads, 6);

        // A refused write takes its status from command 13.
        m_sim->ClearLog();
        // Command 6 is the capture write. The usual follow-up is command 14 (0e); after a refusal
        // the second exchange is command 13 instead.
        m_sim->RefuseNext(6, 1);
        QCOMPARE(FU_GetFpImage(m_handle, image.data()), FU_COMMAND_ERROR);
        QCOMPARE(int(m_sim->Log().at(1).block[1]), 13);

        // A timed-out block read reports the reader's time-out status.
        m_sim->TimeOutNext(9, 1);
        QCOMPARE(FU_GetFpImage(m_handle, image.data()), FU_TIME_OUT);

        // A failing reader block leaves a zero header and the image still comes.
        m_sim->RefuseNext(7, 1);
        std::fill(image.begin(), image.end(), 0xEE);
        QCOMPARE(FU_GetFpImage(m_handle, image.data()), FU_OK);
        QVERIFY(std::all_of(image.begin(), image.begin() + 128, [](std::uint8_t v) { return v == 0; }));

        // No finger: answered at once, and again.
        m_sim->LiftFinger();
        // The second call checks that the no-finger answer repeats and is not a one-off state.
        QCOMPARE(FU_GetFpImage(m_handle, image.data()), FU_NO_FINGER);
        QCOMPARE(FU_GetFpImage(m_handle, image.data()), FU_NO_FINGER);

        // A failed read whose status read fails too.
        m_sim->RefuseNext(5, 1);
        // The flag stays set for the rest of this test, which is why the clear below fails as
        // well. Its write succeeds but its status read fails.
        m_sim->SetStatusReadsFail(true);
        unsigned char version[20];
        QCOMPARE(FU_GetDevVer(m_handle, version), FU_PACKAGE_ERROR);
        QCOMPARE(FU_ClearDevice(m_handle), FU_PACKAGE_ERROR);
    }

    void fingerStateLeavesTheValueWhenTheReadFails()
    {
        // 1234 marks whether the call wrote the value at all.
        int value = 1234;
        m_sim->SetFingerState(0);
        QCOMPARE(FU_IsFingerOn(m_handle, &value), FU_OK);
        QCOMPARE(value, 0);
        m_sim->SetFingerState(9);
        QCOMPARE(FU_IsFingerOn(m_handle, &value), FU_OK);
        QCOMPARE(value, 9);

        value = 1234;
        // Command 11 is the finger-state read. When it is refused, or the handle is invalid, the
        // call still returns FU_OK but leaves the value untouched.
        m_sim->RefuseNext(11, 1);
        QCOMPARE(FU_IsFingerOn(m_handle, &value), FU_OK);
        QCOMPARE(value, 1234);
        QCOMPARE(FU_IsFingerOn(FU_INVALID_HANDLE, &value), FU_OK);
        QCOMPARE(value, 1234);
    }

    void invalidHandleFailsWithoutARequest()
    {
        unsigned char sn[16];
        std::vector<std::uint8_t> image(FU_IMAGE_SIZE);
        // Requests on an invalid handle fail with FU_PACKAGE_ERROR and no exchange, as the empty
        // log proves. Closing it still returns 1.
        QCOMPARE(FU_GetDevSN(FU_INVALID_HANDLE, sn), FU_PACKAGE_ERROR);
        QCOMPARE(FU_GetFpImage(FU_INVALID_HANDLE, image.data()), FU_PACKAGE_ERROR);
        QCOMPARE(FU_CloseDevice(FU_INVALID_HANDLE), 1);
        QVERIFY(m_sim->Log().empty());
    }

    void serialAndVersion()
    {
        m_sim->SetSerialNumber("0123456789ABCDEF");
        m_sim->SetVersion("FPR 2.07");
        unsigned char sn[16] = {};
        unsigned char ver[20] = {};
        // A null buffer asks for the serial number's size, 16, instead of reading it.
        QCOMPARE(FU_GetDevSN(m_handle, nullptr), 16);
        QCOMPARE(FU_GetDevSN(m_handle, sn), FU_OK);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(sn), 16), QByteArray("0123456789ABCDEF"));
        QCOMPARE(FU_GetDevVer(m_handle, ver), FU_OK);
        // ver was zero-initialized, so the 8-character version ends at its first zero byte.
        QCOMPARE(QByteArray(reinterpret_cast<char*>(ver)), QByteArray("FPR 2.07"));
    }

    void nullBuffersAreRefused()
    {
        // Each call refuses a null output pointer before any exchange. The version and bitmap
        // helpers report this as 0 rather than FU_FAIL.
        QCOMPARE(FU_GetFpImage(m_handle, nullptr), FU_FAIL);
        QCOMPARE(FU_GetFpImageEx(m_handle, nullptr), FU_FAIL);
        QCOMPARE(FU_GetBinImage(m_handle, 0, nullptr), FU_FAIL);
        QCOMPARE(FU_IsFingerOn(m_handle, nullptr), FU_FAIL);
        QCOMPARE(FU_GetDevVer(m_handle, nullptr), FU_FAIL);
        QCOMPARE(FU_BurnCode(m_handle, nullptr, 4), FU_FAIL);
        QCOMPARE(FU_GetErrorString(FU_OK, nullptr), FU_FAIL);
        QCOMPARE(FU_GetDLLVer(nullptr), 0);
        QCOMPARE(FU_MakeBMPFile(nullptr, nullptr), 0);
        QCOMPARE(FU_MakeBMPFileEx("x.bmp", nullptr), 0);
        QVERIFY(m_sim->Log().empty());
    }

    void openingFindsOnlyAnAnsweringReader()
    {
        FU_HANDLE h = nullptr;
        // An absent reader makes opening return 0 and leaves the handle untouched at nullptr.
        m_sim->SetAbsent(true);
        QCOMPARE(FU_OpenDevice(0, &h), 0);
        QCOMPARE(h, nullptr);
        m_sim->SetAbsent(false);
        QCOMPARE(FU_OpenDevice(0, &h), 1);
        QVERIFY(h != nullptr && h != FU_INVALID_HANDLE);
        QCOMPARE(FU_CloseDevice(h), 1);
        unsigned char sn[16];
        // The closed handle is rejected like an invalid one.
        QCOMPARE(FU_GetDevSN(h, sn), FU_PACKAGE_ERROR);  // closed
    }

    void simulatedReaderFromAFolder()
    {
        QVERIFY(m_dir.isValid());
        // Without a finder, opening falls to the folder named by the environment variable.
        fpreader::SetReaderFinder({});
        // The folder's image.raw acts as the placed frame. While that file exists, the finger
        // state reads 0; after it is removed, the state reads nonzero and captures report no
        // finger.
        qputenv("VMHYGL_FPREADER_SIM", m_dir.path().toUtf8());
        const auto raw = RandomRaw(11);
        QFile f(m_dir.filePath(QStringLiteral("image.raw")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(raw.data()), qint64(raw.size()));
        f.close();

        FU_HANDLE h = nullptr;
        QCOMPARE(FU_OpenDevice(0, &h), 1);
        std::vector<std::uint8_t> back(FU_RAW_SIZE);
        QCOMPARE(FU_GetFpImageEx(h, back.data()), FU_OK);
        QVERIFY(back == raw);
        int state = -1;
        QCOMPARE(FU_IsFingerOn(h, &state), FU_OK);
        QCOMPARE(state, 0);
        QVERIFY(f.remove());
        QCOMPARE(FU_GetFpImageEx(h, back.data()), FU_NO_FINGER);
        QCOMPARE(FU_IsFingerOn(h, &state), FU_OK);
        QVERIFY(state != 0);
        FU_CloseDevice(h);

        // An empty file named absent in the folder makes opening fail.
        QFile absent(m_dir.filePath(QStringLiteral("absent")));
        QVERIFY(absent.open(QIODevice::WriteOnly));
        absent.close();
        QCOMPARE(FU_OpenDevice(0, &h), 0);
        // Unsetting the variable makes the next open depend only on the settings file.
        qunsetenv("VMHYGL_FPREADER_SIM");
        QVERIFY(absent.remove());

        // The same folder named by the local setting instead.
        QTemporaryDir settings;
        // The settings folder holds vmSoft.ini, and its FpReaderSim key in [General] names the
        // same simulator folder.
        qputenv("VMHYGL_SETTINGS_DIR", settings.path().toUtf8());
        QFile ini(settings.filePath(QStringLiteral("vmSoft.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nFpReaderSim=" + m_dir.path().toUtf8() + "\n");
        ini.close();
        QCOMPARE(FU_OpenDevice(0, &h), 1);
        FU_CloseDevice(h);
        qunsetenv("VMHYGL_SETTINGS_DIR");
    }

    void bitmapFiles()
    {
        QVERIFY(m_dir.isValid());
        std::vector<std::uint8_t> image(FU_IMAGE_SIZE);
        // Each pixel is its row plus its column, truncated to a byte, so every row differs.
        for (int i = 0; i < FU_IMAGE_SIZE; ++i) image[i] = std::uint8_t((i / 152) + (i % 152));
        const auto before = image;
        const QString path = m_dir.filePath(QStringLiteral("finger.bmp"));
        QCOMPARE(FU_MakeBMPFile(path.toLocal8Bit().constData(), image.data()), 1);
        // The input buffer must come back unchanged.
        QVERIFY(image == before);
        const QByteArray bmp = ReadAll(path);
        // 31478 = 14-byte file header + 40-byte info header + 256 * 4 palette bytes + 152 * 200
        // pixels. Rows of 152 bytes are a multiple of 4, so there is no padding.
        QCOMPARE(bmp.size(), 31478);
        QCOMPARE(bmp.left(2), QByteArray("BM"));
        // The file-size field at offset 2 is written as 0. Offset 10 is the pixel offset, 1078.
        QCOMPARE(Le32(bmp, 2), 0u);
        QCOMPARE(Le32(bmp, 10), 1078u);
        QCOMPARE(Le32(bmp, 14), 40u);
        QCOMPARE(Le32(bmp, 18), 152u);
        QCOMPARE(Le32(bmp, 22), 200u);
        QCOMPARE(int(quint8(bmp[26])), 1);
        QCOMPARE(int(quint8(bmp[28])), 8);
        QCOMPARE(Le32(bmp, 30), 0u);
        // The palette is grey: entry 77 holds 0x4D in blue, green and red.
        QCOMPARE(Le32(bmp, 54 + 4 * 77), 0x004D4D4Du);  // palette entry 77
        // Rows bottom-up: the file's last row is the image's top row, its first 128 bytes white.
        const int top = 1078 + 199 * 152;
        for (int x = 0; x < 128; ++x) QCOMPARE(int(quint8(bmp[top + x])), 255);
        for (int x = 128; x < 152; ++x) QCOMPARE(int(quint8(bmp[top + x])), int(image[x]));
        // The file's first row is the image's bottom row, 199.
        QCOMPARE(int(quint8(bmp[1078])), int(image[199 * 152]));

        std::vector<std::uint8_t> raw = RandomRaw(5);
        const QString rawPath = m_dir.filePath(QStringLiteral("raw.bmp"));
        QCOMPARE(FU_MakeBMPFileEx(rawPath.toLocal8Bit().constData(), raw.data()), 1);
        const QByteArray rawBmp = ReadAll(rawPath);
        // 74806 = 1078 + 256 * 288, and the raw frame is flipped bottom-up in the same way.
        QCOMPARE(rawBmp.size(), 74806);
        QCOMPARE(Le32(rawBmp, 18), 256u);
        QCOMPARE(Le32(rawBmp, 22), 288u);
        QCOMPARE(int(quint8(rawBmp[1078])), int(raw[287 * 256]));
        QCOMPARE(int(quint8(rawBmp[1078 + 287 * 256])), int(raw[0]));

        // An unwritable path makes the helper return 0.
        QCOMPARE(FU_MakeBMPFile("/nonexistent-folder/x.bmp", image.data()), 0);
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // Each row pairs one status code with the Chinese and English texts it must produce.
        QTest::newRow("ok") << FU_OK << "Success!"
                            << "操作成功!";
        QTest::newRow("fail") << FU_FAIL << "Fail!"
                              << "操作失败!";
        QTest::newRow("package") << FU_PACKAGE_ERROR << "Package error!"
                                 << "包收发错误!";
        QTest::newRow("control") << FU_NO_CONTROL << "No Control!"
                                 << "没权限!";
        QTest::newRow("finger") << FU_NO_FINGER << "No Finger!"
                                << "没探测到手指!";
        QTest::newRow("full") << FU_FINGER_FULL << "Finger is full!"
                              << "手指已经录入满了!";
        QTest::newRow("parameter") << FU_PARAMETER_ERROR << "Parameter error!"
                                   << "参数错误!";
        QTest::newRow("time out") << FU_TIME_OUT << "Time out!"
                                  << "超时!";
        QTest::newRow("command") << FU_COMMAND_ERROR << "Command error!"
                                 << "命令错误!";
        QTest::newRow("user") << FU_NO_USER << "No user!"
                              << "没用户!";
        QTest::newRow("data") << FU_NO_DATA << "Data is not exist!"
                              << "数据不存在!";
        // A code outside the known set gets the generic unknown-error text.
        QTest::newRow("other") << 0x1234 << "Unknow error!"
                               << "未知错误!";
    }

    void statusTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // 64 bytes hold the longest UTF-8 text here.
        char text[64];
        // The language follows LC_ALL at each call, since both languages come back within one
        // process. The variable is removed at the end so other tests are unaffected.
        qputenv("LC_ALL", "zh_CN.UTF-8");
        QCOMPARE(FU_GetErrorString(code, text), FU_OK);
        QCOMPARE(QString::fromUtf8(text), chinese);
        qputenv("LC_ALL", "en_US.UTF-8");
        QCOMPARE(FU_GetErrorString(code, text), FU_OK);
        QCOMPARE(QString::fromUtf8(text), english);
        qunsetenv("LC_ALL");
    }

    void libraryVersion()
    {
        char buffer[100];
        // Prefilled with 'x' to show which bytes the call writes.
        std::memset(buffer, 'x', sizeof buffer);
        // Returns 13: the 12 characters of the text plus its terminator. Every byte after the
        // text, up to the end of the 100-byte buffer, is zeroed.
        QCOMPARE(FU_GetDLLVer(buffer), 13);
        QCOMPARE(QByteArray(buffer), QByteArray("fpreader 1.3"));
        QVERIFY(std::all_of(buffer + 12, buffer + 100, [](char c) { return c == 0; }));
    }
};

// Runs the slots without a GUI application, since nothing here shows a widget.
QTEST_GUILESS_MAIN(TestFpReader)
#include "test_fpreader.moc"
