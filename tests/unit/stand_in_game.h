// A stand-in for the running game's server, speaking the engine's protocol on
// loopback as ioquake3, Quake3e and oDFe do: it takes the port it is given or the next
// free one of ten, runs the file named by `+exec` from the game folder's defrag/ at its
// start, answers getstatus with its server information, and its remote console
// (`status`, `exec`, `vstr`) only with the rconpassword that file set, under the
// engines' own limit of packets from one address. It records each map it loads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/system.h"

// The engines' limit on connectionless packets from one address: a burst of 10, then one
// more for each whole second since the count began; what comes over it is dropped.
struct EngineLimit {
    int burst = 0;
    int64_t last = 0;
    bool any = false;
    // Whether a packet at `now` (milliseconds) is taken.
    bool Takes(int64_t now)
    {
        if (!any) {
            any = true;
            last = now;
        }
        const int64_t interval = now - last;
        const int64_t expired = interval / 1000;
        if (expired > burst || interval < 0) {
            burst = 0;
            last = now;
        } else {
            burst -= static_cast<int>(expired);
            last = now - interval % 1000;
        }
        if (burst < 10) {
            ++burst;
            return true;
        }
        return false;
    }
};

class StandInGame {
public:
    // Started as Kivo would start the game: `arguments` are Start Map's.
    StandInGame(const std::filesystem::path& gameFolder, const std::vector<std::string>& arguments)
        : m_defrag(gameFolder / "defrag")
    {
        uint16_t port = 27960;
        Exec("q3config");  // the player's configuration runs before the command line
        for (size_t i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == "+set" && i + 2 < arguments.size() && arguments[i + 1] == "net_port")
                port = static_cast<uint16_t>(std::stoi(arguments[i + 2]));
            if (arguments[i] == "+exec" && i + 1 < arguments.size())
                Exec(arguments[i + 1]);
            if ((arguments[i] == "+map" || arguments[i] == "+devmap") && i + 1 < arguments.size())
                m_map = arguments[i + 1];
        }
        for (int i = 0; i < 10 && !m_socket; ++i) {
            m_socket = std::make_unique<LoopbackSocket>(static_cast<uint16_t>(port + i));
            if (!m_socket->IsOpen())
                m_socket.reset();
            else
                m_port = static_cast<uint16_t>(port + i);
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~StandInGame() { Quit(); }

    // The game ends: its port closes.
    void Quit()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        if (m_thread.joinable())
            m_thread.join();
        m_socket.reset();
    }

    uint16_t Port() const { return m_port; }
    // The in-game key bound to `vstr kivo_next`.
    void PressKey()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Run(m_variables["kivo_next"]);
    }
    std::string Map() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_map;
    }
    // Each map loaded since the start, with the settings it was loaded with ("set df_promode 1|map NAME").
    std::vector<std::string> Loads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_loads;
    }
    // When the last map command ran.
    std::chrono::steady_clock::time_point LastLoadTime() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastLoad;
    }
    // The configuration the game saves as it quits: the `seta` lines of the archived variables.
    std::string SavedConfig() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string saved;
        for (const std::string& name : m_archived)
            saved += "seta " + name + " \"" + m_variables.at(name) + "\"\n";
        return saved;
    }
    std::string Variable(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto at = m_variables.find(name);
        return at == m_variables.end() ? std::string() : at->second;
    }
    // Packets the limit dropped, and console commands that came with a wrong password.
    int Dropped() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dropped;
    }
    int BadPasswords() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_badPasswords;
    }
    // Status questions, and console commands whatever their password.
    int StatusQueries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_statusQueries;
    }
    int ConsoleCommands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_consoleCommands;
    }
    // Waits until `condition` holds (at most `seconds`).
    template <typename Condition>
    static bool WaitFor(Condition condition, int seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    // A file of the defrag folder as `exec` runs it; what it prints.
    std::string Exec(const std::string& name)
    {
        std::ifstream file(m_defrag / (name + ".cfg"), std::ios::binary);
        if (!file)
            return "couldn't exec " + name + ".cfg\n";
        std::stringstream text;
        text << file.rdbuf();
        Run(text.str());
        return "execing " + name + ".cfg\n";
    }

    // Console text: lines, and commands split at each `;` outside quotes.
    void Run(const std::string& text)
    {
        std::vector<std::string> commands(1);
        bool quoted = false;
        for (const char c : text) {
            if (c == '"')
                quoted = !quoted;
            if (!quoted && (c == ';' || c == '\n'))
                commands.emplace_back();
            else
                commands.back() += c;
        }
        for (const std::string& command : commands)
            Command(command);
    }

    void Command(std::string command)
    {
        while (!command.empty() && command.front() == ' ')
            command.erase(0, 1);
        std::vector<std::string> words;
        std::string word;
        bool quoted = false;
        for (const char c : command + " ") {
            if (c == '"') {
                quoted = !quoted;
            } else if ((c == ' ' || c == '\r') && !quoted) {  // a line end of Windows' is a blank to the engine
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (words.empty())
            return;
        if ((words[0] == "set" || words[0] == "sets" || words[0] == "seta") && words.size() >= 3) {
            if (words[0] == "seta")
                m_archived.insert(words[1]);  // a later `set` keeps the mark, as in the engine
            std::string value = words[2];
            for (size_t i = 3; i < words.size(); ++i)
                value += " " + words[i];
            m_variables[words[1]] = value;
            if (words[1] != "kivo_next" && words[1] != "rconpassword" && words[1] != "kivo_game")
                m_settings += "set " + words[1] + " " + value + "|";
        } else if (words[0] == "exec" && words.size() == 2) {
            m_printed += Exec(words[1]);
        } else if (words[0] == "vstr" && words.size() == 2) {
            Run(m_variables[words[1]]);
        } else if ((words[0] == "map" || words[0] == "devmap") && words.size() >= 2) {
            m_map = words[1];
            m_loads.push_back(m_settings + words[0] + " " + words[1]);
            m_lastLoad = std::chrono::steady_clock::now();
            m_settings.clear();
        }
    }

    void Serve()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_quit || !m_socket)
                    return;
            }
            std::string packet;
            uint16_t from = 0;
            if (!m_socket->Receive(20, packet, from) || packet.compare(0, 4, "\xff\xff\xff\xff") != 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_limit.Takes(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count())) {
                ++m_dropped;
                continue;
            }
            const std::string text = packet.substr(4);
            if (text.compare(0, 9, "getstatus") == 0) {
                ++m_statusQueries;
                const std::string nonce = m_variables["kivo_game"];
                m_socket->Send(from, "\xff\xff\xff\xffstatusResponse\n\\mapname\\" + m_map +
                                         (nonce.empty() ? "" : "\\kivo_game\\" + nonce) + "\n");
                continue;
            }
            if (text.compare(0, 5, "rcon ") != 0)
                continue;
            ++m_consoleCommands;
            const size_t blank = text.find(' ', 5);
            const std::string password = text.substr(5, blank - 5);
            const std::string command = blank == std::string::npos ? std::string() : text.substr(blank + 1);
            std::string printed;
            if (m_variables["rconpassword"].empty() || password != m_variables["rconpassword"]) {
                ++m_badPasswords;
                printed = "Bad rconpassword.\n";
            } else if (command == "status") {
                printed = m_map.empty() ? "Server is not running.\n" : "map: " + m_map + "\nnum score ping name\n";
            } else {
                // One command, not split at `;`: what it inserts runs after the answer.
                m_printed.clear();
                Command(command);
                printed = m_printed;
            }
            m_socket->Send(from, "\xff\xff\xff\xffprint\n" + printed);
        }
    }

    std::filesystem::path m_defrag;
    std::unique_ptr<LoopbackSocket> m_socket;
    uint16_t m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    bool m_quit = false;
    std::map<std::string, std::string> m_variables;
    std::set<std::string> m_archived;  // set with `seta`: the game saves them
    std::string m_map;
    std::string m_settings;  // set since the last load
    std::string m_printed;
    std::vector<std::string> m_loads;
    std::chrono::steady_clock::time_point m_lastLoad;
    int m_dropped = 0;
    int m_badPasswords = 0;
    int m_statusQueries = 0;
    int m_consoleCommands = 0;
    EngineLimit m_limit;
};
