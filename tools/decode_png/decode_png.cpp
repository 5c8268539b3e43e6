// Decodes a PNG picture into raw 8-bit RGBA pixels: rows from top to bottom, pixels from left
// to right, four bytes a pixel in the order red, green, blue, alpha. The build runs it so that
// the program holds its icon as pixels and decodes nothing at run time.
//
// Usage: decode_png <input.png> <output.rgba> <width> <height>
// The picture must have exactly the given dimensions; anything else stops the build.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <png.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// Owns the decoder state that png_image_begin_read_from_file allocates, so that every way out
// of the decode releases it.
class PngReader {
public:
    PngReader() {
        m_image.version = PNG_IMAGE_VERSION;
        m_image.opaque = nullptr;
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_image_free(&m_image); }

    png_image& image() { return m_image; }

private:
    png_image m_image{};
};

std::expected<std::uint32_t, std::string> parse_dimension(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0) {
        return std::unexpected("not a picture dimension: " + std::string(text));
    }
    return value;
}

std::expected<std::vector<std::uint8_t>, std::string> decode(const std::string& path,
                                                             Size expected) {
    PngReader reader;
    png_image& image = reader.image();
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::unexpected(path + ": " + image.message);
    }
    if (image.width != expected.width || image.height != expected.height) {
        return std::unexpected(path + " is " + std::to_string(image.width) + " x " +
                               std::to_string(image.height) + " pixels; " +
                               std::to_string(expected.width) + " x " +
                               std::to_string(expected.height) + " expected");
    }
    // Whatever the file's own layout (palette, grey, 16 bits, no alpha), libpng converts it to
    // 8-bit RGBA; a picture without alpha comes out opaque.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(std::size_t{image.width} * image.height * 4);
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        return std::unexpected(path + ": " + image.message);
    }
    return rgba;
}

std::expected<void, std::string> write_file(const std::string& path,
                                            const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return std::unexpected("cannot create " + path);
    }
    // The stream takes chars; the pixels are the same bytes.
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        return std::unexpected("cannot write " + path);
    }
    return {};
}

std::expected<void, std::string> run(const std::string& input, const std::string& output,
                                     std::string_view width_text, std::string_view height_text) {
    const auto width = parse_dimension(width_text);
    if (!width) {
        return std::unexpected(width.error());
    }
    const auto height = parse_dimension(height_text);
    if (!height) {
        return std::unexpected(height.error());
    }
    const auto rgba = decode(input, {*width, *height});
    if (!rgba) {
        return std::unexpected(rgba.error());
    }
    return write_file(output, *rgba);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: decode_png <input.png> <output.rgba> <width> <height>\n", stderr);
        return 2;
    }
    if (const auto result = run(argv[1], argv[2], argv[3], argv[4]); !result) {
        std::fprintf(stderr, "decode_png: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
