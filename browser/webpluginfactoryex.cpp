/*
 * Builds the native widget for each of the application's object MIME types and decides which pages
 * may embed them. createForPage() checks mayEmbed() against the asking page's URL first. For the
 * document viewer it also reads the object's params and wires the viewer to the cloud settings and
 * the settings store. create() has no page URL and passes an empty one to createForPage().
 */
#include "browser/webpluginfactoryex.h"

#include "app/folvanesettings.h"
#include "browser/webpageproxy.h"
#include "network/storeaddress.h"
#include "operations/orderdesk.h"
#include "settings/aboutdialog.h"
#include "settings/cloudsettingsinternal.h"
#include "settings/settingsdialog.h"
#include "viewer/documentwidget.h"
#include "viewer/pagewidget.h"

#include <QVariant>

namespace {

// Only the first param named name counts. found is false when the name is absent or values is
// shorter than names: names {"a","pagesCount"} with values {"3"} gives index 1, not below 1, so
// the result is not found and an empty text.
QString firstValue(const QStringList &names, const QStringList &values, const QString &name, bool *found)
{
    const int index = names.indexOf(name);
    *found = index >= 0 && index < values.size();
    return *found ? values.at(index) : QString();
}

// Builds a new URL by parsing the UTF-8 bytes of url's text form as an encoded URL; the widgets
// get this copy, not url itself.
QUrl embeddedUrl(const QUrl &url)
{
    return QUrl::fromEncoded(url.toString().toUtf8());
}

} // namespace

WebPluginFactoryEx::WebPluginFactoryEx(const ViewerServices &services, QObject *parent)
    : QWebPluginFactory(parent), m_services(services)
{
}

void WebPluginFactoryEx::setCloudSettings(CloudSettingsInternal *cloudSettings)
{
    m_cloudSettings = cloudSettings;
}

void WebPluginFactoryEx::setOrderDesk(OrderDesk *orderDesk)
{
    m_services.desk = orderDesk;
}

QList<QWebPluginFactory::Plugin> WebPluginFactoryEx::plugins() const
{
    // Only the document type is listed here; the page, settings and about types are still built by
    // createForPage() when mayEmbed() allows them.
    MimeType mime;
    mime.name = documentMimeType();
    mime.description = QStringLiteral("Folvane document");
    mime.fileExtensions = QStringList{QStringLiteral("folvane")};
    Plugin plugin;
    plugin.name = QStringLiteral("Folvane document viewer");
    plugin.description = QStringLiteral("A Folvane Web plugin.");
    plugin.mimeTypes = {mime};
    return {plugin};
}

DocumentParameters WebPluginFactoryEx::documentParameters(const QStringList &names, const QStringList &values)
{
    DocumentParameters parameters;
    bool found = false;
    QString text = firstValue(names, values, QStringLiteral("pagesCount"), &found);
    // toInt() gives 0 for text that is not a whole number, so "12 pages" sets pagesCount to 0.
    if (found)
        parameters.pagesCount = text.toInt();
    text = firstValue(names, values, QStringLiteral("printAllowed"), &found);
    // QVariant turns a string into false only when it is empty, "0" or "false" in any case, so
    // "no" or "off" counts as true.
    if (found)
        parameters.printAllowed = QVariant(text).toBool();
    text = firstValue(names, values, QStringLiteral("copyAllowed"), &found);
    if (found)
        parameters.copyAllowed = QVariant(text).toBool();
    text = firstValue(names, values, QStringLiteral("orderAllowed"), &found);
    if (found)
        parameters.orderAllowed = QVariant(text).toBool();
    text = firstValue(names, values, QStringLiteral("pageNumber"), &found);
    // firstPageGiven is set whenever the param exists, even when its text is not a number and
    // firstPage becomes 0.
    if (found) {
        parameters.firstPage = QVariant(text).toInt();
        parameters.firstPageGiven = true;
    }
    text = firstValue(names, values, QStringLiteral("sessionStatusQueryPeriodInMinutes"), &found);
    if (found)
        parameters.sessionPeriodMinutes = text.toDouble();
    return parameters;
}

bool WebPluginFactoryEx::mayEmbed(const QUrl &pageUrl, const QString &mimeType)
{
    // The viewer and page widgets are allowed only on the store's https pages, settings and about
    // only on internal pages, and any other MIME type is refused.
    if (mimeType == documentMimeType() || mimeType == pageMimeType())
        return isStoreHttpsUrl(pageUrl);
    if (mimeType == settingsMimeType() || mimeType == aboutMimeType())
        return WebPageProxy::isInternalUrl(pageUrl);
    return false;
}

QObject *WebPluginFactoryEx::create(const QString &mimeType, const QUrl &url,
                                    const QStringList &argumentNames, const QStringList &argumentValues) const
{
    // The engine's call names no page, so the empty page URL goes through mayEmbed() like any
    // other.
    return createForPage(QUrl(), mimeType, url, argumentNames, argumentValues);
}

QObject *WebPluginFactoryEx::createForPage(const QUrl &pageUrl, const QString &mimeType, const QUrl &url,
                                           const QStringList &argumentNames,
                                           const QStringList &argumentValues) const
{
    if (!mayEmbed(pageUrl, mimeType))
        return nullptr;

    if (mimeType == documentMimeType()) {
        DocumentParameters parameters = documentParameters(argumentNames, argumentValues);
        // documentParameters() leaves the URL empty, so it is filled here from the object's data
        // URL.
        parameters.url = embeddedUrl(url);
        auto *viewer = new DocumentWidget(parameters, m_services, nullptr);
        if (m_cloudSettings) {
            CloudSettingsInternal *cloud = m_cloudSettings;
            // The viewer starts without approval: tell it what the store allows now, then follow changes.
            viewer->applyGlobalSyncEvent(cloud->synchronizationAllowed());
            // The viewer is the receiver, so Qt drops this connection when the viewer is
            // destroyed.
            connect(cloud, &CloudSettingsInternal::syncStateChanged, viewer,
                    &DocumentWidget::applyGlobalSyncEvent);
        }
        if (FolvaneSettings *settings = m_services.settings) {
            // The reader's choices go to the settings store; the synchronisation follows it there.
            connect(viewer, &DocumentWidget::showLeftSidePanel, settings,
                    &FolvaneSettings::setShowLeftSidePanel);
            connect(viewer, &DocumentWidget::toolBoxIndexChanged, settings, &FolvaneSettings::setSubTabNum);
            connect(viewer, &DocumentWidget::invertColor, settings, &FolvaneSettings::setColorIsInverted);
            connect(viewer, &DocumentWidget::scaleButtonPushed, settings,
                    &FolvaneSettings::setPushedScaleButton);
        }
        return viewer;
    }
    if (mimeType == pageMimeType())
        return new PageWidget(embeddedUrl(url), m_services.pageWidgets, nullptr);
    if (mimeType == settingsMimeType())
        return m_services.settings ? new SettingsDialog(m_services.settings, nullptr) : nullptr;
    if (mimeType == aboutMimeType()) {
        auto *about = new AboutDialog(nullptr);
        // create() is const for the engine; the signal is the factory's own.
        auto *self = const_cast<WebPluginFactoryEx *>(this);
        // A signal-to-signal connection: every licence click in this about widget is re-emitted by
        // the factory.
        connect(about, &AboutDialog::licenseAgreementRequested, self,
                &WebPluginFactoryEx::licenseAgreementRequested);
        return about;
    }
    return nullptr;
}
