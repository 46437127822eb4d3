// What maplist.bat's run reports, the same on every system: its progress and its errors.
#include "maplist/batch.h"

#include "files/file.h"
#include "maplist/maplist.h"

bool MapListBatch::Progress(MapListProgress& progress) const
{
    // The last lines are enough, however long the file has grown.
    return LastProgressLine(ReadFileTail(m_run.ReportFile(), 4096), progress);
}

std::string MapListBatch::ErrorOutput() const
{
    if (m_run.ErrorFile().empty())
        return std::string("Kivo could not keep what ") + kMapListBatch + " said on its standard error: " +
               m_run.ErrorsLost() + "\n";
    return ReadFileTail(m_run.ErrorFile(), 1 << 20);
}

std::string MapListScript(const std::filesystem::path& game)
{
    return FileOpens((game / kMapListBatch).u8string()) ? std::string(kMapListBatch) : InstalledMapListBatch();
}
