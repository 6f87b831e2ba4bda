#pragma once

#include <QNetworkRequest>

// A request attribute: set to true on a request whose 403 answer says nothing about the customer's
// synchronisation (a side request whose refusal the caller handles itself). The shared manager then
// does not turn synchronisation off for that answer. It never reaches the wire.
constexpr QNetworkRequest::Attribute SyncNeutralAttribute =
    QNetworkRequest::Attribute(QNetworkRequest::User + 2);
