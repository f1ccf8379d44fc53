#pragma once

#include <QObject>
#include <QSize>

class QTableView;
class QWidget;

// Where the window was, how large, whether maximised, and how wide the list's
// columns were, kept in the settings store from one start to the next.
namespace WindowPlacement {

// Restores what save() kept; false when nothing usable was kept (the window
// keeps the size and place it was given). A kept place that no screen shows
// any more is not restored.
bool restore(QWidget &window, QTableView &list);
void save(const QWidget &window, const QTableView &list);
// Puts a window that is about to be shown for the first time over the middle
// of another, inside the screen that one is on.
void placeOver(QWidget &window, const QWidget &over);

} // namespace WindowPlacement

// One column of a table (the name) takes the width the others leave, so that
// the list fills its room at any size while the other columns keep the widths
// the user gave them. A second column may share that room (the state, whose
// reasons are long): it gets its part of what is left above both minimums.
class GrowingColumn : public QObject
{
public:
    GrowingColumn(QTableView &view, int column, int minimumWidth);
    // Lets column grow too, by share (0 to 1) of the room above the two
    // minimums; a width the user drags it to becomes its minimum.
    void shareWith(int column, int minimumWidth, double share);
    // Sets the columns to the room the others leave now.
    void fit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView &m_view;
    // The view's viewport, kept: while the view is being destroyed the
    // viewport still sends events, and the view can no longer be asked.
    QWidget *m_viewport;
    int m_column;
    int m_minimum;
    int m_partner = -1;
    int m_partnerMinimum = 0;
    double m_share = 0;
    bool m_fitting = false;
};
