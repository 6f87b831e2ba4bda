/*
 * Gives fixed organization and application names and the build configuration's version, and
 * apply() copies all three into the application object, which reports them from then on.
 */
#include "app/applicationidentity.h"

#include "folvaneconfig.h"

#include <QCoreApplication>

namespace ApplicationIdentity {

QString organizationName()
{
    return QStringLiteral("OMBRI");
}

QString applicationName()
{
    return QStringLiteral("Folvane");
}

QString version()
{
    return QStringLiteral(FOLVANE_VERSION);
}

void apply()
{
    QCoreApplication::setOrganizationName(organizationName());
    QCoreApplication::setApplicationName(applicationName());
    QCoreApplication::setApplicationVersion(version());
}

} // namespace ApplicationIdentity
