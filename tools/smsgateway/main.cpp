// smsgateway: the loopback SMS gateway for demonstrations and manual tests.
//
//   smsgateway [--port N] [--user NAME] [--mode accept|refuse|timeout|drop] [--record FILE]
//              [--words W1,W2]
//
// The account's password is read from the environment variable SMSGATEWAY_PASSWORD (default
// "demo"), so it never shows in the process list. Prints "listening <port>", then one line per
// message received. Commands on standard input: "mode <mode>", "reply <number> <text>", "drop",
// "quit".
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>
#include <cstdio>

#include "tools/smsgateway/fakegateway.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    // The default 0 lets the system choose a free port, and the chosen port is printed once
    // listening starts.
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Account name."), QStringLiteral("name"),
                                  QStringLiteral("demo"));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("accept, refuse, timeout or drop."),
                                  QStringLiteral("mode"), QStringLiteral("accept"));
    const QCommandLineOption record(QStringLiteral("record"), QStringLiteral("Append every message to this file."),
                                    QStringLiteral("file"));
    const QCommandLineOption words(QStringLiteral("words"), QStringLiteral("Refused words, comma separated."),
                                   QStringLiteral("list"));
    parser.addOptions({port, user, mode, record, words});
    parser.process(app);

    QTextStream out(stdout);
    smsgateway::FakeGateway gateway;
    // An unset variable and an empty one both fall back to "demo".
    const QByteArray password = qgetenv("SMSGATEWAY_PASSWORD");
    gateway.setAccount(parser.value(user), password.isEmpty() ? QStringLiteral("demo") : QString::fromUtf8(password));
    smsgateway::Mode m;
    // An unknown mode exits with status 2 before anything listens, and a failure to listen exits
    // with status 1.
    if (!smsgateway::ParseMode(parser.value(mode), &m)) {
        fprintf(stderr, "unknown mode\n");
        return 2;
    }
    gateway.setMode(m);
    if (parser.isSet(record)) gateway.setRecordFile(parser.value(record));
    // Empty items from stray commas are kept, but onSend ignores empty words.
    if (parser.isSet(words)) gateway.setRefusedWords(parser.value(words).split(QLatin1Char(',')));
    // A value that is not a number converts to 0, which means any free port.
    if (!gateway.listen(quint16(parser.value(port).toUInt()))) {
        fprintf(stderr, "cannot listen\n");
        return 1;
    }
    // Qt::endl flushes, so a process reading this output sees the port line at once.
    out << "listening " << gateway.port() << Qt::endl;
    QObject::connect(&gateway, &smsgateway::FakeGateway::messageReceived, [&out](const smsgateway::Received& r) {
        out << "message " << r.sequence << " error " << r.error << " to " << r.numbers.join(QLatin1Char(';')) << ": "
            << r.text << Qt::endl;
    });

    // The notifier fires whenever standard input is readable. At end of input, readLine returns a
    // null string and the notifier is switched off so it stops firing.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        const QString line = in.readLine();
        if (line.isNull()) {
            input.setEnabled(false);
            return;
        }
        // Words are split on spaces with empty parts dropped. The reply text is rejoined with
        // single spaces, so "reply 123  a   b" sends "a b".
        const QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty()) return;
        smsgateway::Mode next;
        // "mode" followed by an unknown word, or by no word, falls through to "unknown command".
        if (parts.at(0) == QLatin1String("mode") && smsgateway::ParseMode(parts.value(1), &next)) {
            gateway.setMode(next);
        } else if (parts.at(0) == QLatin1String("reply") && parts.size() >= 3) {
            gateway.sendReply(parts.at(1), parts.mid(2).join(QLatin1Char(' ')));
        } else if (parts.at(0) == QLatin1String("drop")) {
            gateway.dropAll();
        } else if (parts.at(0) == QLatin1String("quit")) {
            // Ends the event loop, so app.exec returns and main exits.
            app.quit();
        } else {
            out << "unknown command" << Qt::endl;
        }
    });
    return app.exec();
}
