#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

class QDBusVariant;

// The skin's light and dark colours. By default it follows the desktop's
// colour scheme, read from the XDG settings portal (and told of its changes);
// without a portal it is light. The user may pick light or dark instead; the
// choice is kept in the settings store. Widgets take the palette's roles, so a
// switch reaches them through the application palette; the skin's style sheet
// names roles too and is polished again.
class Theme : public QObject
{
    Q_OBJECT
public:
    enum class Scheme { Light, Dark };
    enum class Choice { FollowDesktop, Light, Dark };
    // Colours that carry a meaning beyond the palette's roles.
    enum class Colour { Alarm, Strong, Notice, Good };

    static Theme &instance();

    // Reads the stored choice and, while it follows the desktop, asks the
    // portal (without waiting for it) and listens for its changes.
    void start();
    Scheme scheme() const { return m_scheme; }
    Choice choice() const { return m_choice; }
    // Keeps the choice and applies it at once.
    void setChoice(Choice choice);

    static QPalette paletteFor(Scheme scheme);
    static QColor colourFor(Scheme scheme, Colour colour);
    QColor colour(Colour colour) const { return colourFor(m_scheme, colour); }

    // The portal's value of org.freedesktop.appearance color-scheme:
    // 1 prefers dark, 2 prefers light, 0 (or anything else) has no preference.
    static Scheme schemeOfPortalValue(uint value);

Q_SIGNALS:
    void changed(Theme::Scheme scheme);

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    Theme() = default;
    void askPortal();
    void apply();

    Choice m_choice = Choice::FollowDesktop;
    Scheme m_desktop = Scheme::Light;
    Scheme m_scheme = Scheme::Light;
    bool m_applied = false;
    bool m_listening = false;
};

// A colour of the current scheme, for models and painters.
inline QColor ThemeColour(Theme::Colour colour)
{
    return Theme::instance().colour(colour);
}
