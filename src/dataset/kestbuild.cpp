// kestbuild DESC.txt OUT.dat: builds an intermediate data file from a text
// description (docs/description.md), without the rest of kest; make demo
// and the build of the sample use it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "dataset/desc.h"
#include "dataset/flat.h"

// Exits with 2 for wrong usage or a file that cannot be read or written, and with 1 for a
// description that does not parse or build. The output is opened only after the build, so a faulty
// description leaves an existing file as it was.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestbuild DESC.txt OUT.dat\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Tests the input stream, not text: inserting an empty file sets the fail bit on text alone,
    // so an empty description still reaches the parser.
    if (!in) {
        std::fprintf(stderr, "kestbuild: %s: cannot read: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    const dataset::Result<dataset::FlatSet> ds = dataset::TryParseDesc(text.str(), argv[1]);
    if (!ds) {
        std::fprintf(stderr, "%s\n", ds.error().c_str());
        return 1;
    }
    const dataset::Result<dataset::Image> built = dataset::Build(*ds);
    if (!built) {
        std::fprintf(stderr, "kestbuild: %s: %s\n", argv[1], built.error().c_str());
        return 1;
    }
    const dataset::Image& img = *built;
    std::FILE* f = std::fopen(argv[2], "wb");
    const bool written = f != nullptr &&
                         std::fwrite(img.bytes.data(), 1, img.bytes.size(), f) == img.bytes.size();
    // fclose writes out what is still buffered, so a full disk may show only here; it stands
    // before !written so that the file is closed after a short write too.
    if (f == nullptr || std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "kestbuild: %s: cannot write: %s\n", argv[2], std::strerror(errno));
        std::remove(argv[2]);
        return 2;
    }
    const size_t nodes = ds->entries.size();
    std::printf("%s: %zu stations, %zu routes, %zu links, %zu nodes, %u bytes\n", argv[2],
                ds->stations.size(), ds->routes.size(), ds->links.size(), nodes,
                static_cast<unsigned>(img.bytes.size()));
    return 0;
}
