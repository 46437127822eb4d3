// The engine's remote console as Kivo speaks it: connectionless datagrams that start
// with four 0xff bytes, "rcon SECRET COMMAND" in and "print\n..." out; the commands
// that load a map as Start Map's command line does; and the engine's own rate limit,
// which Kivo keeps under so that none of its packets is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A fresh secret of `bytes` random bytes in hexadecimal digits (no character the
// engine's tokenizer would split or quote); empty when the system gives no randomness.
std::string NewSecret(size_t bytes = 16);

// The datagram that runs `command` in the game that knows `secret`.
std::string RconPacket(const std::string& secret, const std::string& command);
// The datagram that asks any game for its status without a secret.
std::string StatusPacket();
// The text of the game's "print" answer (rcon's output); nothing for any other datagram.
std::optional<std::string> PrintText(const std::string& datagram);
// The value of `key` in a "statusResponse" answer's server information; nothing when
// the datagram is none or has no such key.
std::optional<std::string> StatusValue(const std::string& datagram, const std::string& key);
// The map that the `status` command's output names ("map: NAME"); an empty name when
// the game runs no map ("Server is not running."); nothing for other output.
std::optional<std::string> StatusMap(const std::string& printText);

// Whether `mapText` can stand in a console command as one: none of the characters that
// end a command or a quoted word (; " and line ends) nor any other control character.
bool FitsInCommand(const std::string& mapText);

// The console lines that load `mapText` in a running game with physics 0 "VQ3" / 1
// "CPM" and mode 0 "DeFRaG" / 1 "FreeStyle", with the same meaning as Start Map's
// command line (GameArguments): its settings first, then `map` or `devmap`. A running
// game keeps what an earlier load set, so the physics and the mode are set either way.
// False for what Start Map would not start (Fast Caps, a line too long) and for a
// name that does not fit in a command.
bool LoadCommands(int physics, int mode, const std::string& mapText, std::string& lines);

// The engine's limit on connectionless packets from one address (a burst of 10, then
// one more for each whole second), which drops what comes over it without an answer.
// Kivo counts its own packets the same way with a smaller burst and a longer second,
// so that its clock and the engine's never disagree about one.
class RconPace {
public:
    RconPace(int burst = 8, int64_t periodMilliseconds = 1100) : m_most(burst), m_period(periodMilliseconds) {}
    // How long from `now` (milliseconds) until a packet may go; 0: at once.
    int64_t WaitBefore(int64_t now) const;
    // A packet went at `now`.
    void Sent(int64_t now);

private:
    // The count and its start after the seconds up to `now` have taken theirs off.
    void Drain(int64_t now, int& count, int64_t& start) const;
    int m_most;
    int64_t m_period;
    int m_count = 0;
    int64_t m_start = 0;
    bool m_any = false;
};
