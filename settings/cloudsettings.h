#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class FolvaneSettings;

// The preferences that follow the customer from one computer to another through the store. Each
// property reads and writes the settings store directly; the object is what gets written into the
// settings text that is posted, and what an incoming text is applied to.
class CloudSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage)
    Q_PROPERTY(
        bool leftSideDocPanelIsVisible READ leftSideDocPanelIsVisible WRITE setLeftSideDocPanelIsVisible)
    Q_PROPERTY(int selectedToolBoxItem READ selectedToolBoxItem WRITE setSelectedToolBoxItem)
    Q_PROPERTY(int pushedScaleButton READ pushedScaleButton WRITE setPushedScaleButton)
    Q_PROPERTY(bool colorIsInverted READ colorIsInverted WRITE setColorIsInverted)

public:
    CloudSettings(FolvaneSettings *settings, QObject *parent = nullptr);

    QUrl syncUrl() const { return m_syncUrl; }
    void setSyncUrl(const QUrl &url) { m_syncUrl = url; }
    bool synchronizationAllowed() const { return m_synchronizationAllowed; }
    void setSynchronizationAllowed(bool allowed) { m_synchronizationAllowed = allowed; }

    QString language() const;
    // Storing a language loads its catalogues at once.
    void setLanguage(const QString &language);
    bool leftSideDocPanelIsVisible() const;
    void setLeftSideDocPanelIsVisible(bool visible);
    int selectedToolBoxItem() const;
    void setSelectedToolBoxItem(int index);
    int pushedScaleButton() const;
    void setPushedScaleButton(int button);
    bool colorIsInverted() const;
    void setColorIsInverted(bool inverted);

private:
    FolvaneSettings *m_settings;
    QUrl m_syncUrl;
    bool m_synchronizationAllowed = false;
};
