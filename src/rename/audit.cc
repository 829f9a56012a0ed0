// The catalogue audit: bracket check of every name, the optional long-name list, and the rows
// that no rule of the grouping configuration takes.
#include <cstdio>
#include <string>

#include "core/run_context.h"
#include "ident/catalogue.h"
#include "rename/catalogue_tools.h"
#include "rename/group_table.h"

namespace vorn {
namespace {

// Display names longer than this are listed by the long-name check.
constexpr size_t kLongNameLimit = 61;

}  // namespace

// The two depths are kept apart, so a ')' before any '(' drives the parenthesis depth below
// zero; from there on every character counts as inside a part until the depth is back at 0.
void AuditNameBrackets(std::string_view name, bool showParens, bool showSquare, std::FILE* out) {
  int parenDepth = 0;
  int squareDepth = 0;
  for (char c : name) {
    if (c == '(') ++parenDepth;
    if (parenDepth != 0 && showParens) std::fputc(c, out);
    if (c == ')') {
      --parenDepth;
      if (showParens) std::fputc('\n', out);
    } else if (c == '[') {
      ++squareDepth;
    }
    if (squareDepth != 0 && showSquare) std::fputc(c, out);
    if (c == ']') {
      --squareDepth;
      if (showSquare) std::fputc('\n', out);
    }
  }
  std::string text(name);
  if (parenDepth != 0) std::fprintf(out, "unmatched () %s\n", text.c_str());
  if (squareDepth != 0) std::fprintf(out, "unmatched [] %s\n", text.c_str());
}

void CatalogueAudit(RunContext& ctx) {
  const RunOptions& options = ctx.options;
  const int rows = ctx.catalogue->RowCount();
  for (int row = 0; row < rows; ++row) {
    AuditNameBrackets(ctx.catalogue->RowName(row), options.audit3 != 0, options.audit4 != 0, ctx.out);
  }
  if (options.audit2) {
    for (int row = 0; row < rows; ++row) {
      std::string name = ctx.catalogue->DisplayName(row);
      if (name.size() > kLongNameLimit) {
        std::fprintf(ctx.out, "Long: [%02d] %s\n", static_cast<int>(name.size()), name.c_str());
      }
    }
  }

  std::fprintf(ctx.out, "Unmatched listings in VornInfo.cfg\n");
  // Does nothing when the file was read at start; a missing file is reported again.
  LoadGroupTable(ctx);
  if (ctx.groups.rules[0].pattern.empty()) {
    std::fprintf(ctx.out, "VornInfo.cfg not found or no entries for %s\n", "[N64]");
    std::fprintf(ctx.out, " \n");
    return;
  }
  bool any = false;
  for (int row = 0; row < rows; ++row) {
    if (MatchGroup(ctx.groups, *ctx.catalogue, row) != -1) continue;
    std::string name(ctx.catalogue->RowName(row));
    std::fprintf(ctx.out, "%s\n", name.c_str());
    any = true;
  }
  if (!any) std::fprintf(ctx.out, "[None found]\n");
  std::fprintf(ctx.out, " \n");
}

}  // namespace vorn
