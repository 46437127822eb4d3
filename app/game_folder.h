// The game folder Kivo works in: the one the command line names, else the one it was
// started in or, started elsewhere, the one it finds. The only place that changes the
// working directory, once, before the window opens: the batch and the game run there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

// Changes into the game folder named (UTF-8, by the command line or, with
// `playerFolder`, as the player's folder) and sets `gameFolder` to it, absolute. With
// none named, Kivo stays in the current folder, unless that is no game folder and the
// system's fallback (EnterFolderWhenNoneNamed) finds one. False, after saying why on
// `say`, when the named folder cannot be entered.
bool EnterGameFolder(const std::optional<std::string>& folder, bool playerFolder, const CommandLineOutput& say,
                     const std::string& programFolder, std::filesystem::path& gameFolder);

// ---- Used by the systems' files -------------------------------------------------

// A folder named by the command line (UTF-8) or by the environment (on Windows in
// the ANSI code page, which is not always UTF-8), as a path.
std::filesystem::path FolderPath(const std::string& text);
// Whether `folder` holds the map list or the batch file that makes it.
bool HoldsMapList(const std::filesystem::path& folder);
// The player's own game folder: the one KIVO_GAME_FOLDER names (an explicit choice,
// used even when it is wrong, so that the player hears of it), else the first of the
// engines' per-user folders (PlayerSubfolders) that exists, else the first of them.
// Empty when there is no folder to look in.
std::string PlayerFolder();

// ---- Per system: game_folder_posix.cpp, game_folder_win32.cpp ---------------------

// The variable that names the folder of a user's files, and the engines' folders in it.
extern const char* const kUserFilesVariable;
std::vector<std::string> PlayerSubfolders();
// What a player who started Kivo from the menu or a shortcut can do when its folder
// is missing: paragraphs that the message box wraps as its width allows.
std::string PlayerFolderAdvice();
// Kivo started without a folder, in one that holds no map list: where it works
// instead, entered here, saying so on `say` where the player should hear of it.
void EnterFolderWhenNoneNamed(const std::string& programFolder, const CommandLineOutput& say);
