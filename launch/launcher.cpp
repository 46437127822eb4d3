// Start Map's launch threads, and the failures they hand to the window.
#include "launch/launcher.h"

#include <deque>
#include <mutex>
#include <utility>

#include "framework/afxwin.h"
#include "launch/launch.h"
#include "platform/tell_player.h"

struct Launcher::Shared {
    std::string namedGame;
    std::filesystem::path gameFolder;
    UINT failedMessage;
    std::mutex mutex;
    std::deque<std::string> failures;  // waiting for the window's thread to show them
};

struct Launcher::Launch {
    std::shared_ptr<Shared> shared;
    HWND window;
    std::vector<std::string> arguments;
    std::function<void()> ended;
};

Launcher::Launcher(std::string namedGame, std::filesystem::path gameFolder, UINT failedMessage)
    : m_shared(new Shared{std::move(namedGame), std::move(gameFolder), failedMessage, {}, {}})
{
}

bool Launcher::Start(HWND window, std::vector<std::string> arguments, std::function<void()> ended)
{
    std::unique_ptr<Launch> launch(new Launch{m_shared, window, std::move(arguments), std::move(ended)});
    const auto run = [](void* param) -> unsigned {
        const std::unique_ptr<Launch> launch(static_cast<Launch*>(param));
        Shared& shared = *launch->shared;
        const std::string failure = RunGame(shared.namedGame, shared.gameFolder, launch->arguments);
        if (launch->ended)
            launch->ended();
        if (failure.empty())
            return 0;
        // One line on standard error now, the box on the window's thread.
        std::string line = failure;
        for (size_t at; (at = line.find("\n\n")) != std::string::npos;)
            line.replace(at, 2, " ");
        TellPlayer(line);
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.failures.push_back(failure);
        }
        PostMessageA(launch->window, shared.failedMessage, 0, 0);
        return 0;
    };
    // The thread owns the launch from here on; it stays ours when no thread could be made.
    if (AfxBeginThread(run, launch.get()) == nullptr)
        return false;
    launch.release();
    return true;
}

bool Launcher::TakeFailure(std::string& text)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_shared->failures.empty())
        return false;
    text = std::move(m_shared->failures.front());
    m_shared->failures.pop_front();
    return true;
}
