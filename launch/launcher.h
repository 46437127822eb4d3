// Start Map's launches: each game on a launch thread of its own, which waits for it,
// and what could not start told to the window that asked.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winapi.h"

class Launcher {
public:
    // Starts `namedGame` (FindNamedGame), else `chosenGame` (chosen in Kivo's window),
    // else the game found from `gameFolder`, and tells a failure by posting
    // `failedMessage` to the window the launch was asked from.
    Launcher(std::string namedGame, std::filesystem::path gameFolder, UINT failedMessage, std::string chosenGame = {});

    // The game the player has just chosen in the window: each start from now on runs it,
    // before any game named when Kivo started, the player's latest word.
    void UseChosenGame(std::string program);

    // Starts the game on `arguments` on a launch thread that waits for it to end; nobody
    // waits for that thread. When no game starts, the thread writes one line to standard
    // error and posts the message to `window`, which then takes the text (TakeFailure).
    // False when no thread could be made. `ended`, when given, is called on the launch
    // thread once the game ended or did not start.
    bool Start(HWND window, std::vector<std::string> arguments, std::function<void()> ended = {});

    // The oldest text of a launch that failed and was not taken yet, with the arguments
    // it was to start the game on; false when there is none.
    bool TakeFailure(std::string& text, std::vector<std::string>* arguments = nullptr);

private:
    // What the launch threads share with the launcher, kept while the last of them runs:
    // a thread may outlive the window and the launcher.
    struct Shared;
    // One launch thread's own: the shared part, the window, the games and the arguments.
    struct Launch;
    std::shared_ptr<Shared> m_shared;
    std::string m_namedGame;
    std::string m_chosenGame;
};
