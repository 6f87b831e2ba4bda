/*
 * Keeps the splitter's position in the settings store and reads the viewer preferences from it.
 * Each move of the splitter restarts a single-shot timer, so a drag of many moves writes the state
 * only once, three seconds after the last move. restoreSplitter puts the saved state back. Each
 * method checks for a missing store, and the splitter methods also check for a splitter already
 * gone.
 */
#include "viewer/viewerlayout.h"

#include "app/folvanesettings.h"

#include <QSplitter>
#include <QTimer>

namespace {

// Copies the four stored values into the struct, one field each.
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
    // The interval is 3000 ms, and every new move starts the countdown again.
    m_timer->setInterval(3000);
    // splitterMoved carries arguments. QOverload<>::of picks start() without an interval argument,
    // so the interval set above is kept.
    connect(splitter, &QSplitter::splitterMoved, m_timer, QOverload<>::of(&QTimer::start));
    connect(m_timer, &QTimer::timeout, this, &ViewerLayout::saveSplitter);
}

QSplitter *ViewerLayout::splitter() const
{
    return m_splitter;
}

void ViewerLayout::restoreSplitter()
{
    if (!m_settings)
        return;
    const QByteArray state = m_settings->documentSplitterState();
    // An empty state, as when nothing has been saved yet, leaves the splitter as the form laid it
    // out.
    if (m_splitter && !state.isEmpty())
        m_splitter->restoreState(state);
}

void ViewerLayout::saveSplitter()
{
    // If the splitter is destroyed before the timer fires, the QPointer reads null and nothing is
    // written.
    if (m_splitter && m_settings)
        m_settings->setDocumentSplitterState(m_splitter->saveState());
}

ViewerPreferences ViewerLayout::preferences() const
{
    if (m_settings)
        return read(*m_settings);
    // Without a settings store the preferences' defaults apply.
    const auto defaultOf = [](FolvaneSettings::Preference preference) {
        return FolvaneSettings::preferenceInfo(preference).defaultValue;
    };
    // Each field takes the default that the settings store declares for its preference, converted
    // to the field's type.
    ViewerPreferences preferences;
    preferences.showLeftPanel = defaultOf(FolvaneSettings::Preference::ShowLeftSidePanel).toBool();
    preferences.panelPage = defaultOf(FolvaneSettings::Preference::SubTabNum).toInt();
    preferences.inverted = defaultOf(FolvaneSettings::Preference::ColorIsInverted).toBool();
    preferences.scaleButton = defaultOf(FolvaneSettings::Preference::PushedScaleButton).toInt();
    return preferences;
}
