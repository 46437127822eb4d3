// What maplist.bat's run reports, the same on every system: its progress and its errors.
#include "maplist/batch.h"

#include "files/file.h"
#include "maplist/maplist.h"

bool MapListBatch::Progress(MapListProgress& progress) const
{
    // The last lines are enough, however long the file has grown.
    return LastProgressLine(ReadFileTail(m_progressFile, 4096), progress);
}

std::string MapListBatch::ErrorOutput() const
{
    if (m_errorFile.empty())
        return std::string("Kivo could not keep what ") + kMapListBatch + " said on its standard error: " + m_errorsLost + "\n";
    return ReadFileTail(m_errorFile, 1 << 20);
}

std::string MapListScript() { return FileOpens(kMapListBatch) ? std::string(kMapListBatch) : InstalledMapListBatch(); }
