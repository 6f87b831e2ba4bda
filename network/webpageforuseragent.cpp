/*
 * Exposes the web engine's user-agent lookup through a page that is never shown.
 */
#include "network/webpageforuseragent.h"

WebPageForUserAgent::WebPageForUserAgent(QObject *parent) : QWebPage(parent) {}
