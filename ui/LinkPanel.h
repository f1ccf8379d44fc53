#pragma once

#include <QFrame>
#include <functional>

class QLabel;

// The address behind a link of the panel; empty for an unknown identifier.
QString LinkAddressFor(const QString &identifier);

// The narrow panel under the tab buttons: a short usage note and links to
// resource sites and media players.
class LinkPanel : public QFrame
{
    Q_OBJECT

public:
    using UrlOpener = std::function<bool(const QString &)>;

    explicit LinkPanel(QWidget *parent = nullptr);

    QLabel *jvlnklbl1() const { return m_label; }
    // Tests open links somewhere harmless.
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    void jvlnklbl1LinkClick(const QString &linkParam);

private:
    void highlight(const QString &identifier);

    QLabel *m_label = nullptr;
    QString m_hovered;
    UrlOpener m_opener;
};
