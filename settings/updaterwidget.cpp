/*
 * Runs one update check and shows its outcome in a small fixed-size dialog. checkLatestVersion
 * resets the per-check state and starts requestManifest. Each reply's finished signal reaches
 * parseIncomingVersionData, which either requests a redirection target or passes the final reply
 * to readManifest and emits checkFinished. The outcome is recorded in m_shown and turned into the
 * label by retranslate, so a language change can rebuild the same message. m_interactive decides
 * which outcomes raise notifyAboutNewUpdate.
 */
#include "settings/updaterwidget.h"

#include "folvaneconfig.h"
#include "network/storeaddress.h"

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
#include <QTimer>

#include <tuple>

namespace {

// A manifest is a few lines: a larger answer is not read, and its download is stopped.
constexpr qint64 MaxManifestBytes = 8 * 1024;
constexpr int MaxRedirections = 5;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443) &&
           a.userInfo().isEmpty() && b.userInfo().isEmpty();
}

// %1 is the version, %2 the link's href and %3 its visible text, all filled in by retranslate.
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
    // The dialog's size is fixed to its contents' size hint; the spacers on both sides keep the OK
    // button centred.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QUrl UpdaterWidget::defaultManifestUrl()
{
    return updateManifestUrl();
}

bool UpdaterWidget::isOfferedLink(const QUrl &url, const QString &storeHost, const QString &manifestHost)
{
    // The link the user is sent to download the client from: https on the store's domain, or on the
    // host that served the manifest (the maker's download host).
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    const QString store = storeHost.toLower();
    // A subdomain must end with a dot and the store's name: with store example.org, both
    // example.org and dl.example.org pass but badexample.org does not. The manifest's host must
    // match exactly.
    if (!store.isEmpty() && (host == store || host.endsWith(QLatin1Char('.') + store)))
        return true;
    return !manifestHost.isEmpty() && host == manifestHost.toLower();
}

bool UpdaterWidget::isUsableVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    // An empty text, an empty part as in 1..2, a character outside 0 to 9 as in 1.2a, or a part
    // too large for int makes the version unusable.
    for (const QString &part : parts) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        bool ok = false;
        part.toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

bool UpdaterWidget::isNewerVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return false;
    const int major = parts.at(0).toInt();
    const int minor = parts.at(1).toInt();
    const int patch = parts.at(2).toInt();
    // Only the first three parts count, compared as numbers in order, so 1.10.0 is newer than a
    // running 1.9.5, unlike a text comparison; a version with fewer than three parts is never
    // newer.
    return std::make_tuple(major, minor, patch) >
           std::make_tuple(FOLVANE_VERSION_MAJOR, FOLVANE_VERSION_MINOR, FOLVANE_VERSION_PATCH);
}

QString UpdaterWidget::text() const
{
    return m_label->text();
}

void UpdaterWidget::checkLatestVersion(bool isInteractive)
{
    // The redirection count starts again with each check, and the interactive flag holds through
    // all its redirections.
    m_interactive = isInteractive;
    m_redirections = 0;
    // The manifest decides what the user is told to download: it is read over https only.
    if (!m_manager || m_manifestUrl.scheme() != QLatin1String("https")) {
        reportFailure();
        emit checkFinished();
        return;
    }
    requestManifest(m_manifestUrl);
}

void UpdaterWidget::requestManifest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirections are followed here, and only within the manifest's own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setPriority(QNetworkRequest::LowPriority);
    // A cached manifest could hide a newer version: always ask the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply *reply = m_manager->get(request);
    // Each request, including one made for a redirection, gets its own size flag and its own full
    // time limit.
    m_tooLarge = false;
    // A manifest that never finishes arriving must not keep the check open: past the time limit the
    // answer is stopped and the check fails. The timer goes with the reply.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    // An aborted reply finishes with an error, which readManifest reports as a failure.
    connect(limit, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    limit->start(m_timeLimitMs);
    auto stopIfTooLarge = [this, reply](qint64 bytes) {
        if (bytes > MaxManifestBytes && reply->isRunning()) {
            m_tooLarge = true;
            reply->abort();
        }
    };
    // The declared Content-Length is checked when the headers arrive, and the running count of
    // received bytes covers answers without it; a missing header reads as 0 and stops nothing.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, stopIfTooLarge] {
        stopIfTooLarge(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [stopIfTooLarge](qint64 received, qint64) { stopIfTooLarge(received); });
    connect(reply, &QNetworkReply::finished, this, &UpdaterWidget::parseIncomingVersionData);
}

void UpdaterWidget::parseIncomingVersionData()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Disconnecting keeps the size lambdas and any later signal of this reply away from the
    // dialog; deleteLater keeps the reply readable until control returns to the event loop.
    reply->disconnect(this);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 300 && status < 400) {
        const QUrl target =
            reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        // The count rises before the test, so the sixth redirection of one check is refused. Each
        // target is compared with the original manifest address, not the previous hop, after a
        // relative location is resolved against the answering URL.
        if (++m_redirections <= MaxRedirections && sameOrigin(target, m_manifestUrl)) {
            requestManifest(target);
            return;
        }
        // Off https or off the manifest's host (or round and round): not followed.
        reportFailure();
        emit checkFinished();
        return;
    }
    readManifest(reply);
    emit checkFinished();
}

void UpdaterWidget::reportFailure()
{
    if (!m_interactive)
        return;
    m_shown = Shown::Failed;
    retranslate();
    emit notifyAboutNewUpdate();
}

void UpdaterWidget::reportUnusable()
{
    if (!m_interactive)
        return;
    m_shown = Shown::Unusable;
    retranslate();
    emit notifyAboutNewUpdate();
}

void UpdaterWidget::readManifest(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError || m_tooLarge) {
        reportFailure();
        return;
    }
    // Reading one byte beyond the limit shows an over-large body even when neither size signal
    // stopped it.
    const QByteArray body = reply->read(MaxManifestBytes + 1);
    if (body.size() > MaxManifestBytes) {
        reportFailure();
        return;
    }
    if (body.isEmpty()) {
        reportUnusable();
        return;
    }

    // QSettings parses INI from a file, so the body is written to a temporary file that is closed
    // before it is read and removed when file goes out of scope.
    QTemporaryFile file;
    if (!file.open()) {
        reportFailure();
        return;
    }
    file.write(body);
    file.flush();
    file.close();
    QSettings manifest(file.fileName(), QSettings::IniFormat);
    const QString version = manifest.value(QStringLiteral("LatestVersion/Version")).toString();
    const QUrl url = manifest.value(QStringLiteral("LatestVersion/Url")).toUrl();
    if (version.isEmpty() || !url.isValid() || !isUsableVersion(version) ||
        !isOfferedLink(url, storeHostName(), m_manifestUrl.host())) {
        reportUnusable();
        return;
    }

    // A silent check that finds no newer version returns without a signal, so its dialog stays
    // hidden.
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
    // For a new version the link goes into the href fully encoded and into the visible text in
    // display form, both HTML-escaped.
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
    case Shown::Unusable:
        m_label->setText(tr("The update information could not be used"));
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
