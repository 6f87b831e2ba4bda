#pragma once

#include "viewer/documentparameters.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebPluginFactory>

class CloudSettingsInternal;
// Creates the application's native widgets for the HTML objects of its MIME types: the document
// viewer and the single-page widget for the store's https pages, the settings and about widgets for
// the internal pages. One factory serves every tab; each page reaches it through a PagePluginFactory
// that tells it which page asks, because the engine's create() call does not say.
class WebPluginFactoryEx : public QWebPluginFactory
{
    Q_OBJECT

public:
    static QString documentMimeType() { return QStringLiteral("application/x-folvane-document"); }
    static QString pageMimeType() { return QStringLiteral("application/x-folvane-page"); }
    static QString settingsMimeType() { return QStringLiteral("application/x-folvane-settings"); }
    static QString aboutMimeType() { return QStringLiteral("application/x-folvane-about"); }

    // Reads the object's params (exact names; the first param of a name counts): "pagesCount",
    // "printAllowed", "copyAllowed", "orderAllowed", "pageNumber" and
    // "sessionStatusQueryPeriodInMinutes". The URL is left empty.
    static DocumentParameters documentParameters(const QStringList &argumentNames,
                                                 const QStringList &argumentValues);

    // The document viewers it creates work with services.
    explicit WebPluginFactoryEx(const ViewerServices &services, QObject *parent = nullptr);

    // Viewers created afterwards store their preferences through these settings.
    void setCloudSettings(CloudSettingsInternal *cloudSettings);

    QList<Plugin> plugins() const override;

    // Without the asking page nothing is trusted: use createForPage().
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

    // Creates the widget for an object of a page whose origin is pageUrl, or null when the MIME type
    // is not ours or the page may not embed it.
    QObject *createForPage(const QUrl &pageUrl, const QString &mimeType, const QUrl &url,
                           const QStringList &argumentNames, const QStringList &argumentValues) const;

    static bool mayEmbed(const QUrl &pageUrl, const QString &mimeType);

    // The desk the document widgets it creates from now on send their print and copy requests to.
    void setOrderDesk(OrderDesk *orderDesk);

signals:
    // The about widget's licence link was clicked.
    void licenseAgreementRequested();

private:
    ViewerServices m_services;
    QPointer<CloudSettingsInternal> m_cloudSettings;
};
