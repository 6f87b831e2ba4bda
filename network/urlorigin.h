#pragma once

class QUrl;

// The origin of an absolute URL: scheme, host and port, with the scheme's default port filled in
// when the URL names none (443 for https, 80 for http). Addresses are compared as parsed, so a
// user-info part ("https://store@elsewhere/") or another name of the same machine does not pass for
// the host it imitates.
//
// True when both URLs are absolute, have a host and share scheme, host and port.
bool isSameOrigin(const QUrl &a, const QUrl &b);
