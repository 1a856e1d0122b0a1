// Builds the database template from the schema files: mkdbtemplate OUT VERSION FILE.sql...
// The files run in the order given, in one transaction; the version row (sn = -1) is then
// set to VERSION. A failure leaves no output file and exits with 1.

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// On failure, prints the error tagged with `where`, using the message sqlite3_exec filled in or
// else the connection's last error; sqlite3_free accepts a null message.
bool exec(sqlite3* db, const std::string& sql, const std::string& where)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "mkdbtemplate: %s: %s\n", where.c_str(), message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkdbtemplate OUT VERSION FILE.sql...\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string temp = out + ".tmp";
    // A leftover temporary file is removed so the template starts from an empty database; OUT
    // itself is only replaced by the final rename.
    unlink(temp.c_str());

    sqlite3* db = nullptr;
    if (sqlite3_open(temp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "mkdbtemplate: cannot create %s\n", temp.c_str());
        return 1;
    }
    // Foreign keys are enforced while the schema files run, and the single BEGIN keeps all files
    // in one transaction, so a failing file commits nothing.
    bool ok = exec(db, "PRAGMA journal_mode=DELETE; PRAGMA foreign_keys=ON; BEGIN;", "start");
    // The schema files start at argv[3]; the loop stops at the first file that cannot be read or
    // fails to run.
    for (int i = 3; ok && i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "mkdbtemplate: cannot read %s\n", argv[i]);
            ok = false;
            break;
        }
        std::stringstream text;
        text << in.rdbuf();
        ok = exec(db, text.str(), argv[i]);
    }
    if (ok) {
        sqlite3_stmt* st = nullptr;
        // An upsert, so the version row is set whether or not a schema file already inserted row
        // sn -1.
        ok = sqlite3_prepare_v2(db,
                                "INSERT INTO s_system_param (sn, paramvalue, remark) VALUES (-1, ?1, '数据库版本') "
                                "ON CONFLICT (sn) DO UPDATE SET paramvalue = excluded.paramvalue",
                                -1, &st, nullptr) == SQLITE_OK &&
             sqlite3_bind_text(st, 1, argv[2], -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
        if (!ok) std::fprintf(stderr, "mkdbtemplate: version row: %s\n", sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    // VACUUM follows COMMIT because it cannot run inside a transaction; after any earlier failure
    // nothing is committed and closing discards the open transaction.
    ok = ok && exec(db, "COMMIT; VACUUM;", "commit");
    sqlite3_close(db);
    // The rename is the last step, so OUT changes only after every step succeeded; on any failure
    // the temporary file is removed.
    if (!ok || std::rename(temp.c_str(), out.c_str()) != 0) {
        unlink(temp.c_str());
        return 1;
    }
    return 0;
}
