#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <memory>

namespace client {

// IC member cards are SLE4442 memory cards. The card holds 32 enciphered bytes from address 32:
// the trimmed card number, "^", the stored-value balance right-aligned in 12 characters and the
// date of writing as "yyyyMMdd" (GBK bytes, padded with blanks).

// The reader calls the two card routines need. Every call answers 0 for success.
class IcReaderDevice {
public:
    virtual ~IcReaderDevice();
    // Opens the reader; a handle above 0 means open.
    virtual int init(int port, int baud) = 0;
    // `status` 0: no card in the slot.
    virtual int status(int handle, int& status) = 0;
    // Non-zero when the card is not an SLE4442.
    virtual int check4442(int handle) = 0;
    // Presents the three-byte security code; non-zero when the card refuses it.
    virtual int presentCode(int handle, const QByteArray& code) = 0;
    virtual int read(int handle, int address, int length, QByteArray& data) = 0;
    virtual int write(int handle, int address, const QByteArray& data) = 0;
};

// A simulated SLE4442 card in a slot, kept in an INI file so that a person or a test can put a
// card in, take it out or make it fail between calls:
//   [reader] state=ok | absent (no reader: init fails) | fault (status call fails)
//   [card]   present=true, type=4442 (anything else is another card type), code=FFFFFF
//            (security code, hex), attempts=3 (wrong codes left before the card locks),
//            failwrite=false, memory=<256 bytes as hex>
// A missing file is a reader with no card in it.
class SimulatedIcCard : public IcReaderDevice {
public:
    explicit SimulatedIcCard(QString path);

    int init(int port, int baud) override;
    int status(int handle, int& status) override;
    int check4442(int handle) override;
    int presentCode(int handle, const QByteArray& code) override;
    int read(int handle, int address, int length, QByteArray& data) override;
    int write(int handle, int address, const QByteArray& data) override;

    // Puts a blank card with the given security code into the slot (replacing the file).
    static void insertBlankCard(const QString& path, const QString& codeHex = QStringLiteral("FFFFFF"));
    // Sets one value of the file ("card/present", "reader/state", ...).
    static void setValue(const QString& path, const QString& key, const QString& value);

    const QString& path() const { return m_path; }

private:
    bool m_codeAccepted = false;
    QString m_path;
};

// The card's plain text; empty when the number and balance do not fit the card.
QByteArray IcCardPlainText(const QString& cardNumber, const QString& balance, const QDate& written);
// Longest card number (GBK bytes, trimmed) that fits beside the balance and date: 11.
inline constexpr int kIcCardNumberMaxBytes = 32 - 1 - 12 - 8;
bool IcCardNumberFits(const QString& cardNumber);
// The card number of a deciphered card text: the trimmed text before the first "^"; empty when
// the text is not one these routines wrote (no "^", no balance and date after it).
QString IcCardNumberFromText(const QByteArray& plain);
// The balance of a deciphered card text (the twelve characters after the "^", trimmed).
QString IcCardBalanceFromText(const QByteArray& plain);

// The security code presented to the card: six hexadecimal characters as three bytes; empty
// for anything else.
QByteArray IcSecurityCode(const QString& passwordHex);
// The card cipher, keyed by the card password of parameter row 1; its own inverse.
QByteArray IcCipher(const QString& password, const QByteArray& data);

// The device chosen by the local setting "icreader" ("sim", the default, is the simulated card
// in the file named by "iccardfile", default "iccard.ini" in the settings folder). The handle is
// opened once and kept for the module run.
IcReaderDevice& CurrentIcReader();
// Replaces the device (and closes the handle); null returns to the local setting's choice.
void SetIcReader(std::unique_ptr<IcReaderDevice> device);

// Reads the card number from the card in the reader. Every failure shows its message ("设备初始化
// 错误!", "读写器错误!", "请插入卡!", "卡类型不正确!", "卡密码不正确!", "读卡错误!") and abandons.
// The card password is read from parameter row 1.
QString ReadIcCardNumber();
// Writes the card number and balance onto the card; failures as above, a number too long for the
// card ("卡号太长，IC卡写不下!") and "写卡错误!".
void WriteIcCard(const QString& cardNumber, const QString& balance);

// True while IC card management is on (parameter row 1 exists). Failing: abandons.
bool IcCardManagementOn();

}  // namespace client
