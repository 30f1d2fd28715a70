// Runs a fuzz target on every file of a seed corpus, then on deterministic
// mutations of those seeds until a time budget is spent. CI runs it with any
// compiler; run-libfuzzer.sh runs the same targets under libFuzzer with clang.
//
//   fuzzreplay <server-messages|handshake|zrle-tile> <corpus dir> <seconds>

#include "fuzztargets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Input = std::vector<uint8_t>;

// Yields one input per directory entry whose name does not begin with a dot, which also drops "."
// and "..". A directory that cannot be opened gives an empty list, and main treats that like an
// empty corpus.
std::vector<Input> readCorpus(const std::string& dir)
{
    std::vector<Input> corpus;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return corpus;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    // readdir promises no order, and main picks seeds by index, so unsorted names would change
    // which mutations a run produces.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

// Values that sit on the limits the client checks.
const uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x3FFF, 0x4000, 0x4001, 0x7FFF, 0x8000, 0xFFFF,
                                0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFF20u, 0xFFFF0009u};

void mutate(Input& in, std::mt19937& rng)
{
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        // An earlier edit may have truncated or erased everything, and rng() % 0 below would be
        // undefined, so an empty input grows by one byte instead.
        if (in.empty()) {
            in.push_back(uint8_t(rng()));
            continue;
        }
        const size_t at = rng() % in.size();
        switch (rng() % 6) {
        case 0: in[at] ^= uint8_t(1u << (rng() % 8)); break;
        // The cast keeps just the low byte, so 0x4001 is stored as 0x01.
        case 1: in[at] = uint8_t(interesting[rng() % std::size(interesting)]); break;
        case 2: {
            const uint32_t v = interesting[rng() % std::size(interesting)];
            // Overwrites in big-endian order, the byte order of the protocol's integers, and stops
            // at the end of the input: 0x4001 becomes 00 00 40 01, but with two bytes left only 00
            // 00 is written.
            for (size_t i = 0; i < 4 && at + i < in.size(); ++i)
                in[at + i] = uint8_t(v >> (24 - 8 * i));
            break;
        }
        case 3: in.insert(in.begin() + long(at), uint8_t(rng())); break;
        // Removes 1 to 16 bytes, clamped to the end: with 10 bytes and at = 8, no more than 2 go.
        case 4: in.erase(in.begin() + long(at), in.begin() + long(std::min(in.size(), at + 1 + rng() % 16))); break;
        default: in.resize(at); break; // truncate
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: fuzzreplay <server-messages|handshake|zrle-tile> <corpus dir> <seconds>\n");
        return 2;
    }
    int (*target)(const uint8_t*, size_t) = nullptr;
    if (strcmp(argv[1], "server-messages") == 0)
        target = fuzzServerMessages;
    else if (strcmp(argv[1], "handshake") == 0)
        target = fuzzHandshake;
    else if (strcmp(argv[1], "zrle-tile") == 0)
        target = fuzzZrleTile;
    const std::vector<Input> corpus = readCorpus(argv[2]);
    // An empty corpus has to stop here, because the loop below takes rng() modulo the corpus size.
    if (!target || corpus.empty()) {
        fprintf(stderr, "fuzzreplay: unknown target or empty corpus %s\n", argv[2]);
        return 2;
    }
    for (const Input& in : corpus)
        target(in.data(), in.size());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(atoi(argv[3]));
    // The fixed seed repeats the same sequence of mutated inputs for the same corpus; the speed of
    // the machine decides only how far a run gets along it.
    std::mt19937 rng(20261212);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        // The clock is read once per 64 runs, so the last batch may overrun the budget. A budget
        // of 0 runs the seeds alone.
        for (int i = 0; i < 64; ++i, ++runs) {
            Input in = corpus[rng() % corpus.size()];
            mutate(in, rng);
            target(in.data(), in.size());
        }
    }
    printf("fuzzreplay %s: %zu seeds, %ld mutated runs\n", argv[1], corpus.size(), runs);
    return 0;
}
