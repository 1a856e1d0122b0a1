#pragma once

#include <QString>

namespace client {

// The SMS gateway connection as the settings window and the SMS broadcast use it. The real
// gateway client sits behind this interface; until one is installed, every login reports that
// the service cannot be reached.
class SmsService {
public:
    virtual ~SmsService();

    // Connects to `server`:`port` and logs in. False with the reason shown to the operator.
    virtual bool login(const QString& server, const QString& port, const QString& user, const QString& password,
                       QString* reason) = 0;
    virtual void logout() = 0;
};

// The service in use; never null. The one without a gateway client answers every login with
// kSmsUnreachable.
SmsService& Sms();
// Replaces the service in use (null: back to the one without a gateway client). Not owned.
void SetSms(SmsService* service);

inline constexpr char kSmsUnreachable[] = "无法连接短信服务";

}  // namespace client
