// Grid layouts and the program's Config.ini keys, in a settings folder of the test's own.
#include <QtTest>

#include <QHeaderView>
#include <QTableView>

#include "client/core/gridlayout.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "common/configini.h"
#include "common/dataset.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/localsettings.h"

using common::DataSet;
using common::FieldDef;
using common::FieldType;

namespace {

// A grid over a data set with the fields a, b, c, d.
struct Grid {
    // Declared before model and view, so rows exists when model is built from its address, and the
    // view, destroyed first, never outlives the model it shows.
    DataSet rows;
    common::DataSetModel model{&rows};
    QTableView view;

    Grid()
    {
        // Logical indices 0 to 3 are a, b, c and d, which the tests' moves and resizes count on.
        rows.setFields({FieldDef{QStringLiteral("a")}, FieldDef{QStringLiteral("b")}, FieldDef{QStringLiteral("c")},
                        FieldDef{QStringLiteral("d")}});
        view.setModel(&model);
        // Each column starts at a width of its own, 50 + i, so a check such as widthAt(3) == 53
        // shows that d kept its own width and not another column's.
        for (int i = 0; i < 4; ++i) view.horizontalHeader()->resizeSection(i, 50 + i);
    }

    QHeaderView* header() const { return view.horizontalHeader(); }
    // Field name shown at column position i.
    QString fieldAt(int i) const { return rows.field(header()->logicalIndex(i)).name; }
    // Both helpers go through logicalIndex, so they answer for what is shown at position i after
    // moves, not for field i.
    int widthAt(int i) const { return header()->sectionSize(header()->logicalIndex(i)); }
    QString captionAt(int i) const { return model.caption(header()->logicalIndex(i)); }
};

}  // namespace

class TestGridLayout : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // init runs before each test function; replacing the pointer deletes the previous folder,
        // so no settings carry over from one test to the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The settings folder is taken from this variable, so every key the tests write lands in
        // the temporary folder.
        qputenv("VMHYGL_SETTINGS_DIR", m_dir->path().toUtf8());
    }

    void layoutRoundTrips()
    {
        common::DialogRecorder dialogs;
        {
            // The saving grid lives only in this scope, so the load below starts from a fresh view
            // with nothing shared.
            Grid g;
            // moveSection works on visual positions: the column at position 2, c, goes to position
            // 0, giving c, a, b, d.
            g.header()->moveSection(2, 0);  // shown order c, a, b, d
            // resizeSection takes a logical index, so this widens c, now shown first, to 120.
            g.header()->resizeSection(2, 120);
            // A caption holding a comma and Chinese text checks that it comes back whole after the
            // round trip.
            g.model.setCaption(QStringLiteral("c"), QStringLiteral("金额,元"));
            client::SaveGridLayout(QStringLiteral("frm_test"), &g.view);
        }
        // The save shows exactly one confirmation, caught by the recorder instead of a real
        // dialog.
        QCOMPARE(dialogs.requests().size(), 1);
        QCOMPARE(dialogs.requests().first().text, QStringLiteral("设置成功！"));
        QCOMPARE(dialogs.requests().first().caption, QStringLiteral("提示"));

        auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
        // Keys sit under the form name and count by shown position: columns0 is the width at
        // position 0 and columns_name0 the field shown there.
        QCOMPARE(key->value(QStringLiteral("frm_test/columns0")).toString(), QStringLiteral("120"));
        QCOMPARE(key->value(QStringLiteral("frm_test/columns_name0")).toString(), QStringLiteral("c"));

        Grid fresh;
        client::LoadGridLayout(QStringLiteral("frm_test"), &fresh.view);
        QCOMPARE(fresh.fieldAt(0), QStringLiteral("c"));
        QCOMPARE(fresh.fieldAt(1), QStringLiteral("a"));
        QCOMPARE(fresh.widthAt(0), 120);
        // a was only moved, so it keeps its width 50 and its own caption.
        QCOMPARE(fresh.widthAt(1), 50);
        QCOMPARE(fresh.captionAt(0), QStringLiteral("金额,元"));
        QCOMPARE(fresh.captionAt(1), QStringLiteral("a"));
    }

    void shorterLayoutLeavesExtraColumnsAlone()
    {
        auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
        key->setValue(QStringLiteral("frm_short/columns0"), QStringLiteral("80"));
        key->setValue(QStringLiteral("frm_short/columns_name0"), QStringLiteral("b"));
        key->setValue(QStringLiteral("frm_short/columns_caption0"), QStringLiteral("乙"));
        // Position 1 names d but has an empty width, so d stays where it is and a keeps position
        // 1.
        key->setValue(QStringLiteral("frm_short/columns1"), QString());  // empty: column kept
        key->setValue(QStringLiteral("frm_short/columns_name1"), QStringLiteral("d"));
        // sync writes the values to the file before the load reads them.
        key->sync();

        Grid g;
        client::LoadGridLayout(QStringLiteral("frm_short"), &g.view);
        // Only b moves, from position 1 to 0, taking width 80 and caption 乙; the rest shift to a,
        // c, d.
        QCOMPARE(g.fieldAt(0), QStringLiteral("b"));
        QCOMPARE(g.widthAt(0), 80);
        QCOMPARE(g.captionAt(0), QStringLiteral("乙"));
        // The rest keep their order, widths and titles.
        QCOMPARE(g.fieldAt(1), QStringLiteral("a"));
        QCOMPARE(g.widthAt(1), 50);
        QCOMPARE(g.fieldAt(2), QStringLiteral("c"));
        QCOMPARE(g.fieldAt(3), QStringLiteral("d"));
        QCOMPARE(g.widthAt(3), 53);
        QCOMPARE(g.captionAt(3), QStringLiteral("d"));
    }

    void unknownFieldKeepsTheColumnsField()
    {
        auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
        key->setValue(QStringLiteral("frm_old/columns0"), QStringLiteral("70"));
        key->setValue(QStringLiteral("frm_old/columns_name0"), QStringLiteral("gone"));
        key->setValue(QStringLiteral("frm_old/columns_caption0"), QStringLiteral("旧列"));
        key->sync();

        Grid g;
        client::LoadGridLayout(QStringLiteral("frm_old"), &g.view);
        // The stored name matches no field, so the column at position 0 stays a with its own
        // caption, yet the stored width 70 is still applied by position.
        QCOMPARE(g.fieldAt(0), QStringLiteral("a"));
        QCOMPARE(g.captionAt(0), QStringLiteral("a"));
        QCOMPARE(g.widthAt(0), 70);
    }

    void widthsOnly()
    {
        common::DialogRecorder dialogs;
        {
            Grid g;
            g.header()->resizeSection(1, 99);
            g.header()->hideSection(3);
            // Only widths are saved, which the missing columns_name0 below confirms.
            client::SaveGridWidths(QStringLiteral("frm_w"), &g.view);
        }
        auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
        QVERIFY(!key->contains(QStringLiteral("frm_w/columns_name0")));

        Grid g;
        g.header()->moveSection(3, 0);  // a different order: widths go by position only
        client::LoadGridWidths(QStringLiteral("frm_w"), &g.view);
        QCOMPARE(g.fieldAt(0), QStringLiteral("d"));
        // After the move the order is d, a, b, c; widths are restored by position, so d gets a's
        // saved 50 and position 1 gets b's 99.
        QCOMPARE(g.widthAt(0), 50);
        QCOMPARE(g.widthAt(1), 99);
        QCOMPARE(g.widthAt(2), 52);
        // The hidden flag also follows position: d was hidden at position 3, and now c, shown
        // there, is hidden instead.
        QVERIFY(g.header()->isSectionHidden(g.header()->logicalIndex(3)));
    }

    void neverSavedChangesNothing()
    {
        Grid g;
        // With no keys under this form, both loads leave the order and the 50 + i widths
        // untouched.
        client::LoadGridLayout(QStringLiteral("frm_none"), &g.view);
        client::LoadGridWidths(QStringLiteral("frm_none"), &g.view);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(g.fieldAt(i), g.rows.field(i).name);
            QCOMPARE(g.widthAt(i), 50 + i);
        }
    }

    void localValues()
    {
        using namespace client::localkeys;
        client::WriteLocal(QString::fromLatin1(kDxday), QStringLiteral("3"));
        QCOMPARE(client::ReadLocal(QString::fromLatin1(kDxday)), QStringLiteral("3"));
        // A key never written reads as an empty string.
        QCOMPARE(client::ReadLocal(QString::fromLatin1(kDxbirth)), QString());
    }

    void configIniKeys()
    {
        // Config.ini does not exist yet in the fresh folder, so every key starts missing.
        common::ConfigIni ini(m_dir->filePath(QStringLiteral("Config.ini")));
        QVERIFY(!client::CashDrawerInUse(ini));  // missing reads as "false"
        QCOMPARE(client::CustomerDisplayPort(ini), QString());
        client::SetCashDrawerInUse(ini, true);
        client::SetCustomerDisplayPort(ini, QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(client::CashDrawerInUse(ini));
        // The flag is kept as the text "true" under qianxiang.
        QCOMPARE(ini.value(QStringLiteral("qianxiang")), QStringLiteral("true"));
        QCOMPARE(client::CustomerDisplayPort(ini), QStringLiteral("/dev/ttyUSB0"));
        client::SetCashDrawerInUse(ini, false);
        QVERIFY(!client::CashDrawerInUse(ini));
        ini.setValue(QStringLiteral("qianxiang"), QStringLiteral("1"));
        QVERIFY(client::CashDrawerInUse(ini));  // anything but "false" means in use
    }

private:
    // Held by pointer so init can replace it with a new folder before each test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The class is declared in this file with Q_OBJECT, so its moc output is included at the end.
QTEST_MAIN(TestGridLayout)
#include "test_gridlayout.moc"
