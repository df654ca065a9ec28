/*
 * Keeps the example command lines in one table and picks out a subcommand's rows by exact name, in
 * table order. The texts are views of string literals, so the copies handed out stay valid for the
 * whole run.
 */
#include "cli/help/examples.h"

#include <array>

namespace cli {
namespace {

struct CommandExample {
    std::string_view command;
    Example example;
};

// The count is part of the type: a new row needs it raised, or the table does not compile. A count
// set too high would add rows with an empty key, which would show up as blank examples of a filter
// run.
constexpr std::array<CommandExample, 14> examples{{
    {"", {"in.mp4 out.mkv", "filter with the default settings"}},
    {"", {"--threshold 9 --no-denoise in.mov out.mp4", "other settings"}},
    {"",
     {"--compare 120 frame120.png --stats changes.csv in.mkv out.mkv", "a look at frame 120, and counts"}},
    {"", {"--frames 1000:1999 film.mkv part2.mkv", "frames 1000 to 1999, as the whole run gives them"}},
    {"", {"--raw 720x576 - - < in.bgra > out.bgra", "raw BGRA frames through a pipe"}},
    {"", {"--format matroska in.mkv - | ffprobe -", "a video on standard output"}},
    {"demo", {"demo", "a synthetic clip with known specks, filtered and measured"}},
    {"demo", {"demo --threshold 9 try-9", "the same with other settings, into ./try-9"}},
    {"plan", {"plan --parts 8 film.mkv", "eight ranges, one START:END a line"}},
    {"join", {"join film.mkv clean.mkv part-*.mkv", "the parts of --frames runs joined"}},
    {"submit", {"submit --parts 32 --wait film.mkv clean.mkv --threshold 9", "ranges and join on Slurm"}},
    {"tune", {"tune film.mkv", "a page in the browser for choosing the settings on film.mkv"}},
    {"tune", {"tune --no-browser --threshold 9 film.mkv", "print the page's address, begin at threshold 9"}},
    {"help", {"help join", "the options of join"}},
}};

}  // namespace

std::vector<Example> examplesOf(std::string_view command) {
    std::vector<Example> found;
    for (const CommandExample& e : examples) {
        if (e.command == command) found.push_back(e.example);
    }
    return found;
}

}  // namespace cli
