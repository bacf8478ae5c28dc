#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Preferences;

// Where a credential physically lives. Every request is answered later through its reply,
// on the thread the backend belongs to, and never in place: a keyring may be locked and ask
// its user for minutes, so nobody waits for it. No reply arrives after the backend is gone.
class CredentialBackend
{
public:
    enum class Outcome {
        Ok,
        NotFound,
        Dismissed, // the user dismissed the keyring's prompt (to unlock it, or to create one)
        Unavailable, // no store is reachable on this desktop
    };
    // value: the stored secret of a read answered Ok; empty otherwise.
    using Reply = std::function<void(Outcome outcome, const QString &value)>;

    virtual ~CredentialBackend() = default;
    virtual void read(Reply done) = 0;
    virtual void write(const QString &value, Reply done) = 0;
    virtual void remove(Reply done) = 0;
};

// Keeps credentials in memory only (unit tests). By default each request takes effect at once
// and is answered on a later turn of the event loop, like an unlocked keyring. With hold set,
// requests wait, as behind a locked keyring, until the test answers them (or forever).
class InMemoryCredentialBackend final : public CredentialBackend
{
public:
    InMemoryCredentialBackend();
    ~InMemoryCredentialBackend() override;
    Q_DISABLE_COPY_MOVE(InMemoryCredentialBackend)

    void read(Reply done) override;
    void write(const QString &value, Reply done) override;
    void remove(Reply done) override;

    // Requests waiting for an answer (only while hold is set).
    qsizetype held() const { return m_held.size(); }
    // Answers the oldest waiting request: carried out, or failed with the given outcome.
    void answer(std::optional<Outcome> failure = std::nullopt);

    std::optional<QString> stored;
    bool available = true; // false simulates a desktop without a credential store
    bool hold = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;

private:
    enum class Kind { Read, Write, Remove };
    struct Request
    {
        Kind kind;
        QString value;
        Reply done;
    };
    void submit(Request request);
    void carryOut(const Request &request, std::optional<Outcome> failure);

    QList<Request> m_held;
    std::unique_ptr<QObject> m_replies; // queued replies die with the backend
};

// The stored API key of the bridge: one item of the system's credential store (Secret
// Service or KWallet through QtKeychain), asynchronous throughout: one request reaches the
// store at a time, and nothing on the calling thread waits for it.
//
// - Writes: one in flight; a newer value waits and replaces any value waiting before it; a
//   value equal to what is stored (or on its way there) is not written again. Deletes take
//   their turn with the writes.
// - A prompt the user dismisses is told once through the notice handler; the same request is
//   not repeated (that would bring the prompt straight back) until retryDismissed().
// - When no store is reachable the key is kept for this session only and the user is told
//   once; it is never written to the preferences instead.
class CredentialStore final : public QObject
{
    Q_OBJECT
public:
    explicit CredentialStore(std::unique_ptr<CredentialBackend> backend, QObject *parent = nullptr);
    ~CredentialStore() override;
    Q_DISABLE_COPY_MOVE(CredentialStore)

    // Starts loading the stored key; apiKeyLoaded follows, never in place. When none is
    // stored, a key still found as text under "bridgeUser" in prefs is loaded and moved into
    // the store; it leaves prefs only once the store has confirmed the write. prefs must live
    // as long as the store.
    void loadApiKey(Preferences &prefs);
    bool isLoading() const { return m_loading; }

    // Replaces the stored key; an empty key deletes it.
    void storeApiKey(const QString &key);
    // Deletes the stored key.
    void deleteApiKey();

    // The keyring's unlock prompt was dismissed and nothing has told what the store holds
    // since: a key may well be stored, it could not be read. No reason to pair anew.
    bool keyUnreadable() const { return m_readDismissed && !intended(); }

    // After a dismissed prompt: the next store asks again, and when keyWanted and it was the
    // read that was dismissed, the key is loaded again (true; apiKeyLoaded follows).
    bool retryDismissed(bool keyWanted);

    // Told with a user-facing sentence when the key cannot be remembered (once per session)
    // and each time a keyring prompt is dismissed.
    void setNoticeHandler(std::function<void(const QString &)> handler);
    bool isPersistent() const { return !m_unavailable; }
    // A request is with the store or waiting for its turn.
    bool hasPendingRequests() const { return m_inFlight || m_waiting || m_readWanted; }

signals:
    // The loaded key, "" when there is none.
    void apiKeyLoaded(const QString &key);

private:
    enum class Kind { Read, Write, Remove };
    struct Request
    {
        Kind kind = Kind::Read;
        QString value; // Write: the key; Remove: ""
        bool migrate = false; // Write of the "bridgeUser" value: removes it from prefs when done
    };

    void submitChange(const QString &value);
    void pump();
    void answered(const Request &request, CredentialBackend::Outcome outcome, const QString &value);
    void readAnswered(CredentialBackend::Outcome outcome, const QString &value);
    void finishLoad(std::optional<QString> fromStore, bool storeUsable);
    void deliver(const QString &key);
    // The value the store holds once every accepted request is through; nullopt when unknown.
    std::optional<QString> intended() const;
    void noteUnavailable();
    void noteDismissed(Kind kind);
    void tell(const QString &text);

    std::unique_ptr<CredentialBackend> m_backend;
    Preferences *m_prefs = nullptr;
    std::optional<Request> m_inFlight;
    std::optional<Request> m_waiting; // a write or delete; the latest one wins
    bool m_readWanted = false;
    bool m_loading = false;
    std::optional<QString> m_stored; // what the store is known to hold ("" = nothing), or the
                                     // session's key when no store is reachable
    std::optional<QString> m_dismissedWrite; // not asked again until retryDismissed()
    bool m_readDismissed = false;
    bool m_unavailable = false;
    bool m_noticeGiven = false;
    std::function<void(const QString &)> m_notice;
    QList<QString> m_unheard; // notices given before anyone listened
};

// The QtKeychain-backed implementation (Secret Service / KWallet). Its requests may be made
// from any thread; they run, and are answered, on the thread that created the backend.
std::unique_ptr<CredentialBackend> makeKeychainCredentialBackend();
