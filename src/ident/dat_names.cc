// DAT game names rewritten in the catalogue's conventions.
#include "ident/dat_names.h"

#include <cstddef>

namespace vorn {
namespace {

struct RegionCode {
  std::string_view name;
  std::string_view code;
};

// clang-format off
constexpr RegionCode kRegionCodes[] = {
  {"USA", "U"},       {"Europe", "E"},    {"Japan", "J"},   {"World", "W"},
  {"Germany", "G"},   {"France", "F"},    {"Spain", "S"},   {"Italy", "I"},
  {"Australia", "A"}, {"Brazil", "B"},    {"China", "C"},   {"Korea", "K"},
  {"Asia", "As"},     {"Unknown", "Unk"},
  // The country codes of date-and-publisher names.
  {"US", "U"}, {"EU", "E"}, {"JP", "J"}, {"DE", "G"}, {"FR", "F"}, {"ES", "S"},
  {"IT", "I"}, {"AU", "A"}, {"BR", "B"}, {"CN", "C"}, {"KR", "K"},
};
// clang-format on

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(char c) { return IsUpper(c) || IsLower(c); }
bool IsBracket(char c) { return c == '(' || c == ')' || c == '[' || c == ']'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Calls each(part) for the comma-separated parts of text, trimmed, while it returns true;
// whether every call did.
template <typename Each>
bool ForEachPart(std::string_view text, Each each) {
  for (;;) {
    const size_t comma = text.find(',');
    if (!each(Trim(text.substr(0, comma)))) return false;
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Whether every part of the tag is a region; if so, *codes holds their codes run together.
bool RegionCodes(std::string_view tag, std::string* codes) {
  codes->clear();
  return ForEachPart(tag, [codes](std::string_view part) {
    for (const RegionCode& region : kRegionCodes) {
      if (part == region.name) {
        codes->append(region.code);
        return true;
      }
    }
    return false;
  });
}

// A language code: two letters, upper then lower case, with an optional "-Script" or "-CC".
bool IsLanguage(std::string_view part) {
  if (part.size() < 2 || !IsUpper(part[0]) || !IsLower(part[1])) return false;
  part.remove_prefix(2);
  if (part.empty()) return true;
  if (part.size() < 2 || part[0] != '-') return false;
  for (char c : part.substr(1)) {
    if (!IsLetter(c)) return false;
  }
  return true;
}

// Whether the tag is a list of languages; if so, *count holds how many.
bool LanguageCount(std::string_view tag, size_t* count) {
  *count = 0;
  return ForEachPart(tag, [count](std::string_view part) {
    ++*count;
    return IsLanguage(part);
  });
}

// A year as date-and-publisher names write it: four digits or 'x' ("1998", "199x"), optionally
// with "-MM" and "-DD" in the same characters.
bool IsYear(std::string_view tag) {
  if (tag.size() != 4 && tag.size() != 7 && tag.size() != 10) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? tag[i] != '-' : !(IsDigit(tag[i]) || tag[i] == 'x')) return false;
  }
  return true;
}

// The first word of a flag, up to its first space.
std::string_view FirstWord(std::string_view flag) { return flag.substr(0, flag.find(' ')); }

// Whether word is letter followed by digits alone (none too).
bool IsNumbered(std::string_view word, char letter) {
  return !word.empty() && word[0] == letter && AllDigits(word.substr(1));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = IsUpper(a[i]) ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = IsUpper(b[i]) ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

void AppendTag(std::string_view tag, std::string* out) {
  std::string codes;
  size_t languages = 0;
  if (RegionCodes(tag, &codes)) {
    *out += " (" + codes + ")";
  } else if (LanguageCount(tag, &languages)) {
    if (languages >= 2) *out += " (M" + std::to_string(languages) + ")";
  } else if (tag.size() > 4 && tag.substr(0, 4) == "Rev " && AllDigits(tag.substr(4))) {
    *out += " (V1.";
    *out += tag.substr(4);
    *out += ")";
  } else {
    *out += " (";
    *out += tag;
    *out += ")";
  }
}

void AppendFlag(std::string_view flag, std::string* out) {
  const std::string_view trimmed = Trim(flag);
  const std::string_view word = FirstWord(trimmed);
  if (IsNumbered(trimmed, 'b')) {
    *out += "[b1]";
  } else if (IsNumbered(word, 'h') || EqualsIgnoringCase(word, "hack")) {
    *out += "[h1]";
  } else if (word == "tr" || trimmed.substr(0, 2) == "T-" || trimmed.substr(0, 2) == "T+") {
    *out += "[T+Eng]";
  } else if (IsNumbered(trimmed, 'a')) {
    *out += trimmed.size() == 1 ? std::string("[a1]") : "[" + std::string(trimmed) + "]";
  } else {
    *out += "[";
    *out += flag;
    *out += "]";
  }
}

// Reads the tag whose opening bracket stands at *at in name, into *text without any bracket
// inside it, and moves *at past its closing bracket (or to the end, where none closes it).
void ReadTag(std::string_view name, size_t* at, std::string* text) {
  const char close = name[*at] == '(' ? ')' : ']';
  text->clear();
  size_t end = *at + 1;
  while (end < name.size() && name[end] != close) {
    if (!IsBracket(name[end])) *text += name[end];
    ++end;
  }
  *at = end < name.size() ? end + 1 : end;
}

}  // namespace

std::string CatalogueNameFromDat(std::string_view gameName) {
  // Bytes no row name may hold go first: control bytes become spaces, label and number
  // brackets are dropped.
  std::string name;
  name.reserve(gameName.size());
  for (char c : gameName) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '<' || c == '>' || c == '{' || c == '}') continue;
    name += byte < 32 || byte == 127 ? ' ' : c;
  }

  const size_t firstTag = name.find_first_of("([");
  std::string title;
  for (char c : Trim(std::string_view(name).substr(0, firstTag))) {
    if (c != ')' && c != ']') title += c;
  }
  title = std::string(Trim(title));
  if (title.empty()) return "";

  // Each byte is looked at once: text between tags is skipped, a tag read to its end.
  size_t at = firstTag == std::string::npos ? name.size() : firstTag;
  std::string text;

  // "Title (1998)(Publisher)(US)": the year and the publisher say nothing the catalogue keeps.
  if (at < name.size() && name[at] == '(') {
    size_t past = at;
    ReadTag(name, &past, &text);
    if (IsYear(text) && past < name.size() && name[past] == '(') {
      ReadTag(name, &past, &text);
      at = past;
    }
  }

  std::string out = title;
  std::string flags;
  while (at < name.size()) {
    const char open = name[at];
    if (open != '(' && open != '[') {
      ++at;
      continue;
    }
    ReadTag(name, &at, &text);
    if (Trim(text).empty()) continue;
    if (open == '(') {
      AppendTag(text, &out);
    } else {
      AppendFlag(text, &flags);
    }
  }
  out += flags.empty() ? " [!]" : " " + flags;
  return out;
}

}  // namespace vorn
