// kestbuild DESC.txt OUT.dat: builds an intermediate data file from a text
// description (format: desc.h).
#include <cstdio>
#include <string>

#include "model.h"
#include "desc.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestbuild DESC.txt OUT.dat\n");
        return 2;
    }
    const dataset::DataSet ds = dataset::ParseDescFile(argv[1]);
    const dataset::Image img = dataset::Build(ds);
    dataset::WriteFile(argv[2], img.bytes);
    size_t nodes = 0;
    for (const dataset::Link& l : ds.links) nodes += l.entries.size();
    std::printf("%s: %zu stations, %zu routes, %zu links, %zu nodes, %u bytes\n", argv[2],
                ds.stations.size(), ds.routes.size(), ds.links.size(), nodes,
                static_cast<unsigned>(img.bytes.size()));
    return 0;
}
