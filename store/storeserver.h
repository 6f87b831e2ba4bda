#pragma once

#include "storecontext.h"

#include <QByteArray>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// Puts the store's resources on an HTTP or HTTPS server: applies the fault rules, keeps the journal of
// requests, serves the control resource (only with --test-control) and routes everything else.
class StoreServer
{
public:
    explicit StoreServer(StoreContext &store);

    void install(httplib::Server &server, bool https);

private:
    void dispatch(const httplib::Request &request, httplib::Response &response, bool https);
    void control(Exchange &exchange);
    void answerWithRule(Exchange &exchange, const struct FaultRule &rule);

    StoreContext &m_store;
    Router m_router;
};
