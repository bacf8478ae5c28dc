/*
 * Carries out the connection form's requests on the settings, the keyring and BridgeConnection.
 * connectAgain may clear the key before connecting. searchAndConnect clears the session address
 * and key, runs the injected search, and acts on its outcome once it comes back.
 */
#include "core/BridgeLink.h"

#include "core/AppSettings.h"
#include "platform/CredentialStore.h"
#include "platform/SystemLog.h"

#include <QPointer>
#include <utility>

BridgeLink::BridgeLink(AppSettings &settings, CredentialStore &credentials,
    BridgeConnection &connection, Search search, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_credentials(credentials)
    , m_connection(connection)
    , m_search(std::move(search))
{
}

void BridgeLink::connectAgain()
{
    // Deleting both the keyring entry and the session key leaves connectToBridge without a key, so
    // it starts pairing.
    if (!m_settings.certificateRefused()) {
        m_credentials.deleteApiKey();
        m_settings.setHueKey(QString());
    }
    m_connection.connectToBridge(m_settings.hueIP());
}

void BridgeLink::disconnectBridge()
{
    m_connection.disconnectBridge();
}

void BridgeLink::searchAndConnect(
    BridgeDetector detector, std::function<void(const DetectOutcome &)> done)
{
    m_settings.setHueIP(QString());
    m_settings.setHueKey(QString());
    // The search can outlive this object; when it has, the outcome is dropped and done is never
    // called.
    QPointer<BridgeLink> self(this);
    m_search(std::move(detector), [self, done = std::move(done)](const DetectOutcome &found) {
        if (!self)
            return;
        if (found.cancelled) {
            // Quitting: nothing more to show or connect.
        } else if (found.address.isEmpty()) {
            self->m_settings.setConnectionErrorMessage(
                tr("Unable to connect to the Hue bridge. Is the IP address correct?"));
        } else {
            consoleLine(QStringLiteral("Found a Bridge IP: ") + found.address);
            self->m_settings.setHueIP(found.address);
            self->m_connection.connectToBridge(found.address);
        }
        // done hears every outcome, including a cancelled or an empty one, after the settings have
        // been updated.
        if (done)
            done(found);
    });
}
