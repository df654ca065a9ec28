/*
 * Empty bodies let runRange pass a plain Progress as its silent reporter.
 */
#include "pipeline/progress.h"

namespace pipeline {

void Progress::framesDone(std::int64_t, std::int64_t) {}

void Progress::finish() {}

}  // namespace pipeline
