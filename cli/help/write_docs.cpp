// flimmers_docs man|bash-completion FILE: writes the man page or the bash completion script of the
// flimmers command, from its option declarations, at build time.
#include <fstream>
#include <iostream>
#include <string_view>

#include "cli/options.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: flimmers_docs man|bash-completion FILE\n";
        return 2;
    }
    const std::string_view kind = argv[1];
    if (kind != "man" && kind != "bash-completion") {
        std::cerr << "flimmers_docs: " << kind << ": expected man or bash-completion\n";
        return 2;
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << (kind == "man" ? cli::manPageText() : cli::bashCompletionText());
    file.close();
    if (!file) {
        std::cerr << "flimmers_docs: " << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
