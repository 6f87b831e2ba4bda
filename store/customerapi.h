#pragma once

class Router;

// The customer's side of the store site: login and logout (the persistent FedAuth cookie), bookmark
// and cart resources, the synchronised settings text, and the update manifest.
namespace CustomerApi {

void addRoutes(Router &router);

} // namespace CustomerApi
