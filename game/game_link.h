// "Load picks in the game": the link to the game Kivo started last. Before the start
// it writes a session file of its own into the game folder's defrag/ (a fresh secret
// as the game's rconpassword, never on a command line, readable by this user alone),
// which the game runs with `+exec`; once the game answers its remote console with that
// secret the file goes. Then each pick is loaded through the console (a file of Kivo's
// that the game runs), and `vstr kivo_next`, bound to a key in the game, loads the map
// Kivo drew ahead from another such file; a watcher asks the game which map runs, so
// that Kivo follows what the key loaded. The link's own thread does the talking.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class GameLink {
public:
    // What the window is told, on the link's thread: it then asks the link.
    enum Event {
        kGameAnswered,  // the game answered: it runs a map and takes picks
        kKeyLoaded,     // the in-game key loaded the map drawn ahead (TakeKeyLoad)
        kNote,          // something to say on the status line (TakeNote)
    };
    using Notify = std::function<void(Event)>;

    GameLink(std::filesystem::path gameFolder, Notify notify);
    ~GameLink();
    GameLink(const GameLink&) = delete;
    GameLink& operator=(const GameLink&) = delete;

    // Before Start Map starts a game: makes its session and puts what opens it (the port,
    // the session file's `+exec`) into `arguments` before the map command. That game takes
    // the picks from now on; one started before no longer does. False, with why in
    // `problem` in the player's words, when none could be made: the game starts as always.
    // `playersPassword`: the rconpassword the player's own configuration keeps (`seta`),
    // else empty. The game would save a secret set over it, so Kivo uses it as it is.
    bool PrepareStart(std::vector<std::string>& arguments, std::string& problem,
                      const std::string& playersPassword = {});
    // What the launch thread calls once the game of the last PrepareStart ended.
    std::function<void()> EndWatch();

    // The map the game runs as it last answered; empty when no game of Kivo's runs one.
    std::string RunningMap() const;
    // Loads `map` with the console `lines` (LoadCommands) in the game, after the loads
    // before it, as fast as the engine takes them. False when no game of Kivo's runs a map.
    bool Load(const std::string& map, const std::string& lines);
    // What the in-game key loads from now on; the map drawn ahead, never the running one.
    // False, with why in `problem`, when its file could not be written.
    bool SetNext(const std::string& map, const std::string& lines, std::string& problem);
    // The map of the in-game key's next load; empty when none is set.
    std::string Next() const;
    // A map the in-game key loaded, each once, oldest first; empty when none waits.
    std::string TakeKeyLoad();
    // What to say now, once; empty when nothing.
    std::string TakeNote();

    // The link's state, shared with its thread and the launch threads.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
