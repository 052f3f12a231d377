// The page of kest serve: its files, built into the program from web/ so
// that it needs nothing from elsewhere.
#pragma once

#include <span>
#include <string_view>

namespace kest::serve {

struct WebAsset {
    std::string_view path;  // under the root: "index.html", "app.js"
    std::string_view type;  // its Content-Type
    std::string_view body;
};

std::span<const WebAsset> WebAssets();

}  // namespace kest::serve
