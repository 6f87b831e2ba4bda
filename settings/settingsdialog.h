#pragma once

#include <QWidget>

// The settings widget embedded in the internal settings page. This first form shows where the
// client keeps its settings and which store it talks to.
class SettingsDialog : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    class QLabel *m_title;
    class QLabel *m_store;
};
