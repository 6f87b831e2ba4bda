#pragma once

class Router;

// The store's web pages: catalogue, reading page (the embedded document with the order-desk buttons),
// a page of single-page objects, login form, cart, favourites, support and help.
namespace StorePages {

void addRoutes(Router &router);

} // namespace StorePages
