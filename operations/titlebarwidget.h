#pragma once

#include <QWidget>

class QAction;
class QDockWidget;

namespace Ui {
class TitleBarWidget;
}

// Title bar of the operations dock: clear successful, clear finished and close buttons. It also holds
// the "Clear" action that the panel's context menu offers for one ended row.
class TitleBarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBarWidget(QDockWidget *parent = nullptr);
    ~TitleBarWidget() override;

    QAction *clearAction() const;

signals:
    void clearSuccess();
    void clearFinished();
    void closePanel();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::TitleBarWidget *ui;
};
