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

    // "Choose the game...": the program the player chose in the window, as remembered from
    // an earlier start; Start Map runs it when neither --game nor KIVO_GAME named one.
    // Empty: none was chosen.
    std::string chosenGame;

    // The game folder, or where there is none the working directory.
    std::filesystem::path GameFolderOrHere() const { return gameFolder.empty() ? "." : gameFolder; }

    // The pick filters (--defrag-only, --for-physics, --style STYLE), or as the window
    // menu left them: what kivo-maplist found of each map in the archives decides
    // (maplistdf.txt.maps). `style`: "run", "accuracy", "level" or "training"; empty: any.
    bool defragOnly = false;
    bool forPhysics = false;
    std::string style;
    // --in-game, or "Load picks in the game" as the window menu left it last: on from the
    // start (the fair draw then applies).
    bool inGame = false;

    // "Show the map": --show-map, or as the window menu left it last. The selected map's
    // levelshot in the logo's place, and what its archive and the player's demos say of it.
    bool showMap = false;
};
