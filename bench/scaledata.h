#pragma once

#include <QString>

namespace scaledata {

// How much a data set holds at scale 1: a chain after two years.
struct Sizes {
    int branches = 10;
    qint64 members = 1000000;  // and as many cards, one each
    int goods = 5000;
    qint64 documents = 2000000;  // sales documents, five lines each
    qint64 recharges = 2000000;
    int days = 730;  // documents and recharges spread over the days before `today`
};

Sizes Scaled(double scale);

// Fills a database made from the template with a deterministic chain: branches, goods,
// members each with one card, sales documents with their lines (paid in cash, so balances
// follow from the recharges alone) and recharges (through their triggers). Direct SQLite
// inserts in large transactions. The card numbers are "C" and eight digits from 1, members
// "H" and eight digits, phones "138" and eight digits; the member with number n has the
// mnemonic of MemberMnemonic(n). False with the reason on failure.
bool Generate(const QString& path, const Sizes& sizes, const QString& today, QString* error);

QString CardNumber(qint64 n);
QString MemberNumber(qint64 n);
QString Phone(qint64 n);
QString MemberMnemonic(qint64 n);

}  // namespace scaledata
