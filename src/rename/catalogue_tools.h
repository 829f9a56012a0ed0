// The two runs that work on the catalogue itself: the audit and the CRC-file export.
#pragma once

namespace vorn {

struct RunContext;

// Bracket check, optional long-name list, and the rows no grouping rule takes.
void CatalogueAudit(RunContext& ctx);
// Writes the whole catalogue to standard output as a MESS CRC file.
void MessCrcExport(RunContext& ctx);

}  // namespace vorn
