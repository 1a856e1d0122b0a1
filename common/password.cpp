#include "common/password.h"

#include <QCryptographicHash>

#include "common/gbk.h"

namespace common {

QString PasswordDigest(const QString& password)
{
    // The digest is taken over the GBK bytes, as every other stored text of the system.
    const QByteArray bytes = ToGbk(password.trimmed());
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool PasswordMatches(const QString& typed, const QString& storedDigest)
{
    const QString stored = storedDigest.trimmed();
    if (stored.isEmpty()) return true;
    return PasswordDigest(typed).compare(stored, Qt::CaseInsensitive) == 0;
}

}  // namespace common
