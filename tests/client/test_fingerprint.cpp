// Fingerprint enrolment and verification with the simulated reader and synthetic fingers: the
// two windows, the template procedure, and the holder check at the checkout with its bypass.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>

#include <map>

#include "client/cards/tform_card_qxj.h"
#include "client/checkout/holdercheck.h"
#include "client/checkout/tform_xfjzh.h"
#include "client/fingerprint/fingerkeys.h"
#include "client/core/sysinfo.h"
#include "client/fingerprint/fingertemplates.h"
#include "client/fingerprint/tform_cjzw.h"
#include "client/fingerprint/tform_yzhcjzw.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/password.h"
#include "fpalgo/fpalgo.h"
#include "fpreader/fpreader.h"
#include "synthfinger.h"
#include "tests/support/clientfixture.h"

using namespace client;

namespace {

// Builds each synthetic finger once per seed and keeps it in a function-local static map for the
// rest of the run. Returned references stay valid because std::map never moves its nodes when
// later seeds are inserted.
const synth::Finger& FingerOf(std::uint32_t seed)
{
    static std::map<std::uint32_t, synth::Finger> cache;
    auto it = cache.find(seed);
    // The finger is generated only when the lookup misses. emplace returns a pair whose first
    // member is the iterator to the new entry.
    if (it == cache.end()) it = cache.emplace(seed, synth::MakeFinger(seed)).first;
    return it->second;
}

// Impression `n` of finger `seed` as the reader sends it.
std::vector<std::uint8_t> Impression(std::uint32_t seed, std::uint32_t n)
{
    // Impressions of one finger differ only by `n`. Every call passes a default-constructed
    // distortion.
    return synth::MakeImpression(FingerOf(seed), n, synth::Distortion{});
}

// The template of an impression, made as the reader library delivers the image.
QByteArray TemplateOf(const std::vector<std::uint8_t>& raw)
{
    // vqImageTransform fills an FU_IMAGE_SIZE buffer from the raw impression. The first 128 bytes
    // of that buffer are then zeroed before features are extracted.
    std::vector<unsigned char> image(FU_IMAGE_SIZE, 0);
    vqImageTransform(raw.data(), image.data(), FU_IMAGE_WIDTH, FU_IMAGE_HEIGHT);
    std::fill_n(image.begin(), 128, 0);
    char text[512] = {};
    // A return of 1 from vqFeatureExtraction counts as success. Any other result gives an empty
    // QByteArray, which storeEnrolment rejects and which MatchesAny receives as the probe.
    // QByteArray(const char*) reads up to the first NUL, which is why the text buffer starts
    // zeroed.
    return vqFeatureExtraction(image.data(), text) == 1 ? QByteArray(text) : QByteArray();
}

// Enrolment impressions and a later impression of the same finger, and one of another finger.
constexpr std::uint32_t kFinger = 105;
// Seed 101 is the other finger in the mismatch checks. Seed 102 adds a third finger only in
// impressionsOfDifferentFingersDoNotMerge.
constexpr std::uint32_t kOtherFinger = 101;
// Impression 53 is deliberately absent from this list. Enrolment therefore never sees the
// impression that the verification later compares.
const std::uint32_t kEnrolImpressions[] = {50, 51, 52, 54, 55, 56};
// storeEnrolment merges only impressions 50–52, so 53 is new to every stored template too.
constexpr std::uint32_t kLaterImpression = 53;

// press() compares the window's hint with this exact text, so it must match the window's wording
// character for character.
const QString kLift = QStringLiteral("提示：请拿开手指");

// qWaitFor keeps processing events while it polls. It returns false once 60 seconds pass without
// the condition holding, and callers turn that into a failed check.
bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 60000);
}

}  // namespace

class TestFingerprint : public QObject {
    Q_OBJECT
private slots:
    // Runs once. It starts the client fixture, makes a reader directory under the settings path
    // and points the simulated reader there. The helpers below drive the reader only by creating
    // and removing files in that directory. The rows seed two members with zwflag set, card K1 for
    // M1, operator p1, and goods G1 at 20 per unit.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        m_reader = QDir(m_client.settingsPath()).filePath(QStringLiteral("reader"));
        QVERIFY(QDir().mkpath(m_reader));
        // Every reader window built later in this test reads this local setting.
        common::WriteLocal(QString::fromLatin1(localkeys::kFpReaderSim), m_reader);
        sql("insert into s_card_type (mch, zhl) values ('普通卡', 1)");
        sql("insert into s_hy_ren (bh, mch, zwflag) values ('M1', '张三', 1), ('M2', '李四', 1)");
        sql("insert into s_card (bh, xxbh, mch, type, state, ye, dzye, jf, dzhflag) values "
            "('K1', 'M1', '张三', '普通卡', '启用', 0, 0, 0, 1)");
        // Only the digest of "pw" is stored. The bypass rows type the plain text, and only "pw" is
        // accepted.
        sql(QStringLiteral("insert into s_czy (bh, mch, gsbh, flag, mm) values ('p1', '店长', '001', 0, '%1')")
                .arg(common::PasswordDigest(QStringLiteral("pw"))));
        // Only p1 gets this right row. admin has none, which gives the "without the right" case of
        // the bypass test.
        sql("insert into s_czy_qx (bh, mch) values ('p1', '取消指纹验证')");
        sql("insert into s_goods (bh, mch, dw, dj, zhl, zjm) values ('G1', '洗发', '次', 20, 0, 'G1XF')");
    }

    // Runs before each test. It restores the admin operator and lifts any finger left on the
    // reader. It also deletes "absent", which some tests create to make the reader fail. Emptying
    // t_hand means no member starts with templates.
    void init()
    {
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        lift();
        QFile::remove(path("absent"));
        sql("delete from t_hand");
    }

    // Runs after every test. The ledger audit procedure must return no rows, so each test's
    // postings must balance.
    void cleanup() { QCOMPARE(m_client.column(QStringLiteral("exec p_ledger_audit")), QStringList{}); }

    // --- The template procedure

    void saveTemplateProcedure_data()
    {
        // Each row varies one input from a valid 342-character text for M1 and gives the expected
        // procedure result.
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("result");
        const QString good(342, QLatin1Char('A'));
        QTest::newRow("stored") << "M1" << good << "1"
                                << "1";
        QTest::newRow("unknown member") << "X9" << good << "1"
                                        << "0";
        // 341 characters, one short of the valid length, is refused.
        QTest::newRow("too short") << "M1" << good.left(341) << "1"
                                   << "0";
        // Replacing the character at index 5 with '#' takes the text out of the accepted alphabet.
        QTest::newRow("not the alphabet") << "M1" << QString(good).replace(5, 1, QLatin1Char('#')) << "1"
                                          << "0";
        QTest::newRow("replace is 0 or 1") << "M1" << good << "2"
                                           << "0";
    }
    // M1 always starts with the template 'old'. A successful save with replace=1 leaves only the
    // new text. Any refusal, including one for the unknown member X9, leaves 'old' in place.
    void saveTemplateProcedure()
    {
        QFETCH(QString, member);
        QFETCH(QString, text);
        QFETCH(QString, replace);
        QFETCH(QString, result);
        sql("insert into t_hand (bh, zw) values ('M1', 'old')");
        QCOMPARE(m_client.value(QStringLiteral("exec p_save_zw '%1','%2',%3").arg(member, text, replace)), result);
        // A refusal leaves the old template; a first save replaces it.
        QCOMPARE(m_client.column(QStringLiteral("select zw from t_hand where bh='M1'")),
                 result == QLatin1String("1") ? QStringList{text} : QStringList{QStringLiteral("old")});
    }

    // The first save uses replace=1 and the next four use 0, giving five rows. A sixth append
    // returns "0" and the count stays at 5. A later replace=1 save brings M1 back to a single row.
    void atMostFiveTemplates()
    {
        const QString good(342, QLatin1Char('b'));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m_client.value(QStringLiteral("exec p_save_zw 'M1','%1',%2").arg(good).arg(i == 0 ? 1 : 0)),
                     QStringLiteral("1"));
        QCOMPARE(m_client.value(QStringLiteral("exec p_save_zw 'M1','%1',0").arg(good)), QStringLiteral("0"));
        QCOMPARE(m_client.count(QStringLiteral("t_hand where bh='M1'")), 5);
        // A new enrolment starts over.
        QCOMPARE(m_client.value(QStringLiteral("exec p_save_zw 'M1','%1',1").arg(good)), QStringLiteral("1"));
        QCOMPARE(m_client.count(QStringLiteral("t_hand where bh='M1'")), 1);
    }

    // --- Enrolment

    void enrolmentStoresOneMergedTemplate()
    {
        // This row must be gone after the first save, which replaces everything.
        sql("insert into t_hand (bh, zw) values ('M1', 'from an earlier enrolment')");
        common::DialogRecorder rec;
        // The constructor opens the reader itself, as readerOpen() is already true on the next
        // line.
        TForm_cjzw window(QStringLiteral("M1"));
        QVERIFY(window.readerOpen());
        QCOMPARE(window.hintText(), QStringLiteral("提示：设备打开成功"));
        // RzButton1 stores the merged template. It stays disabled until a merge succeeds.
        QPushButton* save = button(window, "RzButton1");
        QVERIFY(!save->isEnabled());
        // Clicking save_Button starts the capture, so enrol() finds the window capturing.
        QTest::mouseClick(button(window, "save_Button"), Qt::LeftButton);
        QVERIFY(enrol(window));
        QCOMPARE(window.hintText(), QStringLiteral("指纹模板合成成功"));
        QVERIFY(!window.shownImage().isNull());
        QVERIFY(save->isEnabled());

        // Six saves: the first replaces, four more are kept, the sixth is refused.
        for (int i = 0; i < 6; ++i) QTest::mouseClick(save, Qt::LeftButton);
        // Five success messages are expected, then the refusal on the sixth click.
        QCOMPARE(rec.texts(), QStringList(5, QStringLiteral("保存成功")) << QStringLiteral("最多可以采集五个手指"));
        const QStringList stored = m_client.column(QStringLiteral("select zw from t_hand where bh='M1'"));
        QCOMPARE(stored.size(), 5);
        // The first stored row equals the window's merged template, which shows the earlier
        // enrolment's row was replaced.
        QCOMPARE(stored.first(), QString::fromLatin1(window.mergedTemplate()));
        // The stored template knows a later impression of the finger, not another finger.
        QVERIFY(MatchesAny(TemplateOf(Impression(kFinger, kLaterImpression)), stored.mid(0, 1), 3));
        QVERIFY(!MatchesAny(TemplateOf(Impression(kOtherFinger, 1)), stored.mid(0, 1), 3));
    }

    // The first window lives in its own block. It is destroyed, and releases the reader, before
    // the second window is constructed.
    void nextMemberStartsFromNothing()
    {
        common::DialogRecorder rec;
        {
            TForm_cjzw first(QStringLiteral("M1"));
            first.startCapture();
            QVERIFY(enrol(first));
            QVERIFY(!first.mergedTemplate().isEmpty());
        }
        // The second member's capture fails at the reader: nothing of the first is merged or saved.
        TForm_cjzw second(QStringLiteral("M2"));
        second.startCapture();
        QVERIFY(press(second, Impression(kFinger, kEnrolImpressions[0])));
        // One impression is taken, then the "absent" file makes the simulated reader fail, so the
        // capture ends without a merge.
        QVERIFY(touch("absent"));
        QVERIFY(WaitFor([&] { return !second.capturing(); }));
        QVERIFY2(second.hintText().startsWith(QStringLiteral("指纹模板合成失败")), qPrintable(second.hintText()));
        QVERIFY(second.mergedTemplate().isEmpty());
        QVERIFY(!button(second, "RzButton1")->isEnabled());
        // save() is called directly even though its button is disabled. The call must report the
        // message and write nothing to t_hand.
        common::Guarded([&] { second.save(); });
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("没有正确采集指纹")});
        QCOMPARE(m_client.count(QStringLiteral("t_hand")), 0);
    }

    void impressionsOfDifferentFingersDoNotMerge()
    {
        TForm_cjzw window(QStringLiteral("M1"));
        window.startCapture();
        // Three different fingers (105, 101, 102) each give one impression. press() must still see
        // every impression taken before the merge fails.
        for (const auto& raw : {Impression(kFinger, 50), Impression(kOtherFinger, 1), Impression(102, 1)})
            QVERIFY(press(window, raw));
        QVERIFY(WaitFor([&] { return !window.capturing(); }));
        QVERIFY2(window.hintText().startsWith(QStringLiteral("指纹模板合成失败")), qPrintable(window.hintText()));
        QVERIFY(!button(window, "RzButton1")->isEnabled());
    }

    void cancellingMidCaptureClosesCleanly()
    {
        TForm_cjzw window(QStringLiteral("M1"));
        // The window is shown so the button click reaches it. The test waits for the first prompt
        // so the capture is really running when cancel is clicked.
        window.show();
        QTest::mouseClick(button(window, "save_Button"), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return window.hintText() == QStringLiteral("提示：请按手指"); }));
        QVERIFY(window.capturing());
        // cl_Button must reject the dialog, stop the capture and close the reader. The next
        // window's successful open shows the reader was released.
        QTest::mouseClick(button(window, "cl_Button"), Qt::LeftButton);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.capturing());
        QVERIFY(!window.readerOpen());
        // The reader is free for the next window.
        TForm_yzhcjzw next(QStringLiteral("M1"));
        QVERIFY(next.readerOpen());
    }

    void withoutReader()
    {
        // The reader is made to fail before the window is constructed, so the open fails and the
        // start button stays disabled.
        QVERIFY(touch("absent"));
        TForm_yzhcjzw window(QStringLiteral("M1"));
        QVERIFY(!window.readerOpen());
        QCOMPARE(window.hintText(), QStringLiteral("提示：设备打开失败"));
        QVERIFY(!button(window, "save_Button")->isEnabled());
    }

    // --- Verification

    void verification_data()
    {
        QTest::addColumn<uint>("finger");
        QTest::addColumn<uint>("impression");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("verified");
        QTest::newRow("another impression of the finger") << uint(kFinger) << uint(kLaterImpression) << true << true;
        QTest::newRow("a different finger") << uint(kOtherFinger) << 1u << true << false;
        QTest::newRow("member without templates") << uint(kFinger) << uint(kLaterImpression) << false << false;
    }
    // Feature extraction succeeds in every row, so the hint is the same for all of them. Only the
    // comparison started by RzButton1 decides between acceptance and the failure message. That
    // includes the member without templates, who is rejected as well.
    void verification()
    {
        QFETCH(uint, finger);
        QFETCH(uint, impression);
        QFETCH(bool, stored);
        QFETCH(bool, verified);
        if (stored) storeEnrolment(QStringLiteral("M1"));
        common::DialogRecorder rec;
        TForm_yzhcjzw window(QStringLiteral("M1"));
        QVERIFY(!button(window, "RzButton1")->isEnabled());
        QTest::mouseClick(button(window, "save_Button"), Qt::LeftButton);
        QVERIFY(press(window, Impression(finger, impression)));
        QVERIFY(WaitFor([&] { return !window.capturing(); }));
        QCOMPARE(window.hintText(), QStringLiteral("提示：获取特征成功！"));
        QTest::mouseClick(button(window, "RzButton1"), Qt::LeftButton);
        QCOMPARE(window.result() == QDialog::Accepted, verified);
        QCOMPARE(rec.texts(), verified ? QStringList{} : QStringList{QStringLiteral("指纹验证失败")});
    }

    // --- The holder check at the counter

    void checkoutRefusesThenAcceptsAfterVerification()
    {
        // System parameter 18 is set to 1 here, and the last line of the test sets it back to 0.
        sql("update s_system_param set paramvalue='1' where sn=18");
        common::DialogRecorder rec;
        TForm_xfjzh window;
        window.setDevices({});
        QStringList shown;
        // The modal runner replaces running the dialog. It records each dialog's class and, for
        // the verification window, presses the later impression.
        window.setModalRunner([&](QDialog& dialog) { return verifyByFinger(dialog, shown); });
        QVERIFY(common::Guarded([&] { window.load(); }));

        // No template yet, no card password: refused, not passed unchecked.
        QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("K1"), true); }));
        QVERIFY(window.card().identified());
        QVERIFY(!window.verified());
        QCOMPARE(rec.texts(), QStringList{NoTemplateText()});
        QVERIFY(sale(window));
        QCOMPARE(m_client.count(QStringLiteral("t_sale_hz")), 0);
        QVERIFY(shown.isEmpty());

        // Enrolled: the fingerprint window checks the holder and the sale goes through.
        storeEnrolment(QStringLiteral("M1"));
        rec.clear();
        QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("K1"), true); }));
        // Exactly one dialog, the verification window, is shown on the second identification.
        QCOMPARE(shown, QStringList{QStringLiteral("client::TForm_yzhcjzw")});
        QVERIFY(window.verified());
        QVERIFY(sale(window));
        QCOMPARE(m_client.count(QStringLiteral("t_sale_hz where cardbh='K1'")), 1);
        QVERIFY(rec.texts().isEmpty());
        sql("update s_system_param set paramvalue='0' where sn=18");
    }

    // The cash withdrawal checks a fingerprint member by fingerprint: refused without a
    // template (no card password either), paid out after the verification window accepted.
    void withdrawalChecksTheFingerprint()
    {
        // A 50 top-up for K1 lets the balance check work out. 50 minus the 20 withdrawn is 30.00,
        // which gives the expected 3000 in hundredths.
        sql("insert into t_chzh (bh, je, zhdje, bl, gsbh, czy, rq, fkfsh) values "
            "('K1', 50, 50, 1, '001', 'admin', '2026-01-02 08:00:00', '现金')");
        common::DialogRecorder rec;
        TForm_card_qxj window(QStringLiteral("K1"));
        QStringList shown;
        window.setModalRunner([&](QDialog& dialog) { return verifyByFinger(dialog, shown); });
        window.show();
        QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("je_Edit")), QStringLiteral("20"));
        // F2 goes to whichever widget has focus. The first attempt is refused before any dialog
        // opens, and no T_Card_qxj row is written.
        QTest::keyClick(window.focusWidget(), Qt::Key_F2);
        QCOMPARE(rec.texts(), QStringList{NoTemplateText()});
        QVERIFY(shown.isEmpty());
        QCOMPARE(m_client.count(QStringLiteral("T_Card_qxj")), 0);

        storeEnrolment(QStringLiteral("M1"));
        rec.clear();
        // The second F2 reuses the 20 still in je_Edit, now passing through the verification
        // window.
        QTest::keyClick(window.focusWidget(), Qt::Key_F2);
        QCOMPARE(shown, QStringList{QStringLiteral("client::TForm_yzhcjzw")});
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        QVERIFY(window.succeeded());
        QCOMPARE(m_client.value(QStringLiteral("select cast(round(ye * 100) as int) from s_card where bh='K1'")), QStringLiteral("3000"));
    }

    // The expected message is the only output. An empty message means the bypass was accepted.
    void bypassNeedsTheRightAndThePassword_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("without the right") << "admin"
                                           << ""
                                           << "你无权取消指纹验证";
        QTest::newRow("wrong password") << "p1"
                                        << "x"
                                        << "密码不对！";
        QTest::newRow("right and password") << "p1"
                                            << "pw"
                                            << "";
    }
    void bypassNeedsTheRightAndThePassword()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        sql("update s_system_param set paramvalue='1' where sn=18");
        // The count is taken first because earlier tests may already have posted sales.
        const int before = m_client.count(QStringLiteral("t_sale_hz"));
        common::DialogRecorder rec;
        TForm_xfjzh window;
        window.setDevices({});
        QVERIFY(common::Guarded([&] { window.load(); }));
        QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("K1"), true); }));
        QVERIFY(!window.verified());
        rec.clear();
        // Checking zw_CheckBox brings the bypass fields into play, and the password field must be
        // masked.
        window.findChild<QCheckBox*>(QStringLiteral("zw_CheckBox"))->setChecked(true);
        QCOMPARE(window.field(QStringLiteral("zwkl_Edit"))->echoMode(), QLineEdit::Password);
        QTest::keyClicks(window.field(QStringLiteral("zwyh_Edit")), user);
        QTest::keyClicks(window.field(QStringLiteral("zwkl_Edit")), password);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("zw_Button")), Qt::LeftButton);
        QCOMPARE(rec.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        rec.clear();
        // Bypassed, the card without password passes; otherwise the sale is still refused.
        QVERIFY(sale(window));
        // Exactly one sale row is added, and only in the row where the bypass was accepted.
        QCOMPARE(m_client.count(QStringLiteral("t_sale_hz")), before + (message.isEmpty() ? 1 : 0));
        sql("update s_system_param set paramvalue='0' where sn=18");
    }

private:
    QString path(const char* name) const { return QDir(m_reader).filePath(QString::fromLatin1(name)); }
    // Creates an empty file, which is how the test flags a failing reader. The QFile destructor
    // closes it.
    bool touch(const char* name)
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly);
    }
    // The image appears whole (written aside, then renamed): a reader polling meanwhile never
    // takes half an impression.
    void place(const std::vector<std::uint8_t>& raw)
    {
        QSaveFile f(path("image.raw"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(raw.data()), qint64(raw.size()));
        // If the commit fails, the test fails. QVERIFY returns from this void helper, and no file
        // is renamed into place.
        QVERIFY(f.commit());
    }
    // Removing image.raw is how a finger is lifted from the simulated reader.
    void lift() { QFile::remove(path("image.raw")); }

    // One impression for a capturing window: the finger lies until the window asks to lift it,
    // then it is lifted and the capture moves on.
    bool press(FingerWindow& window, const std::vector<std::uint8_t>& raw)
    {
        // Returns false if the window never asks for the lift within the timeout, or never moves
        // past that hint. The image is removed either way, so no stale finger stays on the reader.
        place(raw);
        const bool taken = WaitFor([&] { return window.hintText() == kLift; });
        lift();
        return taken && WaitFor([&] { return window.hintText() != kLift; });
    }
    // Presses the enrolment impressions until the window has merged.
    bool enrol(TForm_cjzw& window)
    {
        for (std::uint32_t n : kEnrolImpressions) {
            // Stops early once the window has finished, for example after a merge that needed
            // fewer than six impressions.
            if (!window.capturing()) break;
            if (!press(window, Impression(kFinger, n))) return false;
        }
        // Succeeds only when the capture has ended and a merged template exists.
        return WaitFor([&] { return !window.capturing(); }) && !window.mergedTemplate().isEmpty();
    }
    // Stores an enrolment of the finger for `member`, merged here from three impressions.
    void storeEnrolment(const QString& member)
    {
        // The merge is computed directly from impressions 50–52 without any window.
        const QByteArray merged =
            MergeImpressions({TemplateOf(Impression(kFinger, 50)), TemplateOf(Impression(kFinger, 51)),
                              TemplateOf(Impression(kFinger, 52))});
        QVERIFY(!merged.isEmpty());
        QVERIFY(common::Guarded([&] { QVERIFY(SaveTemplate(member, merged, true)); }));
    }
    // The modal runner of a counter: the fingerprint window takes a later impression of the
    // enrolled finger and compares.
    int verifyByFinger(QDialog& dialog, QStringList& shown)
    {
        // The class name is recorded before the type check, so tests can also see dialogs other
        // than the verification window.
        shown << QString::fromLatin1(dialog.metaObject()->className());
        auto* check = qobject_cast<TForm_yzhcjzw*>(&dialog);
        // Any other dialog is answered with Rejected.
        if (!check) return QDialog::Rejected;
        check->startCapture();
        if (!press(*check, Impression(kFinger, kLaterImpression))) return QDialog::Rejected;
        // Waits for the compare button to become enabled, which happens once features have been
        // taken from the impression.
        if (!WaitFor([&] { return button(*check, "RzButton1")->isEnabled(); })) return QDialog::Rejected;
        common::Guarded([&] { check->compare(); });
        // Whatever the comparison decided becomes the modal result seen by the counter.
        return check->result();
    }
    // A cash sale of one G1 at the counter; true when the attempt ran (posted or not).
    bool sale(TForm_xfjzh& window)
    {
        // `ok` covers only finding G1 and adding the line. A refusal from checkout() is swallowed,
        // so tests check t_sale_hz instead.
        const bool ok = common::Guarded([&] {
            window.goods().locate(QStringLiteral("bh"), QStringLiteral("G1"));
            window.addLine();
        });
        // The cash paid is set to exactly the amount due.
        window.field(QStringLiteral("xj_Edit"))->setText(window.field(QStringLiteral("ysje_Edit"))->text());
        common::Guarded([&] { window.checkout(); });
        return ok;
    }
    static QPushButton* button(QWidget& window, const char* name)
    {
        // Returns null when no push button has that object name.
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // A failed statement fails the current test and shows the statement text.
    void sql(const QString& text) { QVERIFY2(m_client.sql(text), qPrintable(text)); }
    // Literals are decoded as UTF-8 because they contain Chinese text.
    void sql(const char* text) { sql(QString::fromUtf8(text)); }

    testsupport::ClientFixture m_client;
    // Set in initTestCase. The simulated reader watches this directory.
    QString m_reader;
};

QTEST_MAIN(TestFingerprint)
#include "test_fingerprint.moc"
