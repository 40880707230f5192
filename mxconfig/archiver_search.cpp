#include "mxconfig/archiver_search.h"

#include <algorithm>
#include <filesystem>

#include "platform/process.h"  // ShellQuote
#include "shared/home_dir.h"

namespace mx {

const std::array<ArchiverSearchRow, 7> kArchiverSearchRows = {{
    {kZipExtract, {kZipInteg}, "- Required for ZIP archives"},
    {kZipArchive, {kZipAdd, kZipDelete}, "- Required for ZIP archives"},
    {kArjExtract, {kArjArchive, kArjInteg, kArjDelete, kArjAdd}, "- Required for ARJ & SDN archives"},
    {kLzhExtract, {kLzhArchive, kLzhDelete, kLzhAdd}, "- Required for LZH & LHA archives"},
    {kUc2List, {kUc2Extract, kUc2Archive, kUc2Delete, kUc2Add}, "- Required for UC2 archives"},
    {kArcExtract, {}, "- Required for ARC archives"},
    {kPakExtract, {}, "- Required for PAK archives"},
}};

namespace {

// One shell word (quotes removed in `value`) or a command separator.
struct Word {
  std::string value;
  std::size_t offset = 0;
  std::size_t length = 0;
  bool separator = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSeparator(char c) { return c == ';' || c == '&' || c == '|'; }

// Enough of the shell's word rules to find a command's program: blanks
// split words, quotes and backslashes join, ; & | separate commands.
std::vector<Word> Words(std::string_view text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (IsSeparator(c)) {
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == c && c != ';') ++j;
      words.push_back({std::string(text.substr(i, j - i)), i, j - i, true});
      i = j;
      continue;
    }
    Word w;
    w.offset = i;
    while (i < text.size() && !IsBlank(text[i]) && !IsSeparator(text[i])) {
      const char q = text[i];
      if (q == '\'' || q == '"') {
        std::size_t end = text.find(q, i + 1);
        if (end == std::string_view::npos) end = text.size();
        w.value.append(text.substr(i + 1, end - i - 1));
        i = std::min(end + 1, text.size());
      } else if (q == '\\' && i + 1 < text.size()) {
        w.value += text[i + 1];
        i += 2;
      } else {
        w.value += q;
        ++i;
      }
    }
    w.length = i - w.offset;
    words.push_back(std::move(w));
  }
  return words;
}

LineProgram FromWord(const Word& w, std::size_t shift) {
  return {w.value, w.offset + shift, w.length, false};
}

// xargs options that take the next word as their value.
bool XargsOptionWithValue(std::string_view w) {
  static constexpr std::string_view kOptions[] = {"-a", "-d", "-E", "-I", "-L", "-n", "-P", "-s"};
  return std::find(std::begin(kOptions), std::end(kOptions), w) != std::end(kOptions);
}

LineProgram XargsProgram(const std::vector<Word>& words, std::size_t shift) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const Word& w = words[i];
    if (w.separator) break;
    if (w.value == "--") return i + 1 < words.size() ? FromWord(words[i + 1], shift) : LineProgram{};
    if (!w.value.empty() && w.value.front() == '-') {
      if (XargsOptionWithValue(w.value)) ++i;
      continue;
    }
    return FromWord(w, shift);
  }
  return {};
}

// A word that sets a shell variable ("f=#FILENAME#"), not a program.
bool IsAssignment(std::string_view w) {
  const std::size_t eq = w.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  return std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Where the command that does the work starts: set-up commands in front
// of it (a "cd", variable assignments, each ended by ";" or "&&") and an
// "exec" are passed over. words.size() when there is none.
std::size_t WorkingCommand(const std::vector<Word>& words) {
  std::size_t start = 0;
  for (;;) {
    if (start >= words.size() || words[start].separator) return words.size();
    const bool setUp = words[start].value == "cd" || IsAssignment(words[start].value);
    if (!setUp) break;
    std::size_t k = start;
    while (k < words.size() && !words[k].separator) ++k;
    if (k >= words.size() || (words[k].value != ";" && words[k].value != "&&")) {
      // A lone set-up command ("x=1", "cd /tmp") names no program.
      return IsAssignment(words[start].value) && k == start + 1 ? words.size() : start;
    }
    start = k + 1;
  }
  if (words[start].value == "exec") ++start;
  return start < words.size() && !words[start].separator ? start : words.size();
}

// sh -c 'script' ...: the program of the script's working command (the one
// that does the work after any "cd"). Only a single-quoted script is read,
// where every byte stands for itself, so a position in it is a position in
// the line.
LineProgram ShellProgram(std::string_view line, const std::vector<Word>& words, std::size_t shift) {
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[i].separator) break;
    if (words[i].value != "-c") continue;
    const Word& script = words[i + 1];
    const std::string_view raw = line.substr(script.offset, script.length);
    if (raw.size() < 2 || raw.front() != '\'' || raw.back() != '\'' ||
        raw.substr(1, raw.size() - 2).find('\'') != std::string_view::npos)
      break;
    const std::string_view inner = raw.substr(1, raw.size() - 2);
    const std::vector<Word> cmd = Words(inner);
    const std::size_t start = WorkingCommand(cmd);
    if (start >= cmd.size()) break;
    LineProgram p = FromWord(cmd[start], shift + script.offset + 1);
    p.insideScript = true;
    return p;
  }
  return FromWord(words[0], shift);
}

std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The absolute directory of a found file, ending in "/".
std::string AbsoluteDirectory(const std::string& found) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(found, ec);
  if (ec) p = found;
  std::string dir = p.lexically_normal().parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// Characters a directory may hold and still be written bare into a line.
bool PlainShellWord(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._+-,:@%=").find(c) != std::string_view::npos;
  });
}

}  // namespace

LineProgram ProgramOfLine(std::string_view line) {
  const std::size_t shift = !line.empty() && line.front() == '!' ? 1 : 0;
  const std::string_view body = line.substr(shift);
  std::vector<Word> words = Words(body);
  const std::size_t start = WorkingCommand(words);
  if (start >= words.size()) return {};
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(start));
  const std::string helper = BaseName(words[0].value);
  if (helper == "xargs") return XargsProgram(words, shift);
  if (helper == "sh" || helper == "dash" || helper == "bash") return ShellProgram(body, words, shift);
  return FromWord(words[0], shift);
}

SearchResult LocateLine(std::string& line, const PathSearch& search) {
  SearchResult r{};
  const LineProgram p = ProgramOfLine(line);
  r.program = p.name;
  if (line.empty() || line.front() != '!') {
    r.outcome = SearchOutcome::AlreadyInstalled;
    r.text = "Already installed: " + BaseName(p.name);
    return r;
  }
  const auto found = p.name.empty() ? std::nullopt : FindOnPath(p.name, search);
  if (!found) {
    r.outcome = SearchOutcome::NotFound;
    r.text = "NOT FOUND: " + p.name;
    return r;
  }
  r.directory = AbsoluteDirectory(*found);
  std::string dirText = r.directory;
  // The door fills "#NAME#" macros wherever they stand in a line, quotes or
  // not: a directory holding "#" could carry one (".../h#FILENAME#/")
  // and put a caller's entry name outside the quotes.
  if (dirText.find('#') != std::string::npos) {
    r.outcome = SearchOutcome::Unusable;
    r.text = "UNUSABLE: " + p.name + " -> " + r.directory;
    return r;
  }
  if (!PlainShellWord(dirText)) {
    if (p.insideScript) {
      r.outcome = SearchOutcome::Unusable;
      r.text = "UNUSABLE: " + p.name + " -> " + r.directory;
      return r;
    }
    dirText = ShellQuote(dirText);  // adjacent quoted and bare text form one word
  }
  std::string located = line.substr(1);
  const std::size_t at = p.offset - 1;
  if (p.name.find('/') != std::string::npos) {
    // A name written with a directory: the located directory takes its place.
    std::string base = BaseName(p.name);
    if (!PlainShellWord(base)) base = ShellQuote(base);
    located.replace(at, p.length, dirText + base);
  } else {
    located.insert(at, dirText);
  }
  if (located.size() > kConfigPathChars) {
    r.outcome = SearchOutcome::TooLong;
    r.text = "TOO LONG: " + p.name + " -> " + r.directory;
    return r;
  }
  line = std::move(located);
  r.outcome = SearchOutcome::Found;
  r.text = "FOUND: " + Padded(p.name, 12) + " -> " + r.directory;
  return r;
}

std::vector<SearchResult> SearchArchivers(DoorConfig& config, const PathSearch& search) {
  std::vector<SearchResult> rows;
  std::vector<SearchResult> extra;
  for (const ArchiverSearchRow& row : kArchiverSearchRows) {
    SearchResult main = LocateLine(config.archiverCommands[static_cast<std::size_t>(row.mainSlot)], search);
    main.slot = row.mainSlot;
    // Every companion still starting with "!" is looked for again, also
    // when the main line was located by an earlier search (a program
    // installed since). One left unlocated is shown only when its main
    // line works: without it the row's NOT FOUND already says enough.
    const bool mainWorks = main.outcome == SearchOutcome::Found || main.outcome == SearchOutcome::AlreadyInstalled;
    for (int c : row.companions) {
      std::string& line = config.archiverCommands[static_cast<std::size_t>(c)];
      if (line.empty() || line.front() != '!') continue;
      SearchResult r = LocateLine(line, search);
      if (r.outcome == SearchOutcome::Found || !mainWorks) continue;
      r.slot = c;
      r.companion = true;
      r.text += " (" + ArchiverSlotLabel(c) + ")";
      extra.push_back(std::move(r));
    }
    rows.push_back(std::move(main));
  }
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

std::vector<std::string> SearchNotes(const std::vector<SearchResult>& results) {
  auto any = [&](SearchOutcome o) {
    return std::any_of(results.begin(), results.end(), [o](const SearchResult& r) { return r.outcome == o; });
  };
  std::vector<std::string> notes;
  if (any(SearchOutcome::TooLong))
    notes.push_back("TOO LONG: line + directory would pass 67 characters; shorten the line");
  if (any(SearchOutcome::Unusable))
    notes.push_back("UNUSABLE: \"#\" or a quote in the directory; move the program elsewhere");
  return notes;
}

PathSearch ArchiverPathSearch(const ConfigPlace& place) {
  return PathSearch{place.currentDir, place.programDir, place.pathVar, /*anyCase=*/false, /*executable=*/true};
}

}  // namespace mx
