#include "door/viewers/text_filter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "door/services/door_codes.h"
#include "platform/ansi_interpreter.h"
#include "platform/cp437.h"

namespace mx {
namespace {

constexpr char kEsc = 0x1B;
constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
// Largest number read from a sequence; more digits change nothing.
constexpr int kNumberMax = 99999;
// Most numbers a colour sequence may have.
constexpr std::size_t kNumbersMax = 16;
// Colours this near (on every channel) to the background count as hiding.
constexpr int kNearColour = 48;

using Rgb = std::array<int, 3>;

// The sixteen colours as three common terminals draw them (VGA, xterm,
// libvterm), in ANSI order: a file cannot know which the caller has.
constexpr std::array<std::array<Rgb, 16>, 3> kPalettes = {{
    {{{0, 0, 0}, {170, 0, 0}, {0, 170, 0}, {170, 85, 0}, {0, 0, 170}, {170, 0, 170}, {0, 170, 170},
      {170, 170, 170}, {85, 85, 85}, {255, 85, 85}, {85, 255, 85}, {255, 255, 85}, {85, 85, 255},
      {255, 85, 255}, {85, 255, 255}, {255, 255, 255}}},
    {{{0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0}, {0, 0, 238}, {205, 0, 205}, {0, 205, 205},
      {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {92, 92, 255},
      {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}},
    {{{0, 0, 0}, {224, 0, 0}, {0, 224, 0}, {224, 224, 0}, {0, 0, 224}, {224, 0, 224}, {0, 224, 224},
      {224, 224, 224}, {128, 128, 128}, {255, 64, 64}, {64, 255, 64}, {255, 255, 64}, {64, 64, 255},
      {255, 64, 255}, {64, 255, 255}, {255, 255, 255}}},
}};

// A colour of the 256-colour palette above the sixteen: the 6x6x6 cube,
// then 24 greys.
Rgb Extended(std::uint32_t i) {
  if (i >= 232) {
    const int g = 8 + 10 * static_cast<int>(i - 232);
    return {g, g, g};
  }
  const auto level = [](std::uint32_t v) { return v == 0 ? 0 : 55 + 40 * static_cast<int>(v); };
  i -= 16;
  return {level(i / 36), level(i / 6 % 6), level(i % 6)};
}

// How the terminal draws a colour: a palette slot of the sixteen (0..15),
// or a colour of its own.
struct Drawn {
  int slot = -1;
  Rgb rgb{};
};

Drawn DrawnForeground(const TermPen& p, bool bold) {
  switch (p.fg.kind) {
    case TermColour::Kind::Default: return {bold ? 15 : 7};
    case TermColour::Kind::Palette:
    case TermColour::Kind::Indexed:
      if (p.fg.value < 16) return {static_cast<int>(p.fg.value < 8 && bold ? p.fg.value + 8 : p.fg.value)};
      return {-1, Extended(p.fg.value)};
    case TermColour::Kind::Rgb: break;
  }
  return {-1, {int(p.fg.value >> 16 & 255), int(p.fg.value >> 8 & 255), int(p.fg.value & 255)}};
}

Drawn DrawnBackground(const TermPen& p) {
  switch (p.bg.kind) {
    case TermColour::Kind::Default: return {0};
    case TermColour::Kind::Palette:
    case TermColour::Kind::Indexed:
      if (p.bg.value < 16) return {static_cast<int>(p.bg.value)};
      return {-1, Extended(p.bg.value)};
    case TermColour::Kind::Rgb: break;
  }
  return {-1, {int(p.bg.value >> 16 & 255), int(p.bg.value >> 8 & 255), int(p.bg.value & 255)}};
}

bool Near(const Rgb& a, const Rgb& b) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > kNearColour) return false;
  return true;
}

bool NearAnyPalette(const Drawn& a, const Drawn& b) {
  for (const auto& pa : kPalettes) {
    for (const auto& pb : kPalettes) {
      const Rgb& x = a.slot >= 0 ? pa[a.slot] : a.rgb;
      const Rgb& y = b.slot >= 0 ? pb[b.slot] : b.rgb;
      if (Near(x, y)) return true;
    }
  }
  return false;
}

std::string Hex2(std::uint8_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[v >> 4], kHex[v & 0xF]};
}

std::string Join(const std::vector<int>& numbers) {
  std::string s;
  for (std::size_t i = 0; i < numbers.size(); ++i) s += (i ? ";" : "") + std::to_string(numbers[i]);
  return s;
}

// The numbers of a parameter list ("" and empty fields are 0).
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  if (params.empty()) return out;
  int v = 0;
  for (char c : params) {
    if (c == ';') {
      out.push_back(v);
      v = 0;
    } else {
      v = std::min(v * 10 + (c - '0'), kNumberMax);
    }
  }
  out.push_back(v);
  return out;
}

// Only the first `count` numbers (a terminal reads no more for the kind).
void Keep(std::vector<int>& numbers, std::size_t count) {
  if (numbers.size() > count) numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(count), numbers.end());
}

// One setting of a colour sequence: its numbers and what it does.
struct SgrItem {
  enum class Role { Reset, Bold, Normal, Conceal, Reveal, Inverse, Upright, Fg, Bg, Other };
  Role role;
  std::vector<int> numbers;
  TermColour colour;
};

void Apply(TermPen& p, const SgrItem& item) {
  switch (item.role) {
    case SgrItem::Role::Reset: p = TermPen{}; break;
    case SgrItem::Role::Bold: p.bold = p.boldLatched = true; break;
    case SgrItem::Role::Normal: p.bold = false; break;
    case SgrItem::Role::Conceal: p.conceal = true; break;
    case SgrItem::Role::Reveal: p.conceal = false; break;
    case SgrItem::Role::Inverse: p.inverse = true; break;
    case SgrItem::Role::Upright: p.inverse = false; break;
    case SgrItem::Role::Fg:
      p.fg = item.colour;
      p.boldLatched = p.bold;
      break;
    case SgrItem::Role::Bg: p.bg = item.colour; break;
    case SgrItem::Role::Other: break;
  }
}

// The settings of a colour sequence; empty with `whole` false when an
// extended colour is malformed (terminals disagree on what follows it).
std::vector<SgrItem> ReadSgr(std::string_view params, bool& whole) {
  using Role = SgrItem::Role;
  std::vector<int> n = Numbers(params);
  if (n.empty()) n.push_back(0);
  std::vector<SgrItem> items;
  // Terminals keep no more than 16 numbers of a sequence (libvterm), or
  // some other count: past that they disagree on what it sets.
  whole = n.size() <= kNumbersMax;
  if (!whole) return {};
  for (std::size_t k = 0; k < n.size(); ++k) {
    const int v = n[k];
    const auto palette = [](int i) { return TermColour{TermColour::Kind::Palette, static_cast<std::uint32_t>(i)}; };
    if (v == 38 || v == 48) {
      const Role role = v == 38 ? Role::Fg : Role::Bg;
      if (k + 2 < n.size() && n[k + 1] == 5 && n[k + 2] <= 255) {
        items.push_back({role, {v, 5, n[k + 2]}, {TermColour::Kind::Indexed, static_cast<std::uint32_t>(n[k + 2])}});
        k += 2;
        continue;
      }
      if (k + 4 < n.size() && n[k + 1] == 2 && n[k + 2] <= 255 && n[k + 3] <= 255 && n[k + 4] <= 255) {
        const auto rgb = static_cast<std::uint32_t>(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]);
        items.push_back({role, {v, 2, n[k + 2], n[k + 3], n[k + 4]}, {TermColour::Kind::Rgb, rgb}});
        k += 4;
        continue;
      }
      whole = false;
      return {};
    }
    SgrItem item{Role::Other, {v}, {}};
    if (v == 0) item.role = Role::Reset;
    else if (v == 1) item.role = Role::Bold;
    else if (v == 22) item.role = Role::Normal;
    else if (v == 8) item.role = Role::Conceal;
    else if (v == 28) item.role = Role::Reveal;
    else if (v == 7) item.role = Role::Inverse;
    else if (v == 27) item.role = Role::Upright;
    else if (v >= 30 && v <= 37) item = {Role::Fg, {v}, palette(v - 30)};
    else if (v == 39) item = {Role::Fg, {v}, {}};
    else if (v >= 90 && v <= 97) item = {Role::Fg, {v}, palette(v - 90 + 8)};
    else if (v >= 40 && v <= 47) item = {Role::Bg, {v}, palette(v - 40)};
    else if (v == 49) item = {Role::Bg, {v}, {}};
    else if (v >= 100 && v <= 107) item = {Role::Bg, {v}, palette(v - 100 + 8)};
    else if (v != 2 && v != 3 && v != 4 && v != 5 && v != 9 && !(v >= 23 && v <= 25) && v != 29)
      continue;  // fonts, 21 (bold off or double underline, as the terminal likes) and the rest
    items.push_back(std::move(item));
  }
  return items;
}

std::string ColourSpec(const TermColour& c, int base) {
  switch (c.kind) {
    case TermColour::Kind::Default: return "";
    case TermColour::Kind::Palette:
      if (c.value < 8) return ";" + std::to_string(base + static_cast<int>(c.value));
      return ";" + std::to_string(base + 60 + static_cast<int>(c.value) - 8);
    case TermColour::Kind::Indexed: return ";" + std::to_string(base + 8) + ";5;" + std::to_string(c.value);
    case TermColour::Kind::Rgb: break;
  }
  return ";" + std::to_string(base + 8) + ";2;" + std::to_string(c.value >> 16 & 255) + ";" +
         std::to_string(c.value >> 8 & 255) + ";" + std::to_string(c.value & 255);
}

// What gives the terminal these colours again: a colour code where one can.
std::string PenCode(const TermPen& p) {
  if (auto attr = p.Attribute()) return "@" + Hex2(*attr) + "@";
  return std::string("\x1b[0") + (p.bold ? ";1" : "") + (p.inverse ? ";7" : "") + ColourSpec(p.fg, 30) +
         ColourSpec(p.bg, 40) + "m";
}

// One piece of the rebuilt line.
struct Piece {
  enum class Kind { Shown, Sequence, Colour };
  Kind kind;
  std::string bytes;  // Shown: the one character
  TermPen pen;        // Colour: the colours after it
};

class LineReader {
 public:
  LineReader(std::string_view line, TermPen pen) : in_(line), pen_(pen) {}

  std::vector<Piece> Read() {
    while (at_ < in_.size()) {
      const char c = in_[at_];
      if (c == kEsc) {
        Escape();
      } else if (c == '@') {
        Code();
      } else {
        Show(c);
        ++at_;
      }
    }
    return std::move(pieces_);
  }
  const TermPen& Pen() const { return pen_; }

 private:
  void Show(char c) {
    const auto b = static_cast<unsigned char>(c);
    pieces_.push_back({Piece::Kind::Shown, std::string(1, b < 32 || b == 127 ? '?' : c), {}});
  }

  // "@X@" shows as text, "@XY@" is a colour; read as DoorWrite reads them.
  void Code() {
    const DoorCode code = NextDoorCode(in_.substr(at_));
    if (code.kind == DoorCode::Kind::Control) {
      Show('?');
      Show(code.x);
      Show('@');
    } else if (code.kind == DoorCode::Kind::Colour) {
      if (auto attr = ColourCodeAttribute(code.x, code.y)) {
        const TermPen next = TermPen::FromAttribute(*attr);
        if (!next.HidesText()) {
          pen_ = next;
          pieces_.push_back({Piece::Kind::Colour, "@" + Hex2(*attr) + "@", pen_});
        }
      }
    } else {
      Show('@');
    }
    at_ += code.length;
  }

  void Escape() {
    // ESC "[" digits and ";" then one final letter of the kinds kept.
    std::size_t j = at_ + 1;
    if (j < in_.size() && in_[j] == '[') {
      ++j;
      while (j < in_.size() && ((in_[j] >= '0' && in_[j] <= '9') || in_[j] == ';')) ++j;
      static constexpr std::string_view kFinals = "mABCDHfJKsu";
      if (j < in_.size() && kFinals.find(in_[j]) != std::string_view::npos) {
        const std::string_view params = in_.substr(at_ + 2, j - at_ - 2);
        if (in_[j] == 'm')
          Colours(params);
        else
          Cursor(params, in_[j]);
        at_ = j + 1;
        return;
      }
    }
    Show('?');
    ++at_;
  }

  void Cursor(std::string_view params, char final) {
    std::vector<int> n = Numbers(params);
    switch (final) {
      case 'A':
      case 'B':
        Keep(n, 1);
        for (int& v : n) v = std::min(v, kScreenRows);
        break;
      case 'C':
      case 'D':
        Keep(n, 1);
        for (int& v : n) v = std::min(v, kScreenCols);
        break;
      case 'H':
      case 'f':
        Keep(n, 2);
        if (!n.empty()) n[0] = std::min(n[0], kScreenRows);
        if (n.size() > 1) n[1] = std::min(n[1], kScreenCols);
        break;
      case 'J':
      case 'K':
        if (n.size() > 1 || (!n.empty() && n[0] > 2)) return;  // not an erase
        break;
      default:  // s, u: with numbers they set margins on some terminals
        if (!n.empty()) return;
        break;
    }
    pieces_.push_back({Piece::Kind::Sequence, "\x1b[" + Join(n) + final, {}});
  }

  void Colours(std::string_view params) {
    bool whole = true;
    std::vector<SgrItem> items = ReadSgr(params, whole);
    if (!whole || items.empty()) return;
    using Role = SgrItem::Role;
    const auto result = [&] {
      TermPen p = pen_;
      for (const SgrItem& item : items) Apply(p, item);
      return p;
    };
    // Concealing always goes; then what hides, the least first: the
    // background this sequence sets, then its foreground, then the whole
    // sequence.
    std::erase_if(items, [](const SgrItem& i) { return i.role == Role::Conceal; });
    for (Role drop : {Role::Bg, Role::Fg}) {
      if (!result().HidesText()) break;
      std::erase_if(items, [drop](const SgrItem& i) { return i.role == drop; });
    }
    if (items.empty() || result().HidesText()) return;
    pen_ = result();
    std::vector<int> numbers;
    for (const SgrItem& item : items) numbers.insert(numbers.end(), item.numbers.begin(), item.numbers.end());
    pieces_.push_back({Piece::Kind::Colour, "\x1b[" + Join(numbers) + "m", pen_});
  }

  std::string_view in_;
  std::size_t at_ = 0;
  TermPen pen_;
  std::vector<Piece> pieces_;
};

// One stretch of the line as it goes out: a character of the text, or a
// code or sequence the filter means.
struct Out {
  std::string bytes;
  bool shown;
};

// Every "@" of the text that DoorWrite would read as opening a code
// becomes "?", until DoorWrite reads exactly the codes meant.
void KeepCodesApart(std::vector<Out>& out) {
  for (bool changed = true; changed;) {
    changed = false;
    std::string joined;
    std::vector<std::size_t> owner;  // the stretch of each byte
    std::vector<bool> starts;        // a meant code starts at this byte
    for (std::size_t k = 0; k < out.size(); ++k) {
      for (std::size_t b = 0; b < out[k].bytes.size(); ++b) {
        joined += out[k].bytes[b];
        owner.push_back(k);
        starts.push_back(!out[k].shown && b == 0);
      }
    }
    std::string_view rest(joined);
    for (std::size_t pos = 0; pos < joined.size();) {
      const DoorCode code = NextDoorCode(rest.substr(pos));
      if (code.kind != DoorCode::Kind::Text && !starts[pos] && out[owner[pos]].shown) {
        out[owner[pos]].bytes = "?";
        changed = true;
        break;
      }
      pos += code.length;
    }
  }
}

}  // namespace

TermPen TermPen::FromAttribute(std::uint8_t attr) {
  TermPen p;
  p.fg = {TermColour::Kind::Palette, static_cast<std::uint32_t>(PcToAnsiColour(attr & 7))};
  p.bg = {TermColour::Kind::Palette, static_cast<std::uint32_t>(PcToAnsiColour((attr >> 4) & 7))};
  p.bold = p.boldLatched = (attr & 8) != 0;
  return p;
}

std::optional<std::uint8_t> TermPen::Attribute() const {
  if (conceal || inverse) return std::nullopt;
  int f = 7, b = 0;
  if (fg.kind == TermColour::Kind::Rgb || fg.kind == TermColour::Kind::Indexed) return std::nullopt;
  if (bg.kind == TermColour::Kind::Rgb || bg.kind == TermColour::Kind::Indexed ||
      (bg.kind == TermColour::Kind::Palette && bg.value >= 8))
    return std::nullopt;
  if (fg.kind == TermColour::Kind::Palette) f = static_cast<int>(fg.value);
  if (bg.kind == TermColour::Kind::Palette) b = static_cast<int>(bg.value);
  if (bold && f < 8) f += 8;
  // PcToAnsiColour swaps red and blue both ways.
  const int pcFg = PcToAnsiColour(static_cast<std::uint8_t>(f & 7)) | (f & 8);
  return static_cast<std::uint8_t>(PcToAnsiColour(static_cast<std::uint8_t>(b)) << 4 | pcFg);
}

bool TermPen::HidesText() const {
  if (conceal) return true;
  const Drawn b = DrawnBackground(*this);
  // A colour by its index may be drawn brightened by bold or not.
  const bool indexed = fg.kind == TermColour::Kind::Indexed;
  for (bool brightened : {bold, boldLatched, bold && !indexed}) {
    const Drawn f = DrawnForeground(*this, brightened);
    if (f.slot >= 0 && b.slot >= 0 ? f.slot == b.slot : NearAnyPalette(f, b)) return true;
  }
  return false;
}

std::string TextFilter::Line(std::string_view line, std::string_view search) {
  const TermPen start = pen_;
  LineReader reader(line, pen_);
  std::vector<Piece> pieces = reader.Read();
  pen_ = reader.Pen();

  std::string shown;
  bool plain = true;
  for (const Piece& p : pieces) {
    if (p.kind == Piece::Kind::Shown) {
      shown += p.bytes;
      if (p.bytes == "@") plain = false;
    } else {
      plain = false;
    }
  }
  if (plain && pieces.size() > kShownWidth) {
    pieces.resize(kShownWidth);
    shown.resize(kShownWidth);
  }

  // The match among the characters shown, as pieces.
  std::size_t first = pieces.size(), last = pieces.size();
  if (!search.empty()) {
    std::string upper = shown;
    for (char& c : upper) c = UpCase437(c);
    const std::size_t at = upper.find(search);
    if (at != std::string::npos) {
      for (std::size_t k = 0, n = 0; k < pieces.size(); ++k) {
        if (pieces[k].kind != Piece::Kind::Shown) continue;
        if (n == at) first = k;
        if (n == at + search.size() - 1) last = k;
        ++n;
      }
    }
  }

  std::vector<Out> out;
  TermPen pen = start;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    if (k == first) out.push_back({"@4F@", false});
    const bool inMatch = k >= first && k <= last;
    if (p.kind == Piece::Kind::Colour) pen = p.pen;
    if (!(inMatch && p.kind == Piece::Kind::Colour)) out.push_back({p.bytes, p.kind == Piece::Kind::Shown});
    if (k == last) out.push_back({PenCode(pen), false});
  }
  KeepCodesApart(out);
  std::string result;
  for (const Out& o : out) result += o.bytes;
  return result;
}

}  // namespace mx
