#pragma once

#include <QWidget>

class QLabel;

// The about box embedded in the internal about page: logo, icon, name, version, copyright and a
// link to the licence agreement.
class AboutDialog : public QWidget
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *versionLabel() const { return m_versionLabel; }
    QLabel *copyrightLabel() const { return m_labelCopyright; }
    QLabel *licenseLabel() const { return m_licenseLabel; }

signals:
    // The licence link was clicked; the main window shows the licence page.
    void licenseAgreementRequested();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void handleClickedLinked();

private:
    void retranslate();

    QLabel *m_labelAppName;
    QLabel *m_versionLabel;
    QLabel *m_labelCopyright;
    QLabel *m_licenseLabel;
};
