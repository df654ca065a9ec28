#include "media/files/same_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <optional>

#include "media/av/errors.h"

namespace media {
namespace {

struct FileId {
    dev_t device;
    ino_t inode;
};

// The regular file `path` names, links followed; nothing for a missing file, a device or a pipe.
std::optional<FileId> regularFile(const std::string& path, int standardStream) {
    struct stat info {};
    const int found = path == "-" ? fstat(standardStream, &info) : stat(path.c_str(), &info);
    if (found != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

}  // namespace

void refuseOutputThatIsInput(const std::string& output, const std::string& input) {
    const std::optional<FileId> written = regularFile(output, STDOUT_FILENO);
    const std::optional<FileId> read = regularFile(input, STDIN_FILENO);
    if (!written || !read || written->device != read->device || written->inode != read->inode) return;
    throw RunError(outputName(output) + ": is the input file " + inputName(input) +
                   "; choose another output");
}

}  // namespace media
