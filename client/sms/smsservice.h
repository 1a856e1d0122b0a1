#pragma once

#include <QString>

namespace client {

// The SMS gateway connection as the settings page's "测试" and "离线" use it: a login that
// waits for the gateway's answer.
class SmsService {
public:
    virtual ~SmsService();

    // Connects to `server`:`port` and logs in, waiting for the answer. False with the reason
    // shown to the operator.
    virtual bool login(const QString& server, const QString& port, const QString& user, const QString& password,
                       QString* reason) = 0;
    virtual void logout() = 0;
};

// The service in use; never null. By default the gateway client of client/sms/lib; an
// unreachable gateway answers kSmsUnreachable.
SmsService& Sms();
// Replaces the service in use (null: back to the gateway client). Not owned.
void SetSms(SmsService* service);

inline constexpr char kSmsUnreachable[] = "无法连接短信服务";

}  // namespace client
