/*
 * Turns status codes into English or Chinese messages by a linear search of a fixed table, and
 * decides from the environment which of the two to show.
 */
#include "status.h"

#include <cstdlib>
#include <cstring>

#include "fpreader.h"

namespace fpreader {

namespace {

struct Text {
    int code;
    const char* english;
    const char* chinese;
};

constexpr Text kTexts[] = {
    {FU_OK, "Success!", "操作成功!"},
    {FU_FAIL, "Fail!", "操作失败!"},
    {FU_PACKAGE_ERROR, "Package error!", "包收发错误!"},
    {FU_NO_CONTROL, "No Control!", "没权限!"},
    {FU_NO_FINGER, "No Finger!", "没探测到手指!"},
    {FU_FINGER_FULL, "Finger is full!", "手指已经录入满了!"},
    {FU_PARAMETER_ERROR, "Parameter error!", "参数错误!"},
    {FU_TIME_OUT, "Time out!", "超时!"},
    {FU_COMMAND_ERROR, "Command error!", "命令错误!"},
    {FU_NO_USER, "No user!", "没用户!"},
    {FU_NO_DATA, "Data is not exist!", "数据不存在!"},
};

}  // namespace

std::string StatusText(int code, bool chinese)
{
    for (const Text& t : kTexts)
        if (t.code == code) return chinese ? t.chinese : t.english;
    // Any code missing from the table gets this fallback text.
    return chinese ? "未知错误!" : "Unknow error!";
}

bool ChineseLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // Only the first variable that is set and non-empty decides: LC_ALL=C with
        // LANG=zh_CN.UTF-8 answers false.
        if (value != nullptr && *value != '\0') return std::strncmp(value, "zh_CN", 5) == 0;
    }
    return false;
}

}  // namespace fpreader
