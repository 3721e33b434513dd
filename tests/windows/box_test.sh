#!/usr/bin/env bash
# Runs the boxes' test program (box_test.exe) under Wine on a private X
# server of 1024 x 768, in a Wine of its own with the Japanese font.
#
# Usage: box_test.sh WINE_FOLDER BOX_TEST
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

wine_folder=$1
program=$2

e2e_begin 1024x768
e2e_wine_begin "$wine_folder"
# A program that faults ends there, rather than in Wine's debugger, which
# would wait for someone to look.
e2e_wine_registry 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' Debugger REG_SZ ""
status=0
timeout -k 5 240 wine "$program" </dev/null || status=$?
exit "$status"
