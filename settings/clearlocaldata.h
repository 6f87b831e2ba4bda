#pragma once

#include <QDialog>

class QAbstractNetworkCache;
class QCheckBox;
class QLabel;
class QPushButton;
class NetworkCookieJarEx;

// The "Clear private data" dialog: clears the stored cookies and the network cache, and remembers
// which of the two boxes were ticked for the next time.
class ClearLocalData : public QDialog
{
    Q_OBJECT

public:
    ClearLocalData(NetworkCookieJarEx *cookieJar, QAbstractNetworkCache *cache, QWidget *parent = nullptr);

    QCheckBox *cookiesCheckBox() const { return m_cookiesCheckBox; }
    QCheckBox *cacheCheckBox() const { return m_cacheCheckBox; }

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QCheckBox *m_cookiesCheckBox;
    QCheckBox *m_cacheCheckBox;
    QLabel *m_caption;
    QPushButton *m_clearButton;
    QPushButton *m_cancelButton;
    NetworkCookieJarEx *m_cookieJar;
    QAbstractNetworkCache *m_cache;
};
