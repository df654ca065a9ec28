/*
 * Installs one handler for five signals that deletes uncommitted output files and ends the process
 * from inside the handler.
 */
#include "cli/interrupt.h"

#include <unistd.h>
#include <csignal>
#include <string_view>

#include "cli/messages.h"
#include "media/files/output_file.h"

namespace cli {
namespace {

// Only system calls and media::removePendingFiles(), which is safe in a signal handler.
extern "C" void removePendingAndExit(int signal) {
    media::removePendingFiles();
    if (signal != SIGPIPE) {
        constexpr std::string_view message = "interrupted\n";
        ssize_t ignored = write(STDERR_FILENO, programPrefix.data(), programPrefix.size());
        ignored = write(STDERR_FILENO, message.data(), message.size());
        static_cast<void>(ignored);
    }
    // Unlike exit, _exit runs no atexit handlers or static destructors, which could use state the
    // signal interrupted halfway. SIGTERM, 15, gives status 143.
    _exit(128 + signal);
}

}  // namespace

void installInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = removePendingAndExit;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(signal, &action, nullptr);
}

}  // namespace cli
