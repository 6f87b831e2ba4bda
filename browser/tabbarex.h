#pragma once

#include <QTabBar>

// Tab bar of the main window: tabs of one fixed width, closing by a middle click.
class TabBarEx : public QTabBar
{
    Q_OBJECT

public:
    explicit TabBarEx(QWidget *parent = nullptr);

    static constexpr int TabWidth = 160;
    static constexpr int MinimumTabHeight = 25;

signals:
    void closeTab(int i);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    QSize tabSizeHint(int index) const override;

private slots:
    void validateTabSizes();
};
