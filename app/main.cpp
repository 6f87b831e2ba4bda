#include "app/folvaneapplication.h"

int main(int argc, char **argv)
{
    FolvaneApplication app(argc, argv);
    return app.run();
}
