// Compares the portable map list reading and generator with the Windows C
// runtime's own text mode and rand, which they must match byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "maplist/maplist.h"
#include "maplist/random_pick.h"
#include "tests/unit/temp_file.h"

namespace {

std::vector<std::string> Pieces(const char* name, bool ours)
{
    std::vector<std::string> pieces;
    char buffer[80];
    std::FILE* f = std::fopen(name, ours ? "rb" : "r");
    TextModeReader reader(f);
    while (ours ? reader.ReadPiece(buffer, sizeof buffer) : std::fgets(buffer, sizeof buffer, f) != nullptr)
        pieces.emplace_back(buffer);
    std::fclose(f);
    return pieces;
}

TEST(CrtOracle, TextModePiecesMatchTheRuntimes)
{
    uint32_t seed = 99;
    const char alphabet[] = {'\r', '\n', 0x1A, '\0', 'a', 'b', '\xFF'};
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int length = round < 100 ? 40 : 400;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Mostly letters, so that long pieces happen too.
            const uint32_t r = (seed >> 16) % 40;
            bytes += r < sizeof alphabet ? alphabet[r] : 'x';
        }
        TempFile file(bytes);
        ASSERT_EQ(Pieces(file.name(), true), Pieces(file.name(), false)) << "round " << round;
    }
}

TEST(CrtOracle, GeneratorMatchesTheRuntimes)
{
    for (unsigned seed : {0u, 1u, 1700001234u, 0xFFFFFFFFu, 123456789u}) {
        std::srand(seed);
        kivo::srand(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(kivo::rand(), std::rand()) << seed;
    }
}

}  // namespace
