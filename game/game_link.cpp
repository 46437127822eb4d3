// The link to the running game: its session, the loads, the watcher.
#include "game/game_link.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "files/file.h"
#include "game/rcon.h"
#include "game/system.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
// How long a game has to answer after its start (a client with its renderer and a large
// map takes its time), a command, and the watcher's question.
constexpr auto kStartWait = std::chrono::seconds(90);
constexpr int kAnswerMilliseconds = 10000;
constexpr int kDiscoverMilliseconds = 400;
// How often the watcher asks which map runs: the in-game key's load is followed that
// soon, and the engine's limit leaves the picks most of its packets.
constexpr auto kWatchInterval = std::chrono::milliseconds(1500);
// The ports the engine tries when the one it is given is taken: that one and the next nine.
constexpr int kPortsTried = 10;

int64_t Milliseconds(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The next datagram within `milliseconds` whose port `wanted` takes; the others are passed over.
template <typename Wanted>
bool ReceiveFrom(LoopbackSocket& socket, Wanted wanted, int milliseconds, std::string& bytes, uint16_t& from)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        if (socket.Receive(static_cast<int>(left), bytes, from) && wanted(from, bytes))
            return true;
    }
}

// `text` as the whole new content of `path`: the game never runs half of it.
bool WriteWhole(const fs::path& path, const std::string& text, std::error_code& ec)
{
    Replacement file;
    return file.Begin(path, ec) && file.Write(text, ec) && file.Finish(ec) && file.Replace(ec);
}
}  // namespace

struct GameLink::Shared {
    fs::path folder;  // the game folder's defrag/, where the game runs Kivo's files from
    Notify notify;

    // One game's session.
    struct Session {
        int number = 0;
        std::string secret;
        std::string nonce;   // in the game's public status: the game that answers with it is ours
        std::string tag;     // in Kivo's file names
        uint16_t port = 0;   // the one given; the engine may take one of the next nine
        uint16_t found = 0;  // the one the game answered on
        bool answered = false;
        bool sessionFileGone = false;  // the secret's file, once the game answered
        bool ended = false;
        Clock::time_point started;
        std::string runningMap;
        std::string expected;  // Kivo's own last load, not the key's
        std::string nextMap;
        int nextIndex = 1;  // the file kivo_next runs now
        std::deque<std::pair<std::string, std::string>> loads;

        fs::path SessionFile(const fs::path& folder) const { return folder / ("kivo-session-" + tag + ".cfg"); }
        std::string NextName(int index) const { return "kivo-next-" + tag + "-" + std::to_string(index); }
        std::string LoadName() const { return "kivo-load-" + tag; }
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::optional<Session> session;
    int starts = 0;
    RconPace pace;
    Clock::time_point nextWatch;
    std::deque<std::string> keyLoads;
    std::string note;

    void Say(std::unique_lock<std::mutex>& lock, std::string text)
    {
        note = std::move(text);
        lock.unlock();
        notify(kNote);
        lock.lock();
    }
    // The files of the session that are still there.
    void RemoveFiles(const Session& s)
    {
        std::error_code ec;
        fs::remove(s.SessionFile(folder), ec);
        fs::remove(folder / (s.NextName(s.nextIndex) + ".cfg"), ec);
        fs::remove(folder / (s.LoadName() + ".cfg"), ec);
    }
    void Run();
    // One exchange with the game: `command` through its console, the answer's text.
    std::optional<std::string> Ask(std::unique_lock<std::mutex>& lock, uint16_t port, const std::string& secret,
                                   const std::string& command);
    // One round of looking for the game on its ports; the port that answered with `nonce`.
    uint16_t Discover(uint16_t port, const std::string& nonce);
    // What the game's `status` said: which map runs.
    void Watched(std::unique_lock<std::mutex>& lock, const std::optional<std::string>& answer);
};

GameLink::GameLink(fs::path gameFolder, Notify notify) : m_shared(std::make_shared<Shared>())
{
    m_shared->folder = (gameFolder.empty() ? fs::path(".") : std::move(gameFolder)) / "defrag";
    m_shared->notify = std::move(notify);
    m_thread = std::thread([shared = m_shared] { shared->Run(); });
}

GameLink::~GameLink()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
        if (m_shared->session)
            m_shared->RemoveFiles(*m_shared->session);
    }
    m_shared->wake.notify_all();
    m_thread.join();
}

bool GameLink::PrepareStart(std::vector<std::string>& arguments, std::string& problem,
                            const std::string& playersPassword)
{
    // The remote console takes the password as one word of a command line.
    if (playersPassword.find_first_of(" \t\";\\") != std::string::npos ||
        std::any_of(playersPassword.begin(), playersPassword.end(), [](char c) { return c >= 0 && c < ' '; })) {
        problem = "the game's configuration keeps an rconpassword that Kivo cannot send";
        return false;
    }
    Shared& shared = *m_shared;
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.session) {
        // The last started takes the picks: the one before keeps what it runs.
        shared.RemoveFiles(*shared.session);
        shared.session.reset();
    }
    Shared::Session s;
    s.number = ++shared.starts;
    s.secret = playersPassword.empty() ? NewSecret() : playersPassword;
    s.nonce = NewSecret(8);
    s.tag = NewSecret(4);
    s.port = FreeUdpPort();
    s.started = Clock::now();
    if (s.secret.empty() || s.nonce.empty() || s.tag.empty() || s.port == 0) {
        problem = "the system gave no random secret or free port";
        return false;
    }
    // The secret only in a file of this user's; `set`, never `seta`: nothing of it is
    // saved with the player's configuration (nor over the password it keeps).
    const std::string text = (playersPassword.empty() ? "set rconpassword \"" + s.secret + "\"\n" : "") +
                             "sets kivo_game \"" + s.nonce + "\"\nset kivo_next \"exec " +
                             s.NextName(s.nextIndex) + "\"\n";
    std::error_code ec;
    fs::create_directories(shared.folder, ec);
    File file = File::CreatePrivate(s.SessionFile(shared.folder), ec);
    if (!file.IsOpen() || !file.Write(text, ec) || !file.Close(ec)) {
        fs::remove(s.SessionFile(shared.folder), ec);
        problem = "Kivo could not write its file into " + shared.folder.u8string() + " (" + ec.message() + ")";
        return false;
    }
    size_t at = 0;
    while (at < arguments.size() && arguments[at] != "+map" && arguments[at] != "+devmap")
        ++at;
    arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(at),
                     {"+set", "net_port", std::to_string(s.port), "+exec", "kivo-session-" + s.tag});
    shared.session = std::move(s);
    shared.wake.notify_all();
    return true;
}

std::function<void()> GameLink::EndWatch()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    const int number = m_shared->starts;
    const std::weak_ptr<Shared> weak = m_shared;
    return [weak, number] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        std::unique_lock<std::mutex> lock(shared->mutex);
        if (!shared->session || shared->session->number != number)
            return;
        Shared::Session& s = *shared->session;
        s.ended = true;
        s.runningMap.clear();
        shared->RemoveFiles(s);
        const size_t lost = s.loads.size();
        s.loads.clear();
        if (lost > 0)
            shared->Say(lock, "the game ended: the pick is on the clipboard");
    };
}

std::string GameLink::RunningMap() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    const auto& s = m_shared->session;
    return s && s->answered && !s->ended ? s->runningMap : std::string();
}

bool GameLink::Load(const std::string& map, const std::string& lines)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        auto& s = m_shared->session;
        if (!s || !s->answered || s->ended || s->runningMap.empty())
            return false;
        s->loads.emplace_back(map, lines);
    }
    m_shared->wake.notify_all();
    return true;
}

bool GameLink::SetNext(const std::string& map, const std::string& lines, std::string& problem)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    auto& s = m_shared->session;
    if (!s || s->ended)
        return false;
    // Its first line moves kivo_next on to a file not written yet: a second press before
    // Kivo drew again runs nothing, and never loads the same map twice.
    const std::string text = "set kivo_next \"exec " + s->NextName(s->nextIndex + 1) + "\"\n" + lines;
    std::error_code ec;
    if (!WriteWhole(m_shared->folder / (s->NextName(s->nextIndex) + ".cfg"), text, ec)) {
        problem = "Kivo could not write its file into " + m_shared->folder.u8string() + " (" + ec.message() + ")";
        return false;
    }
    s->nextMap = map;
    return true;
}

std::string GameLink::Next() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->session ? m_shared->session->nextMap : std::string();
}

std::string GameLink::TakeKeyLoad()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_shared->keyLoads.empty())
        return {};
    std::string map = std::move(m_shared->keyLoads.front());
    m_shared->keyLoads.pop_front();
    return map;
}

std::string GameLink::TakeNote()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return std::exchange(m_shared->note, std::string());
}

std::optional<std::string> GameLink::Shared::Ask(std::unique_lock<std::mutex>& lock, uint16_t port,
                                                 const std::string& secret, const std::string& command)
{
    pace.Sent(Milliseconds(Clock::now()));
    const int number = session->number;
    lock.unlock();
    // A socket for each exchange: a late answer to one before is never taken for this one's.
    LoopbackSocket socket;
    std::string datagram;
    std::optional<std::string> text;
    const auto gone = [this, number] {
        std::lock_guard<std::mutex> held(mutex);
        return stop || !session || session->number != number || session->ended;
    };
    // In short waits, so that a game that ended or a Kivo that closes waits for no answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
    const auto fromTheGame = [port](uint16_t sender, const std::string&) { return sender == port; };
    if (socket.Send(port, RconPacket(secret, command)))
        for (uint16_t sender = 0; !text && Clock::now() < deadline && !gone();)
            if (ReceiveFrom(socket, fromTheGame, 100, datagram, sender))
                text = PrintText(datagram);
    lock.lock();
    return text;
}

uint16_t GameLink::Shared::Discover(uint16_t port, const std::string& nonce)
{
    LoopbackSocket socket;
    for (int i = 0; i < kPortsTried; ++i)
        socket.Send(static_cast<uint16_t>(port + i), StatusPacket());
    std::string datagram;
    uint16_t from = 0;
    const auto ours = [port, &nonce](uint16_t from, const std::string& datagram) {
        return from >= port && from < port + kPortsTried && StatusValue(datagram, "kivo_game") == nonce;
    };
    if (ReceiveFrom(socket, ours, kDiscoverMilliseconds, datagram, from))
        return from;
    return 0;
}

void GameLink::Shared::Watched(std::unique_lock<std::mutex>& lock, const std::optional<std::string>& answer)
{
    Session& s = *session;
    const std::optional<std::string> map = answer ? StatusMap(*answer) : std::nullopt;
    if (s.answered && !s.sessionFileGone) {
        // A reader that still held it open (Windows) let it stay: it goes at a later watch.
        std::error_code ec;
        s.sessionFileGone = fs::remove(s.SessionFile(folder), ec) || !ec;
    }
    if (!s.answered) {
        if (!map)
            return;  // asked again at the next watch, until the start's time is up
        s.answered = true;
        std::error_code ec;
        s.sessionFileGone = fs::remove(s.SessionFile(folder), ec) || !ec;
        s.runningMap = *map;
        lock.unlock();
        notify(kGameAnswered);
        lock.lock();
        return;
    }
    if (!map) {
        s.runningMap.clear();  // no answer: taken for no map until the game answers again
        return;
    }
    if (*map == s.runningMap)
        return;
    s.runningMap = *map;
    if (*map == s.expected) {
        s.expected.clear();
        return;
    }
    if (*map == s.nextMap && !s.nextMap.empty()) {
        std::error_code ec;
        fs::remove(folder / (s.NextName(s.nextIndex) + ".cfg"), ec);
        ++s.nextIndex;
        s.nextMap.clear();
        keyLoads.push_back(*map);
        lock.unlock();
        notify(kKeyLoaded);
        lock.lock();
    }
}

void GameLink::Shared::Run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
        if (!session || session->ended) {
            wake.wait(lock);
            continue;
        }
        const int number = session->number;
        const auto now = Clock::now();
        if (session->found == 0) {
            if (now - session->started > kStartWait) {
                RemoveFiles(*session);
                session->ended = true;
                Say(lock, "the game did not answer Kivo: picks go to the clipboard");
                continue;
            }
            const uint16_t port = session->port;
            const std::string nonce = session->nonce;
            pace.Sent(Milliseconds(now));
            lock.unlock();
            const uint16_t found = Discover(port, nonce);
            if (found == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(kDiscoverMilliseconds));
            lock.lock();
            if (session && session->number == number)
                session->found = found;
            nextWatch = Clock::now();
            continue;
        }
        const int64_t wait = pace.WaitBefore(Milliseconds(now));
        if (wait > 0) {
            wake.wait_for(lock, std::chrono::milliseconds(wait));
            continue;
        }
        const uint16_t port = session->found;
        const std::string secret = session->secret;
        if (session->answered && !session->loads.empty()) {
            auto [map, lines] = std::move(session->loads.front());
            session->loads.pop_front();
            std::error_code ec;
            const std::string name = session->LoadName();
            if (!WriteWhole(folder / (name + ".cfg"), lines, ec)) {
                Say(lock, "Kivo could not write its file into " + folder.u8string() + " (" + ec.message() +
                              "): the pick is on the clipboard");
                continue;
            }
            const std::optional<std::string> answer = Ask(lock, port, secret, "exec " + name);
            if (!session || session->number != number || session->ended)
                continue;
            if (!answer) {
                Say(lock, "the game did not answer: " + map + " is on the clipboard");
                continue;
            }
            if (answer->find("couldn't exec") != std::string::npos) {
                Say(lock,
                    "the game did not find Kivo's file in " + folder.u8string() + ": " + map + " is on the clipboard");
                continue;
            }
            session->expected = map;
            // The watcher asks soon after a load: the map a key press loads next is not the one loaded now.
            nextWatch = Clock::now() + std::chrono::milliseconds(300);
            continue;
        }
        if (now < nextWatch) {
            wake.wait_until(lock, nextWatch);
            continue;
        }
        const std::optional<std::string> answer = Ask(lock, port, secret, "status");
        nextWatch = Clock::now() + kWatchInterval;
        if (session && session->number == number && !session->ended)
            Watched(lock, answer);
    }
}
