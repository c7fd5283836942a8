/*
 * Reads a whole PNG into memory in its stored sample layout, and writes packed rows out as a PNG.
 * Both directions do their libpng work inside one setjmp branch. A libpng error jumps back there
 * and skips the rest of the branch, so the success flag, set last, stays false while the cleanup
 * after it still runs.
 */
#include "png_image.h"

#include <png.h>

#include <cstdio>

namespace zorvane::test {

PngImage ReadPngImage(const std::string& path)
{
    PngImage image;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // The identity transform leaves palette indexes, packed samples below 8 bits and
        // big-endian 16-bit samples unconverted.
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        image.width = static_cast<int>(png_get_image_width(png, info));
        image.height = static_cast<int>(png_get_image_height(png, info));
        image.depth = png_get_bit_depth(png, info);
        image.colorType = png_get_color_type(png, info);
        image.rowBytes = png_get_rowbytes(png, info);
        png_bytepp rows = png_get_rows(png, info);
        // The row pointers belong to info and die with it in png_destroy_read_struct, so the bytes
        // are copied out here.
        for (int y = 0; y < image.height; ++y) image.bytes.insert(image.bytes.end(), rows[y], rows[y] + image.rowBytes);
        png_colorp palette = nullptr;
        int entries = 0;
        if (image.colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &entries) != 0) {
            for (int i = 0; i < entries; ++i)
                image.palette.insert(image.palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
        }
        image.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return image;
}

bool WritePngImage(const std::string& path, int width, int height, int depth, int colorType,
                   const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are taken as equally long: 12 bytes at height 4 give 3 per row. libpng reads as
        // many bytes per row as width, depth and colour type imply.
        const std::size_t rowBytes = height > 0 ? bytes.size() / static_cast<std::size_t>(height) : 0;
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(&bytes[static_cast<std::size_t>(y) * rowBytes]));
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first so that the file is closed even when written is false; a failed final
    // flush also gives false.
    return std::fclose(f) == 0 && written;
}

} // namespace zorvane::test
