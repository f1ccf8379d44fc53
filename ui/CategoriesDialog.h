#pragma once

#include "service/wayin/Categories.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// "分类规则": the categories in the order they are tried, each with its
// extensions, hosts, folder and default options, the folder each leads to,
// and a preview of where a link would go.
class CategoriesDialog : public QDialog
{
    Q_OBJECT
public:
    // downloadFolder: the folder the preview puts the categories in.
    explicit CategoriesDialog(const QString &downloadFolder, QWidget *parent = nullptr);

    // The rules as the table shows them now.
    Categories::Rules rules() const;
    void setRules(const Categories::Rules &rules);

    void accept() override;

    QCheckBox *enabled = nullptr;
    QTableWidget *table = nullptr;
    QLineEdit *sampleLink = nullptr;
    QLabel *preview = nullptr;

private:
    void showPreview();
    void showFolders();
    void moveRow(int by);
    QString m_downloadFolder;
};
