// The MESS CRC file export: the whole catalogue on standard output, one entry per checksum,
// each with a game name, a year and an emulation status.
#include <cstdio>
#include <string>

#include "core/program.h"
#include "core/run_context.h"
#include "ident/catalogue.h"
#include "rename/catalogue_tools.h"

namespace vorn {
namespace {

constexpr size_t kNpos = std::string::npos;

// Takes a year group such as "(1999)" or "(1999-12)" out of the name. The group is found by
// the first "(19", or failing that the first "(2000)", "(2001)" or "(2002)"; it is a year when
// its ')' stands 5 or 8 places after the '('. The group goes together with the character
// before it (the separating space). A group at the very start of the name has no character
// before it; it goes together with the space after it instead, if there is one.
std::string TakeYear(std::string* name) {
  size_t open = name->find("(19");
  for (const char* year : {"(2000)", "(2001)", "(2002)"}) {
    if (open != kNpos) break;
    open = name->find(year);
  }
  if (open == kNpos) return "";
  size_t length;
  if (open + 5 < name->size() && (*name)[open + 5] == ')') {
    length = 4;
  } else if (open + 8 < name->size() && (*name)[open + 8] == ')') {
    length = 7;
  } else {
    return "";
  }
  std::string year = name->substr(open + 1, length);
  size_t close = open + length + 1;
  if (open > 0) {
    name->erase(open - 1, close - open + 2);
  } else {
    bool spaceAfter = close + 1 < name->size() && (*name)[close + 1] == ' ';
    name->erase(0, close + 1 + (spaceAfter ? 1 : 0));
  }
  return year;
}

}  // namespace

std::string FormatMessEntry(std::string_view rowText, bool keepNames) {
  std::string crc1(rowText.substr(0, 8));
  std::string crc2(rowText.size() > 9 ? rowText.substr(9, 8) : std::string_view());
  std::string name(rowText.size() > kRowNameOffset ? rowText.substr(kRowNameOffset)
                                                   : std::string_view());
  // The label part and everything after it are dropped.
  name = name.substr(0, name.find('<'));

  std::string year;
  if (!keepNames) year = TakeYear(&name);

  std::string status;
  size_t bad = name.find("[b");
  if (bad != kNpos) {
    status = "Known Bad Dump";
    if (!keepNames) {
      // The flag runs to its ']'; an unclosed flag runs to the end of the name, as an unclosed
      // label part does in a display name.
      size_t close = name.find(']', bad);
      size_t end = close == kNpos ? name.size() : close + 1;
      size_t start = (bad > 0 && name[bad - 1] == ' ') ? bad - 1 : bad;
      name.erase(start, end - start);
    }
  } else if (size_t brace = name.find('{'); brace != kNpos) {
    // An unclosed brace part gives the rest of the name as the status.
    size_t close = name.find('}', brace + 1);
    status = name.substr(brace + 1, close == kNpos ? kNpos : close - brace - 1);
    name.resize(brace);
  }

  // A row that knows one order only holds its CRC in both columns: one entry for it.
  std::string lines;
  for (const std::string* crc : {&crc1, &crc2}) {
    if (crc == &crc2 && crc2 == crc1) break;
    lines += *crc + "= " + name + " | " + year + " | | " + status + "\n";
  }
  return lines;
}

void MessCrcExport(RunContext& ctx) {
  std::fprintf(ctx.out, "# This MESS CRC file was generated from Brannock's Vorn databases (%s)\n",
               kVersionText);
  std::fprintf(ctx.out, "# Please keep this notice intact if editing this file\n");
  std::fprintf(ctx.out, "# crc= Game Name | Year | Manufacturer | Emulation Status\n");
  std::fprintf(ctx.out, "\n");
  std::fprintf(ctx.out, "[n64]\n");
  const bool keepNames = ctx.options.messKeepNames != 0;
  for (int row = 0; row < ctx.catalogue->RowCount(); ++row) {
    std::string lines = FormatMessEntry(ctx.catalogue->Row(row), keepNames);
    std::fputs(lines.c_str(), ctx.out);
  }
}

}  // namespace vorn
