// Resource ids shared by the resource script and the program.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_KIVO_DIALOG 102
#define IDD_MAPLIST_PROGRESS 103
#define IDS_NEWMAPSONLY 106
// The pick filters' window-menu texts: "Defrag maps only", "Maps for this physics", then the styles.
#define IDS_DEFRAG_ONLY 240
#define IDS_FOR_PHYSICS 241
#define IDS_STYLE_ANY 242
#define IDS_STYLE_RUN 243
#define IDS_STYLE_ACCURACY 244
#define IDS_STYLE_LEVEL 245
#define IDS_STYLE_TRAINING 246
// "Load picks in the game".
#define IDS_IN_GAME 220
#define IDR_MAINFRAME 128
#define IDB_LOGO 129
#define IDB_LOGO_144 130
#define IDB_LOGO_192 131

#define IDC_START_MAP 1000
#define IDC_GENERATE_MAP 1001
#define IDC_PHYSICS_VQ3 1002
#define IDC_PHYSICS_CPM 1003
#define IDC_MODE_DEFRAG 1004
#define IDC_MODE_FREESTYLE 1005
#define IDC_MODE_FASTCAPS 1006
#define IDC_MAP_NAME 1007
#define IDC_ABOUT 1009
#define IDC_MAP_LIST 1014
#define IDC_HELP_BUTTON 1017
#define IDC_MAPLIST_PROGRESS 1018
#define IDC_HOTKEY_LABEL 1019

// Window-menu commands of the About, "Update map list" and "New maps only" entries; the low four bits stay free for the system.
#define IDM_ABOUTBOX 0x0010
#define IDM_UPDATE_MAP_LIST 0x0030
#define IDM_NEWMAPSONLY 0x0040
// "Choose the game...", beside "Update map list".
#define IDM_CHOOSE_GAME 0x0050
// The pick filters; the styles' commands follow each other, one apart in the high bits.
#define IDM_DEFRAG_ONLY 0x0070
#define IDM_FOR_PHYSICS 0x0080
#define IDM_STYLE_ANY 0x0090
#define IDM_STYLE_RUN 0x00A0
#define IDM_STYLE_ACCURACY 0x00B0
#define IDM_STYLE_LEVEL 0x00C0
#define IDM_STYLE_TRAINING 0x00D0
#define IDM_SHOW_MAP 0x00E0

// "Show the map": its menu entry and the texts beside the map's picture.
#define IDS_SHOW_MAP 260
#define IDC_SHOWN_NAME 1100
#define IDC_SHOWN_KIND 1101
#define IDC_SHOWN_TIME 1102
// "Load picks in the game".
#define IDM_IN_GAME 0x0060

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
