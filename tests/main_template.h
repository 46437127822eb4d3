// The main dialog's template as the resource script lays it out, read by the
// resource test (the compiled template) and the dialog test (the shown dialog).
#pragma once

#include "res/resource.h"

// In template order: id, window class, text (null for none of its own: the logo,
// the chooser), x, y, width, height (dialog units), shown, enabled.
struct TemplateControl {
    int id;
    const char* cls;
    const char* text;
    int x, y, cx, cy;
    bool visible;
    bool enabled;
};

inline constexpr TemplateControl kMainTemplate[] = {
    {IDC_START_MAP, "Button", "Start Map", 21, 16, 56, 18, true, true},
    {IDC_GENERATE_MAP, "Button", "Generate Map", 87, 16, 56, 18, true, true},
    {IDC_PHYSICS_VQ3, "Button", "VQ3", 27, 54, 29, 10, true, true},
    {IDC_PHYSICS_CPM, "Button", "CPM", 74, 55, 30, 10, true, true},
    {IDC_MODE_DEFRAG, "Button", "DeFRaG", 27, 85, 42, 10, true, true},
    {IDC_MODE_FREESTYLE, "Button", "FreeStyle", 73, 85, 47, 10, true, true},
    {IDC_MODE_FASTCAPS, "Button", "Fast Caps", 265, 108, 48, 10, false, false},
    {IDC_MAP_NAME, "Edit", "", 193, 106, 72, 12, false, false},
    {IDC_STATIC, "Static", nullptr, 211, 16, 102, 69, true, true},  // the logo, bitmap 129
    {IDC_ABOUT, "Button", "About", 152, 16, 57, 18, true, true},
    {IDC_STATIC, "Button", "Physic", 21, 44, 101, 25, true, true},
    {IDC_STATIC, "Button", "Mode", 21, 73, 101, 28, true, true},
    {IDC_STATIC, "Button", "Mapname", 126, 44, 84, 25, true, true},
    {IDC_MAP_LIST, "ComboBox", nullptr, 128, 53, 80, 113, true, true},
    {IDC_HOTKEY_LABEL, "Static", "Press CTRL+ALT+S\nto generate map", 133, 81, 76, 30, true, true},
    {IDC_HELP_BUTTON, "Button", "Help", 233, 88, 50, 14, true, true},
};
