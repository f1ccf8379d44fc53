#pragma once

#include <QHeaderView>

// A table's column header that measures its captions in the face they are
// drawn in. Qt's own header measures every caption in bold, which for Chinese
// captions loads a second CJK font (some 4 MB) that nothing ever draws.
class PlainHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit PlainHeaderView(QWidget *parent = nullptr);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};
