/*
 * Chooses the window's light or dark palette and applies it to the whole application. start reads
 * the stored choice and applies it at once. When the choice follows the desktop, start also asks
 * the XDG settings portal over the session bus. Both the asynchronous Read reply and later
 * SettingChanged signals set m_desktop and call apply. apply is where m_choice and m_desktop
 * become a scheme: it sets the palette, re-sets style sheets and emits changed, and it returns
 * early when the scheme is unchanged. The colour tables and the meaning colours are static, so
 * callers can use them without the instance.
 */
#include "ui/Theme.h"

#include "store/SettingsStore.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QWidget>

namespace {

const char SettingName[] = "Theme";
const char PortalService[] = "org.freedesktop.portal.Desktop";
const char PortalPath[] = "/org/freedesktop/portal/desktop";
const char PortalInterface[] = "org.freedesktop.portal.Settings";
const char AppearanceGroup[] = "org.freedesktop.appearance";
const char SchemeKey[] = "color-scheme";
// The portal answers at once or not at all; the window is light meanwhile.
constexpr int PortalTimeoutMs = 2000;

// Read wraps the value in one variant more than SettingChanged does.
uint unwrapScheme(QVariant value)
{
    // Strips at most three layers of QDBusVariant, stopping as soon as the value is no longer
    // exactly a QDBusVariant. For example, a Read answer holding variant(variant(uint 1)) is
    // unwrapped twice, giving 1.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    // A value that does not convert to a number, such as an empty variant, counts as 0, which
    // schemeOfPortalValue turns into light.
    const uint number = value.toUInt(&ok);
    return ok ? number : 0;
}

// The two tables below fill these fields by position, so reordering or inserting a field shifts
// every colour after it.
struct Colours
{
    const char *window, *windowText, *base, *alternateBase, *button, *highlight, *highlightedText,
        *link, *linkVisited, *light, *midlight, *mid, *dark, *shadow, *placeholder, *disabledText;
};

// Light is the program's long-standing skin; dark keeps its shapes with
// dark surfaces. Every text colour stays at 4.5:1 or more on its surface.
const Colours LightColours{"#f4f6f8", "#27313b", "#ffffff", "#f7f9fb", "#ffffff", "#cfe3fa",
                           "#17212b", "#1a5fb4", "#174f8f", "#eef5fd", "#e9edf1", "#c9d1d9",
                           "#45525f", "#b9c3cd", "#5f6b78", "#8a95a1"};
const Colours DarkColours{"#1f2328", "#e3e7eb", "#16191d", "#1b1f24", "#2a2f36", "#274a72",
                          "#ffffff", "#78b6ff", "#a3cbff", "#22303f", "#2a3038", "#3d444d",
                          "#b4bec8", "#59626c", "#9aa5b1", "#6f7a86"};

} // namespace

Theme &Theme::instance()
{
    // Created on the first call and reused afterwards; its palette is first applied by start or
    // setChoice.
    static Theme *theme = new Theme;
    return *theme;
}

Theme::Scheme Theme::schemeOfPortalValue(uint value)
{
    // Only 1 selects dark; 2, 0 and any unknown value all give light.
    return value == 1 ? Scheme::Dark : Scheme::Light;
}

QPalette Theme::paletteFor(Scheme scheme)
{
    const Colours &c = scheme == Scheme::Dark ? DarkColours : LightColours;
    auto colour = [](const char *name) { return QColor(QLatin1String(name)); };
    QPalette p;
    // setColor without a group sets all three colour groups, so these roles look the same when
    // active, inactive and disabled unless overridden below.
    p.setColor(QPalette::Window, colour(c.window));
    p.setColor(QPalette::WindowText, colour(c.windowText));
    p.setColor(QPalette::Base, colour(c.base));
    p.setColor(QPalette::AlternateBase, colour(c.alternateBase));
    // Text, ButtonText and ToolTipText reuse the window text colour, BrightText reuses the
    // highlighted text colour, and ToolTipBase reuses base, so the tables need no entries of their
    // own for them.
    p.setColor(QPalette::Text, colour(c.windowText));
    p.setColor(QPalette::Button, colour(c.button));
    p.setColor(QPalette::ButtonText, colour(c.windowText));
    p.setColor(QPalette::BrightText, colour(c.highlightedText));
    p.setColor(QPalette::Highlight, colour(c.highlight));
    p.setColor(QPalette::HighlightedText, colour(c.highlightedText));
    p.setColor(QPalette::Link, colour(c.link));
    p.setColor(QPalette::LinkVisited, colour(c.linkVisited));
    p.setColor(QPalette::Light, colour(c.light));
    p.setColor(QPalette::Midlight, colour(c.midlight));
    p.setColor(QPalette::Mid, colour(c.mid));
    p.setColor(QPalette::Dark, colour(c.dark));
    p.setColor(QPalette::Shadow, colour(c.shadow));
    p.setColor(QPalette::ToolTipBase, colour(c.base));
    p.setColor(QPalette::ToolTipText, colour(c.windowText));
    p.setColor(QPalette::PlaceholderText, colour(c.placeholder));
    // Must come after the all-group calls above: only the disabled group of these three text roles
    // gets the dimmer colour, and an earlier call would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, colour(c.disabledText));
    return p;
}

QColor Theme::colourFor(Scheme scheme, Colour colour)
{
    const bool dark = scheme == Scheme::Dark;
    switch (colour) {
    case Colour::Alarm:
        return QColor(dark ? 0xff7b72 : 0xc80000);
    case Colour::Strong:
        return QColor(dark ? 0xf08cf0 : 0xa000a0);
    case Colour::Notice:
        return QColor(dark ? 0x79b8ff : 0x0030d0);
    case Colour::Good:
        return QColor(dark ? 0x6fdc6f : 0x007a00);
    }
    // Reached only for a value outside the enum; the result is an invalid colour.
    return QColor();
}

void Theme::start()
{
    // Only "dark" and "light" fix the scheme; "system", an empty string or any unknown value all
    // follow the desktop.
    const QString stored = ReadSetting(QLatin1String(SettingName));
    m_choice = stored == QLatin1String("dark")    ? Choice::Dark
               : stored == QLatin1String("light") ? Choice::Light
                                                  : Choice::FollowDesktop;
    // Applied before the portal is asked, so a desktop-following window starts light and switches
    // when the asynchronous answer arrives.
    apply();
    if (m_choice == Choice::FollowDesktop)
        askPortal();
}

void Theme::setChoice(Choice choice)
{
    m_choice = choice;
    GetOrSet(QLatin1String(SettingName), choice == Choice::Dark    ? QStringLiteral("dark")
                                         : choice == Choice::Light ? QStringLiteral("light")
                                                                   : QStringLiteral("system"));
    apply();
    // Leaving FollowDesktop does not disconnect the portal: later signals still update m_desktop,
    // but apply ignores it while the choice is fixed.
    if (choice == Choice::FollowDesktop)
        askPortal();
}

void Theme::askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus m_desktop keeps its last value, which is light at first.
    if (!bus.isConnected())
        return;
    // The slot's argument is found by its type's name, which is not known
    // before the type is first used: without this the program is never told.
    qRegisterMetaType<QDBusVariant>();
    // connect returns false on failure, so a failed attempt is retried on the next call, while a
    // successful one is not made again and each change is delivered once.
    if (!m_listening)
        m_listening = bus.connect(QLatin1String(PortalService), QLatin1String(PortalPath),
                                  QLatin1String(PortalInterface), QStringLiteral("SettingChanged"),
                                  this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(QLatin1String(PortalService), QLatin1String(PortalPath),
                                       QLatin1String(PortalInterface), QStringLiteral("Read"));
    read << QLatin1String(AppearanceGroup) << QLatin1String(SchemeKey);
    // The watcher is parented to this and scheduled for deletion by the first line of its handler;
    // the call gives up after PortalTimeoutMs.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, PortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // No portal, or one without the setting: the desktop has no preference.
        const uint value = reply.isError() ? 0 : unwrapScheme(reply.argumentAt(0));
        m_desktop = schemeOfPortalValue(value);
        apply();
    });
}

void Theme::portalSettingChanged(const QString &group, const QString &key,
                                 const QDBusVariant &value)
{
    // The portal reports every setting change through this signal; only the colour-scheme key is
    // used.
    if (group != QLatin1String(AppearanceGroup) || key != QLatin1String(SchemeKey))
        return;
    m_desktop = schemeOfPortalValue(unwrapScheme(QVariant::fromValue(value)));
    apply();
}

void Theme::apply()
{
    const Scheme scheme = m_choice == Choice::Dark    ? Scheme::Dark
                          : m_choice == Choice::Light ? Scheme::Light
                                                      : m_desktop;
    // m_applied makes the very first call set the palette even though the scheme equals the light
    // default. Later calls with an unchanged scheme change nothing and emit nothing.
    if (m_applied && scheme == m_scheme)
        return;
    m_applied = true;
    m_scheme = scheme;
    QApplication::setPalette(paletteFor(scheme));
    // A style sheet takes its palette roles when it is set: set it again.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Covers every descendant plus the top-level widget itself; only widgets with a non-empty
        // style sheet of their own are touched.
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets << top;
        for (QWidget *w : widgets)
            if (!w->styleSheet().isEmpty())
                w->setStyleSheet(w->styleSheet());
    }
    // Emitted only after the palette and style sheets already show the new scheme.
    Q_EMIT changed(scheme);
}
