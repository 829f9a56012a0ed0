// The walk of the collection tree.
#include "walk/walk.h"

#include "driver/run_context.h"

namespace vorn {

void Walk(RunContext& ctx, const std::string& dir) {
  (void)ctx;
  (void)dir;
}

void EnsureCapacity(RunContext& ctx, uint32_t n) {
  if (n <= ctx.imageBuffer.capacity()) return;
  if (!ctx.imageBuffer.Allocate(n)) std::fprintf(ctx.out, "Oops. No memory! Trying to shutdown\n");
}

}  // namespace vorn
