#pragma once

#include <QString>

// Who the program is to the platform: the organization and application names that choose the
// settings file, the single-instance socket and the credential store's service, and the version.
// Every program that shows the client's windows (the client, its tools, benchmarks and tests) calls
// apply() once, right after the application object is made; nothing else sets these names.
namespace ApplicationIdentity {

QString organizationName();
QString applicationName();
QString version();

// Gives the application object the names and the version above.
void apply();

} // namespace ApplicationIdentity
