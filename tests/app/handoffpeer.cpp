// A first or later instance of the application shell without the higher layers, for the
// single-instance tests: started with the client's command line, it does what the client does on
// the local pipe and prints what it receives (see testapplication.cpp).

#include "app/folvaneapplication.h"

int main(int argc, char **argv)
{
    FolvaneApplication app(argc, argv);
    return app.run();
}
