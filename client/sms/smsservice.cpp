#include "client/sms/smsservice.h"

namespace client {
namespace {

class NoGateway : public SmsService {
public:
    bool login(const QString&, const QString&, const QString&, const QString&, QString* reason) override
    {
        if (reason) *reason = QString::fromUtf8(kSmsUnreachable);
        return false;
    }
    void logout() override {}
};

SmsService* g_service = nullptr;

}  // namespace

SmsService::~SmsService() = default;

SmsService& Sms()
{
    static NoGateway none;
    return g_service ? *g_service : none;
}

void SetSms(SmsService* service)
{
    g_service = service;
}

}  // namespace client
