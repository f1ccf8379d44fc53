#pragma once

#include <QTabBar>

// Tab buttons for a page control with its tabs on the left whose captions
// read across (image above caption), as wide as the window's left column.
class SideTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit SideTabBar(int width, QWidget *parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_width;
};

#include <QTabWidget>

// A page control whose tab buttons stand on the left, captions reading across.
class SideTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit SideTabWidget(int tabWidth, QWidget *parent = nullptr) : QTabWidget(parent)
    {
        setTabBar(new SideTabBar(tabWidth, this));
        setTabPosition(QTabWidget::West);
    }
};
