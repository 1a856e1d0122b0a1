// The client data set: loading result sets, navigation, editing, the change log and its apply
// request, locate, the local sort order, sums and the grid model.
#include <QtTest>

#include <QCborArray>
#include <QCborMap>
#include <QSignalSpy>

#include "common/dataset.h"
#include "common/datasetmodel.h"

using namespace common;
using namespace Qt::StringLiterals;

namespace {

using Kind = DataSet::ChangeKind;

// Builds one field description as an answer carries it. Size and scale default to 0 and nullable
// to true, so callers give only what a test needs.
QCborMap fieldMap(const char* name, const char* type, int size = 0, int scale = 0, bool nullable = true)
{
    QCborMap m;
    m.insert(QStringLiteral("name"), QString::fromLatin1(name));
    m.insert(QStringLiteral("type"), QString::fromLatin1(type));
    m.insert(QStringLiteral("size"), size);
    m.insert(QStringLiteral("scale"), scale);
    m.insert(QStringLiteral("nullable"), nullable);
    return m;
}

// Wraps fields and rows into a successful answer with a fixed id of 7. Tests build malformed
// answers by removing or replacing its fields and rows entries.
QCborMap answer(const QList<QCborMap>& fields, const QList<QCborArray>& rows)
{
    QCborArray f, r;
    for (const auto& m : fields) f.append(m);
    for (const auto& a : rows) r.append(a);
    QCborMap map;
    map.insert(QStringLiteral("id"), 7);
    map.insert(QStringLiteral("ok"), true);
    map.insert(QStringLiteral("fields"), f);
    map.insert(QStringLiteral("rows"), r);
    return map;
}

// A CBOR null used as a NULL cell; it loads as an invalid QVariant.
const QCborValue kNull(nullptr);

// A small list as a window opens it: code, name, count, amount, rate, date, flag.
QCborMap goodsAnswer()
{
    // Row 002 has NULL sl and zk, and row 003 has NULL je, rq and flag. This lets the null,
    // locate, sort and cancelUpdates tests share these three rows. Amounts arrive as text such as
    // 12.30.
    return answer({fieldMap("bh", "text", 10, 0, false), fieldMap("mch", "text", 20), fieldMap("sl", "integer"),
                   fieldMap("je", "decimal", 18, 2), fieldMap("zk", "float"), fieldMap("rq", "date"),
                   fieldMap("flag", "boolean")},
                  {
                      QCborArray{u"001"_s, u"苹果"_s, 2, u"12.30"_s, 0.9, u"2024-05-01"_s, true},
                      QCborArray{u"002"_s, u"Banana"_s, kNull, u"0.35"_s, kNull, u"2024-05-02"_s, false},
                      QCborArray{u"003"_s, u"cherry"_s, 10, kNull, 1.0, kNull, kNull},
                  });
}

// qFatal ends the whole run, since every caller depends on the three goods rows.
void loadGoods(DataSet& ds)
{
    if (!ds.loadResult(goodsAnswer())) qFatal("goods answer refused");
}

// The codes (field bh) of the visible rows, in order.
QStringList codes(const DataSet& ds)
{
    QStringList list;
    // recordCount and text by row follow the visible rows, so deleted rows are absent and a sort
    // changes the order of the list.
    for (int r = 0; r < ds.recordCount(); ++r) list << ds.text(r, ds.fieldIndex(u"bh"));
    return list;
}

// Field 0 is bh and field 3 is je in the goods layout. An edit of 001 to amount 2 thus reads
// mod:001/001/2.00. An insert has no old values and a delete no new ones, which gives
// ins:/004/4.00 and del:002//.
QString describe(const QList<DataSet::Change>& changes)
{
    // kind:old-code/new-code/new-amount per change, enough to tell them apart.
    QStringList parts;
    for (const auto& c : changes) {
        const char* k = c.kind == Kind::Insert ? "ins" : c.kind == Kind::Modify ? "mod" : "del";
        parts << QStringLiteral("%1:%2/%3/%4")
                     .arg(QLatin1String(k), c.oldValues.value(0).toString(), c.newValues.value(0).toString(),
                          c.newValues.value(3).toString());
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace

// Each slot builds its own DataSet, so nothing carries over between tests; most start from the
// three goods rows.
class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    // --- Loading

    void typeNames()
    {
        // Each type must survive the trip from type to name and back. The lookup is case
        // sensitive, so Text is refused, and an unlisted name such as varchar gives an empty
        // optional.
        for (auto t : {FieldType::Text, FieldType::Integer, FieldType::Decimal, FieldType::Float, FieldType::Date,
                       FieldType::DateTime, FieldType::Boolean, FieldType::Binary}) {
            QCOMPARE(FieldTypeFromName(FieldTypeName(t)), std::optional<FieldType>(t));
        }
        QCOMPARE(FieldTypeName(FieldType::DateTime), QStringLiteral("datetime"));
        QVERIFY(!FieldTypeFromName(u"Text"));
        QVERIFY(!FieldTypeFromName(u"varchar"));
    }

    // Each row gives the wire value, the QVariant held and its display text. Decimals and dates
    // are held as text and integers as qint64. A NULL of any type holds an invalid QVariant with
    // empty text.
    void loadEveryType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QCborValue>("wire");
        QTest::addColumn<QVariant>("held");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << "text" << 0 << QCborValue(u"张三"_s) << QVariant(u"张三"_s) << "张三";
        // An empty string stays a valid, empty QVariant, so isNull is false for it.
        QTest::newRow("empty text is not null") << "text" << 0 << QCborValue(u""_s) << QVariant(u""_s) << "";
        QTest::newRow("integer") << "integer" << 0 << QCborValue(-42) << QVariant(qint64(-42)) << "-42";
        QTest::newRow("decimal exact") << "decimal" << 2 << QCborValue(u"12.30"_s) << QVariant(u"12.30"_s) << "12.30";
        // Scale 8 lets all eight places through. Because the decimal is held as text, no digits
        // are lost to a double.
        QTest::newRow("decimal beyond six places kept")
            << "decimal" << 8 << QCborValue(u"0.12345678"_s) << QVariant(u"0.12345678"_s) << "0.12345678";
        QTest::newRow("float") << "float" << 0 << QCborValue(2.5) << QVariant(2.5) << "2.5";
        // The double 0.1 displays as 0.1, the shortest text that reads back to the same double.
        QTest::newRow("float shortest") << "float" << 0 << QCborValue(0.1) << QVariant(0.1) << "0.1";
        QTest::newRow("date") << "date" << 0 << QCborValue(u"2024-02-29"_s) << QVariant(u"2024-02-29"_s)
                              << "2024-02-29";
        QTest::newRow("datetime") << "datetime" << 0 << QCborValue(u"2024-02-29 23:59:01"_s)
                                  << QVariant(u"2024-02-29 23:59:01"_s) << "2024-02-29 23:59:01";
        // Booleans display as True or False. Binary displays as (BLOB) while the held value keeps
        // the raw bytes.
        QTest::newRow("boolean") << "boolean" << 0 << QCborValue(true) << QVariant(true) << "True";
        QTest::newRow("binary") << "binary" << 0 << QCborValue(QByteArray("\x00\xff", 2))
                                << QVariant(QByteArray("\x00\xff", 2)) << "(BLOB)";
        for (const char* t : {"text", "integer", "decimal", "float", "date", "datetime", "boolean", "binary"}) {
            // Scale 2 on every null row shows that a scale does not turn NULL into 0.00.
            QTest::addRow("null %s", t) << QString::fromLatin1(t) << 2 << kNull << QVariant() << "";
        }
    }
    void loadEveryType()
    {
        QFETCH(QString, type);
        QFETCH(int, scale);
        QFETCH(QCborValue, wire);
        QFETCH(QVariant, held);
        QFETCH(QString, text);
        DataSet ds;
        // type.toLatin1() turns the column text back into the char pointer that fieldMap takes.
        QVERIFY(ds.loadResult(answer({fieldMap("v", type.toLatin1().constData(), 0, scale)}, {QCborArray{wire}})));
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(int(ds.field(0).type), int(*FieldTypeFromName(type)));
        QCOMPARE(ds.value(u"v"), held);
        // Comparing meta types catches a value that compares equal but is held as another type,
        // such as int instead of qint64.
        QCOMPARE(ds.value(u"v").metaType(), held.metaType());
        QCOMPARE(ds.isNull(u"v"), !held.isValid());
        QCOMPARE(ds.text(u"v"), text);
        // Encoding the held value gives back what came.
        QCOMPARE(EncodeFieldValue(ds.field(0), ds.value(u"v")), wire);
    }

    // Field lookup ignores case, so JE and Flag find je and flag. An unknown or empty name gives
    // -1, and value or text on it return empty results.
    void loadReadsFieldDefinitions()
    {
        DataSet ds;
        loadGoods(ds);
        QVERIFY(ds.isOpen());
        QCOMPARE(ds.state(), DataSet::State::Browse);
        // The count and names follow the answer's field order, which later tests rely on when they
        // use indexes 3 for je and 6 for flag.
        QCOMPARE(ds.fieldCount(), 7);
        QCOMPARE(ds.fieldNames(), (QStringList{"bh", "mch", "sl", "je", "zk", "rq", "flag"}));
        const FieldDef je = ds.field(3);
        // FieldDef holds name, type, size, scale and nullable in that order. je was sent with
        // fieldMap's default nullable, true.
        QCOMPARE(je, (FieldDef{u"je"_s, FieldType::Decimal, 18, 2, true}));
        QCOMPARE(ds.field(0).nullable, false);
        QCOMPARE(ds.fieldIndex(u"JE"), 3);
        QCOMPARE(ds.fieldIndex(u"Flag"), 6);
        QCOMPARE(ds.fieldIndex(u"nope"), -1);
        QCOMPARE(ds.fieldIndex(u""), -1);
        QCOMPARE(ds.value(u"nope"), QVariant());
        QCOMPARE(ds.text(u"nope"), QString());
        // The CBOR form of a field description must read back to an equal FieldDef.
        QCOMPARE(FieldDefFromCbor(FieldDefToCbor(je)), std::optional<FieldDef>(je));
    }

    // A result with no rows still opens the set with typed fields, so a later append converts by
    // type: 3.5 into a decimal of scale 2 becomes 3.50.
    void emptyResultKeepsTypedFields()
    {
        DataSet ds;
        QVERIFY(ds.loadResult(answer({fieldMap("je", "decimal", 18, 2), fieldMap("rq", "date")}, {})));
        QVERIFY(ds.isOpen());
        QVERIFY(ds.isEmpty());
        QCOMPARE(ds.fieldCount(), 2);
        QCOMPARE(ds.field(0).type, FieldType::Decimal);
        QCOMPARE(ds.field(1).type, FieldType::Date);
        // recNo counts from 1 and is 0 on an empty set; currentRow counts from 0 and is -1 here.
        QCOMPARE(ds.recNo(), 0);
        QCOMPARE(ds.currentRow(), -1);
        QVERIFY(ds.bof() && ds.eof());
        QVERIFY(ds.isNull(u"je"));
        // The sum over no rows is the empty Money. edit and deleteCurrent are refused because
        // there is no current row.
        QCOMPARE(ds.sum(u"je"), Money());
        QVERIFY(!ds.edit());
        QVERIFY(!ds.deleteCurrent());
        // Appending to an empty result works and its first insert is typed.
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(u"je", u"3.5"_s));
        QVERIFY(ds.post());
        QCOMPARE(ds.value(u"je"), QVariant(u"3.50"_s));
    }

    // Each row breaks one rule: a missing key, an unknown type name, a nameless field, a row whose
    // length differs from the field count, a row that is not an array, or a cell whose CBOR type
    // does not suit its field.
    void loadRefusesMalformedAnswers_data()
    {
        QTest::addColumn<QCborMap>("bad");
        const QList<QCborMap> two{fieldMap("bh", "text"), fieldMap("sl", "integer")};
        QCborMap noRows = answer(two, {});
        noRows.remove(QStringLiteral("rows"));
        QTest::newRow("no rows") << noRows;
        QCborMap noFields = answer(two, {});
        noFields.remove(QStringLiteral("fields"));
        QTest::newRow("no fields") << noFields;
        QTest::newRow("unknown type") << answer({fieldMap("bh", "varchar")}, {});
        QCborMap nameless = fieldMap("bh", "text");
        nameless.remove(QStringLiteral("name"));
        QTest::newRow("field without name") << answer({nameless}, {});
        // Two fields but only one cell here; the next row has three.
        QTest::newRow("short row") << answer(two, {QCborArray{u"a"_s}});
        QTest::newRow("long row") << answer(two, {QCborArray{u"a"_s, 1, 2}});
        QCborMap notArray = answer(two, {});
        notArray.insert(u"rows"_s, QCborArray{u"a"_s});
        QTest::newRow("row not an array") << notArray;
        QTest::newRow("text in an integer") << answer(two, {QCborArray{u"a"_s, u"1"_s}});
        QTest::newRow("integer in a text") << answer(two, {QCborArray{1, 1}});
        // 2-1 is text made of digits and a sign, but it is not one number, so a decimal cell
        // refuses it.
        QTest::newRow("decimal not a number") << answer({fieldMap("je", "decimal", 18, 2)}, {QCborArray{u"2-1"_s}});
        QTest::newRow("binary as text") << answer({fieldMap("p", "binary")}, {QCborArray{u"ab"_s}});
    }
    // A posted modify is made before the bad load. A refused answer that touched the rows, the
    // position or the change log would then show in the checks below.
    void loadRefusesMalformedAnswers()
    {
        QFETCH(QCborMap, bad);
        DataSet ds;
        loadGoods(ds);
        // moveTo takes a zero-based index, so moveTo(1) makes recNo 2, as checked after the load.
        ds.moveTo(1);
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"je", u"1"_s));
        QVERIFY(ds.post());
        const QCborMap before = ds.changesAsCbor();
        QVERIFY(!ds.loadResult(bad));
        // Nothing was lost: rows, position and change log are as they were.
        QCOMPARE(ds.fieldCount(), 7);
        // codes lists the visible rows, so a refused load must leave 001, 002 and 003 in their
        // order.
        QCOMPARE(codes(ds), (QStringList{"001", "002", "003"}));
        QCOMPARE(ds.recNo(), 2);
        QCOMPARE(ds.changesAsCbor(), before);
    }

    // --- Navigation

    void navigation()
    {
        // A set that was never loaded is Inactive at recNo 0. next does nothing on it and append
        // is refused.
        DataSet ds;
        QCOMPARE(ds.state(), DataSet::State::Inactive);
        QCOMPARE(ds.recNo(), 0);
        ds.next();
        QVERIFY(!ds.append());

        loadGoods(ds);
        QCOMPARE(ds.recordCount(), 3);
        // Right after a load the first row is current and bof already holds, before any move.
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.bof() && !ds.eof());
        QCOMPARE(ds.text(u"bh"), QStringLiteral("001"));

        // currentChanged is counted from here: the moves to rows 2 and 3 emit it, while the failed
        // next does not.
        QSignalSpy moved(&ds, &DataSet::currentChanged);
        ds.next();
        QCOMPARE(ds.recNo(), 2);
        QVERIFY(!ds.bof() && !ds.eof());
        ds.next();
        QCOMPARE(ds.recNo(), 3);
        // Reaching the last row does not set eof; only a next that tries to go past it does.
        QVERIFY(!ds.eof());
        ds.next();  // past the last row: eof, no move
        QCOMPARE(ds.recNo(), 3);
        QVERIFY(ds.eof());
        QCOMPARE(moved.count(), 2);

        ds.prior();
        QCOMPARE(ds.recNo(), 2);
        QVERIFY(!ds.eof());
        ds.first();
        QVERIFY(ds.bof());
        ds.prior();  // before the first row: bof, no move
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.bof());
        // last sets eof at once and clears bof, unlike reaching row 3 by next.
        ds.last();
        QCOMPARE(ds.recNo(), 3);
        QVERIFY(ds.eof() && !ds.bof());

        // moveTo refuses an index outside 0 to 2 and keeps the current row.
        QVERIFY(ds.moveTo(1));
        QCOMPARE(ds.recNo(), 2);
        QVERIFY(!ds.moveTo(3));
        QVERIFY(!ds.moveTo(-1));
        QCOMPARE(ds.recNo(), 2);

        // The usual loop visits every row once.
        QStringList seen;
        // This loop ends because the next after the last row sets eof without moving, so each row
        // is seen once.
        for (ds.first(); !ds.eof(); ds.next()) seen << ds.text(u"bh");
        QCOMPARE(seen, (QStringList{"001", "002", "003"}));
        // And backwards.
        seen.clear();
        for (ds.last(); !ds.bof(); ds.prior()) seen << ds.text(u"bh");
        QCOMPARE(seen, (QStringList{"003", "002", "001"}));
    }

    // setFields opens a set with fields and no rows. Every move then leaves recNo 0 with bof and
    // eof both set.
    void navigationOnEmptySet()
    {
        DataSet ds;
        ds.setFields({FieldDef{u"bh"_s, FieldType::Text, 10, 0, true}});
        QVERIFY(ds.isOpen());
        for (auto move : {&DataSet::first, &DataSet::last, &DataSet::next, &DataSet::prior}) {
            (ds.*move)();
            QCOMPARE(ds.recNo(), 0);
            QVERIFY(ds.bof() && ds.eof());
        }
        // moveTo(0) fails with no rows, and locate finds nothing, even for an empty text.
        QVERIFY(!ds.moveTo(0));
        QVERIFY(!ds.locate(u"bh"_s, u""_s));

        // Deleting the only row leaves an empty set with both flags.
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(u"bh", u"x"_s));
        QVERIFY(ds.post());
        QCOMPARE(ds.recNo(), 1);
        // With one row, deleting it takes recNo back to 0, as no row is left to become current.
        QVERIFY(ds.deleteCurrent());
        QCOMPARE(ds.recNo(), 0);
        QVERIFY(ds.bof() && ds.eof());

        // clear closes the set and drops its fields as well as its rows, unlike emptyRows in sums.
        ds.clear();
        QVERIFY(!ds.isOpen());
        QCOMPARE(ds.fieldCount(), 0);
    }

    // --- Values and editing

    void setValueConverts_data()
    {
        // Each row gives a field type with size and scale, the value passed to setValue, whether
        // it is accepted, and what the field then holds. Text is kept as given, while numbers are
        // trimmed and parsed.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("held");
        const QVariant null;
        QTest::newRow("text") << "text" << 10 << 0 << QVariant(u" a "_s) << true << QVariant(u" a "_s);
        QTest::newRow("number into text") << "text" << 10 << 0 << QVariant(12) << true << QVariant(u"12"_s);
        // A byte array is not turned into text; the text field refuses it.
        QTest::newRow("bytes into text") << "text" << 10 << 0 << QVariant(QByteArray("x")) << false << null;
        QTest::newRow("integer text") << "integer" << 0 << 0 << QVariant(u" 42 "_s) << true << QVariant(qint64(42));
        QTest::newRow("integer from double") << "integer" << 0 << 0 << QVariant(3.0) << true << QVariant(qint64(3));
        // Integers refuse a fraction in text but accept the double 3.0, which is whole.
        QTest::newRow("integer refuses fraction") << "integer" << 0 << 0 << QVariant(u"1.5"_s) << false << null;
        QTest::newRow("integer refuses 2-1") << "integer" << 0 << 0 << QVariant(u"2-1"_s) << false << null;
        // Blank text into an integer means NULL and is accepted.
        QTest::newRow("blank integer is null") << "integer" << 0 << 0 << QVariant(u"  "_s) << true << null;
        QTest::newRow("decimal scaled") << "decimal" << 18 << 2 << QVariant(u"12.3"_s) << true << QVariant(u"12.30"_s);
        // At scale 2 the half rounds away from zero, so -1.005 becomes -1.01. The text is rounded
        // as a decimal; as a double, -1.005 lies just short of the half.
        QTest::newRow("decimal rounds half away")
            << "decimal" << 18 << 2 << QVariant(u"-1.005"_s) << true << QVariant(u"-1.01"_s);
        QTest::newRow("decimal from double") << "decimal" << 18 << 2 << QVariant(0.1) << true << QVariant(u"0.10"_s);
        QTest::newRow("decimal from integer") << "decimal" << 18 << 2 << QVariant(7) << true << QVariant(u"7.00"_s);
        QTest::newRow("decimal refuses 2-1") << "decimal" << 18 << 2 << QVariant(u"2-1"_s) << false << null;
        QTest::newRow("decimal refuses letters") << "decimal" << 18 << 2 << QVariant(u"12a"_s) << false << null;
        // Precision 5 with scale 2 leaves three digits before the point. 999.99 fits, while 1000
        // would need 1000.00, six digits, and is refused.
        QTest::newRow("decimal within precision")
            << "decimal" << 5 << 2 << QVariant(u"999.99"_s) << true << QVariant(u"999.99"_s);
        QTest::newRow("decimal beyond precision") << "decimal" << 5 << 2 << QVariant(u"1000"_s) << false << null;
        QTest::newRow("float text") << "float" << 0 << 0 << QVariant(u"0.85"_s) << true << QVariant(0.85);
        QTest::newRow("float refuses 2-1") << "float" << 0 << 0 << QVariant(u"2-1"_s) << false << null;
        // Infinity is refused by a float field even though it is a double.
        QTest::newRow("float refuses infinity") << "float" << 0 << 0 << QVariant(qInf()) << false << null;
        QTest::newRow("date text") << "date" << 0 << 0 << QVariant(u"2024-02-29"_s) << true
                                   << QVariant(u"2024-02-29"_s);
        QTest::newRow("date from QDate") << "date" << 0 << 0 << QVariant(QDate(2024, 3, 1)) << true
                                         << QVariant(u"2024-03-01"_s);
        // A date-time text into a date keeps only the date. 2023-02-29 is refused because that day
        // does not exist, and trailing letters are refused too.
        QTest::newRow("date from date-time text")
            << "date" << 0 << 0 << QVariant(u"2024-03-01 10:00:00"_s) << true << QVariant(u"2024-03-01"_s);
        QTest::newRow("date refuses 2023-02-29") << "date" << 0 << 0 << QVariant(u"2023-02-29"_s) << false << null;
        QTest::newRow("date refuses trailing junk") << "date" << 0 << 0 << QVariant(u"2024-03-01x"_s) << false << null;
        // A date into a datetime field gains the time 00:00:00.
        QTest::newRow("datetime from date")
            << "datetime" << 0 << 0 << QVariant(u"2024-03-01"_s) << true << QVariant(u"2024-03-01 00:00:00"_s);
        QTest::newRow("datetime from QDateTime")
            << "datetime" << 0 << 0 << QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9))) << true
            << QVariant(u"2024-03-01 08:05:09"_s);
        // Booleans take 1 and False as text but refuse yes.
        QTest::newRow("boolean from 1") << "boolean" << 0 << 0 << QVariant(u"1"_s) << true << QVariant(true);
        QTest::newRow("boolean from false") << "boolean" << 0 << 0 << QVariant(u"False"_s) << true << QVariant(false);
        QTest::newRow("boolean refuses yes") << "boolean" << 0 << 0 << QVariant(u"yes"_s) << false << null;
        QTest::newRow("binary") << "binary" << 0 << 0 << QVariant(QByteArray("\x01", 1)) << true
                                << QVariant(QByteArray("\x01", 1));
        QTest::newRow("binary refuses text") << "binary" << 0 << 0 << QVariant(u"01"_s) << false << null;
        // An invalid QVariant sets NULL and is accepted.
        QTest::newRow("null") << "decimal" << 18 << 2 << null << true << null;
    }
    // The row is appended, so the field starts NULL. Posting after a refused value must still
    // succeed and keep what is held.
    void setValueConverts()
    {
        QFETCH(QString, type);
        QFETCH(int, size);
        QFETCH(int, scale);
        QFETCH(QVariant, given);
        QFETCH(bool, ok);
        QFETCH(QVariant, held);
        DataSet ds;
        ds.setFields({FieldDef{u"v"_s, *FieldTypeFromName(type), size, scale, true}});
        QVERIFY(ds.append());
        QCOMPARE(ds.setValue(u"v", given), ok);
        QCOMPARE(ds.value(u"v"), held);  // a refused value leaves the new row's NULL
        QVERIFY(ds.post());
        QCOMPARE(ds.value(u"v"), held);
    }

    // setValue outside Edit or Insert is refused. Inside Edit, each refused value, whether bad
    // text or an unknown field, emits no rowChanged and keeps the last accepted value. So the
    // posted modify carries 20.50 and the untouched sl of 2.
    void refusedValueLeavesRowUnchanged()
    {
        DataSet ds;
        loadGoods(ds);
        QVERIFY(!ds.setValue(u"je", u"1"_s));  // not editing
        QVERIFY(ds.edit());
        QCOMPARE(ds.state(), DataSet::State::Edit);
        QVERIFY(ds.setValue(u"je", u"20.5"_s));
        QSignalSpy changed(&ds, &DataSet::rowChanged);
        QVERIFY(!ds.setValue(u"je", u"2-1"_s));
        QVERIFY(!ds.setValue(u"sl", u"abc"_s));
        QVERIFY(!ds.setValue(u"nope", 1));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(ds.text(u"je"), QStringLiteral("20.50"));
        QCOMPARE(ds.value(u"sl"), QVariant(qint64(2)));
        QVERIFY(ds.post());
        QCOMPARE(ds.changes().size(), 1);
        QCOMPARE(ds.changes()[0].newValues.value(3), QVariant(u"20.50"_s));
        QCOMPARE(ds.changes()[0].newValues.value(2), QVariant(qint64(2)));

        // A row whose only edits were refused records nothing.
        ds.next();
        QVERIFY(ds.edit());
        QVERIFY(!ds.setValue(u"rq", u"2024-13-01"_s));
        QVERIFY(ds.post());
        QCOMPARE(ds.changeCount(), 1);
    }

    // Texts come from the held values: the integer 5 in a decimal of scale 2 shows 5.00, a float
    // shows every digit needed to read back the double, and money on NULL gives the empty Money.
    void displayTexts()
    {
        DataSet ds;
        ds.setFields({FieldDef{u"je"_s, FieldType::Decimal, 18, 2, true},
                      FieldDef{u"zk"_s, FieldType::Float, 0, 0, true},
                      FieldDef{u"flag"_s, FieldType::Boolean, 0, 0, true}});
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(u"je", 5));
        QVERIFY(ds.setValue(u"zk", 1.0 / 3.0));
        QVERIFY(ds.setValue(u"flag", false));
        QCOMPARE(ds.text(u"je"), QStringLiteral("5.00"));
        QCOMPARE(ds.text(u"zk"), QStringLiteral("0.3333333333333333"));
        QCOMPARE(ds.text(u"flag"), QStringLiteral("False"));
        QCOMPARE(ds.money(u"je"), Money(5));
        QVERIFY(ds.setValue(u"je", QVariant()));
        QCOMPARE(ds.text(u"je"), QString());
        QCOMPARE(ds.money(u"je"), Money());
        QVERIFY(ds.isNull(u"je"));
    }

    // --- The change log

    void changeLog()
    {
        // The log keeps one entry per row, with the values as read as old and the latest as new.
        // Repeated edits fold into one modify, an insert stays an insert, insert then delete
        // leaves nothing, and modify then delete becomes a delete.
        DataSet ds;
        loadGoods(ds);
        QSignalSpy states(&ds, &DataSet::stateChanged);

        // Modify twice: one modify keeping the values as read.
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"je", u"1"_s));
        QVERIFY(ds.post());
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"je", u"2"_s));
        QVERIFY(ds.post());
        // Each edit and each post emit stateChanged once, so two rounds make four signals.
        QCOMPARE(states.count(), 4);
        QCOMPARE(describe(ds.changes()), QStringLiteral("mod:001/001/2.00"));
        QCOMPARE(ds.changes()[0].oldValues.value(3), QVariant(u"12.30"_s));

        // Insert then modify: stays one insert with the latest values.
        QVERIFY(ds.append());
        QCOMPARE(ds.state(), DataSet::State::Insert);
        // The appended row is the fourth, so recNo is 4 while it is still pending.
        QCOMPARE(ds.recNo(), 4);
        QCOMPARE(ds.changeCount(), 1);  // not posted yet
        QVERIFY(ds.setValue(u"bh", u"004"_s));
        QVERIFY(ds.setValue(u"je", u"3"_s));
        QVERIFY(ds.post());
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"je", u"4"_s));
        QVERIFY(ds.post());
        QCOMPARE(describe(ds.changes()), QStringLiteral("mod:001/001/2.00 ins:/004/4.00"));

        // Insert then delete: leaves no trace.
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(u"bh", u"005"_s));
        QVERIFY(ds.post());
        // The insert of 005 brought the count to 3. Deleting that row, still an insert, removes
        // its entry instead of adding a delete.
        QCOMPARE(ds.changeCount(), 3);
        QVERIFY(ds.deleteCurrent());
        QCOMPARE(describe(ds.changes()), QStringLiteral("mod:001/001/2.00 ins:/004/4.00"));

        // Delete a row read from the server: its values as read.
        QVERIFY(ds.locate(u"bh"_s, u"002"_s));
        QVERIFY(ds.deleteCurrent());
        QCOMPARE(codes(ds), (QStringList{"001", "003", "004"}));
        // After 002 at row 2 is deleted, 003 moves up and becomes current, so recNo stays 2.
        QCOMPARE(ds.recNo(), 2);  // the next row became current
        QCOMPARE(describe(ds.changes()), QStringLiteral("mod:001/001/2.00 ins:/004/4.00 del:002//"));

        // Modify then delete: one delete with the values as read, in the place of the modify.
        ds.first();
        QVERIFY(ds.deleteCurrent());
        // The delete takes the modify's first place and keeps 12.30 as read, not the edited 2.00.
        QCOMPARE(describe(ds.changes()), QStringLiteral("del:001// ins:/004/4.00 del:002//"));
        QCOMPARE(ds.changes()[0].oldValues.value(3), QVariant(u"12.30"_s));

        // An edit that changes nothing, or changes a row back, is no change.
        QVERIFY(ds.locate(u"bh"_s, u"003"_s));
        // Setting mch to its own value records nothing. Setting sl from 10 to 11 adds a modify,
        // bringing the count to 4. Setting it back to the text 10 equals the value as read, so
        // that modify is dropped and the count returns to 3.
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"mch", u"cherry"_s));
        QVERIFY(ds.post());
        QCOMPARE(ds.changeCount(), 3);
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"sl", 11));
        QVERIFY(ds.post());
        QCOMPARE(ds.changeCount(), 4);
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"sl", u"10"_s));
        QVERIFY(ds.post());
        QCOMPARE(ds.changeCount(), 3);
    }

    void cancelRestores()
    {
        DataSet ds;
        loadGoods(ds);
        // Row 2 is made current so the cancelled append can be shown to return there.
        ds.moveTo(1);

        // Cancelling an append removes the row and returns to where the set was.
        QVERIFY(ds.append());
        QCOMPARE(ds.recordCount(), 4);
        QVERIFY(ds.setValue(u"bh", u"009"_s));
        // cancel drops the pending appended row, whose value never reached the log, and makes row
        // 2 current again.
        ds.cancel();
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.recNo(), 2);
        QCOMPARE(ds.changeCount(), 0);

        // Cancelling an edit restores the row.
        ds.first();
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"mch", u"梨"_s));
        QCOMPARE(ds.text(u"mch"), QStringLiteral("梨"));
        ds.cancel();
        QCOMPARE(ds.text(u"mch"), QStringLiteral("苹果"));
        QCOMPARE(ds.changeCount(), 0);

        // Moving to another row posts a pending edit, as a client data set does.
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"mch", u"梨"_s));
        // next posts the pending edit first, so the state is Browse and the log holds the modify.
        ds.next();
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(ds.changeCount(), 1);

        // cancelUpdates: modified and deleted rows come back as read, inserted rows go.
        QVERIFY(ds.deleteCurrent());
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(u"bh", u"004"_s));
        QVERIFY(ds.post());
        QVERIFY(ds.append());  // left pending
        QVERIFY(ds.setValue(u"bh", u"005"_s));
        const QCborMap original = goodsAnswer();
        // cancelUpdates drops the pending append as well, restores 001 and 002 as read, and
        // removes 004, so the loaded rows come back in their order.
        ds.cancelUpdates();
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(codes(ds), (QStringList{"001", "002", "003"}));
        const QCborArray rows = original.value(QStringLiteral("rows")).toArray();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < ds.fieldCount(); ++c) {
                // Every restored cell must encode back to the exact wire value it was loaded from,
                // NULLs included.
                QCOMPARE(EncodeFieldValue(ds.field(c), ds.value(r, c)), rows[r].toArray()[c]);
            }
    }

    // insert() puts the new row before the current one; posted it stays there, cancelled the
    // set is as it was; with a sort it goes to its sorted place; on an empty set it appends.
    void insertBeforeTheCurrentRow()
    {
        DataSet ds;
        loadGoods(ds);
        DataSetModel model(&ds);
        // The tester checks each model signal the data set causes, so an insert or removal
        // reported at the wrong row fails the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        ds.moveTo(1);
        QVERIFY(ds.insert());
        QCOMPARE(ds.state(), DataSet::State::Insert);
        QCOMPARE(ds.recNo(), 2);
        QCOMPARE(inserted.size(), 1);
        // The second argument of rowsInserted is the first new row: 1, the zero-based place of the
        // former row 2.
        QCOMPARE(inserted[0].at(1).toInt(), 1);
        QVERIFY(ds.setValue(u"bh", u"009"_s));
        QCOMPARE(codes(ds), (QStringList{"001", "009", "002", "003"}));
        ds.cancel();
        QCOMPARE(codes(ds), (QStringList{"001", "002", "003"}));
        // After the cancel, 002, the row that was current before the insert, is current again.
        QCOMPARE(ds.text(u"bh"), QStringLiteral("002"));
        QCOMPARE(ds.changeCount(), 0);

        QVERIFY(ds.insert());
        QVERIFY(ds.setValue(u"bh", u"009"_s));
        QVERIFY(ds.post());
        QCOMPARE(codes(ds), (QStringList{"001", "009", "002", "003"}));
        QCOMPARE(ds.text(u"bh"), QStringLiteral("009"));
        // An inserted row has no old values and no je here, so its entry reads ins:/009/.
        QCOMPARE(describe(ds.changes()), QStringLiteral("ins:/009/"));
        // Another insert before the first row, then a cancel further on leaves the rest in place.
        ds.first();
        QVERIFY(ds.insert());
        QVERIFY(ds.setValue(u"bh", u"000"_s));
        QVERIFY(ds.post());
        // An insert before 003 is cancelled at once, and the rows inserted and posted earlier stay
        // where they were.
        ds.last();
        QVERIFY(ds.insert());
        ds.cancel();
        QCOMPARE(codes(ds), (QStringList{"000", "001", "009", "002", "003"}));
        QCOMPARE(ds.text(u"bh"), QStringLiteral("003"));
        // mergeChanges empties the log without moving any row.
        ds.mergeChanges();
        QCOMPARE(codes(ds), (QStringList{"000", "001", "009", "002", "003"}));

        // With a sort on bh, a posted insert goes to its sorted place, the end for 999, and stays
        // current, whatever row it was inserted before.
        QVERIFY(ds.sortBy(u"bh"));
        ds.moveTo(1);
        QVERIFY(ds.insert());
        QVERIFY(ds.setValue(u"bh", u"999"_s));
        QVERIFY(ds.post());
        QCOMPARE(codes(ds).last(), QStringLiteral("999"));
        QCOMPARE(ds.text(u"bh"), QStringLiteral("999"));

        DataSet empty;
        empty.setFields({FieldDef{u"bh"_s, FieldType::Text, 10, 0, true}});
        // insert on an open empty set adds row 1. A set with no fields refuses it.
        QVERIFY(empty.insert());
        QCOMPARE(empty.recordCount(), 1);
        QCOMPARE(empty.state(), DataSet::State::Insert);
        DataSet closed;
        QVERIFY(!closed.insert());
    }

    // mergeChanges makes the current values the new values as read. Deleted rows stay gone and
    // inserted rows stay. A later modify then records 1.50 as old, and cancelUpdates returns to
    // 1.50 rather than 12.30.
    void mergeChangesKeepsCurrentValues()
    {
        DataSet ds;
        loadGoods(ds);
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"je", u"1.5"_s));
        QVERIFY(ds.post());
        // 003 is deleted and 004 appended, which with the modify of 001 makes three entries.
        ds.last();
        QVERIFY(ds.deleteCurrent());
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(u"bh", u"004"_s));
        QVERIFY(ds.post());
        QCOMPARE(ds.changeCount(), 3);

        ds.mergeChanges();
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(codes(ds), (QStringList{"001", "002", "004"}));
        QCOMPARE(ds.text(u"bh"), QStringLiteral("004"));  // current row kept
        // The merged values are now those "as read".
        ds.first();
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"je", u"2"_s));
        QVERIFY(ds.post());
        QCOMPARE(ds.changes()[0].kind, Kind::Modify);
        QCOMPARE(ds.changes()[0].oldValues.value(3), QVariant(u"1.50"_s));
        ds.cancelUpdates();
        QCOMPARE(ds.text(u"je"), QStringLiteral("1.50"));
        QCOMPARE(ds.recordCount(), 3);
    }

    // The log is sent as the field names and a list of changes in log order. Each change has a
    // kind and value arrays in field order; a delete has no new array and an insert no old one.
    void changesAsCborFollowsTheProtocol()
    {
        DataSet ds;
        QVERIFY(
            ds.loadResult(answer({fieldMap("bh", "text"), fieldMap("sl", "integer"), fieldMap("je", "decimal", 18, 2),
                                  fieldMap("ok", "boolean"), fieldMap("pic", "binary")},
                                 {QCborArray{u"A"_s, 1, u"0.10"_s, true, QByteArray("p")},
                                  QCborArray{u"B"_s, kNull, kNull, false, kNull}})));
        QVERIFY(ds.edit());
        // 0.2 is encoded as the text 0.20 at scale 2, and sl set to NULL is encoded as a CBOR
        // null.
        QVERIFY(ds.setValue(u"je", u"0.2"_s));
        QVERIFY(ds.setValue(u"sl", QVariant()));
        QVERIFY(ds.post());
        ds.next();
        QVERIFY(ds.deleteCurrent());
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(u"bh", u"C"_s));
        // The fields the insert did not set, sl, je and pic, are sent as null.
        QVERIFY(ds.setValue(u"ok", true));
        QVERIFY(ds.post());

        const QCborMap expected{
            {u"fields"_s, QCborArray{u"bh"_s, u"sl"_s, u"je"_s, u"ok"_s, u"pic"_s}},
            {u"changes"_s,
             QCborArray{
                 QCborMap{{u"kind"_s, u"modify"_s},
                          {u"old"_s, QCborArray{u"A"_s, 1, u"0.10"_s, true, QByteArray("p")}},
                          {u"new"_s, QCborArray{u"A"_s, kNull, u"0.20"_s, true, QByteArray("p")}}},
                 QCborMap{{u"kind"_s, u"delete"_s}, {u"old"_s, QCborArray{u"B"_s, kNull, kNull, false, kNull}}},
                 QCborMap{{u"kind"_s, u"insert"_s}, {u"new"_s, QCborArray{u"C"_s, kNull, kNull, true, kNull}}},
             }},
        };
        QCOMPARE(ds.changesAsCbor(), expected);
        // It survives the trip through CBOR bytes.
        QCOMPARE(QCborValue::fromCbor(QCborValue(ds.changesAsCbor()).toCbor()).toMap(), expected);

        // After mergeChanges the list of changes has no entries.
        ds.mergeChanges();
        QCOMPARE(ds.changesAsCbor().value(u"changes"_s).toArray().size(), 0);
    }

    // --- Locate

    void locate_data()
    {
        // Each row gives the fields, the value, the options as int flags, and the expected recNo.
        // The test starts on row 3 so that a failed locate can be seen to leave it there.
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("recNo");  // 0: not found, current row stays on 3
        const int ci = int(DataSet::LocateOption::CaseInsensitive);
        const int pk = int(DataSet::LocateOption::PartialKey);
        QTest::newRow("exact text") << "bh" << QVariant(u"002"_s) << 0 << 2;
        QTest::newRow("field name in any case") << "BH" << QVariant(u"001"_s) << 0 << 1;
        // Without options the match is exact and case sensitive, so banana misses Banana.
        QTest::newRow("case matters by default") << "mch" << QVariant(u"banana"_s) << 0 << 0;
        QTest::newRow("case-insensitive") << "mch" << QVariant(u"banana"_s) << ci << 2;
        QTest::newRow("partial") << "mch" << QVariant(u"Ban"_s) << pk << 2;
        // PartialKey matches only from the start of the text: Ban finds Banana, but ana does not.
        QTest::newRow("partial needs the start") << "mch" << QVariant(u"ana"_s) << pk << 0;
        QTest::newRow("partial is not enough alone") << "mch" << QVariant(u"Ban"_s) << 0 << 0;
        // Combined, the options let CH match cherry from its start, ignoring case.
        QTest::newRow("partial and case-insensitive") << "mch" << QVariant(u"CH"_s) << (ci | pk) << 3;
        QTest::newRow("chinese") << "mch" << QVariant(u"苹果"_s) << 0 << 1;
        // The value is converted to the field's type before comparing, so the text 10 finds the
        // integer 10 and the text 12.3 finds the decimal 12.30.
        QTest::newRow("integer from text") << "sl" << QVariant(u"10"_s) << 0 << 3;
        QTest::newRow("integer not numeric") << "sl" << QVariant(u"x"_s) << 0 << 0;
        QTest::newRow("decimal by value") << "je" << QVariant(u"12.3"_s) << 0 << 1;
        QTest::newRow("decimal from double") << "je" << QVariant(0.35) << 0 << 2;
        // Partial keys also work on dates: 2024-05-0 first matches row 1.
        QTest::newRow("date partial") << "rq" << QVariant(u"2024-05-0"_s) << pk << 1;
        QTest::newRow("date from QDate") << "rq" << QVariant(QDate(2024, 5, 2)) << 0 << 2;
        QTest::newRow("boolean") << "flag" << QVariant(false) << 0 << 2;
        // An invalid QVariant finds the first NULL, the sl of row 2.
        QTest::newRow("null") << "sl" << QVariant() << 0 << 2;
        // Several fields are joined by semicolons and need a list with one value per field. A
        // single value for two fields finds nothing.
        QTest::newRow("two fields") << "mch;sl" << QVariant(QVariantList{u"cherry"_s, 10}) << 0 << 3;
        QTest::newRow("two fields, one differs") << "mch;sl" << QVariant(QVariantList{u"cherry"_s, 2}) << 0 << 0;
        QTest::newRow("two fields, one value") << "mch;sl" << QVariant(u"cherry"_s) << 0 << 0;
        QTest::newRow("unknown field") << "nope" << QVariant(u"x"_s) << 0 << 0;
    }
    void locate()
    {
        QFETCH(QString, fields);
        QFETCH(QVariant, value);
        QFETCH(int, options);
        QFETCH(int, recNo);
        DataSet ds;
        loadGoods(ds);
        ds.last();
        const bool found = ds.locate(fields, value, DataSet::LocateOptions(options));
        QCOMPARE(found, recNo != 0);
        // A failed locate leaves row 3 current; a successful one moves to the found row.
        QCOMPARE(ds.recNo(), found ? recNo : 3);
    }

    // --- Sort

    void sort_data()
    {
        // Each row gives four values for rows a to d, the direction, and the expected order of
        // their codes. The comparison follows the field type, not the display text.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantList>("values");  // given to rows "a", "b", "c", "d" in that order
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("order");
        const QVariant null;
        // As integers, 10, 9, 100 and -1 sort to -1, 9, 10, 100, which is d, b, a, c. As texts the
        // same values sort by character to -1, 10, 100, 9, which is d, a, c, b.
        QTest::newRow("integers numerically") << "integer" << QVariantList{10, 9, 100, -1} << true << "dbac";
        QTest::newRow("texts as texts") << "text" << QVariantList{u"10"_s, u"9"_s, u"100"_s, u"-1"_s} << true << "dacb";
        // Decimals compare by value: -0.35, 2.5, 12.30 and 12.3 give c, b, a, d. 12.30 and 12.3
        // are equal and keep their added order, a before d.
        QTest::newRow("decimals by value")
            << "decimal" << QVariantList{u"12.30"_s, u"2.5"_s, u"-0.35"_s, u"12.3"_s} << true << "cbad";
        QTest::newRow("floats") << "float" << QVariantList{0.5, -2.0, 10.0, 0.25} << true << "bdac";
        QTest::newRow("dates") << "date" << QVariantList{u"2024-05-01"_s, u"2023-12-31"_s, null, u"2024-01-01"_s}
                               << true << "cbda";
        // NULL sorts before every value ascending and after every value descending. The two NULL
        // rows, b and d, keep their added order.
        QTest::newRow("nulls first") << "integer" << QVariantList{3, null, 1, null} << true << "bdca";
        QTest::newRow("descending, nulls last") << "integer" << QVariantList{3, null, 1, null} << false << "acbd";
        QTest::newRow("descending decimals")
            << "decimal" << QVariantList{u"1"_s, u"10"_s, u"2"_s, u"1.00"_s} << false << "bcad";
        // False sorts before true.
        QTest::newRow("booleans") << "boolean" << QVariantList{true, false, true, false} << true << "bdac";
    }
    void sort()
    {
        QFETCH(QString, type);
        QFETCH(QVariantList, values);
        QFETCH(bool, ascending);
        QFETCH(QString, order);
        DataSet ds;
        ds.setFields(
            {FieldDef{u"bh"_s, FieldType::Text, 10, 0, true}, FieldDef{u"v"_s, *FieldTypeFromName(type), 18, 2, true}});
        const QString names = QStringLiteral("abcd");
        // append posts the pending row before adding the next one, so only the last row needs the
        // post below.
        for (int i = 0; i < values.size(); ++i) {
            QVERIFY(ds.append());
            QVERIFY(ds.setValue(u"bh", QString(names[i])));
            QVERIFY(ds.setValue(u"v", values[i]));
        }
        QVERIFY(ds.post());
        // sortBy ignores the case of the name, and sortField reports the field's own name, v.
        QVERIFY(ds.sortBy(u"V", ascending));
        QCOMPARE(ds.sortField(), QStringLiteral("v"));
        QCOMPARE(codes(ds).join(QString()), order);
        // clearSort returns the rows to the order in which they were added.
        ds.clearSort();
        QCOMPARE(codes(ds).join(QString()), QStringLiteral("abcd"));
    }

    // Sorting changes only the visible order. The same row stays current with recNo following its
    // new place, and the log with its modify, delete and insert is unchanged.
    void sortKeepsChangeLogAndCurrentRow()
    {
        DataSet ds;
        loadGoods(ds);
        QVERIFY(ds.locate(u"bh"_s, u"002"_s));
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"sl", 50));
        QVERIFY(ds.post());
        ds.first();
        QVERIFY(ds.deleteCurrent());
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(u"bh", u"000"_s));
        QVERIFY(ds.setValue(u"sl", 1));
        QVERIFY(ds.post());
        const QCborMap log = ds.changesAsCbor();
        QVERIFY(ds.locate(u"bh"_s, u"002"_s));

        // An unknown field is refused and leaves the order as it was.
        QVERIFY(!ds.sortBy(u"nope"));
        QVERIFY(ds.sortBy(u"sl", false));
        // Descending by sl gives 002 at 50, 003 at 10 and 000 at 1; 001 is deleted.
        QCOMPARE(codes(ds), (QStringList{"002", "003", "000"}));
        QCOMPARE(ds.text(u"bh"), QStringLiteral("002"));  // the same row stays current
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(ds.changesAsCbor(), log);

        // A posted edit moves its row to its sorted place and stays current.
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"sl", 0));
        QVERIFY(ds.post());
        // sl 0 is now the lowest, so 002 moves to the end, recNo 3, and stays current.
        QCOMPARE(codes(ds), (QStringList{"003", "000", "002"}));
        QCOMPARE(ds.recNo(), 3);
        QCOMPARE(ds.text(u"bh"), QStringLiteral("002"));

        // cancelUpdates restores the rows and the sort still holds.
        ds.cancelUpdates();
        // After cancelUpdates, 003 has sl 10, 001 has 2 and 002 its NULL again, which sorts last
        // descending; 000 is gone.
        QCOMPARE(codes(ds), (QStringList{"003", "001", "002"}));
        QCOMPARE(ds.sortField(), QStringLiteral("sl"));
        QVERIFY(!ds.sortAscending());
    }

    // --- Sums

    void sums()
    {
        // sum returns Money for decimal, float and integer fields alike. Text fields and unknown
        // names give the empty Money.
        DataSet ds;
        ds.setFields(
            {FieldDef{u"je"_s, FieldType::Decimal, 18, 2, true}, FieldDef{u"zk"_s, FieldType::Float, 0, 0, true},
             FieldDef{u"sl"_s, FieldType::Integer, 0, 0, true}, FieldDef{u"bh"_s, FieldType::Text, 10, 0, true}});
        auto add = [&](const QVariant& je, const QVariant& zk, const QVariant& sl) {
            QVERIFY(ds.append());
            QVERIFY(ds.setValue(u"je", je));
            QVERIFY(ds.setValue(u"zk", zk));
            QVERIFY(ds.setValue(u"sl", sl));
            QVERIFY(ds.post());
        };
        add(u"0.1"_s, 0.1, 1);
        add(u"0.2"_s, 0.2, 2);
        QCOMPARE(ds.sum(u"je"), *Money::parse(u"0.3"));
        QCOMPARE(ds.sum(u"zk"), *Money::parse(u"0.3"));  // 0.1 + 0.2 as doubles is 0.30000000000000004
        QCOMPARE(ds.sum(u"sl"), Money(3));

        // emptyRows removes the rows but keeps the fields, so add works again at once.
        ds.emptyRows();
        QCOMPARE(ds.fieldCount(), 4);
        QCOMPARE(ds.recordCount(), 0);
        for (int i = 0; i < 3; ++i) add(u"0.35"_s, 0.35, i);
        add(QVariant(), QVariant(), QVariant());  // NULL adds nothing
        QCOMPARE(ds.sum(u"je"), *Money::parse(u"1.05"));
        // The exact sum 1.05 rounded to tenths shows 1.1.
        QCOMPARE(ds.sum(u"je").apply(Rounding::Tenths).toString(1), QStringLiteral("1.1"));
        QCOMPARE(ds.sum(u"zk"), *Money::parse(u"1.05"));
        QCOMPARE(ds.sum(u"sl"), Money(3));
        QCOMPARE(ds.sum(u"bh"), Money());
        QCOMPARE(ds.sum(u"nope"), Money());

        // A deleted row no longer counts; a row being edited counts with its edited value.
        ds.first();
        // The first row held 0.35, so the sum falls from 1.05 to 0.7.
        QVERIFY(ds.deleteCurrent());
        QCOMPARE(ds.sum(u"je"), *Money::parse(u"0.7"));
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(u"je", u"1"_s));
        // Editing the next row's 0.35 to 1 counts before the post: 0.7 − 0.35 + 1 = 1.35.
        QCOMPARE(ds.sum(u"je"), *Money::parse(u"1.35"));
    }

    // --- The grid model

    void modelShowsAndEdits()
    {
        // The model has one column per field and one row per visible row. Headers show the field
        // name until setCaption, which ignores case. The vertical header counts from 1.
        DataSet ds;
        loadGoods(ds);
        DataSetModel model(&ds);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("je"));
        model.setCaption(u"JE"_s, u"金额"_s);
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("金额"));
        QCOMPARE(model.headerData(1, Qt::Vertical).toInt(), 2);
        // Display text matches the data set's text, so NULL shows empty. EditRole gives the held
        // value, and decimal columns align right.
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("12.30"));
        QCOMPARE(model.data(model.index(2, 3)).toString(), QString());
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("Banana"));
        QCOMPARE(model.data(model.index(0, 6), Qt::EditRole), QVariant(true));
        QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                 Qt::AlignRight);
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

        // Editing a cell edits, sets and posts that row.
        QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
        // setData on a row in Browse edits, sets and posts it in one call and makes that row
        // current: model row 1 is recNo 2.
        QVERIFY(model.setData(model.index(1, 3), u"8"_s));
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(ds.recNo(), 2);
        QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("8.00"));
        QCOMPARE(ds.changeCount(), 1);
        QVERIFY(!cells.isEmpty());
        QCOMPARE(cells.last().at(0).value<QModelIndex>().row(), 1);

        // A value that does not convert is refused and changes nothing.
        QVERIFY(!model.setData(model.index(0, 3), u"2-1"_s));
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("12.30"));
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(ds.changeCount(), 1);

        // A row being appended by the window is only set; it posts when the set moves on.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(ds.append());
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0].at(1).toInt(), 3);
        // While the set is in Insert, setData on the appended row only sets the value. setData on
        // row 0 moves the set, which posts the append, then edits and posts row 0. The two
        // modifies and the insert make three entries.
        QVERIFY(model.setData(model.index(3, 0), u"004"_s));
        QCOMPARE(ds.state(), DataSet::State::Insert);
        QCOMPARE(model.data(model.index(3, 0)).toString(), QStringLiteral("004"));
        QVERIFY(model.setData(model.index(0, 1), u"梨"_s));
        QCOMPARE(ds.changeCount(), 3);

        // Deleting and cancelled appends remove exactly their row.
        QVERIFY(ds.moveTo(1));
        QVERIFY(ds.deleteCurrent());
        // rowsRemoved reports zero-based row 1 for the deleted 002, and row 3 for the cancelled
        // append.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0].at(1).toInt(), 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("003"));
        QVERIFY(ds.append());
        ds.cancel();
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed[1].at(1).toInt(), 3);
        QCOMPARE(model.rowCount(), 3);

        // The model follows the sort order and the data set's reloads.
        QVERIFY(ds.sortBy(u"bh", false));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("004"));
        QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("001"));
        // clear empties the model's rows and columns, and loading again fills them.
        ds.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        loadGoods(ds);
        QCOMPARE(model.rowCount(), 3);

        // A read-only field refuses the grid's edits; the other cells and the data set take them.
        model.setFieldReadOnly(u"JE"_s);
        QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!model.setData(model.index(0, 3), u"1"_s));
        QCOMPARE(ds.changeCount(), 0);
        QVERIFY(ds.edit() && ds.setValue(u"je", u"1"_s) && ds.post());
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("1.00"));
        // cancelUpdates reverts the direct edit, so the next check starts with an empty log.
        ds.cancelUpdates();

        // setReadOnly refuses edits in every cell of the model.
        model.setReadOnly(true);
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(0, 1), u"x"_s));
        QCOMPARE(ds.changeCount(), 0);
    }

    // Paging drops only the statement's own last order, never one inside a subquery or a text.
    void pagedStatementsDropTheOrder_data()
    {
        // Each row gives a statement and what withoutOrder keeps of it. Only an order by at the
        // outer level and at the end is cut, together with the blanks before it.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("base");
        QTest::newRow("none") << "select * from s_card"
                              << "select * from s_card";
        QTest::newRow("trailing") << "select * from V_card_gl  order by bh"
                                  << "select * from V_card_gl";
        // Keywords are matched in any case, and the sign and DESC go with the clause.
        QTest::newRow("descending, upper case") << "select * from t WHERE a=1 ORDER BY +dh DESC"
                                                << "select * from t WHERE a=1";
        QTest::newRow("inside a subquery stays") << "select * from t where x in (select y from u order by y)"
                                                 << "select * from t where x in (select y from u order by y)";
        QTest::newRow("inside a text stays") << "select * from t where a='x order by y'"
                                             << "select * from t where a='x order by y'";
        // Words that merely contain order, such as border and orders, are not the keyword.
        QTest::newRow("a column named like it stays") << "select border, orders from t"
                                                      << "select border, orders from t";
    }
    void pagedStatementsDropTheOrder()
    {
        QFETCH(QString, sql);
        QFETCH(QString, base);
        QCOMPARE(PagedStatements::withoutOrder(sql), base);
    }

    // A plain union is paged select by select; anything else, a union inside a subquery or a
    // text included, is paged whole.
    void pagedStatementsPageAUnionBySelect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("page");
        // Each select of a plain union is wrapped as its own limited page. The outer order by and
        // limit then cut the merged rows to one page.
        QTest::newRow("union")
            << "select * from t where a=1 UNION\nselect * from t where b='x' order by bh"
            << "select * from (select * from (select * from t where a=1) as q where bh > 'k' order by bh "
               "limit 5) as q union select * from (select * from (select * from t where b='x') as q "
               "where bh > 'k' order by bh limit 5) as q order by bh limit 5";
        // union all, except and a leading with are paged whole, as one subquery q.
        QTest::newRow("union all")
            << "select * from t where a=1 union all select * from t where b=2"
            << "select * from (select * from t where a=1 union all select * from t where b=2) as q "
               "where bh > 'k' order by bh limit 5";
        QTest::newRow("union with except") << "select * from t union select * from u except select * from v"
                                           << "select * from (select * from t union select * from u except select * "
                                              "from v) as q where bh > 'k' order by bh limit 5";
        QTest::newRow("with a common table")
            << "with c as (select 1 as a) select * from t union select * from c"
            << "select * from (with c as (select 1 as a) select * from t union select * "
               "from c) as q where bh > 'k' order by bh limit 5";
        QTest::newRow("inside a subquery") << "select * from t where a in (select a from u union select a from v)"
                                           << "select * from (select * from t where a in (select a from u union select "
                                              "a from v)) as q where bh > 'k' order by bh limit 5";
        QTest::newRow("inside a text") << "select * from t where a='x union y'"
                                       << "select * from (select * from t where a='x union y') as q where bh > 'k' "
                                          "order by bh limit 5";
        QTest::newRow("a column named like it")
            << "select unions from t"
            << "select * from (select unions from t) as q where bh > 'k' order by bh "
               "limit 5";
    }
    void pagedStatementsPageAUnionBySelect()
    {
        QFETCH(QString, sql);
        QFETCH(QString, page);
        // base comes from withoutOrder as a caller would set it, so the union's trailing order by
        // bh is gone before paging.
        PagedStatements st;
        st.base = PagedStatements::withoutOrder(sql);
        st.key = u"bh"_s;
        // The first value is the last row's sort value, NULL here with no sort field, and the
        // second is its key k. The page size is 5.
        QCOMPARE(st.page(QVariantList{QVariant(), u"k"_s}, 5), page);
    }

    // The row after (value, key) in each order; NULL sorts first ascending, last descending.
    void pagedStatementsContinueAfterTheLastRow_data()
    {
        // Each row gives the sort field, its direction, and the last row's value of it. The last
        // key is always C'1, whose quote must be doubled in the condition.
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("condition");
        // With no sort field only the key decides, so the next row has a greater bh.
        QTest::newRow("key") << "" << true << QVariant() << "bh > 'C''1'";
        // Ascending, the pair (mch, bh) is compared, so rows sharing an mch continue by key.
        QTest::newRow("text ascending") << "mch" << true << QVariant(u"张"_s)
                                        << "(mch, bh) > ('张', 'C''1')";
        // NULL sorts first ascending, so after a NULL come the remaining NULL rows by key and then
        // every row with a value.
        QTest::newRow("null ascending") << "mch" << true << QVariant()
                                        << "((mch is null and bh > 'C''1') or mch is not null)";
        // Descending, NULLs come last, so after a value comes a smaller pair or any NULL row.
        QTest::newRow("text descending") << "mch" << false << QVariant(u"张"_s)
                                         << "((mch, bh) < ('张', 'C''1') or +mch is null)";
        // Descending, after a NULL only the NULL rows with a smaller key remain.
        QTest::newRow("null descending") << "mch" << false << QVariant() << "(mch is null and bh < 'C''1')";
    }
    void pagedStatementsContinueAfterTheLastRow()
    {
        QFETCH(QString, sort);
        QFETCH(bool, ascending);
        QFETCH(QVariant, value);
        QFETCH(QString, condition);
        PagedStatements st;
        st.base = u"select * from s_card"_s;
        st.key = u"bh"_s;
        st.sortField = sort;
        st.sortAscending = ascending;
        QCOMPARE(st.afterCondition(value, QVariant(u"C'1"_s)), condition);
    }

    // After the data set is deleted, the model reports no rows and an invalid value for any index.
    void modelOutlivesItsDataSet()
    {
        auto* ds = new DataSet;
        loadGoods(*ds);
        DataSetModel model(ds);
        QCOMPARE(model.rowCount(), 3);
        delete ds;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.data(model.index(0, 0)), QVariant());
    }
};

// A core application is created without widgets, which is all the data set and its model need.
QTEST_GUILESS_MAIN(TestDataSet)
#include "test_dataset.moc"
