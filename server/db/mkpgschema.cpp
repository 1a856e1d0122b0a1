// Builds the PostgreSQL schema script from the schema files: mkpgschema OUT VERSION FILE.sql...
// The files go in the order given; a file of a "postgresql" folder is taken as written, any other
// is a shared file and is translated (sqlcompat::PostgresSchemaScript). A failure leaves no output
// file and exits with 1.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

#include "server/sql/pgschema.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkpgschema OUT VERSION FILE.sql...\n");
        return 2;
    }
    QList<sqlcompat::SchemaFile> files;
    for (int i = 3; i < argc; ++i) {
        QFile in(QString::fromLocal8Bit(argv[i]));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "mkpgschema: cannot read %s\n", argv[i]);
            return 1;
        }
        const QFileInfo info(in.fileName());
        const QString folder = info.dir().dirName();
        const bool postgresOnly = folder == QLatin1String("postgresql");
        files.append({postgresOnly ? folder + QLatin1Char('/') + info.fileName() : info.fileName(),
                      QString::fromUtf8(in.readAll()), postgresOnly});
    }
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(sqlcompat::PostgresSchemaScript(files, QString::fromLocal8Bit(argv[2])).toUtf8()) < 0 ||
        !out.commit()) {
        std::fprintf(stderr, "mkpgschema: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
