#pragma once

#include "bridge/HueDiscovery.h"
#include "core/BridgeConnection.h"

#include <QObject>
#include <QString>
#include <functional>

class AppSettings;
class CredentialStore;

// What the connection form asks of the core, and no more: connect again to the address in
// the settings, disconnect, and search for a bridge and connect to what is found. The form
// keeps its own looks and delays; whether a connect pairs anew, and what a search's outcome
// does to the settings, is decided here.
class BridgeLink final : public QObject
{
    Q_OBJECT
public:
    // Runs a search as the launch connect does (its own detector when the one given is empty),
    // ended at quit, and hands the outcome over on the GUI thread.
    using Search = std::function<void(BridgeDetector, std::function<void(const DetectOutcome &)>)>;

    BridgeLink(AppSettings &settings, CredentialStore &credentials, BridgeConnection &connection,
        Search search, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(BridgeLink)

    // Connects to AppSettings::hueIP. The stored key is forgotten first, so the connect pairs
    // anew (the user has pressed the link button); after a refused certificate the key is not
    // the matter and stays.
    void connectAgain();
    void disconnectBridge();
    // Forgets this session's address and key (the stored key stays), searches, and connects to
    // the bridge found; finding none sets the connection error message, and a search ended at
    // quit changes nothing. done hears the outcome afterwards.
    void searchAndConnect(
        BridgeDetector detector, std::function<void(const DetectOutcome &)> done = {});

private:
    AppSettings &m_settings;
    CredentialStore &m_credentials;
    BridgeConnection &m_connection;
    Search m_search;
};
