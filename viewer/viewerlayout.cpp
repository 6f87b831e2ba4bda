#include "viewer/viewerlayout.h"

#include "app/folvanesettings.h"

#include <QSettings>
#include <QSplitter>
#include <QTimer>

#include <memory>

namespace {

const char *const SplitterGroup = "Main window/Document/Splitter";

std::unique_ptr<QSettings> openSplitterGroup()
{
    std::unique_ptr<QSettings> file = FolvaneSettings::openSettingsFile();
    file->beginGroup(FolvaneSettings::settingsGroup());
    file->beginGroup(QLatin1String(SplitterGroup));
    return file;
}

ViewerPreferences read(const FolvaneSettings &settings)
{
    ViewerPreferences preferences;
    preferences.showLeftPanel = settings.showLeftSidePanel();
    preferences.panelPage = settings.subTabNum();
    preferences.inverted = settings.colorIsInverted();
    preferences.scaleButton = settings.pushedScaleButton();
    return preferences;
}

} // namespace

ViewerLayout::ViewerLayout(QSplitter *splitter, FolvaneSettings *settings, QObject *parent)
    : QObject(parent), m_splitter(splitter), m_settings(settings), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(3000);
    connect(splitter, &QSplitter::splitterMoved, m_timer, QOverload<>::of(&QTimer::start));
    connect(m_timer, &QTimer::timeout, this, &ViewerLayout::saveSplitter);
}

QSplitter *ViewerLayout::splitter() const
{
    return m_splitter;
}

void ViewerLayout::restoreSplitter()
{
    const QByteArray state = openSplitterGroup()->value(QStringLiteral("State")).toByteArray();
    if (m_splitter && !state.isEmpty())
        m_splitter->restoreState(state);
}

void ViewerLayout::saveSplitter()
{
    if (m_splitter)
        openSplitterGroup()->setValue(QStringLiteral("State"), m_splitter->saveState());
}

ViewerPreferences ViewerLayout::preferences() const
{
    // The store keeps no state of its own: a local one reads the same file.
    if (m_settings)
        return read(*m_settings);
    return read(FolvaneSettings());
}
