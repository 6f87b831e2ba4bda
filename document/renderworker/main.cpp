// folvane-render-worker: renders store pages for the client in a locked-down process. Started by
// the client only (see RenderWorker).
#include "document/renderworker/renderworker.h"

int main(int argc, char **argv)
{
    return RenderWorker().run(argc, argv);
}
