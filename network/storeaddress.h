#pragma once

class QByteArray;
class QString;
class QUrl;

// The store site's base URL: the address the start-up configured with setStoreBaseUrl(), otherwise
// the built-in FOLVANE_STORE_BASE_URL. The result always ends in "/" so that paths can be appended.
// A process talks to one store; tests configure it through the start-up like the client does.
QUrl storeBaseUrl();

// Makes url the store's base URL of the process. The start-up calls it before it builds anything
// that talks to the store; an empty or unusable url restores the built-in address.
void setStoreBaseUrl(const QUrl &url);

// The store base URL that a configured text (the FOLVANE_STORE_URL environment value) names: an
// absolute http(s) URL with a host, given a trailing "/" when its path lacks one; otherwise (empty
// or unusable) the built-in address.
QUrl storeBaseUrlFrom(const QByteArray &environmentValue);

// The help site and the update manifest: the addresses the build names (FOLVANE_HELP_URL,
// FOLVANE_UPDATE_MANIFEST_URL), or, when it names none, "help/" and "win/manifest.ini" below the
// store address in effect, so that they follow FOLVANE_STORE_URL.
QUrl helpSiteUrl();
QUrl updateManifestUrl();
// The same for a given store base and built-in address (empty: derive from the base).
QUrl storeDerivedUrl(const QUrl &storeBase, const QString &builtIn, const QString &relativePath);

// Host of storeBaseUrl() in lower case: the store site's host name.
QString storeHostName();

// True when the URL is https on the store site's origin: the host and port of storeBaseUrl() (443
// when it names none). Answers and addresses that can change the client's settings, and the
// documents and orders the client carries out, are trusted only when this holds.
bool isStoreHttpsUrl(const QUrl &url);
