// Local settings keys and Config.ini files.
#include <QtTest>

#include "common/configini.h"
#include "common/localsettings.h"

using namespace common;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // init runs before every test slot. It points the settings code at the temporary directory
    // through VMHYGL_SETTINGS_DIR. That one directory is shared by all slots of this object.
    void init()
    {
        QVERIFY(m_dir.isValid());
        qputenv("VMHYGL_SETTINGS_DIR", m_dir.path().toUtf8());
    }

    void localValues()
    {
        // A key never written reads back as an empty string.
        QCOMPARE(ReadLocal(QStringLiteral("czy")), QString());
        WriteLocal(QStringLiteral("czy"), QStringLiteral("admin"));
        WriteLocal(QStringLiteral("fdmch"), QStringLiteral("总公司,一店"));
        QCOMPARE(ReadLocal(QStringLiteral("czy")), QStringLiteral("admin"));
        QCOMPARE(ReadLocal(QStringLiteral("fdmch")), QStringLiteral("总公司,一店"));
        // Values for this key land in vmSoft.ini inside the settings directory.
        QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("vmSoft.ini"))));
        // Other keys are other files.
        auto tm = OpenSettingsKey(QString::fromLatin1(kKeyVmSoftTm));
        QCOMPARE(tm->value(QStringLiteral("czy")).toString(), QString());
    }

    void configIniSectionsAndKeysIgnoreCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file mixes a comment line, CRLF endings, blanks around '=' and a PORT key in other
        // case inside [set].
        f.write("; comment\r\n[Other]\r\nPort=1\r\n[set]\r\nip = 10.0.0.1 \r\nPORT=211\r\n\r\n[Tail]\r\nx=y\r\n");
        f.close();

        ConfigIni ini(path);
        // value looks only in [set], ignores the case of section and key, and trims the value. So
        // Port=1 in [Other] is not seen.
        QCOMPARE(ini.value(QStringLiteral("IP")), QStringLiteral("10.0.0.1"));
        QCOMPARE(ini.value(QStringLiteral("Port")), QStringLiteral("211"));
        QCOMPARE(ini.value(QStringLiteral("missing")), QString());

        // setValue replaces an existing key in place and adds a new key at the end of [set], ahead
        // of its blank line and [Tail]. The rewritten file, read back, has LF endings and the
        // other sections intact.
        QVERIFY(ini.setValue(QStringLiteral("Port"), QStringLiteral("9211")));
        QVERIFY(ini.setValue(QStringLiteral("pass"), QStringLiteral("kR7w")));
        QCOMPARE(ini.value(QStringLiteral("port")), QStringLiteral("9211"));
        QCOMPARE(ini.value(QStringLiteral("pass")), QStringLiteral("kR7w"));

        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains(QStringLiteral("[Other]\nPort=1\n")));
        QVERIFY(text.contains(QStringLiteral("pass=kR7w\n\n[Tail]\nx=y")));
        // Writing must not add a second [set] header.
        QCOMPARE(text.count(QStringLiteral("[set]")), 1);
    }

    void configIniCreatedWhenMissing()
    {
        ConfigIni ini(m_dir.filePath(QStringLiteral("Config2.ini")));
        // A missing file reads as empty, and the first setValue creates it.
        QVERIFY(!ini.exists());
        QCOMPARE(ini.value(QStringLiteral("IP")), QString());
        QVERIFY(ini.setValue(QStringLiteral("IP"), QStringLiteral("127.0.0.1")));
        QCOMPARE(ini.value(QStringLiteral("ip")), QStringLiteral("127.0.0.1"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
