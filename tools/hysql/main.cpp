// hysql: the command-line client of the data server, for administrators and scripts.
//   hysql --host H --port P --user CODE [--password PW] [--exec]
//         [--method getmaxcount|back_sj|sock_del [--arg TEXT]] [TEXT]
// TEXT (or standard input) is sent as an open, or as an execute with --exec; an open's rows
// are printed as tab-separated lines, field names first, NULL as \N.
#include <QCborArray>
#include <QCborMap>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "common/channeltls.h"
#include "common/remoteconnection.h"

namespace {

// Prints to standard error and returns 1, so main can end with `return fail(...)` and give scripts
// a nonzero exit code.
int fail(const QString& message)
{
    QTextStream(stderr) << message << Qt::endl;
    return 1;
}

// A cell as one line-safe text.
QString cellText(const QCborValue& v)
{
    // NULL is printed as \N, which an escaped text cannot produce: a literal "\N" comes out as
    // "\\N".
    if (v.isNull() || v.isUndefined()) return QStringLiteral("\\N");
    QString t;
    // Booleans become 1/0, doubles keep 15 significant digits and byte arrays are printed as
    // lowercase hex.
    if (v.isBool()) t = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (v.isInteger()) t = QString::number(v.toInteger());
    else if (v.isDouble()) t = QString::number(v.toDouble(), 'g', 15);
    else if (v.isByteArray()) t = QString::fromLatin1(v.toByteArray().toHex());
    else t = v.toString();
    // Backslashes are doubled first so the ones added for tab and newline are not doubled again;
    // e.g. a cell "a<TAB>b" prints as "a\tb" and stays on one field of one line.
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\t'), QStringLiteral("\\t")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hysql"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Runs command texts on the vmhygl data server."));
    p.addHelpOption();
    p.addOption({QStringLiteral("host"), QStringLiteral("Server address."), QStringLiteral("H"), QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("P")});
    p.addOption({QStringLiteral("user"), QStringLiteral("Operator code."), QStringLiteral("CODE")});
    p.addOption({QStringLiteral("password"), QStringLiteral("Operator password."), QStringLiteral("PW")});
    p.addOption({QStringLiteral("exec"), QStringLiteral("Execute instead of open.")});
    p.addOption({QStringLiteral("method"), QStringLiteral("getmaxcount, back_sj or sock_del."), QStringLiteral("NAME")});
    p.addOption({QStringLiteral("arg"), QStringLiteral("Argument of the method."), QStringLiteral("TEXT")});
    p.addOption({QStringLiteral("tls-ca"), QStringLiteral("Connect over TLS, trusting this PEM certificate (the server's or its CA)."),
                 QStringLiteral("FILE")});
    p.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("Command text; standard input when absent."));
    p.process(app);

    bool portOk = false;
    // toUShort fails on a missing, non-numeric or above-65535 value, so any of these ends the run
    // here.
    const quint16 port = p.value(QStringLiteral("port")).toUShort(&portOk);
    if (!portOk) return fail(QStringLiteral("hysql: --port is required"));
    const QString method = p.value(QStringLiteral("method"));

    // The TLS choice is written into the shared client channel settings before the connection
    // object is made.
    if (p.isSet(QStringLiteral("tls-ca"))) {
        common::ClientChannelTls().enabled = true;
        common::ClientChannelTls().trustedCertificate = p.value(QStringLiteral("tls-ca"));
    }
    common::RemoteConnection conn;
    if (!conn.connectTo(p.value(QStringLiteral("host")), port)) return fail(QStringLiteral("远程连接失败：") + conn.lastError());

    QTextStream out(stdout);
    // getmaxcount is answered before the --user check and without logging in.
    if (method == QLatin1String("getmaxcount")) {
        QString version;
        qint64 count = 0;
        if (!conn.getmaxcount(&version, &count)) return fail(conn.lastError());
        out << version << '\t' << count << Qt::endl;
        return 0;
    }
    // Unknown methods are rejected only after getmaxcount has had its chance; an empty method
    // means a plain text command.
    if (!method.isEmpty() && method != QLatin1String("back_sj") && method != QLatin1String("sock_del")) return fail(QStringLiteral("hysql: unknown method ") + method);

    if (!p.isSet(QStringLiteral("user"))) return fail(QStringLiteral("hysql: --user is required"));
    // Any login outcome other than Ok ends the run with the connection's last error.
    if (conn.login(p.value(QStringLiteral("user")), p.value(QStringLiteral("password"))) != common::LoginOutcome::Ok)
        return fail(conn.lastError());

    if (method == QLatin1String("sock_del")) {
        // Without --arg the method gets an empty text.
        if (!conn.sockDel(p.value(QStringLiteral("arg")))) return fail(conn.lastError());
        return 0;
    }
    if (method == QLatin1String("back_sj")) {
        bool flag = false;
        if (!conn.backSj(&flag)) return fail(conn.lastError());
        out << (flag ? "true" : "false") << Qt::endl;
        return 0;
    }

    // Positional words are joined with single spaces, so an unquoted command split by the shell is
    // put back together; standard input is read only when there are none.
    QString text = p.positionalArguments().join(QLatin1Char(' '));
    if (p.positionalArguments().isEmpty()) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) return fail(QStringLiteral("hysql: cannot read standard input"));
        text = QString::fromUtf8(in.readAll());
    }
    // A text that already starts with the "my@sql@%" marker is sent as is; any other text gets the
    // marker and a space in front.
    if (!text.startsWith(QLatin1String("my@sql@%"))) text = QStringLiteral("my@sql@% ") + text;

    if (p.isSet(QStringLiteral("exec"))) {
        qint64 affected = 0;
        // The affected-row count is not printed; success shows only as exit code 0.
        if (!conn.execute(text, &affected)) return fail(conn.lastError());
        return 0;
    }
    QCborMap result;
    if (!conn.open(text, &result)) return fail(conn.lastError());
    QStringList names;
    // The header line lists the field names in the order the result gives them, and each row's
    // cells follow in that same order.
    for (const QCborValue& f : result.value(QLatin1String("fields")).toArray()) names << f.toMap().value(QLatin1String("name")).toString();
    out << names.join(QLatin1Char('\t')) << '\n';
    for (const QCborValue& r : result.value(QLatin1String("rows")).toArray()) {
        QStringList cells;
        for (const QCborValue& v : r.toArray()) cells << cellText(v);
        out << cells.join(QLatin1Char('\t')) << '\n';
    }
    // Output is flushed before disconnecting, so every row is written even though the stream is
    // not destroyed until main returns.
    out.flush();
    conn.disconnectFromServer();
    return 0;
}
