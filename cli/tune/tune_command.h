// flimmers tune: serves the tuning page for one video (tune/tune_server.h) until Ctrl-C or the
// page's Done button, then prints the command line and the host's script line for the settings
// chosen on the page.
#pragma once

#include "cli/commands.h"

namespace cli {

// Prints the page's address (and opens it in the default browser unless asked not to), serves
// until SIGINT, SIGTERM or Done, and prints the settings. Returns 0.
int runTune(const TuneCommand& command);

}  // namespace cli
