#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// Title bar of the operations dock: the panel's title and a button that closes the panel.
class OperationsTitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit OperationsTitleBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QAction *closeAction() const { return m_closeAction; }

signals:
    void closePanel();

private:
    QLabel *m_title;
    QAction *m_closeAction;
};
