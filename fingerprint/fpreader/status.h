#pragma once

#include <string>

namespace fpreader {

// The text of a status code; `chinese` picks the Chinese text.
std::string StatusText(int code, bool chinese);

// True when the process's message locale is Chinese (PRC): LC_ALL, else LC_MESSAGES, else LANG
// starts with "zh_CN".
bool ChineseLocale();

}  // namespace fpreader
