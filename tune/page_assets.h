// The page's files (tune/page/), built into the program: the server reads nothing from disk for
// them. The table is generated at build time (embed_page.cmake).
#pragma once

#include <span>
#include <string_view>

namespace tune {

struct PageAsset {
    std::string_view name;  // the file's name, "index.html"
    std::string_view type;  // its Content-Type
    std::string_view bytes;
};

std::span<const PageAsset> pageAssets();

}  // namespace tune
