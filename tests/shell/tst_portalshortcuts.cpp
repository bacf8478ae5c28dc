// Global hotkeys through the desktop portal, against a fake portal on a private bus in the three
// ways desktops answer: as the GlobalShortcuts interface documents it (BindShortcuts binds), as
// KDE 5.27 does (it binds only the shortcuts CreateSession brought and BindShortcuts returns
// none), and absent (the interface is there but CreateSession answers 2). Bound and activated,
// an action's writes reach the fixture bridge; absent, the Hotkeys pane shows the command route.

#include "CoreTestEnv.h"
#include "FixtureBridge.h"
#include "PrivateBus.h"
#include "core/HotKeys.h"
#include "platform/gui/GlobalShortcuts.h"
#include "windows/HotkeyView.h"
#include "windows/Panes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

struct Shortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const Shortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, Shortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(Shortcut)

namespace {

enum class Behaviour { Documented, Kde527, Absent };

// The portal's GlobalShortcuts object: every request is answered at once with a Response
// signal on the request's path.
class FakePortal final : public QDBusVirtualObject
{
public:
    FakePortal(QDBusConnection bus, Behaviour behaviour)
        : m_bus(std::move(bus))
        , m_behaviour(behaviour)
    {
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.interface() != kInterface)
            return false;
        const QList<QVariant> args = message.arguments();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.constLast());
        QString sender = message.service();
        sender.remove(0, 1).replace('.', '_');
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value("handle_token").toString());
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));

        uint response = 0;
        QVariantMap results;
        if (message.member() == "CreateSession") {
            sessionToken = options.value("session_handle_token").toString();
            offered = shortcutsIn(options.value("shortcuts"));
            if (m_behaviour == Behaviour::Absent) {
                response = 2;
            } else {
                session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                              .arg(sender, sessionToken);
                results.insert("session_handle", session);
                if (m_behaviour == Behaviour::Kde527)
                    bind(offered);
            }
        } else if (message.member() == "ListShortcuts") {
            results.insert("shortcuts", QVariant::fromValue(bound));
        } else if (message.member() == "BindShortcuts") {
            ++bindCalls;
            if (m_behaviour == Behaviour::Documented) {
                bind(shortcutsIn(args.at(1)));
                results.insert("shortcuts", QVariant::fromValue(bound));
            }
        } else {
            return true;
        }
        QDBusMessage answer = QDBusMessage::createSignal(
            handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        answer << response << results;
        m_bus.send(answer);
        return true;
    }

    // A key press on the desktop.
    void activate(const QString &id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0)
               << QVariantMap();
        m_bus.send(signal);
    }

    QString sessionToken;
    QString session;
    QList<Shortcut> offered;
    QList<Shortcut> bound;
    int bindCalls = 0;

private:
    static QList<Shortcut> shortcutsIn(const QVariant &value)
    {
        return qdbus_cast<QList<Shortcut>>(value.value<QDBusArgument>());
    }

    // Every shortcut gets a combination: "Ctrl+Alt+1", "Ctrl+Alt+2", ...
    void bind(const QList<Shortcut> &shortcuts)
    {
        bound.clear();
        for (const Shortcut &s : shortcuts)
            bound.append({s.id,
                {{"description", s.properties.value("description")},
                    {"trigger_description", QStringLiteral("Ctrl+Alt+%1").arg(bound.size() + 1)}}});
    }

    QDBusConnection m_bus;
    Behaviour m_behaviour;
};

QStringList writes(const FixtureBridge &bridge)
{
    QStringList out;
    for (const auto &r : bridge.requests())
        if (r.method != "GET")
            out << QString::fromUtf8(r.method + ' ' + r.path + ' ' + r.body);
    return out;
}

bool shownIn(const QWidget *widget, const QWidget *top)
{
    return widget && widget->isVisibleTo(top);
}

} // namespace

class TestPortalShortcuts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (PrivateBus::daemonPath().isEmpty())
            QSKIP("dbus-daemon is not installed (package dbus-daemon)");
        CoreTestEnv::enableTestMode();
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
    }

    void portal_data()
    {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<int>("bindCalls"); // at start-up
        QTest::newRow("as documented: BindShortcuts binds") << Behaviour::Documented << 1;
        QTest::newRow("KDE 5.27: CreateSession's shortcuts only") << Behaviour::Kde527 << 0;
        QTest::newRow("absent: CreateSession answers 2") << Behaviour::Absent << 0;
    }
    void portal()
    {
        QFETCH(Behaviour, behaviour);
        QFETCH(int, bindCalls);

        PrivateBus bus;
        QVERIFY(bus.start());
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        QDBusConnection portalSide = bus.connect("portal " + row);
        QDBusConnection appSide = bus.connect("app " + row);
        FakePortal portal(portalSide, behaviour);
        QVERIFY(portalSide.registerVirtualObject(kPath, &portal));
        QVERIFY(portalSide.registerService("org.freedesktop.portal.Desktop"));

        FixtureBridge bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultReply({200, R"([{"success":{}}])"});
        HueBridge client({bridge.caCertificate()});
        CoreTestEnv env(&client);
        AppSettings &settings = env.settings();
        settings.setHueIP(bridge.address());
        HueGroup group;
        group.group_id = "1";
        group.hue_key = "k";
        group.hue_ip = bridge.address();
        group.is_on = true;
        settings.setGroups({group});

        {
            GlobalShortcuts shortcuts(CoreTestEnv::prefs(), appSide);
            shortcuts.setDescriber([](const QString &name) { return HotkeyView::title(name); });
            QCOMPARE(shortcuts.mode(), GlobalShortcuts::Mode::AskingPortal);
            env.app.hotkeys().registerKeyboardHotkeys(shortcuts);
            std::unique_ptr<QWidget> pane(makeHotkeysPane(&settings, &shortcuts));
            const auto expected = behaviour == Behaviour::Absent
                ? GlobalShortcuts::Mode::NoPortal
                : GlobalShortcuts::Mode::DesktopPortal;
            QTRY_COMPARE(shortcuts.mode(), expected);

            // One session under the same token every run, offering every action by its title.
            QCOMPARE(portal.sessionToken, "lanterly");
            QCOMPARE(portal.offered.size(), HotKeyNames::all().size());
            for (const Shortcut &s : std::as_const(portal.offered))
                QCOMPARE(s.properties.value("description").toString(), HotkeyView::title(s.id));
            QCOMPARE(portal.bindCalls, bindCalls);

            auto *button = pane->findChild<QPushButton *>("changeInDesktopButton");
            auto *offTrigger = pane->findChild<QLabel *>("trigger_allLightsOff");
            auto *offCommand = pane->findChild<QLabel *>("command_allLightsOff");
            QVERIFY(button && offTrigger && offCommand);
            if (behaviour == Behaviour::Absent) {
                QVERIFY(shownIn(offCommand, pane.get()));
                QCOMPARE(offCommand->text(), "lanterly --action allLightsOff");
                QVERIFY(!shownIn(button, pane.get()));
                QVERIFY(!shownIn(offTrigger, pane.get()));
                auto *notice = pane->findChild<QLabel *>("hotkeysUnavailableNotice");
                QVERIFY(shownIn(notice, pane.get()));
                QVERIFY(notice->text().contains("offers no global hotkeys"));
                return;
            }

            // The desktop owns the combinations: the pane shows them and sends the user there.
            QVERIFY(!shownIn(offCommand, pane.get()));
            QVERIFY(shownIn(offTrigger, pane.get()));
            QVERIFY(offTrigger->text().startsWith("Ctrl+Alt+"));
            QVERIFY(shownIn(button, pane.get()));
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(portal.bindCalls, bindCalls + 1);

            // A press of the bound combination.
            portal.activate("allLightsOff");
            QTRY_COMPARE(settings.actionQueue().size(), 1);
            env.app.queue().actionQueueProcessorTick();
            QTRY_COMPARE(
                writes(bridge), QStringList {R"(PUT /api/k/groups/1/action {"on":false})"});
        }
    }
};

QTEST_MAIN(TestPortalShortcuts)
#include "tst_portalshortcuts.moc"
