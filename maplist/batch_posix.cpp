#include <cerrno>

#include <spawn.h>
#include <sys/wait.h>

#include "maplist/maplist.h"

extern char** environ;

// The working directory's maplist.bat through /bin/sh; nothing else is run.
void RunMapListBatch()
{
    char shell[] = "sh";
    char script[] = "./maplist.bat";
    char* argv[] = {shell, script, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
        return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}
