// Stands in for Kivo while maplist.bat runs, to be killed: starts the batch named
// by its argument from its main thread, beside busy threads of its own.
#include <unistd.h>

#include <thread>

#include "maplist/batch.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // Killed, each thread ends only once it is next run: on a busy machine the one
    // that started the guard is often gone while the others still run.
    for (int i = 0; i < 4; ++i)
        std::thread([] {
            for (volatile unsigned n = 0;; ++n) {
            }
        }).detach();
    MapListBatch batch(argv[1]);
    for (;;)
        pause();
}
