/*
 * Provides the SMS service through Sms(). By default this is a gateway connection that logs in
 * synchronously, running a local event loop until the client reports a socket error or a login
 * answer. SetSms can install another SmsService in its place.
 */
#include "client/sms/smsservice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include "client/sms/lib/smsclient.h"
#include "client/sms/lib/smsprotocol.h"

namespace client {
namespace {

// One connection kept open from a successful test until "离线" or the next test.
class GatewayService : public SmsService {
public:
    bool login(const QString& server, const QString& port, const QString& user, const QString& password,
               QString* reason) override
    {
        // Any earlier connection is deleted first, so only one client exists at a time.
        drop();
        // Owned by the application, so it goes before the application does.
        m_client = new sms::SmsClient(QCoreApplication::instance());
        int state = 0;
        int error = sms::error::kNoAnswer;
        QEventLoop loop;
        // Other login states are ignored; only a socket error or a login answer ends the wait.
        QObject::connect(m_client.data(), &sms::SmsClient::loginState, &loop, [&](int s, int e) {
            if (s != sms::SmsClient::kSocketError && s != sms::SmsClient::kLoginAnswer) return;
            state = s;
            error = e;
            loop.quit();
        });
        m_client->initSmsSocket(server, port);
        m_client->login(user, password);
        // User input is excluded while waiting, so the window cannot be used until an answer
        // arrives.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (state == sms::SmsClient::kLoginAnswer && error == sms::error::kNone) {
            m_client->enableSendSms();
            return true;
        }
        // A socket error reports kSmsUnreachable; a refused login reports the client's text for
        // the error.
        if (reason)
            *reason = state == sms::SmsClient::kSocketError ? QString::fromUtf8(kSmsUnreachable)
                                                            : m_client->smsErrorText(error);
        drop();
        return false;
    }
    void logout() override
    {
        if (m_client) m_client->logOut();
        drop();
    }

private:
    void drop()
    {
        // m_client is a QPointer. If the application has already destroyed the client, this
        // deletes a null pointer and does nothing.
        delete m_client.data();
        m_client = nullptr;
    }
    QPointer<sms::SmsClient> m_client;
};

SmsService* g_service = nullptr;

}  // namespace

SmsService::~SmsService() = default;

SmsService& Sms()
{
    static GatewayService gateway;
    // An installed service takes precedence over the gateway; SetSms(nullptr) returns to the
    // gateway.
    return g_service ? *g_service : gateway;
}

void SetSms(SmsService* service)
{
    g_service = service;
}

}  // namespace client
