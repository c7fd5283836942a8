// Checks an 8-bit BMP file: its size is the expected one and it is not a single colour.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

// Exit status 2 means wrong usage, 1 a file that cannot be opened or fails a check, and 0 a pass.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bmp_check FILE WIDTH HEIGHT\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "bmp_check: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data;
    // An int keeps a 0xFF byte distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    // Reads a little-endian number without a bounds check, so the size test below must come before
    // the first call.
    auto u32 = [&](std::size_t at) {
        return static_cast<long>(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (static_cast<unsigned>(data[at + 3]) << 24));
    };
    // 54 bytes hold the 14-byte file header and the 40-byte info header, so the fixed offsets read
    // below exist.
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') {
        std::fprintf(stderr, "bmp_check: not a BMP file\n");
        return 1;
    }
    const long width = u32(18), height = u32(22), offset = u32(10);
    const int bits = data[28] | (data[29] << 8);
    if (width != std::atol(argv[2]) || height != std::atol(argv[3]) || bits != 8) {
        std::fprintf(stderr, "bmp_check: %ldx%ld at %d bits, expected %sx%s at 8\n", width, height, bits, argv[2], argv[3]);
        return 1;
    }
    // BMP rows are padded to a multiple of four bytes: a width of 67 gives 68.
    const long rowBytes = (width + 3) & ~3L;
    if (static_cast<long>(data.size()) < offset + rowBytes * height) {
        std::fprintf(stderr, "bmp_check: pixel data cut short\n");
        return 1;
    }
    std::set<unsigned char> values;
    for (long y = 0; y < height; ++y) {
        // Stopping at width keeps padding bytes out of the count.
        for (long x = 0; x < width; ++x) values.insert(data[offset + y * rowBytes + x]);
    }
    // These are palette indexes, not colours; the palette itself is not read.
    if (values.size() < 16) {
        std::fprintf(stderr, "bmp_check: only %zu distinct values\n", values.size());
        return 1;
    }
    std::printf("bmp_check: %ldx%ld, %zu distinct values\n", width, height, values.size());
    return 0;
}
