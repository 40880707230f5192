#pragma once
// The door's command-line forms. Exactly one argument is used; further
// arguments are ignored.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "mx_version.h"  // kDoorTitle

namespace mx {

enum class CommandLineForm {
  Banner,  // no argument
  Export,  // EXPORT, any letter case
  Import,  // IMPORT, any letter case
  Help,     // --help or -h: how to run the door, on standard output
  Version,  // --version: the program's name and version
  Target,  // anything else: the file to look into
};

// The first 12 characters of the argument, upper-cased, decide; "--help",
// "-h" and "--version" are taken as written (a file of that name can still
// be given as ./--help).
CommandLineForm ClassifyCommandLine(const std::vector<std::string>& args);

// The two banner lines and an empty line.
void PrintBanner(std::FILE* console);

// The usage text, naming the door's own directory `homeDir`.
void PrintHelp(std::FILE* out, const std::string& homeDir);
void PrintVersion(std::FILE* out);

}  // namespace mx
