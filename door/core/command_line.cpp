#include "door/core/command_line.h"

#include "shared/text_utils.h"

namespace mx {

CommandLineForm ClassifyCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return CommandLineForm::Banner;
  if (args.front() == "--help" || args.front() == "-h") return CommandLineForm::Help;
  if (args.front() == "--version") return CommandLineForm::Version;
  const std::string word = UpperAscii(std::string_view(args.front()).substr(0, 12));
  if (word == "EXPORT") return CommandLineForm::Export;
  if (word == "IMPORT") return CommandLineForm::Import;
  return CommandLineForm::Target;
}

void PrintBanner(std::FILE* console) {
  std::fprintf(console, "%.*s\n", static_cast<int>(kDoorTitle.size()), kDoorTitle.data());
  std::fputs("Please read MOSSLYNX.DOC for information on how to configure Mosslynx.\n\n", console);
  std::fflush(console);
}

}  // namespace mx

namespace mx {

void PrintHelp(std::FILE* out, const std::string& homeDir) {
  std::fputs(
      "Usage: mosslynx FILE      show FILE (an archive or any file) to the caller\n"
      "       mosslynx EXPORT    write the prompt store MXTEXT.DAT as MXTEXT.ASC\n"
      "       mosslynx IMPORT    read MXTEXT.ASC back into MXTEXT.DAT\n"
      "       mosslynx --help | --version\n"
      "\n"
      "The BBS starts the door in the node directory that holds DOOR.SYS or\n"
      "DOOR32.SYS. Without either (or with COM0: in DOOR.SYS, comm type 0 in\n"
      "DOOR32.SYS) the door runs in local mode on its own terminal.\n"
      "\n"
      "MXPORT names the caller's line:\n"
      "  stdio (or unset)  standard input and output\n"
      "  telnet            standard input and output, a telnet connection\n"
      "  fd:N              inherited descriptor N\n"
      "  telnet:fd:N       inherited descriptor N, a telnet connection\n"
      "  DEVICE            a serial device, e.g. /dev/ttyS0\n"
      "A DOOR32.SYS of comm type 2 names a telnet socket by itself.\n"
      "MXLINE=escape-controls: the line rewrites control bytes (LF to CR LF):\n"
      "  ZMODEM and Kermit downloads escape every control character.\n"
      "\n",
      out);
  std::fprintf(out, "The door's own files (MOSSLYNX.CFG, MXTEXT.DAT, menus) are in %s.\n", homeDir.c_str());
  std::fputs("See mosslynx(1) and mxconfig(1).\n", out);
  std::fflush(out);
}

void PrintVersion(std::FILE* out) {
  std::fprintf(out, "mosslynx (%.*s)\n", static_cast<int>(kDoorTitle.size()), kDoorTitle.data());
  std::fflush(out);
}

}  // namespace mx
