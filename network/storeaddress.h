#pragma once

class QByteArray;
class QString;
class QUrl;

// The store site's base URL: the environment variable FOLVANE_STORE_URL when it holds a valid
// absolute URL (read once, on the first call), otherwise the built-in FOLVANE_STORE_BASE_URL.
// The result always ends in "/" so that paths can be appended.
QUrl storeBaseUrl();

// The store base URL that an environment value names: an absolute http(s) URL with a host, given
// a trailing "/" when its path lacks one; otherwise (empty or unusable) the built-in address.
QUrl storeBaseUrlFrom(const QByteArray &environmentValue);

// Host of storeBaseUrl() in lower case: the store site's host name.
QString storeHostName();

// True when the URL is https on the store site's origin: the host and port of storeBaseUrl() (443
// when it names none). Answers and addresses that can change the client's settings, and the
// documents and orders the client carries out, are trusted only when this holds.
bool isStoreHttpsUrl(const QUrl &url);
