// Start Map's launch threads, and the failures they hand to the window.
#include "launch/launcher.h"

#include <deque>
#include <mutex>
#include <utility>

#include "framework/afxwin.h"
#include "launch/launch.h"
#include "platform/tell_player.h"

struct Launcher::Shared {
    std::filesystem::path gameFolder;
    UINT failedMessage;
    std::mutex mutex;
    // What failed, waiting for the window's thread to show it: the text and the arguments.
    std::deque<std::pair<std::string, std::vector<std::string>>> failures;
};

struct Launcher::Launch {
    std::shared_ptr<Shared> shared;
    HWND window;
    std::string namedGame;
    std::string chosenGame;
    std::vector<std::string> arguments;
    std::function<void()> ended;
};

Launcher::Launcher(std::string namedGame, std::filesystem::path gameFolder, UINT failedMessage, std::string chosenGame)
    : m_shared(new Shared{std::move(gameFolder), failedMessage, {}, {}}),
      m_namedGame(std::move(namedGame)),
      m_chosenGame(std::move(chosenGame))
{
}

void Launcher::UseChosenGame(std::string program)
{
    m_namedGame.clear();
    m_chosenGame = std::move(program);
}

bool Launcher::Start(HWND window, std::vector<std::string> arguments, std::function<void()> ended)
{
    std::unique_ptr<Launch> launch(
        new Launch{m_shared, window, m_namedGame, m_chosenGame, std::move(arguments), std::move(ended)});
    const auto run = [](void* param) -> unsigned {
        const std::unique_ptr<Launch> launch(static_cast<Launch*>(param));
        Shared& shared = *launch->shared;
        std::string failure = RunGame(launch->namedGame, launch->chosenGame, shared.gameFolder, launch->arguments);
        if (launch->ended)
            launch->ended();
        if (failure.empty())
            return 0;
        // One line on standard error now, the box on the window's thread.
        TellPlayer(failure +
                   " Choose the game's program with \"Choose the game...\" in Kivo's window menu, or name it with " +
                   kGameOnCommandLine + ".");
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.failures.emplace_back(std::move(failure), std::move(launch->arguments));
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

bool Launcher::TakeFailure(std::string& text, std::vector<std::string>* arguments)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_shared->failures.empty())
        return false;
    text = std::move(m_shared->failures.front().first);
    if (arguments != nullptr)
        *arguments = std::move(m_shared->failures.front().second);
    m_shared->failures.pop_front();
    return true;
}
