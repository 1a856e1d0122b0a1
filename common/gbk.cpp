#include "common/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace common {
namespace {

// One converter per direction and thread: iconv descriptors keep state.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; an input sequence that cannot be converted is replaced by
    // `replacement` and skipped by `skip(...)` bytes.
    template <typename Skip>
    QByteArray run(const QByteArray& in, const QByteArray& replacement, Skip skip)
    {
        QByteArray out;
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char* dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = static_cast<size_t>(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL: replace the offending sequence and go on.
            const qsizetype used = dst - out.data();
            if (dstLeft < static_cast<size_t>(replacement.size())) {
                out.resize(out.size() + replacement.size() + 8);
                dst = out.data() + used;
                dstLeft = static_cast<size_t>(out.size() - used);
            }
            memcpy(dst, replacement.constData(), static_cast<size_t>(replacement.size()));
            dst += replacement.size();
            dstLeft -= static_cast<size_t>(replacement.size());
            const size_t n = std::min(srcLeft, skip(reinterpret_cast<const unsigned char*>(src), srcLeft));
            src += n;
            srcLeft -= n;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(dst - out.data());
        return out;
    }

private:
    iconv_t m_cd;
};

size_t utf8SequenceLength(const unsigned char* p, size_t left)
{
    size_t n = 1;
    if (*p >= 0xF0) n = 4;
    else if (*p >= 0xE0) n = 3;
    else if (*p >= 0xC0) n = 2;
    return std::max<size_t>(1, std::min(n, left));
}

// A broken GBK sequence costs one byte, so an ASCII byte after a bad lead byte survives.
size_t gbkSequenceLength(const unsigned char*, size_t)
{
    return 1;
}

}  // namespace

QByteArray ToGbk(const QString& text)
{
    thread_local Converter conv("GBK", "UTF-8");
    return conv.run(text.toUtf8(), QByteArrayLiteral("?"), utf8SequenceLength);
}

QString FromGbk(const QByteArray& bytes)
{
    thread_local Converter conv("UTF-8", "GBK");
    return QString::fromUtf8(conv.run(bytes, QByteArrayLiteral("\xEF\xBF\xBD"), gbkSequenceLength));
}

qsizetype GbkLength(const QString& text)
{
    return ToGbk(text).size();
}

}  // namespace common
