/*
 * Builds the shared start-up for client window tests on top of a ServerFixture. `start` points
 * VMHYGL_SETTINGS_DIR at a private folder, starts the server, logs in an admin connection and
 * builds the data module on it. `logIn` later rebuilds the data module on another connection and
 * rewrites Sysinfo. The query helpers always use the admin connection, adding the same command
 * prefix as `QueryValue`.
 */
#include "tests/support/clientfixture.h"

#include <QCborArray>
#include <QCborMap>

#include "client/core/datamodule.h"
#include "client/core/sysinfo.h"

namespace testsupport {

ClientFixture::ClientFixture() = default;

ClientFixture::~ClientFixture()
{
    // The data module goes before the connection it holds.
    m_dataModule.reset();
    // The windows' connection goes before the admin connection, and both close before the server
    // member is destroyed, while the server still runs.
    m_windows.reset();
    m_admin.reset();
}

bool ClientFixture::start(QString* error)
{
    if (!m_settings.isValid()) {
        if (error) *error = QStringLiteral("no temporary folder");
        return false;
    }
    // This affects only the test process. The server child is given its own settings folder by
    // `ServerFixture::start`.
    qputenv("VMHYGL_SETTINGS_DIR", m_settings.path().toUtf8());
    if (!m_server.start(error)) return false;
    m_admin = m_server.connect();
    if (!m_admin) {
        if (error) *error = QStringLiteral("admin cannot log in");
        return false;
    }
    // Until a test seats an operator, the windows send through the test's own connection.
    m_dataModule = std::make_unique<client::Tfrom_DM>(m_admin.get());
    client::Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
    return true;
}

bool ClientFixture::logIn(const QString& code, const QString& password, const QString& branch)
{
    // The name is looked up on the admin connection before any reseating, so a failed login below
    // leaves the data module, windows connection and Sysinfo as they were.
    const QString name = code == QLatin1String("admin")
                             ? QStringLiteral("系统管理员")
                             : value(QStringLiteral("select mch from s_czy where bh='%1'").arg(code));
    if (code == QLatin1String("admin") && password.isEmpty()) {
        // Replacing `m_dataModule` first destroys the old data module while its connection still
        // exists. Only then is the old windows connection dropped.
        m_dataModule = std::make_unique<client::Tfrom_DM>(m_admin.get());
        m_windows.reset();
    } else {
        auto connection = m_server.connect(code, password);
        if (!connection) return false;
        // Same order as above: the old module goes here, and the old windows connection goes only
        // when `m_windows` is overwritten on the next line.
        m_dataModule = std::make_unique<client::Tfrom_DM>(connection.get());
        m_windows = std::move(connection);
    }
    client::Sysinfo() = {code, name, branch};
    return true;
}

bool ClientFixture::sql(const QString& text)
{
    return m_admin->execute(QStringLiteral("my@sql@% ") + text);
}

QString ClientFixture::value(const QString& text)
{
    return QueryValue(*m_admin, text);
}

QStringList ClientFixture::column(const QString& text)
{
    QCborMap r;
    // A failed query yields a single entry "ERROR …" instead of an empty list, so comparisons show
    // the reason.
    if (!m_admin->open(QStringLiteral("my@sql@% ") + text, &r))
        return {QStringLiteral("ERROR ") + m_admin->lastError()};
    QStringList out;
    for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) {
        const QCborValue v = row.toArray().at(0);
        // Integers and doubles go through `QString::number`, so 3.50 reads as "3.5". Other cells
        // use `toString`.
        out << (v.isInteger()  ? QString::number(v.toInteger())
                : v.isDouble() ? QString::number(v.toDouble())
                               : v.toString());
    }
    return out;
}

int ClientFixture::count(const QString& tableAndCondition)
{
    // For example, `count("s_card where bh='1'")` runs "select count(*) from s_card where bh='1'".
    // An "ERROR …" reply converts to 0.
    return value(QStringLiteral("select count(*) from ") + tableAndCondition).toInt();
}

}  // namespace testsupport
