#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// The control that edits an option: "bool" for exactly "true"/"false", "int"
// for a 32-bit integer, "dir" for the option named dir, "file" for the rest.
QString EditorKindFor(const QString &name, const QString &value);
// The engine manual's entry for the option.
QString ManualLinkFor(const QString &name);

// "编辑全局配置": shows an option's default and lets the user enter a new value.
class GlobalOptionEditor : public QDialog
{
    Q_OBJECT

public:
    using UrlOpener = std::function<bool(const QString &)>;

    GlobalOptionEditor(const QString &name, const QString &value, const QString &defaultValue,
                       QWidget *parent = nullptr);

    QString kind() const { return m_kind; }
    // "true"/"false" for a check box, otherwise the trimmed text of the field.
    QString newValue() const;
    // Tests open links somewhere harmless.
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    void golink(const QString &link);

private:
    QWidget *createValueControl(const QString &value);
    void browseFolder();
    void browseFile();

    QString m_kind;
    QCheckBox *m_check = nullptr;
    QSpinBox *m_spin = nullptr;
    QLineEdit *m_path = nullptr;
    UrlOpener m_opener;
};
