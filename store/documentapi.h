#pragma once

class Router;
struct CatalogueDocument;
class Exchange;

// The document interface below each document URL (session status, page sizes, one-page PDFs,
// statistics, search, print and copy pages, permissions, the file itself) and the order descriptions.
namespace DocumentApi {

void addRoutes(Router &router);

} // namespace DocumentApi
