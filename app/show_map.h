// "Show the map" in the main dialog: the selected map's levelshot in the logo's place
// and, under the dialog's controls, three plain texts (its name and author, style and
// physics, the player's best time), which screen readers read as any static text.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "picture/map_show.h"
#include "platform/winapi.h"

// Posted to the dialog when the worker has the answer to a selection (wParam: its serial).
constexpr UINT WM_MAP_SHOWN = WM_APP + 20;

class MapShowPane {
public:
    // Made when the player first turns "Show the map" on; hidden until Show(true).
    // `table` gives the maps file as the pick session has read it so far.
    using MapTable = std::function<std::shared_ptr<const MapInfoTable>()>;
    MapShowPane(HWND dialog, const std::filesystem::path& gameFolder, const std::string& player, MapTable table);
    ~MapShowPane();
    MapShowPane(const MapShowPane&) = delete;
    MapShowPane& operator=(const MapShowPane&) = delete;

    // On: the dialog grows by the texts' band and shows them; off: it is as it was,
    // the logo back in its place.
    void Show(bool on);
    bool On() const { return m_on; }
    // The map of this chooser name was selected: its answer is asked for, the older dropped.
    void Follow(const std::string& map, Physics physics);
    // A message was selected, no map: the logo and no texts.
    void Clear();
    // WM_MAP_SHOWN: the answer shown, unless a newer selection was made since; asked
    // again when the maps file was read meanwhile (the first pick comes before it).
    void TakeAnswer(WPARAM serial);

private:
    void SetPicture(const Picture* picture);

    HWND m_dialog;
    MapTable m_table;
    // The newest selection, and the table it was asked with.
    std::string m_map;
    Physics m_physics = Physics::Vq3;
    std::shared_ptr<const MapInfoTable> m_askedTable;
    HWND m_picture;             // the logo's picture
    RECT m_box{};               // the logo's box, in the dialog's pixels
    HBITMAP m_logo = nullptr;   // the bitmap the picture had, given back when a levelshot went in
    HBITMAP m_shown = nullptr;  // the levelshot's bitmap while it is in the picture
    int m_band = 0;             // the texts' band, in pixels
    bool m_on = false;
    HWND m_texts[3] = {};
    std::optional<MapShowWorker> m_worker;
};
