// The two runs that work on the catalogue itself: the audit and the CRC-file export.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn {

struct RunContext;

// Bracket check, optional long-name list, and the rows no grouping rule takes.
void CatalogueAudit(RunContext& ctx);
// Writes the whole catalogue to standard output as a MESS CRC file.
void MessCrcExport(RunContext& ctx);

// The bracket check of one name (label and number parts included): reports an unmatched "()"
// or "[]" pair to out. With showParens every parenthesised part is written on a line of its
// own, with showSquare every part in square brackets.
void AuditNameBrackets(std::string_view name, bool showParens, bool showSquare, std::FILE* out);

// The two CRC-file lines of one catalogue row (two CRC columns, then the name from
// character 18), first with the first checksum, then with the second. keepNames leaves the
// year group and the bad-dump flag in the name.
std::string FormatMessEntry(std::string_view rowText, bool keepNames);

}  // namespace vorn
