/*
 * Runs single dialogs and whole conversions from scripted keys and checks the screen's characters,
 * its attributes and the files written. A test queues input with keys.type, calls RunProgram or a
 * dialog, then looks at the images ScriptedKeys kept: at_key for the keys read, at_pause for the
 * pauses. Rows and ShotWith pick lines and images out of these for comparison with the tables of
 * expected characters and attribute letters. Tests of a single dialog call ScreenGen1 first, since
 * it draws and saves the backdrop behind it. Screen, keyboard, cursor and save stack are
 * process-wide, so the App fixture resets them.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/dialogs.hpp"
#include "app/shell.hpp"
#include "console/console.hpp"
#include "console/keys.hpp"
#include "support/screen_text.hpp"
#include "support/scripted_keys.hpp"
#include "support/temp_dir.hpp"
#include "video/frame.hpp"

using namespace tarvolen;
using namespace testing_support;

namespace {

// Expected screens, built from the panel layouts.
const std::vector<std::string> kBackdrop = {
    "                   Symbolics -> 3D Studio Conversion Program                    ",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "                    Copyright (c) Halvern Technologies 1993                     ",
};
// The menu box spans columns 22 to 56 and rows 5 to 19. Its shadow, two columns right and one row
// down, cannot be seen in this table because a shadow keeps the characters under it; kMenuAttrs is
// what checks it.
const std::vector<std::string> kMenu = {
    "                   Symbolics -> 3D Studio Conversion Program                    ",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╔═════════════════════════════════╗▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  Symbolics -> 3D Studio         ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  File Conversion Program        ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╠═════════════════════════════════╣▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  PROGRAM            MAIN MENU   ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╠═════════════════════════════════╣▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                 ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  1. File Conversion             ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  2. About Halvern Technologies  ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  3. Exit                        ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                 ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  Enter Selection                ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                 ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                 ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╚═════════════════════════════════╝▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "                    Copyright (c) Halvern Technologies 1993                     ",
};
const std::vector<std::string> kAbout = {
    "                   Symbolics -> 3D Studio Conversion Program                    ",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓*▀▀─────────────────────────────*▀▀▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│  SOFTWARE                       │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│    FOR YOUR                     │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│      SUCCESS...                 │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓├─────────────────────────────────┤▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                 │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓├─────────────────────────────────┤▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│  For more information on our    │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│  company's products, write to:  │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                 │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│    4410 Quarry Lane, Suite 12   │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│    Brenton Falls, OR 97999      │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│    Tel 555-0142  Fax 555-0143   │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│    MetroNet ID: 71234,506       │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓*▀▀─────────────────────────────*▀▀▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "                           PRESS any Key to Continue                            ",
};
// Rows 14 to 19 of the screen. The prompt's box covers columns 8 to 63 of rows 15 to 17, and the
// menu's lower part stays visible above and below it, so the table also checks that the prompt is
// drawn without clearing the menu.
const std::vector<std::string> kFilePrompt = {
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  3. Exit                        ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓╔══════════════════════════════════════════════════════╗▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓║ Enter Filename: box.sym                              ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓╚══════════════════════════════════════════════════════╝▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                 ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╚═════════════════════════════════╝▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
};
// Rows 10 to 24 with the box over the bare backdrop. The text of 35 characters plus a frame cell
// and a space on each side makes 39 columns, 20 to 58. The last entry is row 24 and is compared
// letter for letter, spelling included.
const std::vector<std::string> kOpenError = {
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╔═════════════════════════════════════╗▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ Unable to open file --> missing.sym ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╚═════════════════════════════════════╝▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "                    PRESS ANY KEY TO RETUN TO THE MAIN MENU                     ",
};
const std::vector<std::string> kSummary = {
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╔════════════════════════════════════════════════╗▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  The file [s.sym]                              ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  Contains:                                     ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                                ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║       1   Group(s)                             ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║       3   Objects                              ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                                ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  Press [1] to write objects to SEPERATE files  ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  Press [2] to write objects to a SINGLE file   ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║      Enter [1/2] -->                           ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╚════════════════════════════════════════════════╝▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
};
// Rows 14 to 19 again, with the prompt over the summary box. The prompt ends at column 63 and the
// summary at 67, so columns 64 to 67 still show the summary's right side in row 15 and the end of
// its bottom line in row 16.
const std::vector<std::string> kOutputPrompt = {
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  Press [2] to write objects to a SINGLE file   ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓╔══════════════════════════════════════════════════════╗   ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓║ Enter Filename: all                                  ║═══╝▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓╚══════════════════════════════════════════════════════╝▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
};
// Rows 5 to 14; entries 2 to 6 are the five inner lines at rows 7 to 11.
// FileExistsDialogSaysWhyTheFileCannotBeCreated takes single entries from here by index, so adding
// or moving a line shifts what that test expects.
const std::vector<std::string> kFileExists = {
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╔════════════════════════════════════════════════╗▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ A file with name [BOX.asc] already exists!     ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ Press [1] to Enter a new name for object       ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ Press [2] to Overwrite existing file           ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                                ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ Enter [1/2] -->                                ║▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╚════════════════════════════════════════════════╝▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
};
// Rows 5 to 19 at the last pause. Entry 8 is row 13, where the slash at column 35 is the last
// frame of the spinner; a change in the number of frames can change this character too.
const std::vector<std::string> kProgressDone = {
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╔══════════════════════════════════════════╗▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                          ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ Converting Object: \"BOX\"                 ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                          ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ To 3D-Studio File: BOX.asc               ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                          ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                          ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ In Progress  /                           ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║                                          ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ Conversion Complete: BOX.asc             ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║      Expected End of file reached        ║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╚══════════════════════════════════════════╝▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
};

// Both row numbers are included, hence the + 1 on the end iterator: rows 5 to 14 give ten strings,
// and entry i is screen row 5 + i. The rows must lie within 0 to 24 with r1 not above r2, as
// nothing here checks them.
std::vector<std::string> Rows(const ScreenImage& img, int r1, int r2) {
  auto all = ScreenLines(img);
  return std::vector<std::string>(all.begin() + r1, all.begin() + r2 + 1);
}

// The first screen among `shots` whose row `row` contains `text`.
const ScreenImage& ShotWith(const std::vector<ScreenImage>& shots, int row, const std::string& text) {
  // The images are searched in the order they were taken, so a text that stays up over several
  // keys gives the earliest one. A test that wants a finished prompt must search for the complete
  // typed name.
  for (const auto& shot : shots)
    if (RowText(row, 0, 79, shot).find(text) != std::string::npos) return shot;
  // A reference has to be returned even when no image matches, so a static zeroed image stands in;
  // a local one would be gone by the time the caller reads it. ADD_FAILURE marks the test failed
  // without leaving it, which also lets callers drop the result and use the call as a plain check.
  static ScreenImage none{};
  ADD_FAILURE() << "no screen shows \"" << text << "\" on row " << row;
  return none;
}

// Records the spinner cell's character at every one-cell write there.
struct SpinnerWatch : ScreenObserver {
  std::string frames;
  void cells_changed(int c1, int r1, int c2, int r2) override {
    // Only a report of exactly this cell counts; larger rectangles that include it are passed by.
    // The report carries no character, so it is read back from the screen, which works because
    // writers notify after the cell is stored.
    if (c1 == 35 && c2 == 35 && r1 == 13 && r2 == 13) frames += static_cast<char>(CellChar(35, 13));
  }
  void cursor_changed() override {}
};

// A body with three vertices and one face, to follow a :name entry. The leading and trailing
// spaces matter: they keep the closing quote and the last bracket apart from what a test joins on
// either side.
const std::string kTri = " :body POLYHEDRON :description a 3 b 1 "
                         ":numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) "
                         ":numbered-faces-by-vertex ((1 1 2 3))) ";

// Base of the tests. tmp and keys are members, so both exist before SetUp runs and live until
// after TearDown; the relative file names used in the tests rely on the temporary directory for
// that whole time.
struct App : ::testing::Test {
  void SetUp() override {
    ResetScreen();
    Keyboard().reset();
    SetCurrentCursor(6, 7);
    SetCursorPos(0, 0);
    write_file("box.sym", read_file(TARVOLEN_SOURCE_DIR "/examples/box.sym"));
  }
  void TearDown() override {
    // An observer such as SpinnerWatch is a local of the test body and is already destroyed here.
    // Left attached, it would be called in the next SetUp, where SetCurrentCursor reports to the
    // observer.
    SetScreenObserver(nullptr);
    // Drops the images a test left, such as the backdrop, since the stack outlives the test and
    // has only ten slots.
    ScrStackReset();
    Keyboard().reset();
  }
  InTempDir tmp;
  ScriptedKeys keys;
};

}  // namespace

// Checks the title screen's characters and attributes, its copy on the stack and the image handed
// back. Attribute 112 is 7 * 16 + 0, foreground 0 on background 7, for the top and bottom lines;
// 124 is 7 * 16 + 12, the same background with foreground 12, for the 23 rows between.
TEST_F(App, TitleScreenBecomesTheBackdrop) {
  ScreenImage first;
  ScreenGen1(first);
  EXPECT_EQ(ScreenLines(), kBackdrop);
  EXPECT_TRUE(AttrIs(112, 0, 0, 79, 0));
  EXPECT_TRUE(AttrIs(124, 0, 1, 79, 23));
  EXPECT_TRUE(AttrIs(112, 0, 24, 79, 24));
  // The screen is saved as the only image of the stack.
  const ScreenImage shown = Screen();
  ScrClear(0, 0, 79, 24, 7);
  EXPECT_EQ(ScrPop(1), kScrOk);
  EXPECT_EQ(Screen(), shown);
  // The pop above dropped its image, so an empty stack here proves that exactly one had been
  // saved.
  EXPECT_EQ(ScrPop(0), kScrStackEmpty);
  // The title lines are on the screen, not in the image.
  EXPECT_EQ(first[19 * 2], ' ');
  // Byte 161, the attribute of the first cell in row 1: 160 + 0 + 1. The image thus holds the
  // backdrop, while the byte checked above, column 19 of row 0, is a space where the screen shows
  // the title's first letter.
  EXPECT_EQ(first[CellOffset(0, 1) + 1], 124);
}

// The same panels' attributes, one letter per cell (see AttrLines), built
// from the layout tables: where each box, shadow and text stands.
const std::vector<std::string> kMenuAttrs = {
    "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTTTTTTTTTTTTTTTMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTTTTTTTTTTTTTTTTMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTTTTTTTTTTTTTTTTTTTTTMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTTTTTTTTMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbsssssssssssssssssssssssssssssssssssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT",
};
// The w and the two r cells at each end of rows 5 and 19 are the star and the two half blocks of
// the corners, at columns 22 to 24 and 54 to 56. The s cells are the shadow, which starts one row
// below and two columns right of the box.
const std::vector<std::string> kAboutAttrs = {
    "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbwrrMMMMMMMMMMMMMMMMMMMMMMMMMMMMMwrrbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMTTTTTTTTMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMTTTTTTTTTTMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMTTTTTTTTTTTTTTTTTTTTTTTTTTMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMTTTTTTTTTTTTTTTTTTTTTTTMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMTTTTTTTTTTTTTTTTTTTTTTTTTTMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMTTTTTTTTTTTTTTTTTTTTTTMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbwrrMMMMMMMMMMMMMMMMMMMMMMMMMMMMMwrrssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbsssssssssssssssssssssssssssssssssssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT",
};
// Row 18, the fifth entry, is the prompt's shadow on columns 10 to 65. kFilePrompt still has the
// menu's side lines in that row, so the two tables together show that a shadow changes attributes
// and leaves characters. The c cells are the 16 characters of the label; the typed name after it
// keeps the p of the box.
const std::vector<std::string> kFilePromptAttrs = {
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbppppppppppppppppppppppppppppppppppppppppppppppppppppppppbbbbbbbbbbbbbbbb",
    "bbbbbbbbppccccccccccccccccppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbppppppppppppppppppppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbssssssssssssssssssssssssssssssssssssssssssssssssssssssssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
};
// Rows 5 to 24 with the box over the menu, unlike kOpenError, which has it over the bare backdrop
// from row 10. In the last row the ! cells mark the 39 characters of the key prompt, columns 20 to
// 58.
const std::vector<std::string> kOpenErrorAttrs = {
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTTTTTTTTTTTTTTTMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTTTTTTTTTTTTTTTTMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTTTTTTTTTTTTTTTTTTTTTMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbdddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbddyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyddssbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbdddddddddddddddddddddddddddddddddddddddssbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbsssssssssssssssssssssssssssssssssssssssbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMTTTTTTTTTTTTTTTMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbsssssssssssssssssssssssssssssssssssbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "TTTTTTTTTTTTTTTTTTTT!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!TTTTTTTTTTTTTTTTTTTTT",
};
// The counts in front of Group(s) and Objects stay d, like the box around them; only the words are
// y.
const std::vector<std::string> kSummaryAttrs = {
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbdddyyyyyyyyyyyyyyyydddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbdddyyyyyyyyyddddddddddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddyyyyyyyyddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddyyyyyyydddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbdddyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyydddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbdddyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbdddddddyyyyyyyyyyyyyyyydddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbssssssssssssssssssssssssssssssssssssssssssssssssssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
};
const std::vector<std::string> kFileExistsAttrs = {
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddyyyyyyyyyyyyyyyyddddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddddddssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbssssssssssssssssssssssssssssssssssssssssssssssssssbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
};
// The w cells pick out what varies: the quoted object name and the file name from column 41, and
// the file name from column 43 in the completion line. The end-of-file notice is w over all its 28
// characters, columns 27 to 54.
const std::vector<std::string> kProgressDoneAttrs = {
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbppppppppppppppppppppppppppppppppppppppppppppbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbppppppppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbpppppppppppppppppppppwwwwwppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbppppppppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbpppppppppppppppppppppwwwwwwwppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbppppppppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbppppppppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbppppppppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbppppppppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbpppppppppppppppppppppppwwwwwwwppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbpppppppwwwwwwwwwwwwwwwwwwwwwwwwwwwwpppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbppppppppppppppppppppppppppppppppppppppppppppssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbssssssssssssssssssssssssssssssssssssssssssssbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
};

TEST_F(App, MainMenuIgnoresOtherKeysAndTakesScanCodes) {
  ScreenImage first;
  ScreenGen1(first);
  // Plain keys come first, then extended ones, which arrive as 0 followed by a scan code. 72 is no
  // choice and must be passed over; 50 is also the character code of '2', as 49 and 51 below are
  // those of '1' and '3'.
  for (int k : {int('x'), int('0'), int('4'), 13, 27, 0, 72, 0, 50}) keys.key(k);
  EXPECT_EQ(MainMenu(), '2');  // the scan code 50 of an extended key acts as '2'
  EXPECT_EQ(ScreenLines(), kMenu);
  // Each image taken while a key was awaited equals the final screen, so an ignored key leaves no
  // trace and the menu stays up after the choice.
  for (const auto& shot : keys.at_key) EXPECT_EQ(shot, Screen());
  EXPECT_EQ(AttrLines(Screen(), 0, 24), kMenuAttrs);
  for (int k : {0, 49}) keys.key(k);
  EXPECT_EQ(MainMenu(), '1');
  for (int k : {0, 51}) keys.key(k);
  EXPECT_EQ(MainMenu(), '3');
}

TEST_F(App, AboutThenExitToABlankScreen) {
  // '2' opens the About box, 'x' is the key that closes it, and '3' ends the program from the
  // menu.
  keys.type("2x3");
  EXPECT_EQ(RunProgram(), 0);
  // keys: menu, About, menu again.
  ASSERT_EQ(keys.at_key.size(), 3u);
  EXPECT_EQ(ScreenLines(keys.at_key[1]), kAbout);
  EXPECT_EQ(AttrLines(keys.at_key[1], 0, 24), kAboutAttrs);
  EXPECT_EQ(ScreenLines(keys.at_key[2]), kMenu);
  // Shutdown: blank, light grey on black, normal cursor at the top left.
  EXPECT_EQ(RowText(12), std::string(80, ' '));
  EXPECT_TRUE(AttrIs(7, 0, 0, 79, 24));
  EXPECT_TRUE(CursorVisible());
  EXPECT_EQ(GetCursorPos().col, 0);
  EXPECT_EQ(GetCursorPos().row, 0);
  EXPECT_TRUE(keys.pauses.empty());
}

TEST_F(App, MessageBoxRestoresEveryCell) {
  ScreenImage first;
  ScreenGen1(first);
  // '1' answers MainMenu and 'k' closes the box, so at_key[0] shows the menu and at_key[1] the
  // box.
  keys.type("1k");
  MainMenu();
  const ScreenImage before = Screen();
  Error(20, 11, "Unable to open file --> missing.sym");
  // Compares all 4000 bytes, attributes included, so the shadow has to be undone as well as the
  // box.
  EXPECT_EQ(Screen(), before);
  // Only the backdrop is left on the stack.
  EXPECT_EQ(ScrPop(1), kScrOk);
  // An image left behind by Error would make this second pop succeed.
  EXPECT_EQ(ScrPop(1), kScrStackEmpty);
  const ScreenImage& shown = keys.at_key[1];
  // Over the menu: the box and the bottom line.
  EXPECT_EQ(RowText(11, 20, 58, shown), "╔═════════════════════════════════════╗");
  EXPECT_EQ(RowText(12, 20, 58, shown), "║ Unable to open file --> missing.sym ║");
  EXPECT_EQ(RowText(13, 20, 58, shown), "╚═════════════════════════════════════╝");
  EXPECT_EQ(RowText(24, 0, 79, shown), kOpenError.back());
  EXPECT_EQ(AttrLines(shown, 5, 24), kOpenErrorAttrs);
}

TEST_F(App, MessageBoxOverTheBackdrop) {
  ScreenImage first;
  ScreenGen1(first);
  keys.type("k");
  Error(20, 11, "Unable to open file --> missing.sym");
  EXPECT_EQ(Rows(keys.at_key[0], 10, 24), kOpenError);
  EXPECT_EQ(ScreenLines(), kBackdrop);
}

// A box is asked for at column 20 and moves left when it would not fit. With n characters the
// right side is at x1 + n + 3 and the shadow ends two columns further, so column 20 serves up to
// 54 characters: 20 + 54 + 5 = 79. A text of 64 needs x1 = 79 - 64 - 5 = 10, and the longest
// expected text, 74 characters, needs column 0.
TEST_F(App, MessageBoxWidths) {
  ScreenImage first;
  ScreenGen1(first);
  const struct {
    // FitName shortens the name and keeps the fixed words: the 24 characters of "Unable to open
    // file --> " leave 50 of the 74, used for three dots and the last 47 of the name.
    std::string message;  // a message composed with FitName()
    int x1;               // where the box ends up
    std::string text;
  } cases[] = {
      {"", 20, ""},
      {std::string(54, 'm'), 20, std::string(54, 'm')},  // shadow's right edge on column 79
      {FitName("Unable to open file --> ", std::string(40, 'n'), ""), 10,
       "Unable to open file --> " + std::string(40, 'n')},
      {FitName("Unable to open file --> ", "/a/" + std::string(70, 'n'), ""), 0,
       "Unable to open file --> ..." + std::string(47, 'n')},
      {FitName("", std::string(60, 'o') + ".asc", " --> Already Exists, Rename!"), 0,
       "..." + std::string(39, 'o') + ".asc --> Already Exists, Rename!"},
      // Too long whatever the name: the end is kept.
      {std::string(80, 'x') + "END", 0, "..." + std::string(68, 'x') + "END"},
  };
  for (const auto& c : cases) {
    // Puts the backdrop back without dropping it, so each case starts from the same screen.
    ScrPop(0);
    const ScreenImage before = Screen();
    keys.type("k");
    Error(20, 11, c.message);
    const ScreenImage& shown = keys.at_key.back();
    // Frame, space, text, space, frame: for 64 characters at column 10 the right side is 10 + 64 +
    // 3 = 77. size() counts bytes, which equals cells here because the texts are plain ASCII.
    const int x2 = c.x1 + static_cast<int>(c.text.size()) + 3;
    EXPECT_EQ(shown[CellOffset(c.x1, 11)], 201) << c.message;
    EXPECT_EQ(shown[CellOffset(x2, 11)], 187) << c.message;
    EXPECT_EQ(RowText(12, c.x1, x2, shown), "║ " + c.text + " ║") << c.message;
    // The shadow's last column has the default ShadowAttr of 48, so the shadow is not cut off at
    // the edge of the screen.
    EXPECT_EQ(shown[CellOffset(x2 + 2, 12) + 1], 48) << c.message;
    EXPECT_LE(x2 + 2, 79);
    EXPECT_EQ(Screen(), before);
  }
}

TEST_F(App, ConvertsBoxWithPanelsSpinnerAndPauses) {
  SpinnerWatch watch;
  // Attached before RunProgram so that the first frame, written as the panel comes up, is counted;
  // TearDown detaches it.
  SetScreenObserver(&watch);
  keys.type("1box.sym\n3");
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(read_file("BOX.asc"), read_file(TARVOLEN_SOURCE_DIR "/examples/BOX.asc"));
  // One pause of 2000 follows each converted object and one of 1500 the end-of-file notice; the
  // tests with three objects expect 2000 three times.
  EXPECT_EQ(keys.pauses, (std::vector<int>{2000, 1500}));
  // At the end-of-file notice: the panel with its completion line.
  EXPECT_EQ(Rows(keys.at_pause[1], 5, 19), kProgressDone);
  EXPECT_EQ(AttrLines(keys.at_pause[1], 5, 19), kProgressDoneAttrs);
  // The spinner: "-" with the panel, \ / - \ / through the header, then one
  // frame per entry from twirl 0 (four vertices, two faces).
  EXPECT_EQ(watch.frames, "-\\/-\\/-\\/-\\/");
  // At the completion pause the notice is not there yet.
  EXPECT_EQ(RowText(16, 27, 54, keys.at_pause[0]), std::string(28, ' '));
}

TEST_F(App, FileNamePromptAndEmptyName) {
  keys.type("1box.sym\n");
  keys.type("1\n");  // Enter alone: "NONE"
  // 'x' closes the error box about the file that was not found, and '3' leaves the menu.
  keys.type("x3");
  EXPECT_EQ(RunProgram(), 0);
  // The screen while Enter was awaited: the prompt with the typed name.
  const ScreenImage& typing = ShotWith(keys.at_key, 16, "Enter Filename: box.sym");
  EXPECT_EQ(Rows(typing, 14, 19), kFilePrompt);
  EXPECT_EQ(AttrLines(typing, 14, 19), kFilePromptAttrs);
  // The empty name went to the converter as NONE.
  ShotWith(keys.at_key, 12, "Unable to open file --> NONE");
}

TEST_F(App, ThreeObjectsSingleFileWithSummaryAndOutputPrompt) {
  // The entry with body GROUP gives the summary its count of 1 group; the three bodies from kTri
  // give the 3 objects.
  write_file("s.sym", ":name \"G\" :body GROUP x :name \"A\"" + kTri + ":name \"B\"" + kTri +
                          ":name \"C\"" + kTri);
  keys.type("1s.sym\n");
  // 'x' is no answer to the summary and is passed over, '2' asks for a single file, the name is
  // typed without an extension and becomes all.asc, and '3' leaves the menu.
  keys.type("x2all\n3");
  EXPECT_EQ(RunProgram(), 0);
  const ScreenImage& summary = ShotWith(keys.at_key, 7, "The file [s.sym]");
  EXPECT_EQ(Rows(summary, 5, 18), kSummary);
  EXPECT_EQ(AttrLines(summary, 5, 18), kSummaryAttrs);
  EXPECT_EQ(Rows(ShotWith(keys.at_key, 16, "Enter Filename: all"), 14, 19), kOutputPrompt);
  EXPECT_EQ(keys.pauses, (std::vector<int>{2000, 2000, 2000, 1500}));
  const std::string out = read_file("all.asc");
  EXPECT_EQ(out.find("Ambient"), 0u);
  // Object C comes after the last line of the object before it and an empty line, with CR LF line
  // ends, which shows that the objects are joined in one file.
  EXPECT_NE(out.find("CA:1\r\n\r\nNamed object: \"C\""), std::string::npos);
  EXPECT_FALSE(exists("A.asc"));
}

TEST_F(App, ThreeObjectsSeparateFiles) {
  write_file("s.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri + ":name \"C\"" + kTri);
  // The first '1' chooses conversion, the second separate files, and '3' leaves the menu. No
  // output name is typed, as each file is named after its object.
  keys.type("1s.sym\n13");
  EXPECT_EQ(RunProgram(), 0);
  for (const char* f : {"A.asc", "B.asc", "C.asc"}) EXPECT_EQ(read_file(f).find("Ambient"), 0u) << f;
  EXPECT_EQ(keys.pauses, (std::vector<int>{2000, 2000, 2000, 1500}));
  // The notice stands inside the third panel.
  EXPECT_NE(RowText(8, 0, 79, keys.at_pause[3]).find("\"C\""), std::string::npos);
}

// Two names are refused, first BOX.asc and then taken.asc, before overwriting is chosen. The
// overwrite must hit the name tried last, so BOX.asc keeps its old content.
TEST_F(App, CollisionLoopNewNameThenOverwrite) {
  write_file("BOX.asc", "old");
  write_file("taken.asc", "taken");
  keys.type("1box.sym\n");
  // The dialog passes over 'x', '1' asks for a new name, and .asc is added to what is typed.
  keys.type("x1taken\n");  // a new name that exists too
  keys.type("2");          // overwrite it
  keys.type("3");
  EXPECT_EQ(RunProgram(), 0);
  const ScreenImage& dialog = ShotWith(keys.at_key, 7, "[BOX.asc] already");
  EXPECT_EQ(Rows(dialog, 5, 14), kFileExists);
  EXPECT_EQ(AttrLines(dialog, 5, 14), kFileExistsAttrs);
  // The second dialog names the file just tried, over the backdrop.
  const ScreenImage& second = ShotWith(keys.at_key, 7, "A file with name [taken.asc] already exists!");
  // Columns 8 to 10 of row 15 are where the name prompt has its upper-left corner; backdrop there
  // shows that the prompt was taken down before the second dialog came up.
  EXPECT_EQ(RowText(15, 8, 10, second), "▓▓▓");
  EXPECT_EQ(read_file("BOX.asc"), "old");
  EXPECT_EQ(read_file("taken.asc"), read_file(TARVOLEN_SOURCE_DIR "/examples/BOX.asc"));
}

TEST_F(App, ErrorMessagesOfTheRun) {
  write_file("cut.sym", ":name \"T\" :body POLYHEDRON");
  write_file("two.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
  write_file("all.asc", "x");
  keys.type("1cut.sym\nk");
  // With a single output file, a name that exists brings up a message box, closed here by 'k', and
  // not the dialog that offers to overwrite.
  keys.type("1two.sym\n2all\nk3");
  EXPECT_EQ(RunProgram(), 0);
  std::vector<std::string> messages;
  for (const auto& shot : keys.at_key) {
    const std::string row = RowText(12, 0, 79, shot);
    // 244 is 128 + 7 * 16 + 4, blinking foreground 4 on background 7. At the start of the key
    // prompt in row 24 it is taken as the sign that a message box is up, which leaves out the
    // images of the menu and the name prompts.
    if (shot[CellOffset(20, 24) + 1] == 244) messages.push_back(row);
  }
  // ASSERT ends the test here on a wrong count, since the lines below index the list.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("║ Unexpected End of File Reached in --> cut.sym ║"), std::string::npos);
  EXPECT_NE(messages[1].find("║ all.asc --> Already Exists, Rename! ║"), std::string::npos);
  EXPECT_EQ(read_file("all.asc"), "x");
}

TEST_F(App, EndOfKeyboardInputEndsTheProgram) {
  // The only key chooses conversion, so the name prompt is the one that finds no input. The
  // exception has to travel out through RunProgram and not be swallowed by a prompt or the menu.
  keys.type("1");
  EXPECT_THROW(RunProgram(), EndOfInput);
}

// The reason is given by the first dialog. Only a file that may be
// overwritten is offered "Overwrite"; where that cannot work, key 2 skips
// the object instead, so no answer loops.
TEST_F(App, FileExistsDialogSaysWhyTheFileCannotBeCreated) {
  // The cells left and right of a dialog's inner text: 18 of backdrop, the frame and a space
  // before it, the frame and 12 of backdrop after it. That leaves 80 - 20 - 13 = 47 columns, so
  // each inner text below is padded to 47 characters.
  const std::string b = "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ ", e = "║▓▓▓▓▓▓▓▓▓▓▓▓";
  const std::string one = b + "Press [1] to Enter a new name for object       " + e;
  const std::string stop = b + "Press [2] to Skip this object                  " + e;
  const std::string blank = b + "                                               " + e;
  const std::string enter = b + "Enter [1/2] -->                                " + e;
  const struct {
    OpenFailure why;
    // An errno value. The expected texts draw on it only for CannotCreate; the other reasons have
    // wording of their own.
    int err;
    // What '2' must return: Overwrite for Exists, Skip in the seven other rows.
    FileExistsAnswer key2;
    // Five lines in each row. For IsInput the reason needs a second line, so the blank line above
    // the question gives way and the box keeps its height.
    std::vector<std::string> inside;  // rows 7 to 11
  } rows[] = {
      {OpenFailure::Exists, EEXIST, FileExistsAnswer::Overwrite,
       {kFileExists[2], kFileExists[3], kFileExists[4], kFileExists[5], kFileExists[6]}},
      {OpenFailure::CannotCreate, EACCES, FileExistsAnswer::Skip,
       {b + "Cannot create [BOX.asc]: Permission denied     " + e, one, stop, blank, enter}},
      {OpenFailure::CannotCreate, EROFS, FileExistsAnswer::Skip,
       {b + "Cannot create [BOX.asc]: Read-only file system " + e, one, stop, blank, enter}},
      {OpenFailure::CannotCreate, EISDIR, FileExistsAnswer::Skip,
       {b + "Cannot create [BOX.asc]: Is a directory        " + e, one, stop, blank, enter}},
      {OpenFailure::NotPlainName, 0, FileExistsAnswer::Skip,
       {b + "Cannot create [BOX.asc]: not a plain file name " + e, one, stop, blank, enter}},
      {OpenFailure::IsInput, 0, FileExistsAnswer::Skip,
       {b + "Cannot create [BOX.asc]:                       " + e,
        b + "it is the file being converted                 " + e, one, stop, enter}},
      {OpenFailure::Symlink, 0, FileExistsAnswer::Skip,
       {b + "Cannot create [BOX.asc]: it is a symbolic link " + e, one, stop, blank, enter}},
      {OpenFailure::NotRegular, 0, FileExistsAnswer::Skip,
       {b + "Cannot create [BOX.asc]: not a regular file    " + e, one, stop, blank, enter}},
  };
  ScreenImage title;
  ScreenGen1(title);
  ScreenInteraction dialogs;
  for (const auto& r : rows) {
    // The dialog stays on the screen after it returns, so the backdrop has to be put back before
    // the next one.
    ScrPop(0);
    keys.type("x2");
    EXPECT_EQ(dialogs.file_exists("BOX.asc", r.why, r.err), r.key2) << r.inside[0];
    const auto got = Rows(Screen(), 5, 14);
    const std::vector<std::string> inside(got.begin() + 2, got.begin() + 7);
    EXPECT_EQ(inside, r.inside);
    // The same box whatever the reason.
    for (int i : {0, 1, 7, 8, 9}) EXPECT_EQ(got[i], kFileExists[i]) << r.inside[0];
  }
}

// A name of 40 characters: every line of every dialog stays inside its
// frame, the name's front shortened with "...".
TEST_F(App, LongNamesStayInsideTheirFrames) {
  const std::string name = std::string(36, 'N') + ".asc";
  const std::string b = "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║ ", e = "║▓▓▓▓▓▓▓▓▓▓▓▓";
  ScreenImage title;
  ScreenGen1(title);
  ScreenInteraction dialogs;
  keys.type("1");
  dialogs.file_exists(name, OpenFailure::Exists, EEXIST);
  // The fixed words take 18 + 17 of the 47 columns and leave 12 for the name: three dots, five
  // letters and the extension.
  EXPECT_EQ(Rows(Screen(), 7, 7)[0], b + "A file with name [..." + std::string(5, 'N') + ".asc] already exists!" + e);
  ScrPop(0);
  keys.type("1");
  dialogs.file_exists(name, OpenFailure::IsInput, 0);
  // Here the words take 15 + 2 columns, so 30 are left for the name: 3 + 23 + 4.
  EXPECT_EQ(Rows(Screen(), 7, 8),
            (std::vector<std::string>{b + "Cannot create [..." + std::string(23, 'N') + ".asc]:" + e,
                                      b + "it is the file being converted                 " + e}));
  ScrPop(0);
  keys.type("1");
  dialogs.summary(std::string(60, 'S') + ".sym", 1, 2);
  // The text fills the 46 columns from 21 to 66, just short of the frame: 10 + 3 + 28 + 4 + 1. The
  // prefix is measured with size() because its block characters take several bytes each in UTF-8,
  // while the text after it has one byte a character.
  EXPECT_EQ(Rows(Screen(), 7, 7)[0].substr(0, std::string("▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  ").size() + 46),
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║  The file [..." + std::string(28, 'S') + ".sym]");
  EXPECT_EQ(RowText(7, 67, 67, Screen()), "║");
  ScrPop(0);
  dialogs.progress("\"" + std::string(38, 'N') + "\"", name);
  // Column 63 is the right side of the progress panel. Rows 8 and 10 hold the object's and the
  // file's name, and a name written at full length would run over the frame there.
  for (int row : {8, 10}) EXPECT_EQ(RowText(row, 63, 63, Screen()), "║") << row;
  dialogs.completion(name);
  EXPECT_EQ(RowText(15, 63, 63, Screen()), "║");
  // The name starts at column 43 and has 20 cells up to the frame: 3 + 13 + 4.
  EXPECT_EQ(RowText(15, 43, 62, Screen()), "..." + std::string(13, 'N') + ".asc");
}

TEST_F(App, DirectoryInTheWayOfTheOutputIsNamedAsSuch) {
  std::filesystem::create_directory("BOX.asc");
  keys.type("1box.sym\n");
  keys.type("1other\n");  // a new name: overwriting is not offered
  // A second run on the same input, this time answered with a skip; other.asc from the first run
  // must stay complete.
  keys.type("1box.sym\n");
  keys.type("2");  // skip the object: no dialog again
  keys.type("3");
  EXPECT_EQ(RunProgram(), 0);
  // No image of either run may show the wording of the overwrite dialog, whose text lies within
  // columns 20 to 66.
  for (const auto& shot : keys.at_key) EXPECT_EQ(RowText(7, 20, 66, shot).find("already exists"), std::string::npos);
  ShotWith(keys.at_key, 7, "Cannot create [BOX.asc]: Is a directory");
  ShotWith(keys.at_key, 9, "Press [2] to Skip this object");
  // The end tells of the object skipped.
  EXPECT_EQ(RowText(12, 22, 39, ShotWith(keys.at_pause, 12, "Objects skipped:")), "Objects skipped: 1");
  EXPECT_EQ(read_file("other.asc"), read_file(TARVOLEN_SOURCE_DIR "/examples/BOX.asc"));
  // No key is left over, so the run asked no fewer questions than the script answers.
  EXPECT_TRUE(keys.keys.empty());
}

TEST_F(App, KeyTypedBeforeTheFileExistsDialogDoesNotAnswerIt) {
  write_file("two.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
  write_file("B.asc", "keep");
  keys.type("1two.sym\n1");  // separate files
  // Taken as an answer, this '2' would overwrite B.asc.
  keys.type("2");            // pressed while A's progress panel shows
  // Marks the place in the script where the question appears; the '2' queued before it is the key
  // to be discarded.
  keys.question_shown();     // B's file exists: the dialog comes up
  keys.type("1new\n");
  keys.type("3");
  EXPECT_EQ(RunProgram(), 0);
  // One discard in the whole run: the summary and the name prompts still take keys typed ahead,
  // and only the dialog clears those waiting.
  EXPECT_EQ(keys.discards, 1);
  EXPECT_EQ(read_file("B.asc"), "keep");
  EXPECT_NE(read_file("new.asc").find("Named object: \"B\""), std::string::npos);
}

TEST_F(App, TypedNamesReachTheFileSystemAsTyped) {
  keys.utf8_text = true;
  // e-acute is the two bytes c3 a9 in UTF-8. The full stop ends the escape; a hexadecimal digit in
  // its place would be read as part of it.
  write_file("caf\xc3\xa9.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
  keys.type("1caf");
  // The key has two forms: 130, the letter's code page 437 number, for the screen, and the UTF-8
  // bytes for the file name. Mixed up, they would lead to a search for a file whose name holds
  // byte 130.
  keys.key(130, "\xc3\xa9");  // e-acute
  // The '2' picks a single file at the summary, and n is the first letter of its name.
  keys.type(".sym\n2n");
  keys.key(130, "\xc3\xa9");
  keys.key(kNoGlyph, "\xe2\x82\xac");  // the euro sign: no glyph
  keys.type("\n3");
  EXPECT_EQ(RunProgram(), 0);
  // The name on disk holds both signs in full, 2 + 3 bytes, although the screen can show only the
  // first and puts a square for the euro sign.
  EXPECT_NE(read_file("n\xc3\xa9\xe2\x82\xac.asc").find("Named object: \"B\""), std::string::npos);
  // On the screen the names stand in code page 437 glyphs.
  ShotWith(keys.at_key, 16, "Enter Filename: café.sym");
  ShotWith(keys.at_key, 7, "The file [café.sym]");
  ShotWith(keys.at_key, 16, "Enter Filename: né■");
}
