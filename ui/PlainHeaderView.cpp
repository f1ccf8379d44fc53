/*
 * Sizes each header section from the model's SizeHintRole when it gives one. Otherwise it measures
 * the caption in the model's FontRole font, or the header's own font, and passes that size through
 * the style so the section's padding and decorations still count.
 */
#include "ui/PlainHeaderView.h"

#include <QStyle>
#include <QStyleOptionHeader>

PlainHeaderView::PlainHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // What a table view's own header starts with.
    setSectionsClickable(true);
    setHighlightSections(true);
}

QSize PlainHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    if (!model())
        return QSize();
    // A valid SizeHintRole answer is returned as is, and no caption is measured for that section.
    const QVariant hint = model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
    if (hint.isValid())
        return hint.toSize();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant headerFont = model()->headerData(logicalIndex, orientation(), Qt::FontRole);
    const QFont font = headerFont.isValid() ? qvariant_cast<QFont>(headerFont) : this->font();
    option.fontMetrics = QFontMetrics(font);
    const QSize text = option.fontMetrics.size(0, option.text);
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, text, this);
}
