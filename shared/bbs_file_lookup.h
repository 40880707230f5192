#pragma once
// Finding the files the BBS writes (DOOR.SYS, SYSINFO.DAT, USERREC.BIN,
// MAKEWILD.DAT, SECLEVEL.DAT, ACTIVITY.<node>). DOS BBS software and its
// Linux ports write these names in either case, so a name is tried exactly
// first and then matched case-insensitively (ASCII) in the same directory.
#include <optional>
#include <string>
#include <string_view>

namespace mx {

// The path of `name` in `dir`: the exact name when it exists, else the first
// (in byte order) directory entry equal to it ignoring ASCII case; nothing
// when neither exists.
std::optional<std::string> LocateBbsFile(std::string_view dir, std::string_view name);

// `dir` with a trailing "/" (an empty `dir` stays empty).
std::string WithTrailingSlash(std::string_view dir);

}  // namespace mx
