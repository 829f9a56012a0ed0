#include "rename/catalogue_tools.h"
#include "driver/run_context.h"
namespace vorn {
void CatalogueAudit(RunContext&) {}
}  // namespace vorn
