#include <cstdlib>

#include "maplist/maplist.h"

// Through cmd.exe, in the working directory; its result tells nothing we use.
void RunMapListBatch() { static_cast<void>(std::system(kMapListBatch)); }
