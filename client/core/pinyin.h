#pragma once

#include <QChar>
#include <QString>

namespace client {

// Mnemonic codes: the pinyin initials of Chinese names, found from their GBK codes. The first
// level of GB2312 is ordered by pronunciation, so each initial letter covers one range of codes.

// The initial of the GBK character with bytes `first` and `second`: a capital letter, or a blank
// for a character outside the first level (two further characters, 0xDBDA and 0xDDB8, are
// mapped to "Z" and "G").
QChar PinyinInitial(unsigned char first, unsigned char second);

// The mnemonic code of `text`, walked as GBK bytes: a byte below 0x80 is copied as it is
// (letters keep their case), a byte from 0x80 up is taken with the next byte as one character
// and replaced by its initial. One character of the result per character of the text.
QString PinyinInitials(const QString& text);

}  // namespace client
