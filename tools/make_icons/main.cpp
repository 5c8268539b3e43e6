// Makes the program's icon pictures from its artwork (icons/window-icon.png):
//   <output>/program.ico   the Windows icon group: 256 × 256 as PNG (8-bit truecolour without
//                          alpha, not interlaced), then 48, 32 and 16 as 32-bit bitmaps with mask
//   <output>/bitmaps.ico   the same without the 256 × 256 image
//   <output>/icon-<N>.png  RGBA pictures for the desktop's icon theme, N = 16 32 48 64 128 256
// Usage: make_icons <artwork.png> <output folder>

#include "tools/make_icons/icon_images.h"

#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <span>
#include <string>

namespace {

using icon_images::Picture;

// Owns libpng's state for one picture, so that every way out releases it.
class PngImage {
public:
    PngImage() { m_image.version = PNG_IMAGE_VERSION; }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    ~PngImage() { png_image_free(&m_image); }
    png_image& get() { return m_image; }

private:
    png_image m_image{};
};

std::expected<Picture, std::string> read_png(const std::string& path) {
    PngImage reader;
    png_image& image = reader.get();
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::unexpected(path + ": " + image.message);
    }
    if (image.width != image.height || image.width < 256) {
        return std::unexpected(path + " must be square and at least 256 pixels a side");
    }
    image.format = PNG_FORMAT_RGBA;
    Picture picture{std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image)), image.width, image.height};
    if (png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) == 0) {
        return std::unexpected(path + ": " + image.message);
    }
    return picture;
}

// Encodes the picture as PNG, with or without its alpha channel.
enum class Alpha { Keep, Drop };

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Picture& picture,
                                                                 Alpha alpha) {
    std::vector<std::uint8_t> pixels;
    if (alpha == Alpha::Drop) {
        pixels.reserve(picture.rgba.size() / 4 * 3);
        for (std::size_t at = 0; at < picture.rgba.size(); at += 4) {
            pixels.insert(pixels.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(at),
                          picture.rgba.begin() + static_cast<std::ptrdiff_t>(at + 3));
        }
    }
    PngImage writer;
    png_image& image = writer.get();
    image.width = picture.width;
    image.height = picture.height;
    image.format = alpha == Alpha::Drop ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    const void* source = alpha == Alpha::Drop ? pixels.data() : picture.rgba.data();
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, source, 0, nullptr) == 0) {
        return std::unexpected(std::string("cannot encode PNG: ") + image.message);
    }
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, source, 0, nullptr) == 0) {
        return std::unexpected(std::string("cannot encode PNG: ") + image.message);
    }
    bytes.resize(size);
    return bytes;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        return std::unexpected("cannot write " + path.string());
    }
    return {};
}

std::expected<void, std::string> run(const std::string& input,
                                     const std::filesystem::path& output) {
    const auto artwork = read_png(input);
    if (!artwork) {
        return std::unexpected(artwork.error());
    }
    std::filesystem::create_directories(output);
    for (const std::uint32_t size : {16U, 32U, 48U, 64U, 128U, 256U}) {
        const auto png = encode_png(icon_images::scale(*artwork, size, size), Alpha::Keep);
        if (!png) {
            return std::unexpected(png.error());
        }
        if (auto written = write_file(output / ("icon-" + std::to_string(size) + ".png"), *png);
            !written) {
            return written;
        }
    }
    // Windows shows the largest image as it is stored; the artwork has no transparent pixel,
    // so the alpha channel would only add bytes.
    auto large = encode_png(icon_images::scale(*artwork, 256, 256), Alpha::Drop);
    if (!large) {
        return std::unexpected(large.error());
    }
    std::vector<icon_images::IconImage> images{{256, std::move(*large)}};
    for (const std::uint32_t size : {48U, 32U, 16U}) {
        images.push_back(
            {size, icon_images::icon_bitmap(icon_images::scale(*artwork, size, size))});
    }
    const auto ico = icon_images::icon_file(images);
    if (!ico) {
        return std::unexpected(ico.error());
    }
    if (auto written = write_file(output / "program.ico", *ico); !written) {
        return written;
    }
    // The same group without the PNG image, for the Linux program: it reads its default window
    // icon from the bitmaps and carries no PNG decoder, so the large image would only weigh.
    const auto bitmaps = icon_images::icon_file(std::span(images).subspan(1));
    if (!bitmaps) {
        return std::unexpected(bitmaps.error());
    }
    return write_file(output / "bitmaps.ico", *bitmaps);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_icons <artwork.png> <output folder>\n", stderr);
        return 2;
    }
    if (const auto result = run(argv[1], argv[2]); !result) {
        std::fprintf(stderr, "make_icons: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
