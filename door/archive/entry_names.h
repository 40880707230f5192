#pragma once
// Whole stored names on Linux. An archive stores a path ("DOCS/HISTORY.TXT",
// "installation-guide.txt"); the listing shows only its final part, cut to
// 12 characters, as a DOS disk could hold no longer name. Here the whole
// name is what a caller may type and what an archiver is asked for, and the
// final part, made safe, is the file that lands in the work directory.
#include <string>
#include <string_view>

namespace mx {

// The part after the last "/" (all of it when there is none).
std::string_view FinalNamePart(std::string_view whole);

// A caller's name for a whole stored name: "\" and "/" are one separator,
// and with `anyCase` ASCII letters match in either case.
bool SameWholeName(std::string_view typed, std::string_view whole, bool anyCase);

// The door's wildcards on a final name of any length: "*" any run, "?" one
// character, ASCII letters in either case (typed input is upper case, many
// stored names are not). As on DOS, "*.*" matches every name and a mask
// ending in ".*" also matches the name without any extension.
bool FinalNameMatches(std::string_view finalName, std::string_view mask);

// A file name that is safe to create in the work directory: control bytes
// (ESC among them) and "/" become "_", "" "." and ".." become "_", and a
// name longer than a Linux name may be (255 bytes) is cut, keeping its
// extension.
std::string SafeFileName(std::string_view finalName);

// A whole name as a relative path below a directory of the door's own:
// every part made safe as SafeFileName makes it, empty parts dropped, so
// it can never start with "/" nor climb with "..".
std::string SafeRelativePath(std::string_view whole);

// The k-th alternative of a file name that is taken: "README~1.TXT" for
// ("README.TXT", 1); the extension stays, so the file keeps its kind.
std::string NumberedName(std::string_view name, int k);

}  // namespace mx
