#include "settings/updaterwidget.h"

#include "folvaneconfig.h"
#include "network/networkaccessmanagerex.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QTemporaryFile>

#include <tuple>

namespace {

QString newVersionTemplate()
{
    return UpdaterWidget::tr("<center>New version of Folvane is available: %1<br/>\n"
                             "You can download this version from the following url:<br/>\n"
                             "<a href=\"%2\">%3</a></center>");
}

} // namespace

UpdaterWidget::UpdaterWidget(QNetworkAccessManager *manager, QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint),
      m_manager(manager), m_manifestUrl(defaultManifestUrl()), m_label(new QLabel(this)),
      m_okButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("UpdaterWidget"));
    auto *layout = new QGridLayout(this);
    layout->setHorizontalSpacing(12);
    m_label->setObjectName(QStringLiteral("NewVersionCaption"));
    m_label->setTextFormat(Qt::RichText);
    m_label->setOpenExternalLinks(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    layout->addWidget(m_label, 0, 0, 1, 3);
    m_okButton->setObjectName(QStringLiteral("OkButton"));
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    layout->addWidget(m_okButton, 1, 1);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    retranslate();
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QUrl UpdaterWidget::defaultManifestUrl()
{
    return QUrl(QStringLiteral(FOLVANE_UPDATE_MANIFEST_URL));
}

bool UpdaterWidget::isNewerVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return false;
    const int major = parts.at(0).toInt();
    const int minor = parts.at(1).toInt();
    const int patch = parts.at(2).toInt();
    return std::make_tuple(major, minor, patch) >
           std::make_tuple(FOLVANE_VERSION_MAJOR, FOLVANE_VERSION_MINOR, FOLVANE_VERSION_PATCH);
}

QString UpdaterWidget::text() const
{
    return m_label->text();
}

void UpdaterWidget::checkLatestVersion(bool isInteractive)
{
    m_interactive = isInteractive;
    // The manifest decides what the user is told to download: it is read over https only.
    if (!m_manager || m_manifestUrl.scheme() != QLatin1String("https")) {
        if (m_interactive) {
            m_shown = Shown::Failed;
            retranslate();
            emit notifyAboutNewUpdate();
        }
        emit checkFinished();
        return;
    }
    QNetworkRequest request(m_manifestUrl);
    request.setAttribute(NetworkAccessManagerEx::RedirectionAttribute,
                         NetworkAccessManagerEx::redirectionMarker());
    request.setPriority(QNetworkRequest::LowPriority);
    // A cached manifest could hide a newer version: always ask the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply *reply = m_manager->get(request);
    connect(reply, &QNetworkReply::finished, this, &UpdaterWidget::parseIncomingVersionData);
}

void UpdaterWidget::parseIncomingVersionData()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    readManifest(reply);
    emit checkFinished();
}

void UpdaterWidget::readManifest(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        if (m_interactive) {
            m_shown = Shown::Failed;
            retranslate();
            emit notifyAboutNewUpdate();
        }
        return;
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty())
        return;

    QTemporaryFile file;
    if (!file.open())
        return;
    file.write(body);
    file.flush();
    file.close();
    QSettings manifest(file.fileName(), QSettings::IniFormat);
    const QString version = manifest.value(QStringLiteral("LatestVersion/Version")).toString();
    const QUrl url = manifest.value(QStringLiteral("LatestVersion/Url")).toUrl();
    if (version.isEmpty() || !url.isValid())
        return;
    // Only web links are offered for download.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;

    if (isNewerVersion(version)) {
        m_shown = Shown::NewVersion;
        m_version = version;
        m_url = url;
    } else if (m_interactive) {
        m_shown = Shown::Latest;
    } else {
        return;
    }
    retranslate();
    emit notifyAboutNewUpdate();
}

void UpdaterWidget::retranslate()
{
    setWindowTitle(tr("Folvane updating"));
    m_okButton->setText(tr("OK"));
    switch (m_shown) {
    case Shown::Nothing:
        m_label->setText(newVersionTemplate());
        break;
    case Shown::NewVersion: {
        // The manifest is outside input: its texts go into the rich text escaped.
        const QString link = m_url.toString(QUrl::FullyEncoded).toHtmlEscaped();
        m_label->setText(newVersionTemplate().arg(m_version.toHtmlEscaped(), link,
                                                  m_url.toDisplayString().toHtmlEscaped()));
        break;
    }
    case Shown::Latest:
        m_label->setText(tr("You are already have the latest version"));
        break;
    case Shown::Failed:
        m_label->setText(tr("Checking updates was failed"));
        break;
    }
    adjustSize();
}

void UpdaterWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
