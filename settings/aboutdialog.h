#pragma once

#include <QWidget>

// The about box embedded in the internal about page: application name, version and copyright.
class AboutDialog : public QWidget
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    class QLabel *m_title;
    class QLabel *m_version;
    class QLabel *m_text;
};
