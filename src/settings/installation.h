#pragma once

// Settings of the installation rather than of a user: "installation.ini"
// beside the program, written by whoever installs it.

#include <string>

inline constexpr const char* kInstallationFile = "installation.ini";

// The master password that applies while the user record holds none. Stored
// scrambled; empty when the file or the value is missing or damaged, and an
// empty master password unlocks nothing.
std::string ReadDefaultMasterPassword(const std::string& programFolder);
