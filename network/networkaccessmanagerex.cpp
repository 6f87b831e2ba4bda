#include "network/networkaccessmanagerex.h"

NetworkAccessManagerEx::NetworkAccessManagerEx(QObject *parent) : QNetworkAccessManager(parent) {}
