// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove every temporary file not yet committed and end the
// process with status 128 + the signal (130 for SIGINT) after saying "interrupted". SIGPIPE, a
// write to a pipe that nobody reads any more, does the same without a word (status 141), as a
// command in a shell pipeline ends when the rest of the pipeline has had enough.
#pragma once

namespace cli {

void installInterruptCleanup();

}  // namespace cli
