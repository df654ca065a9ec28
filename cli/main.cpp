// flimmers: removes flimmers from real video files and raw BGRA streams with the native filter
// module. Exit status 0 on success, 1 when the run fails, 2 for a usage error, 128 + the signal
// when interrupted.
#include <malloc.h>

#include <exception>
#include <iostream>
#include <new>

#include "cli/cluster/cluster_commands.h"
#include "cli/demo/demo.h"
#include "cli/job.h"
#include "cli/options.h"
#include "host/host.h"
#include "media/av/errors.h"
#include "media/av/ffmpeg_log.h"
#include "media/files/output_file.h"

namespace {

constexpr int exitRunFailed = 1;
constexpr int exitUsage = 2;

int runCommand(int argc, char** argv) {
    const std::optional<cli::Options> options = cli::parseOptions(argc, argv);
    if (!options) return 0;
    if (options->printConfig || options->describe) {
        cli::printSettings(*options);
        return 0;
    }
    if (options->demo) return cli::runDemo(*options);
    if (options->cluster.command != cli::ClusterCommand::none)
        return cli::runClusterCommand(options->cluster);
    cli::runJob(*options);
    return 0;
}

// Blocks from this size up (frames, pictures, packets) are each mapped on their own and given back
// when freed. Otherwise glibc raises the threshold with every such block freed and keeps the later
// ones in the heaps of the run's many threads, where a freed frame stays resident.
constexpr int ownMappingBytes = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, ownMappingBytes);
    media::installInterruptCleanup();
    // Every failure is reported below, naming the file; FFmpeg's own messages would only repeat
    // it less clearly.
    media::silenceFfmpegLog();
    try {
        return runCommand(argc, argv);
    } catch (const media::UsageError& e) {
        std::cerr << "flimmers: " << e.what() << "\nTry 'flimmers --help' for the options.\n";
        return exitUsage;
    } catch (const media::RunError& e) {
        std::cerr << "flimmers: " << e.what() << '\n';
    } catch (const host::Error& e) {
        std::cerr << "flimmers: " << e.what() << '\n';
    } catch (const std::bad_alloc&) {
        std::cerr << "flimmers: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "flimmers: " << e.what() << '\n';
    }
    return exitRunFailed;
}
