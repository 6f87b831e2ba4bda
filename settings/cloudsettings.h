#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

class FolvaneSettings;

// The preferences that follow the customer from one computer to another, as the settings text
// exchanged with the store carries them: the preferences of the settings store's table that have a
// name in the text. It also keeps where the text is posted and whether the store allows it.
class CloudSettings : public QObject
{
    Q_OBJECT

public:
    CloudSettings(FolvaneSettings *settings, QObject *parent = nullptr);

    QUrl syncUrl() const { return m_syncUrl; }
    void setSyncUrl(const QUrl &url) { m_syncUrl = url; }
    bool synchronizationAllowed() const { return m_synchronizationAllowed; }
    void setSynchronizationAllowed(bool allowed) { m_synchronizationAllowed = allowed; }

    // The stored values as a settings text, in the order of the table.
    QByteArray script() const;
    // Stores the incoming values that name a preference of the text and have its kind (a number for
    // a number, a flag for a flag, a text for a text); other names and values are skipped.
    void apply(const QVariantMap &values);

private:
    FolvaneSettings *m_settings;
    QUrl m_syncUrl;
    bool m_synchronizationAllowed = false;
};
