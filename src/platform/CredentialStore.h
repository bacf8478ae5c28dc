#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Preferences;

// Where a credential physically lives. Implementations block until the store has answered.
class CredentialBackend
{
public:
    enum class Outcome { Ok, NotFound, Unavailable };
    virtual ~CredentialBackend() = default;
    virtual Outcome read(QString &value) = 0;
    virtual Outcome write(const QString &value) = 0;
    virtual Outcome remove() = 0;
};

// Keeps credentials in memory only (unit tests).
class InMemoryCredentialBackend final : public CredentialBackend
{
public:
    Outcome read(QString &value) override;
    Outcome write(const QString &value) override;
    Outcome remove() override;
    std::optional<QString> stored;
    bool available = true; // false simulates a desktop without a credential store
};

// The stored API key of the bridge: one item of the system's credential store (Secret
// Service or KWallet through QtKeychain). When no store is reachable the key is kept for this
// session only and the user is told once; it is never written to the preferences instead.
class CredentialStore final
{
public:
    // The process-wide store over the system keychain.
    static CredentialStore &standard();
    // Tests replace the process-wide store's backend (nullptr restores the keychain one).
    static void setStandardBackendForTesting(std::unique_ptr<CredentialBackend> backend);

    explicit CredentialStore(std::unique_ptr<CredentialBackend> backend);
    ~CredentialStore();

    // The stored key; when none is stored, a key still found as text under "bridgeUser" in
    // prefs is moved into the store and removed from prefs. "" when there is none.
    QString loadApiKey(Preferences &prefs);
    // Replaces the stored key (skipped when it equals what is already stored).
    void storeApiKey(const QString &key);
    // Deletes the stored key.
    void deleteApiKey();

    // Told once per session, with a user-facing sentence, when the key cannot be remembered.
    void setNoticeHandler(std::function<void(const QString &)> handler);
    bool isPersistent() const { return !m_unavailable; }

    void setBackend(std::unique_ptr<CredentialBackend> backend);

private:
    void noteUnavailable();

    std::unique_ptr<CredentialBackend> m_backend;
    std::optional<QString> m_cached;   // what we know to be stored (or held for the session)
    bool m_unavailable = false;
    bool m_noticeGiven = false;
    std::function<void(const QString &)> m_notice;
};

// The QtKeychain-backed implementation (Secret Service / KWallet).
std::unique_ptr<CredentialBackend> makeKeychainCredentialBackend();
