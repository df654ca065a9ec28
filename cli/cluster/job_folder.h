// The job folder of a split run on Slurm, beside its output: OUTPUT.flimmers/ holds `input` (the
// fingerprint of the input it was made for), `ranges` (one START:END a line, range N on line N), the array
// task script `part.sh`, the join script `join.sh`, the parts part-N.EXT (EXT the output's) each with its
// manifest part-N.EXT.manifest, and the logs in logs/. The scripts are plain sh; every name and option in
// them is quoted, so any file name or option value is safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/range_source.h"

namespace cli {

// `word` as one sh word, in single quotes: 'it'\''s'.
std::string shellQuoted(const std::string& word);

class JobFolder {
public:
    // The folder for `output` (an absolute path) split into `parts` ranges.
    JobFolder(const std::filesystem::path& output, std::int64_t parts);

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path ranges() const { return dir_ / "ranges"; }
    // The fingerprint of the input the folder was made for (split/part_manifest.h).
    std::filesystem::path input() const { return dir_ / "input"; }
    std::filesystem::path partScript() const { return dir_ / "part.sh"; }
    std::filesystem::path joinScript() const { return dir_ / "join.sh"; }
    std::filesystem::path logs() const { return dir_ / "logs"; }
    std::filesystem::path joinLog() const { return logs() / "join.log"; }
    // Part `n`, counted from 1 as the array tasks are.
    std::filesystem::path part(std::int64_t n) const;
    // sbatch --output patterns of the array tasks' logs and the join's.
    std::string partLogPattern() const;
    std::string joinLogPattern() const;

    // Array task N filters range N of `input` with `filterOptions` into part N.
    std::string partScriptText(const std::string& flimmers, const std::string& input,
                               const std::vector<std::string>& filterOptions) const;
    // Joins every part into `output`; fails, naming them, when parts are missing.
    std::string joinScriptText(const std::string& flimmers, const std::string& input,
                               const std::string& output) const;

private:
    std::filesystem::path dir_;
    std::string extension_;
    std::int64_t parts_;
    int digits_;  // of part numbers, zero-padded
};

std::string rangesText(const std::vector<pipeline::FrameRange>& ranges);

}  // namespace cli
