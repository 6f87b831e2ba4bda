#include "browser/webpluginfactoryex.h"

#include "app/folvaneapplication.h"
#include "browser/webpageproxy.h"
#include "document/viewer/documentwidget.h"
#include "document/viewer/pagewidget.h"
#include "network/storeaddress.h"
#include "operations/orderdesk.h"
#include "settings/aboutdialog.h"
#include "settings/cloudsettingsinternal.h"
#include "settings/settingsdialog.h"

#include <QVariant>

namespace {

QString firstValue(const QStringList &names, const QStringList &values, const QString &name, bool *found)
{
    const int index = names.indexOf(name);
    *found = index >= 0 && index < values.size();
    return *found ? values.at(index) : QString();
}

QUrl embeddedUrl(const QUrl &url)
{
    return QUrl::fromEncoded(url.toString().toUtf8());
}

} // namespace

WebPluginFactoryEx::WebPluginFactoryEx(const ViewerServices &services, QObject *parent)
    : QWebPluginFactory(parent), m_services(services)
{
}

QList<QWebPluginFactory::Plugin> WebPluginFactoryEx::plugins() const
{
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
    if (found)
        parameters.pagesCount = text.toInt();
    text = firstValue(names, values, QStringLiteral("printAllowed"), &found);
    if (found)
        parameters.printAllowed = QVariant(text).toBool();
    text = firstValue(names, values, QStringLiteral("copyAllowed"), &found);
    if (found)
        parameters.copyAllowed = QVariant(text).toBool();
    text = firstValue(names, values, QStringLiteral("orderAllowed"), &found);
    if (found)
        parameters.orderAllowed = QVariant(text).toBool();
    text = firstValue(names, values, QStringLiteral("pageNumber"), &found);
    if (found)
        parameters.firstPage = QVariant(text).toInt();
    text = firstValue(names, values, QStringLiteral("sessionStatusQueryPeriodInMinutes"), &found);
    if (found)
        parameters.sessionPeriodMinutes = text.toDouble();
    return parameters;
}

bool WebPluginFactoryEx::mayEmbed(const QUrl &pageUrl, const QString &mimeType)
{
    if (mimeType == documentMimeType() || mimeType == pageMimeType())
        return isStoreHttpsUrl(pageUrl);
    if (mimeType == settingsMimeType() || mimeType == aboutMimeType())
        return WebPageProxy::isInternalUrl(pageUrl);
    return false;
}

QObject *WebPluginFactoryEx::create(const QString &mimeType, const QUrl &url,
                                    const QStringList &argumentNames, const QStringList &argumentValues) const
{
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
        parameters.url = embeddedUrl(url);
        auto *viewer = new DocumentWidget(parameters, m_services, nullptr);
        if (CloudSettingsInternal *cloud = FolvaneApplication::cloudSettings()) {
            connect(cloud, &CloudSettingsInternal::syncStateChanged, viewer,
                    &DocumentWidget::applyGlobalSyncEvent);
            // By signature: the synchronised settings gain these setters with their own work, and
            // each preference is wired once its setter is there.
            static const char *const wiring[][2] = {
                {SIGNAL(showLeftSidePanel(bool)), SLOT(setLeftSideDocPanelVisibility(bool))},
                {SIGNAL(toolBoxIndexChanged(int)), SLOT(setSelectedToolBoxItem(int))},
                {SIGNAL(invertColor(bool)), SLOT(setColorIsInverted(bool))},
                {SIGNAL(scaleButtonPushed(int)), SLOT(setPushedScaleButton(int))}};
            for (const auto &pair : wiring) {
                // SLOT() puts a code digit in front of the signature.
                if (cloud->metaObject()->indexOfSlot(pair[1] + 1) >= 0)
                    connect(viewer, pair[0], cloud, pair[1]);
            }
        }
        return viewer;
    }
    if (mimeType == pageMimeType())
        return new PageWidget(embeddedUrl(url), m_services.pageWidgets, nullptr);
    if (mimeType == settingsMimeType())
        return new SettingsDialog(nullptr);
    if (mimeType == aboutMimeType())
        return new AboutDialog(nullptr);
    return nullptr;
}
