// Resource identifiers of the program, shared by the resource script and the code.
#pragma once

#define IDR_MAINFRAME 128

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN_DIALOG 102

#define IDC_RECORD 1000
#define IDC_SCRIPT_LIST 1001
#define IDC_PLAY_SELECTED 1002
#define IDC_LOOP_RANDOM 1003
#define IDC_LOOP_SELECTED 1004
#define IDC_PLAY_RANDOM 1005
#define IDC_SAVE 1007
#define IDC_LOAD 1008
#define IDC_CLEAR_ALL 1009
#define IDC_DELETE 1011
#define IDC_WEBSITE 1012
#define IDC_LOOP_LABEL 1013

#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
