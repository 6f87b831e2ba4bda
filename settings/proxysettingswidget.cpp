/*
 * Shows and edits the proxy that the client keeps in FolvaneSettings. revert loads the saved proxy
 * into m_savedProxy and into the controls. currentProxy reads the controls back, and isChanged
 * compares the two, so every edit, sent through the changed signal, updates the restart warning
 * and the dialog's buttons. submit writes currentProxy to the settings. The detect box stands for
 * DefaultProxy and disables the manual fields; unchecking it fills them from the system's proxy
 * for the store address. The import menu lists the found entries of a ProxySettingsModel by model
 * row, and the feedback link opens a support address describing the form's proxy and the imported
 * ones.
 */
#include "settings/proxysettingswidget.h"

#include "app/folvanesettings.h"
#include "network/storeaddress.h"
#include "settings/proxysettingsmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives names used in the feedback text. DefaultProxy is written as UnknownProxy, and a value
// outside the listed cases as Unknown.
QString typeName(QNetworkProxy::ProxyType type)
{
    switch (type) {
    case QNetworkProxy::DefaultProxy:
        return QStringLiteral("UnknownProxy");
    case QNetworkProxy::Socks5Proxy:
        return QStringLiteral("Socks5Proxy");
    case QNetworkProxy::NoProxy:
        return QStringLiteral("NoProxy");
    case QNetworkProxy::HttpProxy:
        return QStringLiteral("HttpProxy");
    case QNetworkProxy::HttpCachingProxy:
        return QStringLiteral("HttpCachingProxy");
    case QNetworkProxy::FtpCachingProxy:
        return QStringLiteral("FtpCachingProxy");
    }
    return QStringLiteral("Unknown");
}

// Compares every field the form edits, password included, so typing a password alone counts as a
// change.
bool sameProxy(const QNetworkProxy &a, const QNetworkProxy &b)
{
    return a.type() == b.type() && a.hostName() == b.hostName() && a.port() == b.port() &&
           a.user() == b.user() && a.password() == b.password();
}

} // namespace

ProxySettingsWidget::ProxySettingsWidget(FolvaneSettings *settings, QWidget *parent,
                                         ProxySettingsModel *model)
    : QWidget(parent), m_settings(settings), m_importModel(model ? model : new ProxySettingsModel(this)),
      m_importMenu(new QMenu(this)), m_captionLabel(new QLabel(this)),
      m_detectSettingsCheckBox(new QCheckBox(this)), m_importToolButton(new QToolButton(this)),
      m_typeLabel(new QLabel(this)), m_typeComboBox(new QComboBox(this)), m_hostLabel(new QLabel(this)),
      m_hostLineEdit(new QLineEdit(this)), m_portLabel(new QLabel(this)), m_portSpinBox(new QSpinBox(this)),
      m_authCheckBox(new QCheckBox(this)), m_loginLabel(new QLabel(this)),
      m_loginLineEdit(new QLineEdit(this)), m_passwordLabel(new QLabel(this)),
      m_passwordLineEdit(new QLineEdit(this)), m_sessionOnlyLabel(new QLabel(this)),
      m_warningWidget(new QWidget(this)), m_shouldRestartLabel(new QLabel(m_warningWidget)),
      m_feedbackLabel(new QLabel(this))
{
    // A given model is reparented so that the widget owns and deletes it, like the one it creates
    // itself.
    if (model)
        model->setParent(this);
    setObjectName(QStringLiteral("ProxySettingsWidget"));
    resize(380, 342);
    setMinimumHeight(310);
    m_captionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    m_detectSettingsCheckBox->setObjectName(QStringLiteral("detectSettingsCheckBox"));
    m_importToolButton->setObjectName(QStringLiteral("importToolButton"));
    m_importToolButton->setPopupMode(QToolButton::InstantPopup);
    m_typeComboBox->setObjectName(QStringLiteral("typeComboBox"));
    m_typeComboBox->setMaximumWidth(150);
    m_hostLineEdit->setObjectName(QStringLiteral("hostLineEdit"));
    m_portSpinBox->setObjectName(QStringLiteral("portSpinBox"));
    // The range matches quint16, which currentProxy casts the value to.
    m_portSpinBox->setRange(0, 65535);
    m_portSpinBox->setMaximumWidth(64);
    m_authCheckBox->setObjectName(QStringLiteral("authCheckBox"));
    m_typeLabel->setObjectName(QStringLiteral("proxyType"));
    m_hostLabel->setObjectName(QStringLiteral("proxyHost"));
    m_portLabel->setObjectName(QStringLiteral("proxyPort"));
    m_loginLabel->setObjectName(QStringLiteral("proxyLogin"));
    m_passwordLabel->setObjectName(QStringLiteral("proxyPass"));
    m_loginLineEdit->setObjectName(QStringLiteral("loginLineEdit"));
    m_passwordLineEdit->setObjectName(QStringLiteral("passwordLineEdit"));
    m_passwordLineEdit->setEchoMode(QLineEdit::Password);
    // Login and password stay disabled until the auth box is checked; the toggled connections
    // below enable them.
    m_loginLineEdit->setEnabled(false);
    m_passwordLineEdit->setEnabled(false);
    m_sessionOnlyLabel->setObjectName(QStringLiteral("sessionOnlyLabel"));
    m_sessionOnlyLabel->setWordWrap(true);
    m_warningWidget->setObjectName(QStringLiteral("warningWidget"));
    m_warningWidget->setMinimumHeight(30);
    m_shouldRestartLabel->setObjectName(QStringLiteral("shouldRestarLabel"));
    m_shouldRestartLabel->setWordWrap(true);
    m_feedbackLabel->setObjectName(QStringLiteral("feedbackLabel"));
    m_feedbackLabel->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_captionLabel);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line_2"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *detectRow = new QHBoxLayout;
    detectRow->addWidget(m_detectSettingsCheckBox);
    detectRow->addStretch();
    detectRow->addWidget(m_importToolButton);
    layout->addLayout(detectRow);
    auto *form = new QFormLayout;
    form->addRow(m_typeLabel, m_typeComboBox);
    form->addRow(m_hostLabel, m_hostLineEdit);
    form->addRow(m_portLabel, m_portSpinBox);
    form->addRow(m_authCheckBox);
    form->addRow(m_loginLabel, m_loginLineEdit);
    form->addRow(m_passwordLabel, m_passwordLineEdit);
    // The labels name their fields for screen readers.
    m_typeLabel->setBuddy(m_typeComboBox);
    m_hostLabel->setBuddy(m_hostLineEdit);
    m_portLabel->setBuddy(m_portSpinBox);
    m_loginLabel->setBuddy(m_loginLineEdit);
    m_passwordLabel->setBuddy(m_passwordLineEdit);
    layout->addLayout(form);
    layout->addWidget(m_sessionOnlyLabel);
    auto *warningRow = new QHBoxLayout(m_warningWidget);
    warningRow->setContentsMargins(0, 0, 0, 0);
    auto *warningIcon = new QLabel(m_warningWidget);
    warningIcon->setObjectName(QStringLiteral("warningIcon"));
    warningIcon->setPixmap(QPixmap(QStringLiteral(":/status/Alert.png")));
    warningRow->addWidget(warningIcon);
    warningRow->addWidget(m_shouldRestartLabel, 1);
    layout->addWidget(m_warningWidget);
    layout->addWidget(m_feedbackLabel);
    layout->addStretch();

    connect(m_detectSettingsCheckBox, &QCheckBox::toggled, this, &ProxySettingsWidget::detectSettingsChecked);
    for (QCheckBox *box : {m_detectSettingsCheckBox, m_authCheckBox})
        connect(box, &QCheckBox::stateChanged, this, &ProxySettingsWidget::changed);
    for (QLineEdit *edit : {m_hostLineEdit, m_loginLineEdit, m_passwordLineEdit})
        connect(edit, &QLineEdit::textChanged, this, &ProxySettingsWidget::changed);
    connect(m_portSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &ProxySettingsWidget::changed);
    connect(m_authCheckBox, &QCheckBox::toggled, m_loginLineEdit, &QWidget::setEnabled);
    connect(m_authCheckBox, &QCheckBox::toggled, m_passwordLineEdit, &QWidget::setEnabled);
    connect(m_feedbackLabel, &QLabel::linkActivated, this, &ProxySettingsWidget::sendFeedback);

    // Action data is the model row, i + 1, because row 0 of the model is the header. Entries that
    // are not found get no action but keep their numbering: with a not-found Mozilla entry and a
    // found Opera entry, the Opera action carries 2.
    const QList<ProxyImportEntry> entries = m_importModel->importEntries();
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).found)
            continue;
        QAction *action = m_importMenu->addAction(entries.at(i).caption);
        action->setData(i + 1);
    }
    m_importToolButton->setMenu(m_importMenu);
    // With nothing to import, the button is disabled and the menu gets no handler.
    if (m_importMenu->isEmpty())
        m_importToolButton->setEnabled(false);
    else
        connect(m_importMenu, &QMenu::triggered, this, &ProxySettingsWidget::importToolButtonItemPressed);

    connect(m_typeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProxySettingsWidget::changed);
    // Both slots run on every type change; setControlsState enables host, port and auth only for a
    // proxy type.
    connect(m_typeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProxySettingsWidget::setControlsState);
    retranslate();
    m_warningWidget->hide();
    m_shouldRestartLabel->hide();
    // The type box starts blank so that detectSettingsChecked(false) in revert fills it from the
    // system or falls back to direct.
    m_typeComboBox->setCurrentIndex(-1);
    revert();
    // Connected only after the initial load, so the field changes made while building do not each
    // recompute the warning; revert shows it once.
    connect(this, &ProxySettingsWidget::changed, this, &ProxySettingsWidget::showRestartLabel);
}

void ProxySettingsWidget::retranslate()
{
    m_captionLabel->setText(tr("Proxy settings"));
    m_detectSettingsCheckBox->setText(tr("Automatically detect settings"));
    m_importToolButton->setText(tr("Import from..."));
    m_typeLabel->setText(tr("Type:"));
    m_hostLabel->setText(tr("Host:"));
    m_portLabel->setText(tr("Port:"));
    m_authCheckBox->setText(tr("Authentication"));
    m_loginLabel->setText(tr("Login:"));
    m_passwordLabel->setText(tr("Password:"));

    // Blocked so that rebuilding the items emits no currentIndexChanged, which would send changed
    // and reset the controls. The items come back in the same order, so the saved row still
    // selects the same type. Their data is the type value, so findData and currentProxy work in
    // any language.
    const QSignalBlocker blocker(m_typeComboBox);
    const int selected = m_typeComboBox->currentIndex();
    m_typeComboBox->clear();
    m_typeComboBox->addItem(tr("Direct connection"), int(QNetworkProxy::NoProxy));
    m_typeComboBox->addItem(tr("Http proxy"), int(QNetworkProxy::HttpProxy));
    m_typeComboBox->addItem(tr("Socks5 proxy"), int(QNetworkProxy::Socks5Proxy));
    m_typeComboBox->setCurrentIndex(selected);

    m_shouldRestartLabel->setText(tr("Changes will take effect when you restart application"));
    m_feedbackLabel->setText(
        tr("If you experience network connection issue you can <a href=\"%1\">contact us</a>"));
    m_importModel->retranslate();
    updateSessionOnlyLabel();
}

void ProxySettingsWidget::updateSessionOnlyLabel()
{
    m_sessionOnlyLabel->setText(
        tr("No credential store is available: the proxy password is kept only until the application ends."));
    // The note is visible only when the settings report that the password cannot outlive the
    // session. It is rechecked after each save.
    m_sessionOnlyLabel->setVisible(m_settings->proxyPasswordIsSessionOnly());
}

// Automatic detection gives DefaultProxy with no host, port or credentials.
QNetworkProxy ProxySettingsWidget::currentProxy() const
{
    QNetworkProxy proxy(QNetworkProxy::DefaultProxy, QString(), 0, QString(), QString());
    if (!m_detectSettingsCheckBox->isChecked()) {
        proxy.setType(QNetworkProxy::ProxyType(m_typeComboBox->currentData().toInt()));
        // A blank box gives currentData 0, which is DefaultProxy, so it is forced to NoProxy.
        if (m_typeComboBox->currentIndex() < 0)
            proxy.setType(QNetworkProxy::NoProxy);
        proxy.setHostName(m_hostLineEdit->text());
        proxy.setPort(quint16(m_portSpinBox->value()));
        // Credentials are taken only with the auth box checked, so unchecking it drops them from
        // the saved proxy.
        if (m_authCheckBox->isChecked()) {
            proxy.setUser(m_loginLineEdit->text());
            proxy.setPassword(m_passwordLineEdit->text());
        }
    }
    return proxy;
}

void ProxySettingsWidget::setProxyToForm(const QNetworkProxy &proxy)
{
    // DefaultProxy only checks the detect box and leaves the fields as they are.
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        m_detectSettingsCheckBox->setChecked(true);
        return;
    }
    // The auth box is set first, which enables or disables the credential fields through its
    // toggled connections.
    m_authCheckBox->setChecked(!proxy.user().isEmpty());
    const int row = m_typeComboBox->findData(int(proxy.type()));
    // A type the box lacks, such as HttpCachingProxy, gives row -1 and a blank box, which
    // currentProxy reads as NoProxy.
    m_typeComboBox->setCurrentIndex(row);
    m_hostLineEdit->setText(proxy.hostName());
    m_portSpinBox->setValue(proxy.port());
    m_loginLineEdit->setText(proxy.user());
    m_passwordLineEdit->setText(proxy.password());
}

bool ProxySettingsWidget::isChanged() const
{
    return !sameProxy(currentProxy(), m_savedProxy);
}

bool ProxySettingsWidget::submit()
{
    // After storing the form, the warning hides because the form now equals m_savedProxy. submit
    // always returns true.
    m_savedProxy = currentProxy();
    m_settings->setProxy(m_savedProxy);
    updateSessionOnlyLabel();
    showRestartLabel();
    return true;
}

void ProxySettingsWidget::revert()
{
    m_savedProxy = m_settings->proxy();
    const bool automatic = m_savedProxy.type() == QNetworkProxy::DefaultProxy;
    // The box's toggle sets the controls' states; call it also when the box does not change.
    m_detectSettingsCheckBox->setChecked(automatic);
    detectSettingsChecked(automatic);
    // A saved DefaultProxy leaves the fields as detectSettingsChecked left them.
    if (!automatic)
        setProxyToForm(m_savedProxy);
    showRestartLabel();
}

void ProxySettingsWidget::showRestartLabel()
{
    const bool changed = isChanged();
    // The warning shows whenever the form differs from the saved proxy, even if an edit is undone
    // by hand only partly.
    m_warningWidget->setVisible(changed);
    m_shouldRestartLabel->setVisible(changed);
}

void ProxySettingsWidget::setControlsState(int typeIndex)
{
    const bool direct = m_typeComboBox->itemData(typeIndex).toInt() == QNetworkProxy::NoProxy;
    // Does nothing while detection is on, because detectSettingsChecked has already disabled these
    // fields.
    if (m_detectSettingsCheckBox->isChecked())
        return;
    m_hostLineEdit->setEnabled(!direct);
    m_portSpinBox->setEnabled(!direct);
    m_authCheckBox->setEnabled(!direct);
    // Choosing direct unchecks auth, which disables login and password and drops them from
    // currentProxy.
    if (direct)
        m_authCheckBox->setChecked(false);
}

void ProxySettingsWidget::detectSettingsChecked(bool isChecked)
{
    // Checking the box disables the manual controls and unchecks auth; login and password become
    // read-only rather than disabled.
    for (QWidget *widget : {static_cast<QWidget *>(m_typeComboBox), static_cast<QWidget *>(m_hostLineEdit),
                            static_cast<QWidget *>(m_portSpinBox), static_cast<QWidget *>(m_authCheckBox)})
        widget->setEnabled(!isChecked);
    m_authCheckBox->setChecked(false);
    m_loginLineEdit->setReadOnly(isChecked);
    m_passwordLineEdit->setReadOnly(isChecked);
    if (!isChecked) {
        // Enables host, port and auth for the type shown before the system's answer may change it.
        setControlsState(m_typeComboBox->currentIndex());
        // The system's answer fills the form, "no proxy" included: that is a direct connection.
        const QList<QNetworkProxy> system =
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(storeBaseUrl()));
        if (!system.isEmpty() && system.first().type() != QNetworkProxy::DefaultProxy)
            setProxyToForm(system.first());
        // A type the form does not offer (or no answer) leaves the box blank: connect directly.
        if (m_typeComboBox->currentIndex() < 0)
            m_typeComboBox->setCurrentIndex(m_typeComboBox->findData(int(QNetworkProxy::NoProxy)));
    }
}

void ProxySettingsWidget::importToolButtonItemPressed(QAction *action)
{
    // The action's data is a model row. The header row has no proxy and gives a null value, so
    // nothing changes.
    const QVariant value =
        m_importModel->data(m_importModel->index(action->data().toInt()), ProxySettingsModel::ProxyRole);
    if (value.isNull())
        return;
    // Unchecking the detect box first runs detectSettingsChecked, which may fill the form from the
    // system; setProxyToForm then overwrites it with the import.
    m_detectSettingsCheckBox->setChecked(false);
    setProxyToForm(value.value<QNetworkProxy>());
}

// The password is never written: Opera at proxy.local:3128 with no user gives
// caption=Opera,type=HttpProxy,host=proxy.local,port=3128,user=;
QString ProxySettingsWidget::describeProxy(const QString &caption, const QNetworkProxy &proxy)
{
    return QStringLiteral("caption=%1,type=%2,host=%3,port=%4,user=%5;")
        .arg(caption, typeName(proxy.type()), proxy.hostName(), QString::number(proxy.port()), proxy.user());
}

QUrl ProxySettingsWidget::feedbackUrl() const
{
    // Starts with the form's current proxy, then appends every import entry, found or not.
    QString text = describeProxy(QStringLiteral("FolvaneClient"), currentProxy());
    for (const ProxyImportEntry &entry : m_importModel->importEntries())
        text += describeProxy(entry.caption, entry.proxy);
    // The relative path support is resolved against the store base address.
    QUrl url = storeBaseUrl().resolved(QUrl(QStringLiteral("support")));
    // Base64 holds "+" and "/": percent-encoded so that the support page reads back the same text.
    url.setQuery(QStringLiteral("proxySettings=") + QString::fromLatin1(QUrl::toPercentEncoding(
                                                        QString::fromLatin1(text.toUtf8().toBase64()))),
                 QUrl::StrictMode);
    return url;
}

void ProxySettingsWidget::sendFeedback()
{
    QDesktopServices::openUrl(feedbackUrl());
}

void ProxySettingsWidget::changeEvent(QEvent *event)
{
    // Rebuilds all texts, including the type box and the model's header, in the new language.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
