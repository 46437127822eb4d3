// The installed maplist.bat, on Windows.
#include "maplist/batch.h"

// The zip has maplist.bat only for the game folder.
std::string InstalledMapListBatch()
{
    return {};
}
