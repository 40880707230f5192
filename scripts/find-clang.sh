# Sourced by scripts/test.sh and scripts/fuzz.sh: one search for a clang.
#
# find_clang [FLAGS...] prints the newest clang++ (clang++-25 down to
# clang++-15, then plain clang++) that compiles and links a C++20 probe with
# this system's libstdc++ (the headers of libstdc++ 12 need clang 15 or
# later) and FLAGS; empty if none does. With -fsanitize=fuzzer among FLAGS
# the probe is a libFuzzer target, otherwise a program that is also run.
find_clang() {
  local probe c fuzzer=
  probe=$(mktemp -d)
  case " $* " in *" -fsanitize=fuzzer"*) fuzzer=1 ;; esac
  if [ -n "$fuzzer" ]; then
    printf '#include <source_location>\n#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) {\n  return static_cast<int>(std::source_location::current().line() == 0);\n}\n' \
      >"$probe/probe.cpp"
  else
    printf '#include <source_location>\nint main() { return std::source_location::current().line() == 0; }\n' \
      >"$probe/probe.cpp"
  fi
  for c in clang++-{25..15} clang++; do
    command -v "$c" >/dev/null || continue
    "$c" -std=c++20 "$@" "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null || continue
    if [ -n "$fuzzer" ] || "$probe/probe"; then
      echo "$c"
      break
    fi
  done
  rm -rf "$probe"
}
