// Compiled with the include roots of the document service only: its own header is found, the browser's
// must not be. The layer tests run this file through the compiler and read what it says.
#include "document/service/pagepdfstore.h"

#include "browser/browserwidget.h"
