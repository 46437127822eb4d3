// What Kivo starts with: its command line, parsed once, and the game folder it names.
#pragma once

#include <filesystem>
#include <string>

struct Options {
    // The game folder Kivo works in, absolute. Empty only in a program that has not
    // resolved one (a test): its working directory then stands for it.
    std::filesystem::path gameFolder;
    // The program "Start Map" runs, as --game or KIVO_GAME named and found; empty:
    // the game is looked up in the game folder, along the search path and at the
    // engines' fixed places.
    std::string game;
    // --new-maps-only, or "New maps only" as the window menu left it last: on from the start.
    bool newMapsOnly = false;
    // --player NAME: whose finished runs count; empty: the name the game's configuration says.
    std::string player;

    // --in-game: "Load picks in the game" on from the start, for this run of Kivo only.
    bool inGame = false;

    // The game folder, or where there is none the working directory.
    std::filesystem::path GameFolderOrHere() const { return gameFolder.empty() ? "." : gameFolder; }
};
