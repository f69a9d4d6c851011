#pragma once

#include <string>

namespace tarvelo {

// What a file's name says it holds. Extensions compare after upper-casing a to z only.
enum class ImageName {
    kPlain,  // ".bin", ".gen"
    kSmd,    // ".smd"
    kNone,   // anything else, no extension included
};

// The kind the name of `path` (or a bare file name) announces.
ImageName ImageNameOf(const std::string& path);

}  // namespace tarvelo
