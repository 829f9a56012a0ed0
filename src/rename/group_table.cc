// Loading of the grouping configuration (VornInfo.cfg) and the match of a catalogue row
// against its rules.
#include "rename/group_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/catalogue.h"

namespace vorn {
namespace {

// Lines are read with a 200-byte buffer: at most 199 characters, line end included. The rest
// of a longer line comes back as the next line(s).
constexpr int kLineBufferSize = 200;

// Reads one line as ReadTextLine does, and mends the one case it cannot see: a line whose CR LF
// falls across the end of a piece. The piece then ends with the CR and the next would begin
// with the LF; in text mode the pair is one line end, which fits where the CR stands.
char* ReadConfigLine(char* buffer, int size, std::FILE* file) {
  if (ReadTextLine(buffer, size, file) == nullptr) return nullptr;
  const size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\r') {
    const int next = std::fgetc(file);
    if (next == '\n') {
      buffer[length - 1] = '\n';
    } else if (next != EOF) {
      std::ungetc(next, file);
    }
  }
  return buffer;
}

// A control character ends the useful text of a value: any byte below 32, and any byte of 128
// or above. This also drops the line end.
std::string_view CutAtControl(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c >= 128) return text.substr(0, i);
  }
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A section header: '[' first, then a ']' and no ':' in the rest of the line.
bool IsHeaderLine(std::string_view line) {
  if (line.empty() || line[0] != '[') return false;
  std::string_view rest = line.substr(1);
  return rest.find(']') != std::string_view::npos && rest.find(':') == std::string_view::npos;
}

// Fills rule from "pattern:directory[;extension[;flag]]". A pattern or directory longer than
// its 99-character field is truncated to 99 characters; nothing else on the line or in the
// table is touched. A directory is truncated before its closing backslash is counted, so it
// still ends with one and stays within 99 characters.
void ParsePatternLine(std::string_view line, GroupRule* rule) {
  size_t colon = line.find(':');
  rule->pattern = std::string(line.substr(0, std::min(colon, kGroupFieldLength)));

  std::string_view rest = CutAtControl(line.substr(colon + 1));
  std::string_view directory = rest;
  size_t semi = rest.find(';');
  if (semi != std::string_view::npos) {
    directory = rest.substr(0, semi);
    std::string_view after = rest.substr(semi + 1);
    size_t semi2 = after.find(';');
    std::string_view extension = after.substr(0, semi2);
    if (semi2 != std::string_view::npos && semi2 + 1 < after.size() &&
        (after[semi2 + 1] == 'N' || after[semi2 + 1] == 'n')) {
      rule->reportMissing = 0;
    }
    // A longer extension does not fit its field and is dropped: the group gets none.
    if (extension.size() <= kGroupExtensionLength) rule->extension = std::string(extension);
  }
  rule->directory = std::string(directory.substr(0, kGroupFieldLength));
  if (rule->directory.empty() || rule->directory.back() != '\\') {
    if (rule->directory.size() >= kGroupFieldLength) rule->directory.resize(kGroupFieldLength - 1);
    rule->directory.push_back('\\');
  }
}

// Reads the open file line by line. Returns when the file ends or the table is full.
void ReadGroupFile(RunContext& ctx, std::FILE* file) {
  GroupTable& table = ctx.groups;
  char buffer[kLineBufferSize];
  bool inSection = false;
  int stored = 0;
  while (ReadConfigLine(buffer, sizeof buffer, file) != nullptr) {
    // A NUL byte in the file ends the line as far as this reader is concerned.
    std::string_view line(buffer, std::strlen(buffer));
    if (line.size() < 3 || line[0] == '#') continue;
    if (!inSection) {
      inSection = StartsWith(line, "[N64]");
      continue;
    }
    if (IsHeaderLine(line)) {
      inSection = StartsWith(line, "[N64]");
      continue;
    }
    if (StartsWith(line, "KEY=")) continue;
    if (StartsWith(line, "EXT=")) {
      std::string_view value = CutAtControl(line).substr(4);
      std::string list = StartsWith(value, ".") ? std::string(value) : "." + std::string(value);
      // Cannot exceed the field from a 199-character line; the cut only guards the width.
      list.resize(std::min(list.size(), kExtensionListLength));
      table.romExtensionList = list;
      continue;
    }
    if (line.find(':') != std::string_view::npos) {
      ParsePatternLine(line, &table.rules[stored]);
      ++stored;
      if (stored == kMaxGroupRules) {
        std::fprintf(ctx.out, "Only %d patterns allowed!\n", kMaxGroupRules);
        return;
      }
      continue;
    }
    std::fprintf(ctx.out, "Cannot interpret \"%s\"\n", buffer);
  }
}

bool MatchesRule(const std::string& pattern, std::string_view name) {
  if (pattern.size() > 1 && pattern[0] == '*') {
    // First-character set: the name's first character, upper-cased, is one of the rest.
    if (name.empty()) return false;
    int first = std::toupper(static_cast<unsigned char>(name[0]));
    for (size_t i = 1; i < pattern.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(pattern[i])) == first) return true;
    }
    return false;
  }
  // Every piece between '*'s must occur somewhere, in any order; empty pieces always do.
  std::string_view rest = pattern;
  while (true) {
    size_t star = rest.find('*');
    std::string_view piece = rest.substr(0, star);
    if (name.find(piece) == std::string_view::npos) return false;
    if (star == std::string_view::npos) return true;
    rest = rest.substr(star + 1);
  }
}

}  // namespace

void LoadGroupTable(RunContext& ctx) {
  GroupTable& table = ctx.groups;
  if (table.loaded) return;
  std::string path = ctx.ConfigFolder() + kGroupConfigName;
  for (GroupRule& rule : table.rules) {
    rule = GroupRule{};
  }
  table.romExtensionList.clear();

  std::FILE* file = ctx.ConfigFolder().empty() ? nullptr : ctx.platform.OpenFile(path, "r");
  if (file == nullptr) {
    std::fprintf(ctx.out, "Cannot open %s Using Defaults\n", ShownName(ctx, ctx.out, path).c_str());
  } else {
    ReadGroupFile(ctx, file);
    std::fclose(file);
    table.loaded = true;
  }
  if (table.romExtensionList.empty()) table.romExtensionList = kDefaultRomExtensions;
}

int MatchGroupName(const GroupTable& table, std::string_view name) {
  for (int i = 0; i < kMaxGroupRules; ++i) {
    const std::string& pattern = table.rules[i].pattern;
    if (pattern.empty()) return -1;
    if (MatchesRule(pattern, name)) return i;
  }
  return -1;
}

int MatchGroup(const GroupTable& table, const Catalogue& catalogue, int row) {
  return MatchGroupName(table, catalogue.DisplayName(row));
}

}  // namespace vorn
