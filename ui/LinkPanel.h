#pragma once

#include <QFrame>
#include <functional>

class QLabel;

// The address behind a link of the panel; empty for an unknown identifier.
// The home link leads to the help document as a file: address.
QString LinkAddressFor(const QString &identifier);
// The program's README: the one the package installs, else the copy beside
// the built program or in its source tree; "" when there is none.
QString HelpDocument(const QString &programFolder);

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
