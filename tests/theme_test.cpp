// The light and dark skin: the desktop's colour scheme from a fake settings
// portal on a private session bus, the user's own choice, and the contrast of
// the window's texts measured on its picture in both.
#include "support/MessageLog.h"
#include "support/PrivateBus.h"
#include "support/ProgramFixture.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "ui/Theme.h"
#include "ui/window/aindex.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include <gtest/gtest.h>
#include <map>

namespace {

const char PortalName[] = "org.freedesktop.portal.Desktop";
const char PortalPath[] = "/org/freedesktop/portal/desktop";
const char PortalInterface[] = "org.freedesktop.portal.Settings";

class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    int reads = 0;

public Q_SLOTS:
    // As the portal does, the value comes wrapped in a second variant.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        if (group != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in one part of a picture: the background is its
// most common colour, the text the colour farthest from it that covers a few
// pixels (the inside of the strokes; their anti-aliased edges lie between).
QRgb commonestColour(const QImage &picture)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            ++counts[picture.pixel(x, y) | 0xff000000];
    QRgb found = 0;
    int most = 0;
    for (const auto &[colour, count] : counts)
        if (count > most)
            most = count, found = colour;
    return found;
}

double textContrast(const QImage &picture, const QRect &area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) & 0xffffff];
    QRgb background = 0;
    int most = 0;
    for (const auto &[colour, count] : counts)
        if (count > most)
            most = count, background = colour;
    double best = 1.0;
    for (const auto &[colour, count] : counts)
        if (count >= 3)
            best = std::max(best, contrast(colour, background));
    return best;
}

} // namespace

class ThemeTest : public ProgramFixture
{
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        bus = new PrivateBus;
        ready = bus->start();
    }
    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        delete portal;
        portal = nullptr;
        delete bus;
        bus = nullptr;
    }
    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << "no private session bus (dbus-daemon is in the dbus package)";
        startProgram();
        g_closing = false;
        window = newWindow();
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        endProgram();
    }
    static bool offerPortal(uint scheme)
    {
        QDBusConnection connection =
            QDBusConnection::connectToBus(bus->address, QStringLiteral("portal"));
        if (!portal) {
            portal = new FakePortal;
            connection.registerObject(QLatin1String(PortalPath), portal,
                                      QDBusConnection::ExportAllSlots);
        }
        portal->scheme = scheme;
        return connection.registerService(QLatin1String(PortalName));
    }
    static void portalSays(uint scheme)
    {
        portal->scheme = scheme;
        QDBusMessage changed =
            QDBusMessage::createSignal(QLatin1String(PortalPath), QLatin1String(PortalInterface),
                                       QStringLiteral("SettingChanged"));
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(scheme));
        QDBusConnection(QStringLiteral("portal")).send(changed);
    }
    // The palette and the picture: the skin's surfaces are the scheme's.
    bool windowIs(Theme::Scheme scheme) const
    {
        QApplication::processEvents();
        const QRgb commonest = commonestColour(window->grab().toImage());
        return Theme::instance().scheme() == scheme &&
               window->palette().color(QPalette::Window) ==
                   Theme::paletteFor(scheme).color(QPalette::Window) &&
               (commonest == Theme::paletteFor(scheme).color(QPalette::Window).rgb() ||
                commonest == Theme::paletteFor(scheme).color(QPalette::Base).rgb());
    }
    // Every enabled label and button of the window with its text, by contrast.
    QStringList poorContrast() const
    {
        QApplication::processEvents();
        const QImage picture = window->grab().toImage();
        QStringList poor;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            if (text.isEmpty() || !w->isVisible() || !w->isEnabled())
                continue;
            const QRect area = QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size())
                                   .adjusted(2, 2, -2, -2)
                                   .intersected(picture.rect());
            const double measured = textContrast(picture, area);
            if (measured < 4.5)
                poor << QStringLiteral("%1 \"%2\": %3")
                            .arg(w->objectName(), text.left(20))
                            .arg(measured, 0, 'f', 2);
        }
        return poor;
    }

    static inline PrivateBus *bus = nullptr;
    static inline FakePortal *portal = nullptr;
    static inline bool ready = false;
    Sandbox sandbox;
    MessageLog messages;
    std::unique_ptr<Tfrm_index> window;
};

TEST(ThemeValues, PortalValuesAndContrastOfThePalettes)
{
    EXPECT_EQ(Theme::schemeOfPortalValue(0), Theme::Scheme::Light);
    EXPECT_EQ(Theme::schemeOfPortalValue(1), Theme::Scheme::Dark);
    EXPECT_EQ(Theme::schemeOfPortalValue(2), Theme::Scheme::Light);
    EXPECT_EQ(Theme::schemeOfPortalValue(7), Theme::Scheme::Light);
    // The colours that carry meaning, on the list's background.
    for (Theme::Scheme scheme : {Theme::Scheme::Light, Theme::Scheme::Dark}) {
        const QPalette p = Theme::paletteFor(scheme);
        for (Theme::Colour c : {Theme::Colour::Alarm, Theme::Colour::Strong, Theme::Colour::Notice,
                                Theme::Colour::Good})
            EXPECT_GE(contrast(Theme::colourFor(scheme, c).rgb(), p.color(QPalette::Base).rgb()),
                      4.5)
                << int(scheme) << " " << int(c);
        EXPECT_GE(contrast(p.color(QPalette::Link).rgb(), p.color(QPalette::Window).rgb()), 4.5);
        EXPECT_GE(contrast(p.color(QPalette::Dark).rgb(), p.color(QPalette::Midlight).rgb()), 4.5);
        EXPECT_GE(contrast(p.color(QPalette::PlaceholderText).rgb(), p.color(QPalette::Base).rgb()),
                  4.5);
    }
}

// Runs first: the bus has no portal yet.
TEST_F(ThemeTest, A_WithoutAPortalTheSkinIsLight)
{
    Theme::instance().start();
    QTest::qWait(300);
    EXPECT_TRUE(windowIs(Theme::Scheme::Light));
}

TEST_F(ThemeTest, B_FollowsTheDesktopAndItsChanges)
{
    ASSERT_TRUE(offerPortal(1));
    Theme::instance().setChoice(Theme::Choice::FollowDesktop);
    EXPECT_TRUE(WaitFor([&] { return windowIs(Theme::Scheme::Dark); }, 5000));
    EXPECT_GE(portal->reads, 1);
    EXPECT_EQ(poorContrast(), QStringList());

    portalSays(2);
    EXPECT_TRUE(WaitFor([&] { return windowIs(Theme::Scheme::Light); }, 5000));
    EXPECT_EQ(poorContrast(), QStringList());
    portalSays(1);
    EXPECT_TRUE(WaitFor([&] { return windowIs(Theme::Scheme::Dark); }, 5000));
}

TEST_F(ThemeTest, C_TheUsersChoiceWinsAndIsKept)
{
    ASSERT_TRUE(offerPortal(1));
    Theme::instance().setChoice(Theme::Choice::Light);
    EXPECT_TRUE(WaitFor([&] { return windowIs(Theme::Scheme::Light); }, 5000));
    portalSays(1);
    QTest::qWait(300);
    EXPECT_TRUE(windowIs(Theme::Scheme::Light)) << "the desktop overrode the user's choice";
    Theme::instance().setChoice(Theme::Choice::Dark);
    EXPECT_TRUE(windowIs(Theme::Scheme::Dark));
    EXPECT_EQ(poorContrast(), QStringList());
    // Kept for the next start.
    Theme::instance().start();
    EXPECT_EQ(Theme::instance().choice(), Theme::Choice::Dark);
    Theme::instance().setChoice(Theme::Choice::FollowDesktop);
}

// The program itself on the same bus, started before the portal and after
// it: either way it reads the portal's scheme and its connection holds the
// rule that brings it the portal's changes.
TEST_F(ThemeTest, D_TheProgramListensToThePortalWhicheverStartsFirst)
{
    QDBusConnection portalSide = QDBusConnection::connectToBus(bus->address, QStringLiteral("portal"));
    auto busCall = [&](const char *interface, const char *method, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QLatin1String(interface), QLatin1String(method));
        call.setArguments(arguments);
        return portalSide.call(call, QDBus::Block, 2000);
    };
    // The match rules of the program's connection, found by its process.
    auto rulesOf = [&](qint64 pid) {
        const QDBusMessage names = busCall("org.freedesktop.DBus", "ListNames", {});
        for (const QString &name : names.arguments().value(0).toStringList()) {
            if (!name.startsWith(QLatin1Char(':')))
                continue;
            const QDBusMessage owner =
                busCall("org.freedesktop.DBus", "GetConnectionUnixProcessID", {name});
            if (owner.arguments().value(0).toLongLong() != pid)
                continue;
            const QDBusMessage all =
                busCall("org.freedesktop.DBus.Debug.Stats", "GetAllMatchRules", {});
            const auto rules = qdbus_cast<QMap<QString, QStringList>>(
                all.arguments().value(0).value<QDBusArgument>());
            return rules.value(name).join(QLatin1Char('\n'));
        }
        return QString();
    };
    const QString settingChanged = QStringLiteral("member='SettingChanged'");
    for (const bool portalFirst : {false, true}) {
        SCOPED_TRACE(portalFirst ? "the portal first" : "the program first");
        portalSide.unregisterService(QLatin1String(PortalName));
        if (portalFirst)
            ASSERT_TRUE(offerPortal(2));
        const int readsBefore = portal ? portal->reads : 0;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VELMO2_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        auto end = qScopeGuard([&] {
            program.terminate();
            if (!program.waitForFinished(10000))
                program.kill();
        });
        EXPECT_TRUE(WaitFor([&] { return rulesOf(program.processId()).contains(settingChanged); },
                            10000))
            << rulesOf(program.processId()).toStdString();
        if (portalFirst)
            EXPECT_TRUE(WaitFor([&] { return portal->reads > readsBefore; }, 5000))
                << "the program did not read the scheme";
    }
}

#include "theme_test.moc"
