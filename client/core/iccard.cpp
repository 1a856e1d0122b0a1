/*
 * Reads and writes a card number and balance on a 256-byte memory card through a replaceable
 * reader device; the default device is an INI-file simulator. Both routines take the card password
 * from parameter row 1 and open the reader once, keeping its handle in a shared static state.
 * Before touching memory they check that a 4442 card is present and present the password's 3-byte
 * security code. The 32 bytes at address 32 hold the GBK card number, a caret, a 12-character
 * balance and a yyyyMMdd date, XOR-enciphered with a keystream derived from the password. Any
 * failure ends the operation through common::AbandonWith with a message for the operator.
 */
#include "client/core/iccard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/params.h"
#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/gbk.h"
#include "common/localsettings.h"
#include "common/money.h"
#include "common/scrambler.h"

namespace client {
namespace {

// This is the simulator's memory size; reads and writes past it fail.
constexpr int kCardMemorySize = 256;
// The record always occupies bytes 32 to 63 of the card.
constexpr int kDataAddress = 32;
constexpr int kDataLength = 32;

struct ReaderState {
    std::unique_ptr<IcReaderDevice> device;
    // A handle of 0 means the reader is not open. checkedHandle opens it on demand, and
    // SetIcReader resets it so a new device gets init called.
    int handle = 0;
};

ReaderState& readerState()
{
    static ReaderState state;
    return state;
}

QString simulatorPath()
{
    const QString named = ReadLocal(QString::fromLatin1(localkeys::kIcCardFile)).trimmed();
    // A path in the local settings overrides the default iccard.ini in the settings directory.
    return named.isEmpty() ? QDir(common::SettingsDir()).filePath(QStringLiteral("iccard.ini")) : named;
}

std::unique_ptr<IcReaderDevice> deviceFromSettings()
{
    // Only the simulated card ships; a real reader's driver registers another name here.
    return std::make_unique<SimulatedIcCard>(simulatorPath());
}

// Opens the reader when it is not open yet, then checks the card and presents the code.
int checkedHandle(const QString& password)
{
    ReaderState& state = readerState();
    IcReaderDevice& device = CurrentIcReader();
    // init runs only while no handle is held, and later calls reuse the handle. A failed init
    // leaves the handle at 0, so the next call retries.
    if (state.handle <= 0) {
        state.handle = device.init(0, 9600);
        if (state.handle <= 0) {
            state.handle = 0;
            common::AbandonWith(QStringLiteral("设备初始化错误!"));
        }
    }
    int status = 0;
    if (device.status(state.handle, status) != 0) common::AbandonWith(QStringLiteral("读写器错误!"));
    // A status of 0 means no card is in the reader.
    if (status == 0) common::AbandonWith(QStringLiteral("请插入卡!"));
    if (device.check4442(state.handle) != 0) common::AbandonWith(QStringLiteral("卡类型不正确!"));
    const QByteArray code = IcSecurityCode(password);
    // A password that is not exactly six hex digits gives an empty code and is refused before it
    // reaches the card.
    if (code.isEmpty() || device.presentCode(state.handle, code) != 0)
        common::AbandonWith(QStringLiteral("卡密码不正确!"));
    return state.handle;
}

// The card password of parameter row 1, unscrambled.
QString cardPassword()
{
    // Parameter row 1 holds the password scrambled; surrounding whitespace is trimmed after
    // unscrambling.
    return common::UnscrambleString(ParamText(1), common::kCardPasswordKey).trimmed();
}

}  // namespace

IcReaderDevice::~IcReaderDevice() = default;

// --- Simulated card

SimulatedIcCard::SimulatedIcCard(QString path) : m_path(std::move(path)) {}

int SimulatedIcCard::init(int, int)
{
    // The simulator keeps no connection open. Each call reopens the INI file, so edits made to the
    // file between calls take effect.
    QSettings file(m_path, QSettings::IniFormat);
    // Only a reader/state of "absent" makes init fail with -1. A missing key counts as "ok" and
    // gives handle 1.
    return file.value(QStringLiteral("reader/state"), QStringLiteral("ok")).toString() == QLatin1String("absent") ? -1
                                                                                                                  : 1;
}

int SimulatedIcCard::status(int handle, int& status)
{
    QSettings file(m_path, QSettings::IniFormat);
    // A reader unplugged after it was opened fails here like a faulty one.
    if (handle <= 0 ||
        file.value(QStringLiteral("reader/state"), QStringLiteral("ok")).toString() != QLatin1String("ok"))
        return -1;
    status = file.value(QStringLiteral("card/present"), false).toBool() ? 1 : 0;
    // Removing the card forgets an accepted code, so a card swapped in must be unlocked again
    // before writing.
    if (status == 0) m_codeAccepted = false;
    return 0;
}

int SimulatedIcCard::check4442(int)
{
    QSettings file(m_path, QSettings::IniFormat);
    return file.value(QStringLiteral("card/type")).toString() == QLatin1String("4442") ? 0 : 1;
}

int SimulatedIcCard::presentCode(int, const QByteArray& code)
{
    QSettings file(m_path, QSettings::IniFormat);
    int attempts = file.value(QStringLiteral("card/attempts"), 3).toInt();
    // attempts defaults to 3 when unset. Each wrong code lowers the stored count and a right one
    // resets it to 3. After 3, 2, 1, 0 even the right code is refused.
    if (attempts <= 0) return 1;  // locked for good, as a real card after three wrong codes
    const QByteArray stored = QByteArray::fromHex(file.value(QStringLiteral("card/code")).toByteArray());
    m_codeAccepted = stored == code;
    file.setValue(QStringLiteral("card/attempts"), m_codeAccepted ? 3 : attempts - 1);
    return m_codeAccepted ? 0 : 1;
}

int SimulatedIcCard::read(int, int address, int length, QByteArray& data)
{
    QSettings file(m_path, QSettings::IniFormat);
    if (!file.value(QStringLiteral("card/present"), false).toBool()) return 1;
    // The range is checked against the 256-byte memory. Address 32 with length 32 ends at 64 and
    // passes; address 250 with length 10 fails.
    if (address < 0 || length < 0 || address + length > kCardMemorySize) return 1;
    QByteArray memory = QByteArray::fromHex(file.value(QStringLiteral("card/memory")).toByteArray());
    // A short or empty stored memory is padded with 0xff, the value of unwritten bytes.
    memory.resize(kCardMemorySize, '\xff');
    data = memory.mid(address, length);
    return 0;
}

int SimulatedIcCard::write(int, int address, const QByteArray& data)
{
    QSettings file(m_path, QSettings::IniFormat);
    if (!file.value(QStringLiteral("card/present"), false).toBool()) return 1;
    // Writing needs a code accepted since the card was last seen present; card/failwrite simulates
    // a write fault.
    if (!m_codeAccepted || file.value(QStringLiteral("card/failwrite"), false).toBool()) return 1;
    if (address < 0 || address + data.size() > kCardMemorySize) return 1;
    QByteArray memory = QByteArray::fromHex(file.value(QStringLiteral("card/memory")).toByteArray());
    memory.resize(kCardMemorySize, '\xff');
    memory.replace(address, data.size(), data);
    file.setValue(QStringLiteral("card/memory"), QString::fromLatin1(memory.toHex()));
    file.sync();
    // The write succeeds only when the file was actually written back.
    return file.status() == QSettings::NoError ? 0 : 1;
}

void SimulatedIcCard::insertBlankCard(const QString& path, const QString& codeHex)
{
    // The old file is removed so that no stale keys carry over into the new blank card.
    QFile::remove(path);
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("reader/state"), QStringLiteral("ok"));
    file.setValue(QStringLiteral("card/present"), true);
    file.setValue(QStringLiteral("card/type"), QStringLiteral("4442"));
    file.setValue(QStringLiteral("card/code"), codeHex);
    file.setValue(QStringLiteral("card/attempts"), 3);
    file.setValue(QStringLiteral("card/failwrite"), false);
    // A blank card is all 0xff bytes, which deciphers into text that fails wellFormed.
    file.setValue(QStringLiteral("card/memory"), QString::fromLatin1(QByteArray(kCardMemorySize, '\xff').toHex()));
}

void SimulatedIcCard::setValue(const QString& path, const QString& key, const QString& value)
{
    QSettings file(path, QSettings::IniFormat);
    file.setValue(key, value);
}

// --- Card text and cipher

bool IcCardNumberFits(const QString& cardNumber)
{
    // The number is measured in GBK bytes, as it is stored on the card, so each Chinese character
    // counts two.
    return common::GbkLength(cardNumber.trimmed()) <= kIcCardNumberMaxBytes;
}

QByteArray IcCardPlainText(const QString& cardNumber, const QString& balance, const QDate& written)
{
    if (!IcCardNumberFits(cardNumber)) return {};
    // The shortest decimal form, "0" for zero; a text that is no number is kept as it is.
    const auto amount = common::Money::parse(balance);
    const QString balanceText = amount ? amount->toPlainString() : balance.trimmed();
    // The balance field is fixed at 12 characters, right-aligned with spaces, so a longer balance
    // cannot be stored.
    if (balanceText.size() > 12) return {};
    QByteArray plain = common::ToGbk(cardNumber.trimmed()) + '^' +
                       balanceText.rightJustified(12, QLatin1Char(' ')).toLatin1() +
                       written.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    // The number, caret, 12 balance characters and 8 date characters must fit in 32 bytes, which
    // leaves 11 bytes for the number. For example, "A123" plus "^" plus 20 gives 25 bytes, padded
    // with spaces to 32.
    if (plain.size() > kDataLength) return {};
    plain.resize(kDataLength, ' ');
    return plain;
}

namespace {

// A text the card routines wrote: number, "^", a balance in 12 characters, a date "yyyyMMdd".
// A blank or foreign card deciphers into bytes that fail this.
bool wellFormed(const QByteArray& plain, qsizetype caret)
{
    // At least caret + 21 bytes must be present: the caret itself, 12 balance characters and 8
    // date characters.
    if (caret < 0 || plain.size() < caret + 1 + 12 + 8) return false;
    if (!common::Money::parse(QString::fromLatin1(plain.mid(caret + 1, 12)))) return false;
    return QDate::fromString(QString::fromLatin1(plain.mid(caret + 13, 8)), QStringLiteral("yyyyMMdd")).isValid();
}

}  // namespace

QString IcCardNumberFromText(const QByteArray& plain)
{
    const qsizetype caret = plain.indexOf('^');
    // An empty result marks a card these routines did not write, and ReadIcCardNumber turns it
    // into a read error.
    if (!wellFormed(plain, caret)) return {};
    return common::FromGbk(plain.left(caret)).trimmed();
}

QString IcCardBalanceFromText(const QByteArray& plain)
{
    const qsizetype caret = plain.indexOf('^');
    if (!wellFormed(plain, caret)) return {};
    // The balance comes back as the stored text, trimmed of its alignment spaces.
    return QString::fromLatin1(plain.mid(caret + 1, 12)).trimmed();
}

QByteArray IcSecurityCode(const QString& passwordHex)
{
    const QString text = passwordHex.trimmed();
    // Exactly six hex digits give the three code bytes; anything else gives an empty code.
    if (text.size() != 6) return {};
    for (QChar c : text)
        if (!isxdigit(c.toLatin1())) return {};
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray IcCipher(const QString& password, const QByteArray& data)
{
    // A keystream from the password's digest, extended block by block; XOR makes it its own inverse.
    QByteArray stream;
    // The first block is the SHA-256 of the UTF-8 password plus a fixed suffix, and each following
    // 32-byte block hashes the previous one.
    QByteArray block = QCryptographicHash::hash(password.toUtf8() + "vmhy-ic-card", QCryptographicHash::Sha256);
    // The stream grows in 32-byte blocks, so one block covers the 32-byte record.
    while (stream.size() < data.size()) {
        stream += block;
        block = QCryptographicHash::hash(block, QCryptographicHash::Sha256);
    }
    QByteArray out = data;
    // Applying IcCipher twice with the same password returns the original bytes, so it both
    // enciphers and deciphers.
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ stream[i]);
    return out;
}

// --- Device choice

IcReaderDevice& CurrentIcReader()
{
    ReaderState& state = readerState();
    // The device is created from the settings on first use.
    if (!state.device) state.device = deviceFromSettings();
    return *state.device;
}

void SetIcReader(std::unique_ptr<IcReaderDevice> device)
{
    ReaderState& state = readerState();
    state.device = std::move(device);
    // The handle is reset so the next card operation initialises the new device.
    state.handle = 0;
}

// --- The two routines

bool IcCardManagementOn()
{
    common::DataSet row;
    // Any row with sn=1 in s_system_param turns card management on; a failed query abandons.
    if (!TryOpenQuery(QStringLiteral("select * from s_system_param where sn=1"), row))
        common::AbandonWith(QStringLiteral("网络异常无法提取数据"));
    return !row.isEmpty();
}

QString ReadIcCardNumber()
{
    const QString password = cardPassword();
    const int handle = checkedHandle(password);
    QByteArray data;
    // Returning fewer than 32 bytes also counts as a read error.
    if (CurrentIcReader().read(handle, kDataAddress, kDataLength, data) != 0 || data.size() != kDataLength)
        common::AbandonWith(QStringLiteral("读卡错误!"));
    const QString number = IcCardNumberFromText(IcCipher(password, data));
    if (number.isEmpty()) common::AbandonWith(QStringLiteral("读卡错误!"));
    return number;
}

void WriteIcCard(const QString& cardNumber, const QString& balance)
{
    // The record is dated today. IcCardPlainText refuses both a number and a balance that are too
    // long, and either refusal gives this one message.
    const QByteArray plain = IcCardPlainText(cardNumber, balance, QDate::currentDate());
    if (plain.isEmpty()) common::AbandonWith(QStringLiteral("卡号太长，IC卡写不下!"));
    const QString password = cardPassword();
    const int handle = checkedHandle(password);
    // The plain text is enciphered before writing, and the whole 32-byte record is replaced.
    if (CurrentIcReader().write(handle, kDataAddress, IcCipher(password, plain)) != 0)
        common::AbandonWith(QStringLiteral("写卡错误!"));
}

}  // namespace client
