// Resource and control ids of the settings dialog, shared by the resource script and the code.
// Plain #defines: the resource compiler reads this file too.
#pragma once

#define IDD_FLIMMERS 101

#define IDC_THRESHOLD_BOX 1002
#define IDC_BLACK_LEVEL_BOX 1003
#define IDC_WHITE_LEVEL_BOX 1004
#define IDC_SHOW_PREVIEW 1005
#define IDC_THRESHOLD_TRACK 1006
#define IDC_BLACK_LEVEL_TRACK 1007
#define IDC_WHITE_LEVEL_TRACK 1008
#define IDC_COLOR_TOLERANCE_TRACK 1009
#define IDC_COLOR_TOLERANCE_BOX 1010
#define IDC_MAX_WIDTH_TRACK 1011
#define IDC_MAX_WIDTH_BOX 1012
#define IDC_STABILITY_WINDOW_TRACK 1013
#define IDC_STABILITY_WINDOW_BOX 1014
#define IDC_DEBUG 1016
#define IDC_DENOISE 1017
