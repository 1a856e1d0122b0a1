#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "common/export.h"
#include "common/money.h"

namespace common {

// The types a result set's field can have; their names on the wire are "text", "integer",
// "decimal", "float", "date", "datetime", "boolean" and "binary".
enum class FieldType { Text, Integer, Decimal, Float, Date, DateTime, Boolean, Binary };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;   // bytes for texts, digits of precision for decimals, 0 when unknown
    int scale = 0;  // decimals only
    bool nullable = true;

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

// Wire names of the field types; a name that is none of them gives nothing.
VMCOMMON_EXPORT QString FieldTypeName(FieldType type);
VMCOMMON_EXPORT std::optional<FieldType> FieldTypeFromName(QStringView name);

// One entry of a result set's `fields` array; nothing when `name` or `type` is missing or wrong.
VMCOMMON_EXPORT std::optional<FieldDef> FieldDefFromCbor(const QCborValue& value);
VMCOMMON_EXPORT QCborMap FieldDefToCbor(const FieldDef& field);

// How a field's value is held in a DataSet (a QVariant):
//   Text, Date, DateTime  QString ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss")
//   Integer               qint64
//   Decimal               QString, the exact decimal text
//   Float                 double
//   Boolean               bool
//   Binary                QByteArray
// NULL is an invalid QVariant in every type.

// A value of `rows` decoded for the field; nothing when the CBOR value does not fit the type.
VMCOMMON_EXPORT std::optional<QVariant> DecodeFieldValue(const FieldDef& field, const QCborValue& value);
// A held value encoded as result sets and apply requests carry it.
VMCOMMON_EXPORT QCborValue EncodeFieldValue(const FieldDef& field, const QVariant& value);
// What a window or an operator gives (a typed text, a number, a QDate, ...) converted to the held
// form of the field; an invalid QVariant, or a blank text for a non-text field, gives NULL.
// Nothing when the value does not convert: "2-1" for a number, "2024-02-30" for a date, a
// decimal with more integer digits than the field's precision allows. Decimals are rounded half
// away from zero to the field's scale.
VMCOMMON_EXPORT std::optional<QVariant> ConvertFieldValue(const FieldDef& field, const QVariant& value);

// How a data set fetches as it is shown (DataSet::openPaged): the statement's rows come in pages
// ordered by `key` (unique in the result; the operator's sort field goes before it), each page
// continuing after the last row received (keyset paging).
struct PageOptions {
    QString key = QStringLiteral("bh");
    bool descending = false;  // the key's order when no other sort is set
    // The order the list opens in, before the key (empty: by the key alone), and where clearing
    // the operator's sort goes back to. A field with an index that starts with it and ends with
    // the key lets the server read the first page without sorting the whole set.
    QString sortField;
    bool sortDescending = false;
    int pageSize = 150;
    // Footer sums asked for at once, with the count, in the one aggregate statement.
    QStringList sumFields;
    // The count and sums are read by fetchTotals() later (after the first screen is shown)
    // rather than while opening.
    bool totalsLater = false;
};

// Runs a statement for a paged data set: true with the encoded answer body.
using PageFetcher = std::function<bool(const QString& sql, QByteArray* body)>;

// The statements of keyset paging over `base` (a select; a trailing "order by" is dropped).
// Exposed for tests and benchmarks.
struct VMCOMMON_EXPORT PagedStatements {
    QString base;
    QString key;
    bool keyDescending = false;
    QString sortField;  // empty: by the key alone
    bool sortAscending = true;
    FieldType sortType = FieldType::Text;
    FieldType keyType = FieldType::Text;

    // The statement without its last top-level "order by" clause.
    static QString withoutOrder(const QString& sql);
    // The pages of a list statement in the options' order.
    static PagedStatements of(const QString& sql, const PageOptions& options);
    // The rows after the one whose sort value and key are given (none: from the start).
    QString page(const std::optional<QVariantList>& after, int limit) const;
    // The condition "comes after (sortValue, key)" in this order.
    QString afterCondition(const QVariant& sortValue, const QVariant& keyValue) const;
    QString orderClause() const;
    // "select count(*) as n, sum(f) as s0, ... from (base)".
    QString aggregate(const QStringList& sumFields) const;
};

// The in-memory data set every window's data lives in: typed fields, rows, a current row,
// append / edit / post / delete, locate, a local sort order, sums and a change log that becomes
// an apply request.
//
// Rows are addressed by their visible position (0-based, in the local sort order when one is
// set); recNo() is the 1-based position of the current row. While a row is being appended or
// edited its values live in an edit buffer: value() and text() show the buffer for that row,
// post() moves it into the row and the change log, cancel() drops it. Moving the current row
// (first, next, moveTo, locate, sortBy, append) posts a pending edit first. Used on the
// user-interface thread only.
class VMCOMMON_EXPORT DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    enum class ChangeKind { Insert, Modify, Delete };
    struct Change {
        ChangeKind kind = ChangeKind::Insert;
        QVariantList oldValues;  // as read (modify, delete)
        QVariantList newValues;  // as now (insert, modify)
    };

    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // --- Opening and closing

    // Replaces fields and rows by those of an `open` answer (`fields`, `rows`) and opens the data
    // set on its first row with an empty change log. An answer that does not follow the result
    // set format (a missing array, an unknown type, a row of the wrong length, a value that does
    // not fit its field) is refused: false, and the data set stays exactly as it was. The caller
    // has checked `ok`; the remaining keys of the answer are ignored.
    bool loadResult(const QCborMap& answer);
    // The same from the encoded answer body, read as a stream (no intermediate tree): the way
    // large results are loaded. `fields` must come before `rows`, as the server sends them.
    bool loadResultBody(const QByteArray& body);
    // The beginning of such a body while the rest is still on its way: the fields and the rows
    // that arrived whole. False (the data set as it was) until the fields have come, and for
    // anything that is not the start of a result.
    bool loadResultPrefix(const QByteArray& partial);
    // Opens `sql` as a set that fetches as it is shown: the first page of rows now, further ones
    // by fetchMore() (the grid asks as the operator scrolls, next() past the last row loaded,
    // locate(), last()). The count and the footer sums of the whole set come from one aggregate
    // statement; sortBy() orders on the server; rows already loaded are never loaded twice, so
    // rows added meanwhile cause no duplicates and leave no gaps. A result of one page or less
    // is simply loaded (the set is then as loadResult leaves it). False, with the data set as it
    // was, when a statement fails or an answer is malformed.
    bool openPaged(const QString& sql, const PageOptions& options, PageFetcher fetcher);
    bool isPaged() const { return bool(m_paging); }
    // More rows on the server than loaded.
    bool canFetchMore() const;
    // Loads the next page; false when there is none or it failed.
    bool fetchMore();
    // Loads every remaining row.
    bool fetchAll();
    // Visits every row of the whole set in its shown order, page by page (for export and print:
    // the set itself does not grow). For a set that is not paged, its visible rows. The visitor
    // gets a data set holding one page and the row in it; false from it stops. False when a
    // page failed.
    bool scan(const std::function<bool(const DataSet& page, int row)>& visit, int pageSize = 2000) const;
    // Rows of the whole set: recordCount() when not paged, otherwise the server's count with
    // this set's own changes (appended, deleted rows). Read at once when not known yet.
    qint64 totalCount() const;
    // Whether the count and sums of the whole set are known (always, for a set not paged).
    bool totalsKnown() const;
    // Reads them when they are not known yet (PageOptions::totalsLater); totalsChanged() then.
    bool fetchTotals();

    // Opens an empty data set with these fields (for lists kept only on the client).
    void setFields(const QList<FieldDef>& fields);
    // Closes: no fields, no rows, no changes, state Inactive.
    void clear();
    // Removes every row and forgets the change log; the fields stay.
    void emptyRows();

    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // --- Fields

    int fieldCount() const { return int(m_fields.size()); }
    const QList<FieldDef>& fields() const { return m_fields; }
    QStringList fieldNames() const;
    // Compared without regard to case; -1 when there is no such field.
    int fieldIndex(QStringView name) const;
    // The field at `index`, or a default FieldDef when out of range.
    FieldDef field(int index) const;

    // --- Rows and the current row

    int recordCount() const { return int(m_order.size()); }
    bool isEmpty() const { return m_order.isEmpty(); }
    // Visible position of the current row, -1 when there is none.
    int currentRow() const { return m_current; }
    // 1-based position of the current row, 0 when there is none.
    int recNo() const { return m_current + 1; }
    // As a client data set: opening and first() set bof, last() sets eof, next() on the last row
    // sets eof without moving, prior() on the first row sets bof; an empty set is both.
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    // Makes the row at this visible position current; false (nothing moves) when out of range.
    bool moveTo(int row);

    // --- Values. By name on the current row; an unknown field or no current row gives NULL.

    QVariant value(QStringView name) const;
    QVariant value(int row, int column) const;
    // Display text: NULL as "", decimals with the field's scale, floats in their shortest exact
    // form, booleans "True"/"False", non-null binaries "(BLOB)", the rest as held.
    QString text(QStringView name) const;
    QString text(int row, int column) const;
    // Numeric value as Money (Integer, Decimal, Float, or a Text holding a number); 0 otherwise.
    Money money(QStringView name) const;
    bool isNull(QStringView name) const;

    // --- Editing

    // Adds an empty (all NULL) row at the end of the visible rows (it counts in recordCount()),
    // makes it current, state Insert; post() moves it to its sorted place. False when closed.
    bool append();
    // The same, but the empty row comes before the current row (at the end when there is none);
    // without a sort it keeps that place when posted.
    bool insert();
    // State Edit on the current row; false when there is none. True when already editing.
    bool edit();
    // Sets a field of the row being appended or edited, converted as ConvertFieldValue does.
    // False, with the row unchanged, outside Insert/Edit, for an unknown field, or for a value
    // that does not convert.
    bool setValue(QStringView name, const QVariant& value);
    bool setValue(int column, const QVariant& value);
    // Stores the edit buffer in the row and records the change; false when not editing.
    // Posting an edit that changed nothing records nothing; a modified row whose values are
    // back to those read is no longer a change.
    bool post();
    // Drops the edit buffer; an appended row disappears and the row that was current before
    // the append is current again.
    void cancel();
    // Deletes the current row (while appending: cancels). The next row becomes current, or the
    // new last one. False when there is no current row.
    bool deleteCurrent();

    // --- Change log

    // Inserted, modified and deleted rows, in the order in which each row first changed.
    // An inserted row later modified stays one insert with its latest values; an inserted row
    // deleted leaves no trace; a modified row keeps the values as read as its old values.
    // Only posted changes count.
    int changeCount() const;
    QList<Change> changes() const;
    // The keys of an `apply` request: `fields` (the field names) and `changes`.
    QCborMap changesAsCbor() const;
    // After a successful apply: the log is emptied and rows keep their current values.
    void mergeChanges();
    // Drops every change (a pending edit too): inserted rows go, modified and deleted rows come
    // back as they were read.
    void cancelUpdates();

    // --- Locate, sort, sums

    // Makes the first row (in visible order) current whose fields equal the values; several
    // fields are given as "a;b" with a QVariantList of values. The options apply to text, date
    // and date-time fields: CaseInsensitive compares without regard to case, PartialKey matches
    // a value that begins with the given text. Other types compare as converted values. A NULL
    // value finds NULL. False, with the current row unchanged, when no row matches.
    bool locate(const QString& fieldNames, const QVariant& value, LocateOptions options = {});

    // Orders the visible rows by one field (numbers numerically, decimals exactly, texts by the
    // locale's collation, NULL before everything when ascending); rows with equal keys keep
    // their stored order. The stored rows, the change log and the current row stay the same.
    // False for an unknown field.
    bool sortBy(QStringView fieldName, bool ascending = true);
    void clearSort();
    // The sort field's name ("" when unsorted) and direction.
    QString sortField() const;
    bool sortAscending() const { return m_sortAscending; }

    // Exact sum of a numeric field over the visible rows (NULL counts nothing); floats count with
    // six decimals. Zero for other or unknown fields. Paged: over the whole set (the server's sum
    // with this set's changes).
    Money sum(QStringView fieldName) const;

signals:
    // The current row moved to another row.
    void currentChanged();
    // The state (Inactive, Browse, Edit, Insert) changed.
    void stateChanged();
    // Fields or rows changed as a whole: opened, closed, emptied, reordered, updates cancelled.
    void dataChanged();
    // A paged set's count and sums became known.
    void totalsChanged();
    // Rows fetched for a paged set are added at these visible positions, before and after.
    void rowsAboutToBeFetched(int first, int last);
    void rowsFetched();
    // One row is added at this visible position (append), before and after it happens.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    // The row at this visible position goes (delete, a cancelled append), before and after.
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // Values of the row at this visible position changed.
    void rowChanged(int row);

private:
    enum class RowStatus { Unchanged, Inserted, Modified, Deleted, Pending };
    // A row as read is kept packed (packedrow.h); `values` holds its values once they differ
    // from the packed ones (edited, appended), or when they could not be packed (`original`
    // then holds them as read).
    struct Row {
        QByteArray packed;
        QVariantList values;
        QVariantList original;
        RowStatus status = RowStatus::Unchanged;
        quint64 sequence = 0;  // when the row first changed, for the change log's order
    };
    struct Paging;
    static Row readRow(QVariantList values);
    QVariant cellOf(const Row& row, int column) const;
    QVariantList valuesOf(const Row& row) const;
    QVariantList originalOf(const Row& row) const;
    void repack(Row& row) const;

    void reset(const QList<FieldDef>& fields, QList<Row> rows);
    bool loadEncoded(const QByteArray& body, bool prefix);
    static bool parseEncoded(const QByteArray& body, bool prefix, QList<FieldDef>* fields, QList<Row>* rows,
                             bool* complete);
    bool fetchPage(int limit, const std::optional<QVariantList>& until);
    bool restartOnServer(int column, bool ascending, bool keepCurrent);
    void startPages(const QList<Row>& rows);
    bool fetchRows(const QString& sql, QList<Row>* rows) const;
    std::optional<Money> serverSum(int column) const;
    QVariantList pageAnchor(const Row& row) const;
    void appendFetched(QList<Row> rows);
    bool locateOnServer(const QString& condition);
    bool readTotals(Paging& paging, const QList<FieldDef>& fields) const;
    void rebuildOrder(int keepStored);
    bool postPending();
    void setCurrent(int row, bool bof, bool eof);
    int storedIndex(int row) const;
    QVariant heldValue(int row, int column) const;

    QList<FieldDef> m_fields;
    QList<Row> m_rows;   // stored order, deleted rows included until merged
    QList<int> m_order;  // visible order: indexes into m_rows
    QVariantList m_buffer;
    State m_state = State::Inactive;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    quint64 m_sequence = 0;
    int m_beforeAppend = -1;  // stored index of the row current before append()
    std::unique_ptr<Paging> m_paging;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataSet::LocateOptions)

}  // namespace common
